/*
 * Loads the numbered bitmaps and icons and checks their size, scale and pixels. A table gives the
 * expected sizes, and pixels are counted by their alpha to tell a drawn picture from an empty one
 * and to see where its ink lies. The suite creates the application first, since Qt pixmaps need
 * one.
 */
#include "resources/Bitmaps.h"
#include "ResourcesTestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

namespace
{
class BitmapsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureApplication(); }
};

struct Expected
{
    unsigned id;
    QSize size;
    bool opaque; // drawn edge to edge, as the sheet shows it
};

const Expected kBitmaps[] = {
    {130, {49, 49}, false}, {131, {164, 314}, true}, {145, {200, 84}, false}, {147, {240, 112}, false},
    {148, {8, 7}, false},   {149, {8, 7}, false},    {153, {16, 16}, false},  {154, {16, 16}, false},
};

// Counts each pixel that is not fully transparent, so faint edges count as well.
int PaintedPixels(const QImage& image)
{
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            painted += qAlpha(image.pixel(x, y)) > 0;
    return painted;
}
} // namespace

TEST_F(BitmapsTest, EveryBitmapRendersAtNormalAndHighResolution)
{
    for (const Expected& expected : kBitmaps)
    {
        EXPECT_EQ(BitmapResourceSize(expected.id), expected.size) << expected.id;
        // 1 and 2 are rendered at build time, 1.5 is drawn from the SVG.
        for (qreal ratio : {1.0, 1.5, 2.0})
        {
            const QPixmap pixmap = LoadBitmapResource(expected.id, ratio);
            ASSERT_FALSE(pixmap.isNull()) << expected.id << " at " << ratio;
            // Qt rounds the scaled size to whole pixels: 49 x 49 at 1.5 would be 73.5 each way, so
            // 74 x 74 is expected.
            EXPECT_EQ(pixmap.size(), expected.size * ratio) << expected.id;
            EXPECT_EQ(pixmap.devicePixelRatio(), ratio) << expected.id;
            const QImage image = pixmap.toImage();
            const int painted = PaintedPixels(image);
            // More than a tenth of the area has to be painted: of 16 x 16 pixels, 256 / 10 gives
            // 25, so at least 26.
            EXPECT_GT(painted, image.width() * image.height() / 10) << expected.id << " looks empty";
            if (expected.opaque)
            {
                EXPECT_EQ(painted, image.width() * image.height()) << expected.id;
            }
        }
    }
}

TEST_F(BitmapsTest, SortMarksPointUpAndDown)
{
    // 148 is drawn for an ascending mark, 149 for a descending one: more ink at the bottom of 148.
    auto inkInRow = [](const QImage& image, int y)
    {
        int ink = 0;
        // Only pixels more than half opaque count here, which keeps soft edges out of the
        // comparison.
        for (int x = 0; x < image.width(); ++x)
            ink += qAlpha(image.pixel(x, y)) > 128;
        return ink;
    };
    // At a ratio of 4 the 8 x 7 mark is 32 x 28 pixels, so the rows compared are 6 and 22.
    const QImage up = LoadBitmapResource(148, 4.0).toImage();
    const QImage down = LoadBitmapResource(149, 4.0).toImage();
    EXPECT_GT(inkInRow(up, up.height() - 6), inkInRow(up, 6));
    EXPECT_GT(inkInRow(down, 6), inkInRow(down, down.height() - 6));
}

TEST_F(BitmapsTest, IconsOfTheRecordColumn)
{
    for (unsigned id : {150u, 153u, 154u})
    {
        const QIcon icon = LoadIconResource(id);
        ASSERT_FALSE(icon.isNull()) << id;
        EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16))) << id;
        EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32))) << id;
    }
    // A blank icon is still a real one: 150 loads and has sizes, while an unknown number gives a
    // null icon.
    EXPECT_EQ(PaintedPixels(LoadIconResource(150).pixmap(16, 16).toImage()), 0) << "150 is blank";
    const QImage tick = LoadIconResource(153).pixmap(16, 16).toImage();
    const QImage cross = LoadIconResource(154).pixmap(16, 16).toImage();
    // The point must lie on ink in both pictures, since a transparent black pixel has equal red
    // and green and would fail.
    const QColor tickCentre = QColor::fromRgba(tick.pixel(8, 3));
    const QColor crossCentre = QColor::fromRgba(cross.pixel(8, 3));
    EXPECT_GT(tickCentre.green(), tickCentre.red()) << "the tick is green";
    EXPECT_GT(crossCentre.red(), crossCentre.green()) << "the cross is red";
}

TEST_F(BitmapsTest, UnknownNumbersGiveNothing)
{
    // 129 and 151 are next to numbers in use, so a near miss must not give its neighbour.
    EXPECT_TRUE(LoadBitmapResource(129).isNull());
    EXPECT_TRUE(LoadIconResource(151).isNull());
    EXPECT_TRUE(BitmapResourceSize(0).isEmpty());
}
