// The monitor output against a sound server that another client keeps busy
// with change events: opened and closed 1000 times, and left playing at
// exit. Each round runs in a child process of this program, so that every
// exit, where the sound server connection ends, is seen to be clean.
#include "AudioTestSupport.h"
#include "controls/CReplayOut.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QProcess>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new AudioTestEnvironment);

constexpr const char* kChildVariable = "CORVANE_MONITOR_CYCLE_CHILD";
constexpr int kChildren = 20;
constexpr int kCyclesPerChild = 50; // 1000 in all

// Runs this program's child test in a process of its own; its exit status.
struct ChildResult
{
    bool finished = false;
    bool crashed = false;
    int exitCode = -1;
    QString output;
};

ChildResult RunChild(const QString& mode)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable), mode);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=MonitorCycleChild.*")});
    ChildResult result;
    result.finished = child.waitForFinished(120000);
    if (!result.finished)
    {
        child.kill();
        child.waitForFinished(5000);
    }
    result.crashed = child.exitStatus() != QProcess::NormalExit;
    result.exitCode = child.exitCode();
    result.output = QString::fromLocal8Bit(child.readAll());
    return result;
}

void ExpectCleanExit(const ChildResult& result, int round)
{
    EXPECT_TRUE(result.finished) << "round " << round << " hung:\n" << result.output.toStdString();
    EXPECT_FALSE(result.crashed) << "round " << round << " crashed:\n" << result.output.toStdString();
    EXPECT_EQ(0, result.exitCode) << "round " << round << ":\n" << result.output.toStdString();
}

class MonitorCycleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!SoundServerExpected() || !OnPrivateTestServer())
            GTEST_SKIP() << "needs the private test server's null sink (scripts/test.d/pulse.sh)";
        ASSERT_TRUE(m_flood.Start()) << "pactl is missing (package pulseaudio-utils)";
    }

    VolumeFlood m_flood;
};

TEST_F(MonitorCycleTest, OpensAndCloses1000TimesWhileTheVolumeChanges)
{
    for (int round = 0; round < kChildren; ++round)
        ExpectCleanExit(RunChild(QStringLiteral("cycle")), round);
}

TEST_F(MonitorCycleTest, ExitsCleanlyWithTheMonitorPlaying)
{
    for (int round = 0; round < kChildren; ++round)
        ExpectCleanExit(RunChild(QStringLiteral("exit-playing")), round);
}

// The child's side; skipped unless run by the tests above.
class MonitorCycleChild : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* mode = std::getenv(kChildVariable);
        if (!mode)
            GTEST_SKIP() << "run by MonitorCycleTest in a child process";
        m_mode = mode;
        SetMessageBoxHandlerForTesting(
            [this](const MessageBoxRequest& request)
            {
                m_shown.push_back(request.text);
                return IDOK;
            });
    }

    // Blocks of a tone, as the engine's thread would deliver them.
    static void Feed(CReplayOut* replay, int blocks)
    {
        // A block of 2048 bytes of samples comes from 1024 G.711 bytes.
        const std::vector<unsigned char> tone = ALawTone(1250, 12000, blocks * CReplayOut::kBlockSize / 2);
        for (size_t offset = 0; offset < tone.size(); offset += 160)
            replay->Write(tone.data() + offset, static_cast<int>(std::min<size_t>(160, tone.size() - offset)),
                          kG711FormatALaw);
    }

    std::string m_mode;
    std::vector<std::string> m_shown;
};

TEST_F(MonitorCycleChild, Run)
{
    CReplayOut* replay = CReplayOut::Instance();
    if (m_mode == "cycle")
    {
        for (int cycle = 0; cycle < kCyclesPerChild; ++cycle)
        {
            ASSERT_EQ(MMSYSERR_NOERROR, replay->Open()) << "cycle " << cycle;
            replay->Start();
            Feed(replay, 2);
            replay->Close();
        }
        CReplayOut::DestroyInstance();
    }
    else
    {
        ASSERT_EQ(MMSYSERR_NOERROR, replay->Open());
        replay->Start();
        // More than the server holds back before it starts to play.
        Feed(replay, 6);
        // Playing: the server has taken the first block. The process then
        // ends with the output open; the connection ends at exit.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (replay->HeaderInUseForTesting(0) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(replay->HeaderInUseForTesting(0)) << "the server took no data";
    }
    EXPECT_TRUE(m_shown.empty()) << m_shown.front();
}

} // namespace
