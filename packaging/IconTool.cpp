// Renders the program's icon artwork (an SVG) to square PNG files for the
// hicolor icon theme: IconTool <svg> <side> <png>.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Draws the artwork over a transparent square of the given side and saves it as PNG. The exit
// status is 2 for a wrong argument count, 1 for unusable input or a failed write, otherwise 0.
int main(int argc, char** argv)
{
    // Qt removes options it knows, such as -platform, from argc and argv, so the count is tested
    // afterwards.
    QGuiApplication application(argc, argv);
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: IconTool <svg> <side> <png>\n");
        return 2;
    }
    QSvgRenderer renderer{QString::fromLocal8Bit(argv[1])};
    bool isNumber = false;
    const int side = QString::fromLocal8Bit(argv[2]).toInt(&isNumber);
    if (!renderer.isValid() || !isNumber || side <= 0)
    {
        std::fprintf(stderr, "IconTool: cannot render %s at %s pixels\n", argv[1], argv[2]);
        return 1;
    }
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, which would show wherever the artwork paints
    // nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    if (!image.save(QString::fromLocal8Bit(argv[3]), "PNG"))
    {
        std::fprintf(stderr, "IconTool: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
