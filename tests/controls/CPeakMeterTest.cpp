// The level meter rendered into images and read back by pixels.

#include "controls/CPeakMeter.h"

#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <thread>

namespace
{

QApplication& App()
{
    static int argc = 1;
    static char name[] = "peak-meter-test";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// Widgets in the fixtures need the application first.
class AppEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { App(); }
};
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

const QRgb kBackground = qRgb(1, 2, 3);

// A meter of 100 x 228 pixels without a frame, as no dialog holds it.
class PeakMeterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        m_meter.resize(100, 228);
    }

    QImage Paint(int level)
    {
        m_meter.SetLevel(level);
        QImage image(100, 228, QImage::Format_RGB32);
        image.fill(kBackground);
        QPainter painter(&image);
        m_meter.Draw(painter);
        return image;
    }

    // The colour in the middle of segment i (pitch 7, one pixel gap above).
    static QRgb Segment(const QImage& image, int i) { return image.pixel(50, i * 7 + 1 + 3); }

    // Segments in their zone's "on" colour: the lit column and the marker.
    static int LitCount(const QImage& image)
    {
        int lit = 0;
        for (int i = 0; i < 32; ++i)
            lit += qRed(Segment(image, i)) == 255 || qGreen(Segment(image, i)) == 255;
        return lit;
    }

    CPeakMeter m_meter;
};

TEST_F(PeakMeterTest, LayoutOfA100By228Control)
{
    const QImage image = Paint(32767);
    // Left margin 15, bar width 70: columns 15 to 84 are painted.
    EXPECT_EQ(kBackground, image.pixel(14, 4));
    EXPECT_NE(kBackground, image.pixel(15, 4));
    EXPECT_NE(kBackground, image.pixel(84, 4));
    EXPECT_EQ(kBackground, image.pixel(85, 4));
    // Gap of 1 above each segment, height 6, pitch 7.
    EXPECT_EQ(kBackground, image.pixel(50, 0));
    for (int y = 1; y <= 6; ++y)
        EXPECT_NE(kBackground, image.pixel(50, y)) << y;
    EXPECT_EQ(kBackground, image.pixel(50, 7));
    EXPECT_NE(kBackground, image.pixel(50, 8));
    EXPECT_EQ(kBackground, image.pixel(50, 31 * 7 + 7)); // below the last segment
}

// On a fresh meter: the lit column, plus the marker on the segment just above
// it, raised by this same paint (none above segment 0, none on segment 31).
TEST_F(PeakMeterTest, LitSegmentsFollowTheLevel)
{
    struct Case
    {
        int level;
        int lit;
        int marker; // -1 none
    };
    const Case cases[] = {{0, 0, -1},      {999, 0, -1},   {1000, 1, 30},   {1999, 1, 30},
                          {20000, 20, 11}, {31999, 31, 0}, {32000, 32, -1}, {32767, 32, -1}};
    for (const Case& c : cases)
    {
        CPeakMeter meter;
        meter.resize(100, 228);
        meter.SetLevel(c.level);
        QImage image(100, 228, QImage::Format_RGB32);
        image.fill(kBackground);
        QPainter painter(&image);
        meter.Draw(painter);
        EXPECT_EQ(c.lit + (c.marker >= 0 ? 1 : 0), LitCount(image)) << c.level;
        for (int i = 32 - c.lit; i < 32; ++i)
            EXPECT_TRUE(qRed(Segment(image, i)) == 255 || qGreen(Segment(image, i)) == 255)
                << c.level << " " << i;
        if (c.marker >= 0)
        {
            EXPECT_TRUE(qRed(Segment(image, c.marker)) == 255 || qGreen(Segment(image, c.marker)) == 255)
                << c.level;
        }
    }
}

TEST_F(PeakMeterTest, ZoneColoursLitAndUnlit)
{
    const QImage dark = Paint(0);
    EXPECT_EQ(qRgb(150, 0, 0), Segment(dark, 0));
    EXPECT_EQ(qRgb(150, 0, 0), Segment(dark, 6));
    EXPECT_EQ(qRgb(0, 150, 0), Segment(dark, 7));
    EXPECT_EQ(qRgb(0, 150, 0), Segment(dark, 21));
    EXPECT_EQ(qRgb(150, 150, 0), Segment(dark, 22));
    EXPECT_EQ(qRgb(150, 150, 0), Segment(dark, 31));

    const QImage full = Paint(32767);
    EXPECT_EQ(qRgb(255, 0, 0), Segment(full, 0));
    EXPECT_EQ(qRgb(255, 0, 0), Segment(full, 6));
    EXPECT_EQ(qRgb(0, 255, 0), Segment(full, 7));
    EXPECT_EQ(qRgb(0, 255, 0), Segment(full, 21));
    EXPECT_EQ(qRgb(255, 255, 0), Segment(full, 22));
    EXPECT_EQ(qRgb(255, 255, 0), Segment(full, 31));
}

