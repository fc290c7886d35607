// The line, mic and ear level pages in the sheet: their engine sequences as
// the substitute engine records them, the slider release rules, the gains
// they store, the meter fed by the worker, boost and the monitor button.

#include "LevelPagesTestSupport.h"
#include "controls/CReplayOut.h"
#include "pages/CEarAudioLevelsDlg.h"
#include "pages/CLineAudioLevelsDlg.h"
#include "pages/CMicAudioLevelsDlg.h"
#include "platform/CWaitCursor.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <algorithm>
#include <functional>

namespace
{

using namespace PagesTest;
using Strings = std::vector<std::string>;

constexpr int kLine = 4;
constexpr int kMic = 5;
constexpr int kEar = 6;
constexpr int kVoice = 7;
constexpr int kDigits = 8;

class AudioLevelsPageTest : public LevelPagesTest
{
};

TEST_F(AudioLevelsPageTest, MicPageSetsUpTheEngineAndSendsTheGainOnRelease)
{
    Settings()->SetMicGain(74);
    Settings()->SetMicStartThreshold(79); // as the line page leaves it
    Settings()->SetEarStartThreshold(2);
    Settings()->SetMicTriggerOn(0);
    Settings()->SetEarTriggerOn(1);
    Settings()->SetIdleTimeout(8);
    Settings()->SetIdleValue(5);
    Run(
        [&]
        {
            ClearCalls();
            Show(kMic);
            EXPECT_EQ((Strings{"MP_SetMicTrigger 1 0 30", "MP_SetEarTrigger 1 1 3", "MP_SetIdle 1 8 5",
                               "MP_ControlAGC 1 0", "MP_SetEarGain 1 0", "MP_SetMicGain 1 74"}),
                      Setters());
            QAbstractSlider* slider = Slider(kMic, 1019);
            ASSERT_NE(nullptr, slider);
            EXPECT_EQ(0, slider->minimum());
            EXPECT_EQ(30, slider->maximum());
            EXPECT_EQ(5, slider->value());
            EXPECT_EQ(PSWIZB_BACK | PSWIZB_NEXT, Sheet().GetWizardButtons());

            ClearCalls();
            Key(slider, Qt::Key_Home); // to the top: gain 79
            EXPECT_EQ((Strings{"MP_SetEarGain 1 0", "MP_SetMicGain 1 79"}), Setters());
            ClearCalls();
            Key(slider, Qt::Key_Home); // released where it was last sent
            EXPECT_EQ(Strings{}, Setters());
            Key(slider, Qt::Key_Down); // one line down: gain 78
            EXPECT_EQ((Strings{"MP_SetEarGain 1 0", "MP_SetMicGain 1 78"}), Setters());
            Show(kEar);
            EXPECT_EQ(78, Settings()->GetMicGain());
        });
}

// The first release after activation always sends, also at the position shown.
TEST_F(AudioLevelsPageTest, FirstReleaseAfterActivationAlwaysSends)
{
    Settings()->SetMicGain(79);
    Run(
        [&]
        {
            Show(kMic);
            ClearCalls();
            Key(Slider(kMic, 1019), Qt::Key_Up); // already at the top
            EXPECT_EQ((Strings{"MP_SetEarGain 1 0", "MP_SetMicGain 1 79"}), Setters());
        });
}

TEST_F(AudioLevelsPageTest, EarGainBeyondTheSliderIsKeptUntilTheSliderIsReleased)
{
    Settings()->SetEarGain(40);
    Run(
        [&]
        {
            ClearCalls();
            Show(kEar);
            EXPECT_EQ((Strings{"MP_SetEarGain 1 40", "MP_SetMicGain 1 0"}), Setters());
            QAbstractSlider* slider = Slider(kEar, 1018);
            EXPECT_EQ(30, slider->maximum());
            EXPECT_EQ(30, slider->value()); // position 39 shown at the end
            EXPECT_EQ(39, PageAs<CEarAudioLevelsDlg>(kEar).GetSliderPosition());
            Show(kVoice);
            EXPECT_EQ(40, Settings()->GetEarGain());

            Show(kEar);
            ClearCalls();
            Key(Slider(kEar, 1018), Qt::Key_End); // released at the end, 30
            EXPECT_EQ((Strings{"MP_SetEarGain 1 49", "MP_SetMicGain 1 0"}), Setters());
            Show(kVoice);
            EXPECT_EQ(49, Settings()->GetEarGain());
        });
}

TEST_F(AudioLevelsPageTest, LinePageInLineModeSetsUpAndStoresTheLineSettings)
{
    SetMode(1);
    Settings()->SetEarGain(0);
    Settings()->SetMicTriggerOn(1);
    Run(
        [&]
        {
            ClearCalls();
            Show(kLine);
            EXPECT_EQ((Strings{"MP_SetIdle 1 20 0", "MP_SetMicTrigger 1 0 79", "MP_SetEarTrigger 1 0 79",
                               "MP_SetLineGain 1 0", "MP_ControlAGC 1 1"}),
                      Setters());
            EXPECT_EQ(0, Settings()->GetIdleValue());
            EXPECT_EQ(20, Settings()->GetIdleTimeout());
            EXPECT_EQ(79, Settings()->GetMicStartThreshold());
            EXPECT_EQ(79, Settings()->GetEarStartThreshold());
            EXPECT_EQ(0, Settings()->GetEarTriggerOn());
            EXPECT_EQ(0, Settings()->GetMicTriggerOn());
            QAbstractSlider* slider = Slider(kLine, 1087);
            EXPECT_EQ(79, slider->maximum());
            EXPECT_EQ(79, slider->value());
            ClearCalls();
            Key(slider, Qt::Key_Home);
            EXPECT_EQ(Strings{"MP_SetLineGain 1 79"}, Setters());
            Show(kDigits);
            EXPECT_EQ(79, Settings()->GetEarGain());
        });
}

TEST_F(AudioLevelsPageTest, LinePageInHandsetModeDoesNothing)
{
    Settings()->SetEarGain(33);
    Run(
        [&]
        {
            ClearCalls();
            Show(kLine);
            EXPECT_EQ(PSWIZB_BACK | PSWIZB_NEXT, Sheet().GetWizardButtons());
            Pump(100);
            Show(kMic);
            ClearCalls();
            Show(kLine);
            Show(kDigits);
        });
    EXPECT_EQ(33, Settings()->GetEarGain());
    EXPECT_EQ(Strings{}, Setters());
    EXPECT_EQ(0u, PageAs<CLineAudioLevelsDlg>(kLine).ThreadId());
}

// Every slider move is reported, and ends with "tracking has ended": mouse
// drag and release, a click on the track, the keyboard and the wheel.
TEST_F(AudioLevelsPageTest, EveryCompletedMoveSendsTheGain)
{
    Settings()->SetMicGain(64); // position 15
    Run(
        [&]
        {
            Show(kMic);
            QAbstractSlider* slider = Slider(kMic, 1019);
            Sheet().show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&Sheet()));

            ClearCalls();
            Key(slider, Qt::Key_PageDown);
            ASSERT_EQ(2u, Setters().size());
            EXPECT_EQ("MP_SetMicGain 1 " + std::to_string(79 - slider->value()), Setters()[1]);

            ClearCalls();
            QWheelEvent wheel(QPointF(5, 5), slider->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(slider, &wheel);
            QApplication::processEvents();
            ASSERT_EQ(2u, Setters().size());
            EXPECT_EQ("MP_SetMicGain 1 " + std::to_string(79 - slider->value()), Setters()[1]);

            // A click on the track far from the handle: a page step, sent on release.
            ClearCalls();
            const int before = slider->value();
            const QPoint low(slider->width() / 2, slider->height() - 2);
            QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, low);
            QApplication::processEvents();
            EXPECT_EQ(Strings{}, Setters());
            QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, low);
            QApplication::processEvents();
            EXPECT_NE(before, slider->value());
            ASSERT_EQ(2u, Setters().size());
            EXPECT_EQ("MP_SetMicGain 1 " + std::to_string(79 - slider->value()), Setters()[1]);
        });
}

