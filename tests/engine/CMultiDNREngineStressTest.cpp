// The user-interface thread restarts the engine wrapper over and over while
// the substitute engine sends text notifications as fast as it can, so the
// engine's thread is often waiting in a sent message at the moment of the
// restart. Nothing may hang, and under the sanitizers nothing may be reported.
#include "EngineTestEnvironment.h"
#include "MessageRecorder.h"
#include "ProbeLibrary.h"
#include "engine/CEngineNotifier.h"
#include "engine/MultiDNREngine.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace
{

int Rounds()
{
    const char* rounds = std::getenv("CORVANE_STRESS_ROUNDS");
    return rounds ? std::max(1, std::atoi(rounds)) : 200;
}

// Handles messages for about the given time; 0 handles none at all.
void HandleMessagesFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// Ends the program with a clear message when a test does not finish in time,
// instead of leaving a hung process behind.
class Watchdog
{
public:
    explicit Watchdog(int seconds)
        : m_thread(
              [this, seconds]
              {
                  std::unique_lock lock(m_mutex);
                  if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_finished; }))
                  {
                      std::fprintf(stderr, "engine stress test: no progress for %d s, deadlock\n", seconds);
                      std::abort();
                  }
              })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

class EngineStressTest : public ::testing::Test
{
protected:
    Watchdog watchdog{120};

    void SetUp() override
    {
        EngineTest::App();
        EngineTest::LoadSettings(0, 0);
        const std::string scenario = EngineTest::Root().Join("flood.txt");
        TempRoot::WriteFile(scenario, "flood 1\n");
        ::setenv("CORVANE_SIM_SCENARIO", scenario.c_str(), 1);
        // By full path: under the sanitizers the loader's search from the
        // program's folder is lost behind their interception of dlopen.
        CMultiDNREngine::SetLibraryFileForTesting(ProbeLibrary::PathOf("libMultiDnR.so").c_str());
        recorder = std::make_unique<MessageRecorder>();
        window = recorder.get();
        notifier = std::make_unique<CEngineNotifier>([this] { return window; });
        CMultiDNREngine::SetNotifications(notifier.get());
    }

    void TearDown() override
    {
        CMultiDNREngine::DestroyInstance();
        CMultiDNREngine::SetNotifications(nullptr);
        CMultiDNREngine::SetLibraryFileForTesting(nullptr);
        ::unsetenv("CORVANE_SIM_SCENARIO");
        QCoreApplication::processEvents();
    }

    std::unique_ptr<MessageRecorder> recorder;
    QObject* window = nullptr; // user-interface thread only, as the main window pointer
    std::unique_ptr<CEngineNotifier> notifier;
};

TEST_F(EngineStressTest, RestartsWhileTheEngineFloodsNeverHang)
{
    const int rounds = Rounds();
    for (int round = 0; round < rounds; ++round)
    {
        CMultiDNREngine* engine = CMultiDNREngine::Instance();
        ASSERT_TRUE(engine->GetDLL().IsLoaded());
        engine->RegisterCallback();
        // Every third round the engine's thread is left waiting in a send.
        HandleMessagesFor(round % 3 == 0 ? 0 : round % 4 + 1);
        if (round % 3 == 0)
            QThread::msleep(2);
        CMultiDNREngine::DestroyInstance();
    }
    HandleMessagesFor(5); // what was released is never delivered later
    const auto messages = recorder->Messages();
    EXPECT_GT(messages.size(), static_cast<std::size_t>(rounds)); // the flood really flowed
    for (const RecordedMessage& message : messages)
        ASSERT_TRUE(message.onOwnThread);
}

TEST_F(EngineStressTest, MainWindowGoingAwayDuringTheFloodDropsTheRest)
{
    CMultiDNREngine* engine = CMultiDNREngine::Instance();
    engine->RegisterCallback();
    EngineTest::ProcessUntil([&] { return recorder->Count() > 50; });
    window = nullptr; // the modal display has returned
    recorder.reset();
    HandleMessagesFor(50);
    CMultiDNREngine::DestroyInstance();
}

} // namespace
