/*
 * Keeps icons in a vector whose positions are the indexes handed out; Create must come before Add,
 * and again after DeleteImageList.
 */
#include "platform/CImageList.h"

bool CImageList::Create(int cx, int cy, int initial, int grow)
{
    if (cx <= 0 || cy <= 0)
        return false;
    m_size = QSize(cx, cy);
    m_images.clear();
    // Negative hints count as 0, so 4 and -1 reserve room for 4.
    m_images.reserve(static_cast<std::size_t>(initial > 0 ? initial : 0) +
                     static_cast<std::size_t>(grow > 0 ? grow : 0));
    m_created = true;
    return true;
}

int CImageList::Add(const QIcon& icon)
{
    if (!m_created)
        return -1;
    m_images.push_back(icon);
    return static_cast<int>(m_images.size()) - 1;
}

QIcon CImageList::Icon(int index) const
{
    if (index < 0 || index >= GetImageCount())
        return {};
    return m_images[static_cast<std::size_t>(index)];
}

void CImageList::DeleteImageList()
{
    m_images.clear();
    m_created = false;
}
