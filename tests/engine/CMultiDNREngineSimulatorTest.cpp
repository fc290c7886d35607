// The wrapper against the substitute engine, loaded the way the wizard loads
// it: by its default name from the program's folder.
#include "EngineTestEnvironment.h"
#include "MessageRecorder.h"
#include "SimulatorHooks.h"
#include "engine/CEngineNotifier.h"
#include "engine/MultiDNREngine.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <memory>

namespace
{

// The hooks script the substitute engine, the wrapper receives its callbacks, and the notifier
// passes them on to the recorder, which stands in for the main window.
class EngineSimulatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EngineTest::App();
        EngineTest::LoadSettings(0, 0);
        DynLoadDLL::SetSetterPacingForTesting(0);
        recorder = std::make_unique<MessageRecorder>();
        // The notifier asks for the window through this function instead of keeping a pointer to
        // it.
        notifier =
            std::make_unique<CEngineNotifier>([this] { return static_cast<QObject*>(recorder.get()); });
        CMultiDNREngine::SetNotifications(notifier.get());
    }

    void TearDown() override
    {
        // The engine goes first, as its thread may still be using the notifier; only then is the
        // notifier taken away. The members are destroyed after this function.
        CMultiDNREngine::DestroyInstance();
        CMultiDNREngine::SetNotifications(nullptr);
        DynLoadDLL::SetSetterPacingForTesting(-1);
        QCoreApplication::processEvents();
    }

    // Starts the wrapper on a scenario held at its first step, then plays it.
    CMultiDNREngine* Play(const std::string& scenario, int steps)
    {
        // The added wait keeps all steps back until the callback is registered, so no event is
        // lost. It counts as a step itself, hence steps + 1 below.
        EXPECT_EQ(0, hooks.loadScenario(("wait\n" + scenario).c_str()));
        CMultiDNREngine* engine = CMultiDNREngine::Instance();
        engine->RegisterCallback();
        hooks.release();
        // Messages are delivered on this thread while the engine's thread may be waiting for them,
        // so events must be processed here; a plain sleep could block the playback.
        EXPECT_TRUE(EngineTest::ProcessUntil([&] { return hooks.stepsDone() >= steps + 1; }));
        QCoreApplication::processEvents();
        return engine;
    }

    SimulatorHooks hooks;
    std::unique_ptr<MessageRecorder> recorder;
    std::unique_ptr<CEngineNotifier> notifier;
};

TEST_F(EngineSimulatorTest, EventsReachTheMainWindowInOrder)
{
    CMultiDNREngine* engine = Play("status 5 45\n"
                                   "status 3 0\n"
                                   "callerid 3 12\n"
                                   "info 3 7 10.0.0.5:5060\n"
                                   "info 3 8 sip:300@pbx.test\n"
                                   "info 3 9 PCMU\n"
                                   "info 3 12 00:11:22:33:44:55\n"
                                   "vlan 3 100\n"
                                   "link 3 0x0103\n"
                                   "callstate 3 1\n"
                                   "callerid 3 \"  123  \"\n"
                                   "callerid 3 12\n"
                                   "callerid 5 99999\n"
                                   "status 3 -7\n"
                                   "callstate 5 9\n",
                                   15);
    // Fifteen steps give fourteen messages: call state 1 produces two, off hook and call state,
    // while the second caller ID 12 on port 3 and the one on port 5 produce none. The blanks
    // around "  123  " are removed on the way.
    const std::vector<RecordedMessage> expected = {
        {WM_ENGINE_STATUS, 45, 5, "", true},
        {WM_ENGINE_STATUS, 0, 3, "", true},
        {WM_ENGINE_CALLER_ID, 0, 3, "12", true},
        {WM_ENGINE_CALL_INFO_7, 0, 3, "10.0.0.5:5060", true},
        {WM_ENGINE_CALL_INFO_8, 0, 3, "sip:300@pbx.test", true},
        {WM_ENGINE_CALL_INFO_9, 0, 3, "PCMU", true},
        {WM_ENGINE_CALL_INFO_12, 0, 3, "00:11:22:33:44:55", true},
        {WM_ENGINE_PHONE_VALUE, 100, 3, "", true},
        {WM_ENGINE_LINK_STATUS, 0x0103, 3, "", true},
        {WM_ENGINE_OFF_HOOK, 1, 3, "", true},
        {WM_ENGINE_CALL_STATE, 1, 3, "", true},
        {WM_ENGINE_CALLER_ID, 0, 3, "123", true},
        {WM_ENGINE_STATUS, -7, 3, "", true},
        {WM_ENGINE_CALL_STATE, 9, 5, "", true},
    };
    EXPECT_EQ(expected, recorder->Messages());
    EXPECT_EQ(5, Singleton<CMySettings>::Instance()->GetCurrentPort()); // port 3 went away
    EXPECT_EQ(2, engine->GetPortCount());
}

