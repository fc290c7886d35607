#pragma once
#include <QIcon>
#include <QSize>
#include <vector>

// A list of equally sized images addressed by index, as list views show
// them next to their cells. Grows as images are added.
//
// Thread use: the user-interface thread only. Ownership: the creator owns
// it; a list view given the image list only points to it, so the list must
// outlive the view's use of it or be taken back (SetImageList(nullptr)).
class CImageList
{
public:
    // Image size; initial and grow are capacity hints, as the platform takes them.
    bool Create(int cx, int cy, int initial, int grow);
    // Appends the image; its index, or -1 when the list was not created.
    int Add(const QIcon& icon);
    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    QSize ImageSize() const { return m_size; }
    // The image at index; a null icon outside the list.
    QIcon Icon(int index) const;
    void DeleteImageList();

private:
    QSize m_size;
    bool m_created = false;
    std::vector<QIcon> m_images;
};
