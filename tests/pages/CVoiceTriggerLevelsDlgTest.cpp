// The voice trigger page: its scales, spin steps and limits, the engine
// calls as the substitute engine records them, the idle timer and the
// recording indicator with its LED.

#include "pages/CVoiceTriggerLevelsDlg.h"
#include "LevelPagesTestSupport.h"
#include "resources/CSpinButton.h"

#include <QToolButton>

namespace
{

using namespace PagesTest;
using Strings = std::vector<std::string>;

constexpr int kVoice = 7;

// Voice() casts the page by reference, so a page of another type at this index throws instead of
// giving a null pointer.
class VoiceTriggerPageTest : public LevelPagesTest
{
protected:
    CVoiceTriggerLevelsDlg& Voice() { return PageAs<CVoiceTriggerLevelsDlg>(kVoice); }
    std::string Text(int id) { return Voice().GetDlgItemText(id); }
    bool Shown(int id) { return !Voice().GetDlgItem(id)->isHidden(); }
    // A click on the spin control's up (true) or down arrow.
    void Spin(int id, bool up)
    {
        auto* spin = qobject_cast<CSpinButton*>(Voice().GetDlgItem(id));
        ASSERT_NE(nullptr, spin);
        // The arrows are told apart only by their order among the spin control's children: first
        // up, then down. The count check guards the indexes below. A failed ASSERT leaves Spin
        // alone, not the test that called it.
        const QList<QToolButton*> arrows = spin->findChildren<QToolButton*>();
        ASSERT_EQ(2, arrows.size());
        (up ? arrows[0] : arrows[1])->click();
    }
    void Tick() { Voice().TickTimerForTesting(1001); }
};

TEST(VoiceTriggerScales, ConversionsRoundHalfUp)
{
    struct Case
    {
        int value;
        int levelToPercent;
        int percentToLevel;
        int percentToThreshold;
        int thresholdToPercent;
    };
    // The rows fit levels from 0 to 91 and thresholds that run backwards, from 30 at 0 % to 3 at
    // 100 %. For 50: 50 * 100 / 91 = 54.9 gives 55, 50 * 91 / 100 = 45.5 gives 46, and 30 - 50 *
    // 27 / 100 = 16.5 gives 17. Level 100 gives 110, so this direction has no upper limit at 100
    // %.
    const Case cases[] = {
        {0, 0, 0, 30, 100},   {3, 3, 3, 29, 100},  {50, 55, 46, 17, 0},
        {64, 70, 58, 13, 0},  {91, 100, 83, 5, 0}, {97, 107, 88, 4, 0},
        {100, 110, 91, 3, 0}, {4, 4, 4, 29, 96},   {30, 33, 27, 22, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.levelToPercent, CVoiceTriggerLevelsDlg::LevelToPercent(c.value)) << c.value;
        EXPECT_EQ(c.percentToLevel, CVoiceTriggerLevelsDlg::PercentToLevel(c.value)) << c.value;
        EXPECT_EQ(c.percentToThreshold, CVoiceTriggerLevelsDlg::PercentToThreshold(c.value)) << c.value;
        EXPECT_EQ(c.thresholdToPercent, CVoiceTriggerLevelsDlg::ThresholdToPercent(c.value)) << c.value;
    }
    // Thresholds outside 3 to 30 are held at the ends of the percent scale. 6 lies inside: 24 *
    // 100 / 27 = 88.9, so 89.
    EXPECT_EQ(100, CVoiceTriggerLevelsDlg::ThresholdToPercent(-5));
    EXPECT_EQ(0, CVoiceTriggerLevelsDlg::ThresholdToPercent(79));
    EXPECT_EQ(89, CVoiceTriggerLevelsDlg::ThresholdToPercent(6));
}

TEST_F(VoiceTriggerPageTest, DefaultsShowAndGoToTheEngine)
{
    Settings()->SetMicGain(70);
    Settings()->SetEarGain(60);
    Settings()->SetIdleValue(2);
    Run(
        [&]
        {
            ClearCalls();
            Show(kVoice);
            EXPECT_EQ("100", Text(1063));
            EXPECT_EQ("100", Text(1073));
            // This is the idle threshold, level 64 as a percentage (64 * 100 / 91 = 70.3), and not
            // the mic gain, which is 70 as well.
            EXPECT_EQ("70", Text(1064));
            EXPECT_EQ("8", Text(1065));
            EXPECT_EQ(1, Voice().IsDlgButtonChecked(1067));
            EXPECT_EQ(0, Voice().IsDlgButtonChecked(1066));
            // Pins the order of the calls as well as their values. After the port come the on flag
            // and start threshold for the triggers, and the timeout and idle value for MP_SetIdle.
            EXPECT_EQ((Strings{"MP_SetMicTrigger 1 0 3", "MP_SetEarTrigger 1 1 3", "MP_SetIdle 1 8 2",
                               "MP_SetMicGain 1 70", "MP_SetEarGain 1 60"}),
                      Setters());
            EXPECT_EQ("Instructions", Text(1026));
            EXPECT_TRUE(Shown(1069));
            EXPECT_FALSE(Shown(1068));
        });
}

TEST_F(VoiceTriggerPageTest, SpinStepsLimitsAndWhatTheySend)
{
    Run(
        [&]
        {
            Show(kVoice);
            ClearCalls();
            Spin(1075, true); // mic start 100 % up: stays
            EXPECT_EQ("100", Text(1063));
            Spin(1075, false);
            EXPECT_EQ("97", Text(1063));
            // The click at the limit changes nothing yet still sends threshold 3. Then 97 % gives
            // 30 - 26.19 = 3.81, so 4. The page goes on showing 97, although threshold 4 converts
            // back to 96.
            EXPECT_EQ((Strings{"MP_SetMicTrigger 1 0 3", "MP_SetMicTrigger 1 0 4"}), Setters());

            ClearCalls();
            Spin(1078, false);
            EXPECT_EQ("97", Text(1073));
            EXPECT_EQ(Strings{"MP_SetEarTrigger 1 1 4"}, Setters());

            ClearCalls();
            for (int i = 0; i < 8; ++i)
                Spin(1077, false); // 8 down to 1, then it stays
            EXPECT_EQ("1", Text(1065));
            EXPECT_EQ(1, Settings()->GetIdleTimeout());
            // Seven clicks change the value and the eighth is stopped at 1, yet each of them sends
            // a call.
            EXPECT_EQ(8u, Setters().size());
            EXPECT_EQ("MP_SetIdle 1 1 0", Setters().back());
            for (int i = 0; i < 25; ++i)
                Spin(1077, true);
            EXPECT_EQ("20", Text(1065));
            EXPECT_EQ("MP_SetIdle 1 20 0", Setters().back());

            // More clicks than there are percent steps, so both ends are reached and pushed
            // against: from 70 down to 0, then up to 100 %, which is level 91.
            for (int i = 0; i < 75; ++i)
                Spin(1076, false);
            EXPECT_EQ("0", Text(1064));
            EXPECT_EQ(0, Settings()->GetIdleThreshold());
            for (int i = 0; i < 105; ++i)
                Spin(1076, true);
            EXPECT_EQ("100", Text(1064));
            EXPECT_EQ(91, Settings()->GetIdleThreshold());

            ClearCalls();
            QTest::mouseClick(Voice().GetDlgItem(1066), Qt::LeftButton);
            EXPECT_EQ(Strings{"MP_SetMicTrigger 1 1 4"}, Setters());
            Show(8);
            EXPECT_EQ(1, Settings()->GetMicTriggerOn());
            EXPECT_EQ(4, Settings()->GetMicStartThreshold());
            EXPECT_EQ(4, Settings()->GetEarStartThreshold());
            EXPECT_EQ(20, Settings()->GetIdleTimeout());
        });
}

// Level 0 % below the idle threshold of 70 % with a timeout of 8 s: the
// ninth tick ends the recording, as the accumulator must exceed 8000 ms.
TEST_F(VoiceTriggerPageTest, IdleTimeoutEndsTheRecordingOnTheNinthTick)
{
    Run(
        [&]
        {
            Show(kVoice);
            SendMessage(&Sheet(), WM_ENGINE_OFF_HOOK, 1, 1);
            EXPECT_TRUE(Shown(1068));
            EXPECT_FALSE(Shown(1069));
            // The LED's timer has the same number as the page's but is asked for on the LED
            // itself. An elapse of 0 further down means that it no longer runs.
            EXPECT_EQ(500, Voice().Led().GetInterval());
            EXPECT_EQ(500u, Voice().Led().GetTimerElapse(1001));
            for (int tick = 1; tick <= 8; ++tick)
            {
                Tick();
                EXPECT_TRUE(Shown(1071)) << tick;
                EXPECT_EQ(tick * 1000, Voice().GetIdleTime());
                EXPECT_TRUE(Shown(1068)) << tick;
            }
            Tick();
            EXPECT_FALSE(Shown(1068));
            EXPECT_TRUE(Shown(1069));
            EXPECT_EQ(0, Voice().GetIdleTime());
            EXPECT_EQ(0, Voice().Led().GetInterval());
            EXPECT_EQ(0u, Voice().Led().GetTimerElapse(1001));

            // Hook down and up again must start a new recording: the timeout ends the current one
            // and does not block the next.
            SendMessage(&Sheet(), WM_ENGINE_OFF_HOOK, 0, 1);
            EXPECT_TRUE(Shown(1069));
            SendMessage(&Sheet(), WM_ENGINE_OFF_HOOK, 1, 1);
            EXPECT_TRUE(Shown(1068));
            EXPECT_EQ(500u, Voice().Led().GetTimerElapse(1001));
        });
}

// A loud mic with its trigger on: START DETECTED, the level above idle, and
// the worker reads the engine once a second.
TEST_F(VoiceTriggerPageTest, DetectionAndLevelFromTheWorker)
{
    ASSERT_EQ(0, m_sim.Load("status 1 0\naudio 1 mic tone level=40\n"));
    Settings()->SetMicTriggerOn(1);
    Settings()->SetMicGain(79);
    Run(
        [&]
        {
            ASSERT_TRUE(m_sim.WaitStep(2));
            Show(kVoice);
            // The first reading may come before the audio does.
            ASSERT_TRUE(WaitFor(
                [&]
                {
                    // Each poll makes its own tick before it looks, so the wait does not hang on
                    // the page's timer. Shown(1070) is asked first, and only then is the text read
                    // as a number. Level 83 is 91 %, so 85 leaves some room.
                    Tick();
                    return Shown(1070) && std::stoi(Text(1088)) >= 85; // a 40 % tone at gain 79 is level 83
                }));
            Tick();
            EXPECT_TRUE(Shown(1070));
            EXPECT_FALSE(Shown(1071));
            EXPECT_EQ(0, Voice().GetIdleTime());
            EXPECT_TRUE(WaitFor([&] { return Voice().GetTimerElapse(1001) == 1000; }));
        });
}

// Pins the voice trigger worker's pause of 1000 ms: it asks the engine
// whether the mouthpiece trigger fired once a round.
TEST_F(VoiceTriggerPageTest, WorkerPausesFor1000MillisecondsARound)
{
    // Made before Run, because its constructor names the probe library as the one for the engine
    // to use.
    const ProbeWorkerClock clock;
    Run(
        [&]
        {
            Show(kVoice);
            EXPECT_TRUE(WaitFor([&] { return clock.Times("MP_GetDetectMicTrigger").size() >= 5; }, 20000));
            Show(kVoice + 1);
        });
    const Gaps gaps(clock.Times("MP_GetDetectMicTrigger"));
    ASSERT_GE(gaps.gaps.size(), 4u);
    // The shortest gap shows that no pause is cut short, with 10 ms allowed for timing. The upper
    // bound uses the median, which for four gaps is the third smallest, so a single delayed round
    // does not fail the test.
    EXPECT_GE(gaps.Smallest(), 990) << gaps.Text();
    EXPECT_LE(gaps.Median(), 1300) << gaps.Text();
}

TEST_F(VoiceTriggerPageTest, LineModeOnlyOffersBackAndNext)
{
    SetMode(1);
    Run(
        [&]
        {
            ClearCalls();
            Show(kVoice);
            EXPECT_EQ(PSWIZB_BACK | PSWIZB_NEXT, Sheet().GetWizardButtons());
            // Leaving the page belongs to the check: neither showing it nor going on may send a
            // setting.
            Show(8);
        });
    EXPECT_EQ(Strings{}, Setters());
    EXPECT_EQ(0u, Voice().ThreadId());
}

} // namespace
