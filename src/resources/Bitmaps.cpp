#include "resources/Bitmaps.h"

#include "resources/EmbeddedFiles.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace
{
struct BitmapEntry
{
    unsigned id;
    int width;
    int height;
};

constexpr BitmapEntry kBitmaps[] = {
    {IDB_HEADER, 49, 49},      {IDB_WATERMARK, 164, 314}, {IDB_SWITCHES, 200, 84},
    {IDB_CONNECTED, 240, 112}, {IDB_SORT_UP, 8, 7},       {IDB_SORT_DOWN, 8, 7},
    {IDI_BLANK, 16, 16},       {IDI_TICK, 16, 16},        {IDI_CROSS, 16, 16},
};

const BitmapEntry* Find(unsigned id)
{
    for (const BitmapEntry& entry : kBitmaps)
    {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

// Renders the artwork into an image of exactly `pixels`; null on failure.
QImage Render(unsigned id, const QSize& pixels)
{
    RegisterEmbeddedFiles();
    QSvgRenderer renderer(QStringLiteral(":/bitmaps/%1.svg").arg(id));
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    if (!renderer.isValid() || pixels.isEmpty())
        return QImage();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    painter.end();
    return image;
}
} // namespace

QSize BitmapResourceSize(unsigned id)
{
    const BitmapEntry* entry = Find(id);
    return entry ? QSize(entry->width, entry->height) : QSize();
}

QPixmap LoadBitmapResource(unsigned id, qreal devicePixelRatio)
{
    const BitmapEntry* entry = Find(id);
    if (!entry)
        return QPixmap();
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const QSize pixels(static_cast<int>(std::lround(entry->width * ratio)),
                       static_cast<int>(std::lround(entry->height * ratio)));
    QImage image = Render(id, pixels);
    if (image.isNull())
        return QPixmap();
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QIcon LoadIconResource(unsigned id)
{
    if (!Find(id))
        return QIcon();
    QIcon icon;
    for (int side : {16, 24, 32, 48})
    {
        const QImage image = Render(id, QSize(side, side));
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}
