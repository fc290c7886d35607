// The user-interface thread restarts the engine wrapper over and over while
// the substitute engine sends text notifications as fast as it can, so the
// engine's thread is often waiting in a sent message at the moment of the
// restart. Nothing may hang, and under the sanitizers nothing may be reported.
#include "EngineTestEnvironment.h"
#include "MessageRecorder.h"
#include "ProbeLibrary.h"
#include "engine/CEngineNotifier.h"
#include "engine/MultiDNREngine.h"
#include "platform/WindowMessage.h"

#include <gtest/gtest.h>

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

// Generous bound of every wait for the flood: a loaded 2-core machine under
// the sanitizers delivers far fewer messages a second than a free one.
constexpr int kWaitMs = 60000;

// Ends the program with a clear message when a test makes no progress (a
// restart that never returns) for the given time, instead of leaving a hung
// process behind.
class Watchdog
{
public:
    explicit Watchdog(int seconds)
        : m_thread(
              [this, seconds]
              {
                  std::unique_lock lock(m_mutex);
                  while (!m_finished)
                  {
                      const unsigned long seen = m_progress;
                      if (!m_done.wait_for(lock, std::chrono::seconds(seconds),
                                           [&] { return m_finished || m_progress != seen; }))
                      {
                          std::fprintf(stderr, "engine stress test: no progress for %d s, deadlock\n",
                                       seconds);
                          std::abort();
                      }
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

    void Progress()
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_progress;
        }
        m_done.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    unsigned long m_progress = 0;
    std::thread m_thread;
};

class EngineStressTest : public ::testing::Test
{
protected:
    // Longer than any single wait of the tests.
    Watchdog watchdog{2 * kWaitMs / 1000};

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
        notifier = std::make_unique<CEngineNotifier>(
            [this]
            {
                if (!window)
                    ++asksWithoutWindow;
                return window;
            });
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
    QObject* window = nullptr;         // user-interface thread only, as the main window pointer
    std::size_t asksWithoutWindow = 0; // deliveries that found no main window, same thread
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
        const std::size_t before = recorder->Count();
        switch (round % 3)
        {
        case 0:
            // The restart comes while the engine's thread waits in a send.
            ASSERT_TRUE(EngineTest::ProcessUntil([] { return WaitingSenderCount() > 0; }, kWaitMs))
                << "round " << round << ": the engine sent nothing";
            break;
        case 1:
            // Right after the callback was set, before any message.
            break;
        default:
            // After a few messages, between two sends.
            ASSERT_TRUE(EngineTest::ProcessUntil(
                [&] { return recorder->Count() >= before + static_cast<std::size_t>(round % 4 + 1); },
                kWaitMs))
                << "round " << round << ": messages stopped arriving after " << recorder->Count() - before;
            break;
        }
        CMultiDNREngine::DestroyInstance();
        // The restart is complete: no sender is left waiting for this thread.
        ASSERT_EQ(WaitingSenderCount(), 0) << "round " << round;
        watchdog.Progress();
    }
    // What was released is never delivered later.
    const std::size_t delivered = recorder->Count();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder->Count(), delivered);
    const auto messages = recorder->Messages();
    for (const RecordedMessage& message : messages)
        ASSERT_TRUE(message.onOwnThread);
}

TEST_F(EngineStressTest, MainWindowGoingAwayDuringTheFloodDropsTheRest)
{
    CMultiDNREngine* engine = CMultiDNREngine::Instance();
    engine->RegisterCallback();
    ASSERT_TRUE(EngineTest::ProcessUntil([&] { return recorder->Count() > 50; }, kWaitMs));

    // The modal display has returned: the getter names no window any more,
    // and then the window object goes too while the flood goes on.
    window = nullptr;
    const std::size_t deliveredBefore = recorder->Count();
    ASSERT_TRUE(EngineTest::ProcessUntil([&] { return asksWithoutWindow >= 100; }, kWaitMs))
        << "the engine stopped sending once the window was gone";
    EXPECT_EQ(recorder->Count(), deliveredBefore) << "a message reached the window after it had gone";
    watchdog.Progress();
    recorder.reset();
    const std::size_t asksBeforeDelete = asksWithoutWindow;
    ASSERT_TRUE(
        EngineTest::ProcessUntil([&] { return asksWithoutWindow >= asksBeforeDelete + 100; }, kWaitMs))
        << "the engine stopped sending once the window was destroyed";
    watchdog.Progress();

    // A new main window gets the flood again: no send was left hanging on the
    // window that went.
    recorder = std::make_unique<MessageRecorder>();
    window = recorder.get();
    ASSERT_TRUE(EngineTest::ProcessUntil([&] { return recorder->Count() >= 50; }, kWaitMs))
        << "messages stopped after the main window went away";
    for (const RecordedMessage& message : recorder->Messages())
        ASSERT_TRUE(message.onOwnThread);

    // Teardown completes and leaves no sender waiting.
    CMultiDNREngine::DestroyInstance();
    EXPECT_EQ(WaitingSenderCount(), 0);
    const std::size_t delivered = recorder->Count();
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder->Count(), delivered);
}

} // namespace
