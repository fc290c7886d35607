// The LED: its blink timer on its own window, and what it draws, read back
// by pixels.

#include "controls/CDynamicLED.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <gtest/gtest.h>

namespace
{

QApplication& App()
{
    // QApplication keeps references to argc and argv, so they are static and live as long as it
    // does.
    static int argc = 1;
    static char name[] = "dynamic-led-test";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// Widgets in the fixtures need the application first.
class AppEnvironment : public ::testing::Environment
{
public:
    // The fixture's widgets are members, constructed before its own SetUp runs. This one runs
    // earlier, before the first fixture is built.
    void SetUp() override { App(); }
};
// The initialiser registers the environment during static initialisation, before the tests start.
// Googletest takes ownership of the object.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

constexpr int kPlaceholder = 1072;

// Ticks are delivered by the test instead of waiting for the timer.
class TestLed : public CDynamicLED
{
public:
    void Tick() { OnTimer(1001); }
    void OtherTimer() { OnTimer(1); }
};

class DynamicLEDTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        m_dialog.CreateHandle();
        m_dialog.resize(100, 100);
        auto* placeholder = new QLabel(&m_dialog);
        // The property gives the label the control id that the tests pass to Attach.
        placeholder->setProperty("controlId", kPlaceholder);
        placeholder->setGeometry(10, 10, 16, 16);
    }