TEST_F(AudioLevelsPageTest, MeterFollowsTheMicAndBoostLeavesClippedSamplesOut)
{
    ASSERT_EQ(0, m_sim.Load("status 1 0\naudio 1 mic tone level=60\n"));
    Settings()->SetMicGain(79);
    Run(
        [&]
        {
            ASSERT_TRUE(m_sim.WaitStep(2));
            Show(kMic);
            auto& page = PageAs<CMicAudioLevelsDlg>(kMic);
            // 60 % of full scale: about 19660, below clipping.
            ASSERT_TRUE(WaitFor([&] { return page.Meter().GetLevel() > 15000; }));
            EXPECT_LT(page.Meter().GetLevel(), 25000);

            // Boost doubles the samples: the tops clip and are left out, the
            // largest of the rest shows, above the unboosted peak and below
            // full scale.
            QTest::mouseClick(page.GetDlgItem(1095), Qt::LeftButton);
            EXPECT_EQ(1, Settings()->GetAudioBoost());
            ASSERT_TRUE(WaitFor(
                [&]
                {
                    const int level = page.Meter().GetLevel();
                    return level > 25000 && level < 32767;
                }));
            QTest::mouseClick(page.GetDlgItem(1095), Qt::LeftButton);
            EXPECT_EQ(0, Settings()->GetAudioBoost());
            Show(kEar);
            EXPECT_EQ(0, page.GetPeak());
        });
}

