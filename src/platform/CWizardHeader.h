#pragma once
#include <QWidget>
#include <string>

class QLabel;

// The white header band of an interior wizard page: the bold title, the
// indented subtitle below it and the header bitmap at the right.
class CWizardHeader : public QWidget
{
    Q_OBJECT

public:
    explicit CWizardHeader(QWidget* parent = nullptr);

    void SetTexts(const std::string& title, const std::string& subtitle);
    void SetBitmap(const QPixmap& bitmap);
    QString Title() const;

    // The height the band needs at `width` for these texts, as its layout
    // would give it, found from the font metrics alone: sizing the sheet
    // for every page's texts then lays out nothing.
    int HeightFor(const std::string& title, const std::string& subtitle, int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_subtitle;
    QLabel* m_bitmap;
};
