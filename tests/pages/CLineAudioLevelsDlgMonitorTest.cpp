// The line page's "Output to PC Speakers" with the substitute engine's line
// audio: what the private test server's null sink plays is recorded, and
// the line's tone is there from start to end without gaps.

#include "AudioTestSupport.h"
#include "LevelPagesTestSupport.h"
#include "controls/CReplayOut.h"

#include <QProcess>
#include <QPushButton>

#include <cstring>

namespace
{

using namespace PagesTest;

constexpr double kFrequency = 1250;
constexpr double kAmplitude = 0.4 * 32767; // a 40 % tone at gain 79

class LineMonitorTest : public LevelPagesTest
{
protected:
    void TearDown() override
    {
        CReplayOut::DestroyInstance();
        LevelPagesTest::TearDown();
    }

    // The null sink's monitor, left channel, 8000 samples per second.
    bool StartRecording()
    {
        m_recorder.setProgram(QStringLiteral("parec"));
        m_recorder.setArguments({QStringLiteral("--device=%1.monitor").arg(kTestSinkId),
                                 QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                                 QStringLiteral("--rate=8000"), QStringLiteral("--channels=2"),
                                 QStringLiteral("--latency-msec=20")});
        // Into a file: the pipe would fill while the sheet's handlers run.
        m_file = Root().Join("line-monitor.raw");
        m_recorder.setStandardOutputFile(QString::fromStdString(m_file));
        m_recorder.start();
        return m_recorder.waitForStarted(5000);
    }
    std::vector<short> StopRecording()
    {
        m_recorder.terminate();
        m_recorder.waitForFinished(5000);
        const std::string text = TempRoot::ReadFile(m_file);
        const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
        std::vector<short> frames(static_cast<size_t>(bytes.size()) / 4 * 2);
        std::memcpy(frames.data(), bytes.constData(), frames.size() * 2);
        std::vector<short> left(frames.size() / 2);
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = frames[2 * i];
        return left;
    }

    QProcess m_recorder;
    std::string m_file;
};

TEST_F(LineMonitorTest, PcSpeakersPlayTheLineWithoutGaps)
{
    if (!SoundServerExpected() || DefaultPlaybackDeviceName().empty())
        GTEST_SKIP() << "no sound server reachable; scripts/test.sh starts a private one";
    if (!OnPrivateTestServer())
        GTEST_SKIP() << "plays only into the private test server's null sink";

    SetMode(1);
    Settings()->SetEarGain(79);
    ASSERT_EQ(0, m_sim.Load("status 1 0\naudio 1 line tone freq=1250 level=40\n"));
    std::vector<short> recorded;
    Run(
        [&]
        {
            Show(4);
            ASSERT_TRUE(StartRecording()) << "parec did not start";
            // The recorder takes a moment before its first samples arrive.
            WaitFor([&] { return !TempRoot::ReadFile(m_file).empty(); }, 5000);
            auto* button = Page(4).GetDlgItemAs<QPushButton>(1053);
            ASSERT_NE(nullptr, button);
            button->click();
            ASSERT_EQ("Close PC Speakers", button->text().toStdString());
            Pump(3000);
            button->click();
            Pump(500);
            recorded = StopRecording();
        });
    EXPECT_EQ(0u, m_boxes.Count());

    // From the first to the last sample of the tone no dropout of 5 ms or
    // more, and the tone covers most of the 3 s played (the server's
    // prebuffer before, what it still held when the output closed after).
    const ToneSpan span = FindTone(recorded, kAmplitude);
    EXPECT_GE(span.Seconds(), 2.2) << recorded.size() << " samples";
    EXPECT_TRUE(span.gaps.empty()) << "gaps in the line audio at " << DescribeGaps(span);
}

} // namespace