TEST_F(AudioLevelsPageTest, PeakOfAWindowLeavesFullScaleSamplesOut)
{
    struct Case
    {
        std::vector<short> samples;
        int peak;
    };
    const Case cases[] = {
        {{}, 0},
        {{0, 0}, 0},
        {{-1000, 999}, 1000},
        {{32766}, 32766},
        {{-32766}, 32766},
        {{32767, 5}, 5},
        {{-32767, -32768, 7}, 7},
        {{-32768}, 0},
        {{32767, -32768}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.peak, CAudioLevelsPage::PeakOf(c.samples.data(), static_cast<int>(c.samples.size())));
}

// The setters are paced by 500 ms, measured between two calls as the engine
// received them; the wait cursor is gone afterwards.
// Pins the setters' pacing of 500 ms: measured from the substitute engine's
// record of the five calls the line page makes at activation.
TEST_F(AudioLevelsPageTest, SettersArePacedBy500Milliseconds)
{
    DynLoadDLL::SetSetterPacingForTesting(-1);
    SetMode(1);
    Run(
        [&]
        {
            ClearCalls();
            Show(kLine);
            std::vector<long long> times;
            for (const Call& call : Calls())
                if (call.text.rfind("MP_AudioMonitor", 0) != 0)
                    times.push_back(call.ms);
            ASSERT_EQ(5u, times.size()) << ::testing::PrintToString(Setters());
            const Gaps gaps(times);
            EXPECT_GE(gaps.Smallest(), 495) << gaps.Text();
            EXPECT_LE(gaps.Median(), 650) << gaps.Text();
            EXPECT_FALSE(CWaitCursor::IsShowing());
        });
}

// The welcome page's first detection period (6 s) passes while a level page
// is shown: the tests hold that detection instead of ending before it.
TEST_F(AudioLevelsPageTest, PageOutlivesTheFirstDetectionPeriodWithDetectionHeld)
{
    Run(
        [&]
        {
            Show(kEar);
            Pump(static_cast<int>(CIntroDlg::kFirstDetectionMs) + 500);
            EXPECT_EQ(kEar, Sheet().GetActiveIndex());
            EXPECT_EQ(PSWIZB_BACK | PSWIZB_NEXT, Sheet().GetWizardButtons());
        });
    EXPECT_EQ(0u, m_boxes.Count());
}

// Pins the level pages' worker pause of 500 ms: the worker asks the engine
// for the data format once a round.
TEST_F(AudioLevelsPageTest, WorkerPausesFor500MillisecondsARound)
{
    const ProbeWorkerClock clock;
    std::size_t before = 0;
    Run(
        [&]
        {
            before = clock.Times("MP_GetDataFormat").size(); // start-up's own calls
            Show(kEar);
            EXPECT_TRUE(WaitFor([&] { return clock.Times("MP_GetDataFormat").size() >= before + 7; }, 20000));
            Show(kDigits);
        });
    std::vector<long long> times = clock.Times("MP_GetDataFormat");
    times.erase(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(before));
    const Gaps gaps(times);
    ASSERT_GE(gaps.gaps.size(), 6u);
    EXPECT_GE(gaps.Smallest(), 490) << gaps.Text();
    EXPECT_LE(gaps.Median(), 650) << gaps.Text();
}

// The worker reads the levels every 500 ms: the meter repaints at that pace.
// A steady tone at full ear gain: a meter that stays dark asks for no paint.
TEST_F(AudioLevelsPageTest, WorkerFeedsTheMeterTwiceASecond)
{
    Settings()->SetEarGain(79);
    ASSERT_EQ(0, m_sim.Load("status 1 0\naudio 1 ear tone level=60\n"));
    Run(
        [&]
        {
            Show(kEar);
            auto& meter = PageAs<CEarAudioLevelsDlg>(kEar).Meter();
            std::vector<qint64> times;
            QElapsedTimer clock;
            clock.start();
            struct Watcher : QObject
            {
                std::function<void()> onPaint;
                bool eventFilter(QObject*, QEvent* event) override
                {
                    if (event->type() == QEvent::Paint)
                        onPaint();
                    return false;
                }
            } watcher;
            watcher.onPaint = [&] { times.push_back(clock.elapsed()); };
            meter.installEventFilter(&watcher);
            // The gaps between the worker's paints; repaints close together
            // for other reasons are left out.
            const auto workerGaps = [&]
            {
                std::vector<qint64> gaps;
                for (size_t i = 1; i < times.size(); ++i)
                    if (times[i] - times[i - 1] > 100)
                        gaps.push_back(times[i] - times[i - 1]);
                return gaps;
            };
            Sheet().show();
            const bool painted = WaitFor([&] { return workerGaps().size() >= 4; });
            meter.removeEventFilter(&watcher);
            ASSERT_TRUE(painted) << times.size() << " paints";
            // Close to 500 ms apart.
            std::vector<qint64> gaps = workerGaps();
            std::sort(gaps.begin(), gaps.end());
            const qint64 median = gaps[gaps.size() / 2];
            EXPECT_GE(median, 450);
            EXPECT_LE(median, 750);
        });
}

TEST_F(AudioLevelsPageTest, MonitorButtonOpensAndClosesThePcSpeakers)
{
    SetMode(1);
    Run(
        [&]
        {
            Show(kLine);
            auto* button = Page(kLine).GetDlgItemAs<QPushButton>(1053);
            ASSERT_NE(nullptr, button);
            EXPECT_EQ("Output to PC Speakers", button->text().toStdString());
            button->click();
            EXPECT_EQ("Close PC Speakers", button->text().toStdString());
            EXPECT_EQ(1, CReplayOut::Instance()->IsStarted());
            button->click();
            EXPECT_EQ("Output to PC Speakers", button->text().toStdString());
            EXPECT_EQ(0, CReplayOut::Instance()->IsStarted());
            button->click();
            Show(kDigits); // leaving closes it
            EXPECT_EQ(0, CReplayOut::Instance()->IsStarted());
            EXPECT_EQ("Output to PC Speakers", button->text().toStdString());
        });
    CReplayOut::DestroyInstance();
}

// The button has no mode test: in handset mode leaving the page must not
// leave it showing a monitor that is off.
TEST_F(AudioLevelsPageTest, MonitorStartedInHandsetModeGoesOffWithItsButton)
{
    Run(
        [&]
        {
            Show(kLine);
            auto* button = Page(kLine).GetDlgItemAs<QPushButton>(1053);
            ASSERT_NE(nullptr, button);
            button->click();
            EXPECT_EQ("Close PC Speakers", button->text().toStdString());
            Show(kDigits);
            EXPECT_EQ(0, CReplayOut::Instance()->IsStarted());
            EXPECT_EQ("Output to PC Speakers", button->text().toStdString());
            Show(kLine);
            button->click(); // one click switches it on again
            EXPECT_EQ("Close PC Speakers", button->text().toStdString());
            button->click();
            EXPECT_EQ("Output to PC Speakers", button->text().toStdString());
        });
    CReplayOut::DestroyInstance();
}

TEST_F(AudioLevelsPageTest, MicAndEarPagesFollowTheDeviceStatus)
{
    Run(
        [&]
        {
            for (int index : {kMic, kEar})
            {
                Show(index);
                Status(45);
                EXPECT_EQ(PSWIZB_DISABLEDFINISH, Sheet().GetWizardButtons()) << index;
                Status(0);
                EXPECT_EQ(PSWIZB_BACK | PSWIZB_NEXT, Sheet().GetWizardButtons()) << index;
            }
            SetMode(1);
            Show(kLine);
            Status(45);
            EXPECT_EQ(PSWIZB_BACK | PSWIZB_NEXT, Sheet().GetWizardButtons());
        });
}

} // namespace