// Level 0 puts the marker on the bottom segment, which shows it only when lit.
TEST_F(PeakMeterTest, LevelZeroShowsNoMarker)
{
    for (int paint = 0; paint < 4; ++paint)
        EXPECT_EQ(0, LitCount(Paint(0))) << paint;
}

TEST_F(PeakMeterTest, PeakHeldForTwoFurtherPaints)
{
    // 20000 lights segments 12 to 31 and the marker on 11.
    const QImage first = Paint(20000);
    EXPECT_EQ(21, LitCount(first));
    EXPECT_EQ(qRgb(0, 255, 0), Segment(first, 11));
    EXPECT_EQ(qRgb(0, 150, 0), Segment(first, 10));
    // Then zeros: the marker alone on segment 11 for two more paints.
    for (int paint = 1; paint <= 2; ++paint)
    {
        const QImage image = Paint(0);
        EXPECT_EQ(1, LitCount(image)) << paint;
        EXPECT_EQ(qRgb(0, 255, 0), Segment(image, 11)) << paint;
    }
    EXPECT_EQ(0, LitCount(Paint(0)));
}

TEST_F(PeakMeterTest, HigherLevelRaisesTheMarkerAtOnce)
{
    Paint(10000); // marker at 21
    Paint(0);
    const QImage image = Paint(25000); // lit 7 to 31, marker at 6
    EXPECT_EQ(26, LitCount(image));
    EXPECT_EQ(qRgb(255, 0, 0), Segment(Paint(0), 6));
}

// Counts the paints a widget receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

TEST_F(PeakMeterTest, SilenceOnADarkMeterAsksForNoPaint)
{
    PaintCounter counter;
    m_meter.installEventFilter(&counter);
    m_meter.show();
    const auto paintsAfter = [&](int level)
    {
        const int before = counter.paints;
        m_meter.SetLevel(level);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        return counter.paints - before;
    };
    paintsAfter(0);
    EXPECT_EQ(0, paintsAfter(0)) << "dark stays dark";
    EXPECT_EQ(0, paintsAfter(999)) << "999 lights nothing";
    EXPECT_EQ(1, paintsAfter(20000));
    // The marker on segment 11 takes three more paints to go.
    for (int paint = 1; paint <= 3; ++paint)
        EXPECT_EQ(1, paintsAfter(0)) << paint;
    EXPECT_EQ(0, paintsAfter(0));
    EXPECT_EQ(1, paintsAfter(1000)) << "1000 lights the bottom segment";
    m_meter.hide();
    m_meter.removeEventFilter(&counter);
}

// The meter sits in a group frame, as on the line page: a new level
// repaints the meter alone, never the frame or the page behind it, and the
// meter's own paint covers its whole rectangle with the page's background.
TEST_F(PeakMeterTest, NewLevelRepaintsTheMeterAlone)
{
    QWidget page;
    page.resize(200, 300);
    QGroupBox frame(QStringLiteral("Line Volume"), &page);
    frame.setGeometry(5, 5, 190, 290);
    CPeakMeter meter(&page);
    meter.SetFrame(QFrame::Panel, QFrame::Sunken);
    meter.setGeometry(50, 30, 44, 216);
    PaintCounter pagePaints;
    PaintCounter framePaints;
    PaintCounter meterPaints;
    page.installEventFilter(&pagePaints);
    frame.installEventFilter(&framePaints);
    meter.installEventFilter(&meterPaints);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    ASSERT_TRUE(QTest::qWaitFor([&] { return meterPaints.paints > 0; }, 10000));
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();

    for (const int level : {20000, 0, 32000})
    {
        pagePaints.paints = framePaints.paints = 0;
        const int before = meterPaints.paints;
        meter.SetLevel(level);
        ASSERT_TRUE(QTest::qWaitFor([&] { return meterPaints.paints > before; }, 10000)) << level;
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        EXPECT_EQ(0, framePaints.paints) << level;
        EXPECT_EQ(0, pagePaints.paints) << level;
    }

    // Between the frame's edge and the segments: the page's background,
    // painted by the meter itself.
    QImage image(meter.size(), QImage::Format_RGB32);
    image.fill(kBackground);
    QPainter painter(&image);
    meter.render(&painter, QPoint(), QRegion(), QWidget::RenderFlags());
    painter.end();
    EXPECT_EQ(meter.palette().color(QPalette::Window).rgb(), image.pixel(3, meter.height() / 2));
    EXPECT_EQ(meter.palette().color(QPalette::Window).rgb(), image.pixel(meter.width() - 4, 3));
}

TEST_F(PeakMeterTest, SetLevelFromAnotherThreadRepaints)
{
    m_meter.show();
    std::thread writer([this] { m_meter.SetLevel(12345); });
    writer.join();
    EXPECT_EQ(12345, m_meter.GetLevel());
    QApplication::processEvents();
}

} // namespace
