#include "resources/Bitmaps.h"

#include "resources/BitmapTable.h"
#include "resources/EmbeddedFiles.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <cmath>

namespace
{
const BitmapEntry* Find(unsigned id)
{
    for (const BitmapEntry& entry : kBitmaps)
    {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

// The artwork in an image of exactly `pixels`: rendered at build time where
// that size was, else drawn from the SVG by Qt's image plugin (which brings
// in the SVG renderer only then); null on failure.
QImage Render(unsigned id, const QSize& pixels)
{
    if (pixels.isEmpty())
        return QImage();
    for (unsigned long i = 0; i < kRenderedBitmapCount; ++i)
    {
        const RenderedBitmap& rendered = kRenderedBitmaps[i];
        if (rendered.id == id && rendered.width == pixels.width() && rendered.height == pixels.height())
        {
            QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(rendered.png),
                                                       static_cast<qsizetype>(rendered.size));
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            // Qt's own PNG reader: with detection on, every image plugin
            // (and the SVG renderer with its own) would be loaded to be asked first.
            QImageReader reader(&buffer, "png");
            reader.setAutoDetectImageFormat(false);
            return reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
    }
    RegisterEmbeddedFiles();
    QImageReader reader(QStringLiteral(":/bitmaps/%1.svg").arg(id), "svg");
    reader.setScaledSize(pixels);
    QImage drawn = reader.read();
    if (drawn.isNull())
        return QImage();
    if (drawn.size() != pixels)
        drawn = drawn.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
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
