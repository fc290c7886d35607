// Lays out the user manual's text source (Markdown) and prints it to PDF.
// Usage: CorvaneManualTool <source.md> <output.pdf>
#include "resources/Bitmaps.h"
#include "resources/Fonts.h"

#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <cstdio>
#include <cstdlib>

namespace
{
const QColor kBrand(0x0c, 0x5f, 0x73);

// Pictures are written "![caption](bitmap:147)" and drawn from the wizard's own artwork.
void AddPictures(QTextDocument& document, const QString& text)
{
    // Only the target in brackets is matched: "(bitmap:147)" captures 147. The picture is then
    // stored under a name rebuilt from the number, so ids must be written without leading zeros;
    // "bitmap:007" would be stored as "bitmap:7" and not be found.
    static const QRegularExpression kPicture(QStringLiteral("\\(bitmap:(\\d+)\\)"));
    for (auto it = kPicture.globalMatch(text); it.hasNext();)
    {
        const auto match = it.next();
        const unsigned id = match.captured(1).toUInt();
        const QPixmap pixmap = LoadBitmapResource(id, 4.0);
        if (!pixmap.isNull())
            document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("bitmap:%1").arg(id)),
                                 pixmap.toImage());
    }
}

// Tables with light rules and room around the text.
void StyleTables(QTextDocument& document)
{
    // childFrames() gives the direct children of the root, so a table nested in another frame is
    // not restyled.
    for (QTextFrame* frame : document.rootFrame()->childFrames())
    {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table)
            continue;
        QTextTableFormat format = table->format();
        format.setBorderCollapse(true);
        format.setBorder(0.5);
        format.setBorderBrush(QColor(0xb7, 0xc7, 0xd2));
        format.setCellSpacing(0);
        format.setCellPadding(4);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        table->setFormat(format);
        for (int column = 0; column < table->columns(); ++column)
        {
            // Row 0 is treated as the header row. Starting from the cell's present format keeps
            // its other properties when the background is set.
            QTextTableCellFormat header = table->cellAt(0, column).format().toTableCellFormat();
            header.setBackground(QColor(0xe6, 0xf2, 0xf4));
            table->cellAt(0, column).setFormat(header);
        }
    }
}

// Headings in the brand colour; pictures at their on-screen size.
void Style(QTextDocument& document)
{
    StyleTables(document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    {
        QTextCursor cursor(block);
        if (block.blockFormat().headingLevel() > 0)
        {
            cursor.select(QTextCursor::BlockUnderCursor);
            QTextCharFormat format;
            format.setForeground(kBrand);
            // Merging changes the colour alone and keeps the heading's size and weight.
            cursor.mergeCharFormat(format);
        }
        for (auto it = block.begin(); !it.atEnd(); ++it)
        {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat image = fragment.charFormat().toImageFormat();
            const QString name = image.name();
            if (!name.startsWith(QLatin1String("bitmap:")))
                continue;
            // Seven is the length of "bitmap:", so "bitmap:147" gives 147. The size is asked for
            // separately, so the layout does not depend on how many pixels AddPictures loaded.
            const QSize size = BitmapResourceSize(name.mid(7).toUInt());
            image.setWidth(size.width());
            image.setHeight(size.height());
            // The fragment is selected by position and length, so the new width and height reach
            // this picture and not the text beside it.
            QTextCursor picture(&document);
            picture.setPosition(fragment.position());
            picture.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            picture.setCharFormat(image);
        }
    }
}

// The tool runs in a bare build environment; the missing desktop session is no news.
void QuietHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (message.startsWith(QLatin1String("QStandardPaths:")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(message));
    if (type == QtFatalMsg)
        std::abort();
}
} // namespace

int main(int argc, char** argv)
{
    // Installed before the application object, so messages from its start-up pass through the
    // filter too.
    qInstallMessageHandler(QuietHandler);
    // Has to precede the argument count: Qt takes its own options out of argc and argv, so a call
    // with "-platform offscreen a.md b.pdf" falls from 5 arguments to 3. Fonts and pixmaps also
    // need this object.
    QGuiApplication application(argc, argv);
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <source.md> <output.pdf>\n", argv[0]);
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly | QIODevice::Text))
    {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QString text = QString::fromUtf8(source.readAll());

    QTextDocument document;
    document.setDefaultFont(MakeFont("Arial", 10));
    document.setMarkdown(text);
    AddPictures(document, text); // after the text: setting it drops the document's resources
    // Style walks finished blocks and tables, so it needs the parsed text.
    Style(document);

    QPdfWriter writer(QString::fromLocal8Bit(argv[2]));
    writer.setTitle(QStringLiteral("Corvane Setup Wizard - User Manual"));
    writer.setCreator(QStringLiteral("Corvane Setup Wizard"));
    // At 300 dots per inch a 10 point font is about 42 dots high (10 / 72 * 300). The margins
    // below leave 170 by 261 mm of the A4 page.
    writer.setResolution(300);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(20, 18, 20, 18), QPageLayout::Millimeter));
    document.print(&writer);
    // print() returns nothing, so the exit code rests on the output file being there.
    return QFile::exists(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