TEST_F(EngineSimulatorTest, LevelsFollowTheGainOfTheDevice)
{
    for (const char* format : {"alaw", "mulaw"})
    {
        CMultiDNREngine* engine =
            Play(std::string("format ") + format + "\naudio 1 mic tone level=40\nstatus 1 0\n", 3);
        // The wrapper's gain and audio calls take no port, so the port with the tone has to be the
        // current one.
        ASSERT_EQ(1, Singleton<CMySettings>::Instance()->GetCurrentPort());
        engine->SetMicGain(79);
        engine->EnableAudio(1);
        EXPECT_TRUE(EngineTest::ProcessUntil([&] { return engine->GetLevelDb() >= 80; }, 30000)) << format;
        EXPECT_LE(engine->GetLevelDb(), 85) << format;

        // Muted, the ring soon holds only silence: A-law's smallest step (8)
        // still reads 18, mu-law's zero reads 0.
        engine->SetMicGain(0);
        // The ring still holds the loud tone when the gain drops, so the level falls only after
        // newer audio has replaced it.
        EXPECT_TRUE(EngineTest::ProcessUntil([&] { return engine->GetLevelDb() <= 18; }, 30000)) << format;
        engine->EnableAudio(0);
        // The next pass needs a new engine, because Play loads its scenario before it asks for the
        // instance.
        CMultiDNREngine::DestroyInstance();
    }
}

struct MonitorCounter
{
    // Static because the monitor output is a pair of plain functions without an object, and atomic
    // so that the writes may come from another thread than the one polling it.
    static inline std::atomic<int> bytes{0};
    static int IsStarted() { return 1; }
    static void Write(const unsigned char*, int count, int formatTag)
    {
        // Format tag 6 is A-law. Blocks in another format are not counted, so the test would time
        // out on them.
        if (formatTag == 6)
            bytes += count;
    }
};

TEST_F(EngineSimulatorTest, MonitorOutputReceivesTheAudioInRealTime)
{
    CMultiDNREngine::SetMonitorOutput({&MonitorCounter::IsStarted, &MonitorCounter::Write});
    CMultiDNREngine* engine = Play("audio 1 ear speech\nstatus 1 0\n", 2);
    engine->SetEarGain(79);
    QElapsedTimer clock;
    // The clock starts before the audio is enabled and is read after the byte count, so the
    // measured time covers the whole transfer. After 1000 ms, for instance, at most 8 * 1000 + 160
    // = 8160 bytes may have arrived.
    clock.start();
    engine->EnableAudio(1);
    // It keeps flowing: a second of audio arrives, however busy the machine.
    EXPECT_TRUE(EngineTest::ProcessUntil([] { return MonitorCounter::bytes >= 8000; }, 30000));
    engine->EnableAudio(0);
    const int received = MonitorCounter::bytes;
    const qint64 elapsedMs = clock.elapsed();
    CMultiDNREngine::SetMonitorOutput({});
    // Never faster than real time, 8000 bytes a second; one 20 ms block of
    // room for the block under way when the clock started.
    EXPECT_LE(received, 8 * elapsedMs + 160) << elapsedMs << " ms";
}

} // namespace
