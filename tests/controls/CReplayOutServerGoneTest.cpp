// The sound server dies while the monitor plays. Its own program: the test
// runs a sound server of its own and kills it, which the other audio tests
// must not see.
#include "AudioTestSupport.h"
#include "controls/CReplayOut.h"
#include "platform/MessageBox.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{

// A private PulseAudio server with a null sink, started before Qt's audio
// service so that this process talks to it alone.
class DyingServerEnvironment : public AudioTestEnvironment
{
public:
    static inline QProcess* server = nullptr;

    void SetUp() override
    {
        if (!QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() && m_dir.isValid())
            StartServer();
        AudioTestEnvironment::SetUp();
    }

    void TearDown() override
    {
        AudioTestEnvironment::TearDown();
        StopServer();
    }

    static void StopServer()
    {
        if (!server)
            return;
        server->kill();
        server->waitForFinished(5000);
    }

private:
    void StartServer()
    {
        const QString root = m_dir.path();
        const QString socket = root + QStringLiteral("/runtime/pulse/native");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "PULSE_SERVER"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/home/.config"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
        environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), root + QStringLiteral("/runtime/pulse"));
        environment.insert(QStringLiteral("PULSE_STATE_PATH"), root + QStringLiteral("/home/state"));

        m_process.setProcessEnvironment(environment);
        m_process.setProgram(QStringLiteral("pulseaudio"));
        // Should this program die first, the server ends by itself once idle.
        m_process.setArguments(
            {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--system=no"),
             QStringLiteral("--exit-idle-time=30"),
             QStringLiteral("--log-target=file:%1/pulse.log").arg(root), QStringLiteral("-L"),
             QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=%1").arg(socket),
             QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=%1").arg(kTestSinkId)});
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return;
        const QString address = QStringLiteral("unix:") + socket;
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            QProcess probe;
            probe.start(QStringLiteral("pactl"),
                        {QStringLiteral("--server=") + address, QStringLiteral("info")});
            if (probe.waitForFinished(2000) && probe.exitStatus() == QProcess::NormalExit &&
                probe.exitCode() == 0)
            {
                ::setenv("PULSE_SERVER", address.toLocal8Bit().constData(), 1);
                server = &m_process;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    QTemporaryDir m_dir;
    QProcess m_process;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new DyingServerEnvironment);

TEST(ReplayOutServerGone, FeedingEndsWhenTheSoundServerDies)
{
    if (!DyingServerEnvironment::server)
        GTEST_SKIP() << "no private PulseAudio server could be started (pulseaudio, pactl)";
    const MessageBoxHandler previous =
        SetMessageBoxHandlerForTesting([](const MessageBoxRequest&) { return IDOK; });

    CReplayOut* replay = CReplayOut::Instance();
    ASSERT_EQ(replay->Open(), MMSYSERR_NOERROR);
    replay->Start();

    // The engine's thread delivers 20 ms chunks, as the audio pump does.
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    std::thread engine(
        [&]
        {
            const std::vector<unsigned char> chunk(160, 0xA1);
            auto next = std::chrono::steady_clock::now();
            while (!stop)
            {
                replay->Write(chunk.data(), static_cast<int>(chunk.size()), kG711FormatALaw);
                next += std::chrono::milliseconds(20);
                std::this_thread::sleep_until(next);
            }
            finished = true;
        });
    auto handleEventsFor = [](int milliseconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    handleEventsFor(1500); // the buffers are all in play by now

    DyingServerEnvironment::StopServer();
    handleEventsFor(1000);
    stop = true;
    // Without a server nothing plays, but the engine's thread must not stay
    // held by buffers that no device will ever give back.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!finished && std::chrono::steady_clock::now() < deadline)
        handleEventsFor(20);
    EXPECT_TRUE(finished) << "Write still waits for the buffers of the dead server";

    replay->Close(); // frees a writer that is still held
    engine.join();
    CReplayOut::DestroyInstance();
    SetMessageBoxHandlerForTesting(previous);
}

} // namespace