    // What a repaint shows now.
    QImage Shown() { return m_led.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    static QRgb Centre(const QImage& image) { return image.pixel(image.width() / 2, image.height() / 2); }

    // Members are destroyed in reverse order, so the lamp goes before the dialog. A Qt parent
    // deletes the children it still holds, which must not happen to a member object.
    CWnd m_dialog;
    TestLed m_led;
};

TEST_F(DynamicLEDTest, AttachTakesThePlaceholderAndBlinksWithTimer1001)
{
    ASSERT_TRUE(m_led.Attach(&m_dialog, kPlaceholder, 2001, 3001, 500));
    EXPECT_EQ(&m_led, m_dialog.GetDlgItem(kPlaceholder));
    EXPECT_EQ(QRect(10, 10, 16, 16), m_led.geometry());
    EXPECT_EQ(500u, m_led.GetTimerElapse(1001));
    EXPECT_EQ(0u, m_dialog.GetTimerElapse(1001)); // the lamp's own window, not the dialog's
}

// Each grab is a paint, and a paint uses up the lit state that a tick has set: after the second
// tick the first grab is lit and the next, with no tick between, is unlit. The order of Tick and
// Shown therefore matters.
TEST_F(DynamicLEDTest, TicksAlternateStartingUnlitAndARepaintDrawsUnlit)
{
    ASSERT_TRUE(m_led.Attach(&m_dialog, kPlaceholder, 2001, 3001, 500));
    const QRgb lit = qRgb(250, 0, 0);
    const QRgb unlit = qRgb(150, 0, 0);
    m_led.Tick();
    EXPECT_EQ(unlit, Centre(Shown()));
    m_led.Tick();
    EXPECT_EQ(lit, Centre(Shown()));
    EXPECT_EQ(unlit, Centre(Shown())); // no tick caused this one
    m_led.Tick();
    EXPECT_EQ(unlit, Centre(Shown()));
    m_led.Tick();
    EXPECT_EQ(lit, Centre(Shown()));
    m_led.OtherTimer();
    EXPECT_EQ(unlit, Centre(Shown()));
}

TEST_F(DynamicLEDTest, StopRightAfterAttachStaysUnlitAndResumeBlinksAt500Again)
{
    ASSERT_TRUE(m_led.Attach(&m_dialog, kPlaceholder, 2001, 3001, 500));
    m_led.Stop();
    EXPECT_EQ(0u, m_led.GetTimerElapse(1001));
    EXPECT_EQ(0, m_led.GetInterval());
    // Three ticks cover both phases, so a lamp that still blinked would show lit at least once.
    for (int i = 0; i < 3; ++i)
    {
        m_led.Tick();
        EXPECT_EQ(qRgb(150, 0, 0), Centre(Shown())) << i;
    }
    m_led.Resume();
    EXPECT_EQ(500u, m_led.GetTimerElapse(1001));
    m_led.Tick();
    const QRgb first = Centre(Shown());
    m_led.Tick();
    const QRgb second = Centre(Shown());
    // Which phase comes first after Resume is left open; one of two consecutive ticks must be lit.
    EXPECT_NE(first, second);
    EXPECT_TRUE(first == qRgb(250, 0, 0) || second == qRgb(250, 0, 0));
}

TEST_F(DynamicLEDTest, BlinkAfterStopKeepsTheSavedIntervalForResume)
{
    ASSERT_TRUE(m_led.Attach(&m_dialog, kPlaceholder, 2001, 3001, 500));
    m_led.Stop();
    // Blink runs at 250 but leaves the 500 saved by Stop alone, so Resume goes back to 500.
    m_led.Blink(2002, 3002, 250);
    EXPECT_EQ(250u, m_led.GetTimerElapse(1001));
    m_led.Tick();
    // The first tick is the unlit phase, this second one the lit phase.
    m_led.Tick();
    const QImage square = Shown();
    EXPECT_EQ(qRgb(0, 250, 0), Centre(square));
    // A square fills its corners and has a sunken frame.
    EXPECT_EQ(qRgb(0, 250, 0), square.pixel(2, 2));
    EXPECT_EQ(qRgb(128, 128, 128), square.pixel(0, 8));
    EXPECT_EQ(qRgb(128, 128, 128), square.pixel(8, 0));
    EXPECT_EQ(qRgb(192, 192, 192), square.pixel(15, 8));
    EXPECT_EQ(qRgb(192, 192, 192), square.pixel(8, 15));
    m_led.Resume();
    EXPECT_EQ(500u, m_led.GetTimerElapse(1001));
}

TEST_F(DynamicLEDTest, ColoursOfTheTable)
{
    struct Case
    {
        int colour;
        QRgb lit;
        QRgb unlit;
    };
    const Case cases[] = {
        {2001, qRgb(250, 0, 0), qRgb(150, 0, 0)},
        {2002, qRgb(0, 250, 0), qRgb(0, 150, 0)},
        {2003, qRgb(0, 0, 250), qRgb(0, 0, 150)},
        {2004, qRgb(200, 200, 0), qRgb(150, 150, 0)},
    };
    ASSERT_TRUE(m_led.Attach(&m_dialog, kPlaceholder, 2001, 3001, 500));
    for (const Case& c : cases)
    {
        for (int shape : {3001, 3002})
        {
            m_led.Blink(c.colour, shape, 500);
            QImage image(16, 16, QImage::Format_RGB32);
            // Black is not a colour of the table, so a centre left unpainted would fail the
            // checks.
            image.fill(Qt::black);
            {
                // The inner scope ends this painter before the pixel is read and before a second
                // painter opens on the same image.
                QPainter painter(&image);
                m_led.Draw(painter, true);
            }
            EXPECT_EQ(c.lit, Centre(image)) << c.colour << " " << shape;
            {
                QPainter painter(&image);
                m_led.Draw(painter, false);
            }
            EXPECT_EQ(c.unlit, Centre(image)) << c.colour << " " << shape;
        }
    }
}

// Round: the corners stay the background; grey rim, white glint near the top left.
TEST_F(DynamicLEDTest, RoundLampLeavesTheCornersAndHasAGlint)
{
    ASSERT_TRUE(m_led.Attach(&m_dialog, kPlaceholder, 2001, 3001, 500));
    QImage image(16, 16, QImage::Format_RGB32);
    // Black stands for the background: corners that are still black afterwards were not painted.
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        m_led.Draw(painter, true);
    }
    EXPECT_EQ(qRgb(0, 0, 0), image.pixel(0, 0));
    EXPECT_EQ(qRgb(0, 0, 0), image.pixel(15, 15));
    EXPECT_EQ(qRgb(255, 255, 255), image.pixel(5, 5));
}

} // namespace
