/*
 * Checks that a held thread starts when it is resumed or when its owner goes away, that priorities
 * turn into nice levels, and that a manual reset event stays set until it is reset. The thread
 * tests hand Record a Probe on the test's stack; Record fills it in on the new thread and the test
 * reads it after Join or by polling. The Probe therefore has to live until the thread has finished
 * with it.
 */
#include "platform/CPlatformThread.h"
#include "WaitUntil.h"
#include "platform/CManualResetEvent.h"
#include "platform/Threads.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace
{

struct Probe
{
    std::atomic<bool> ran{false};
    std::atomic<std::uint32_t> id{0};
};

unsigned Record(void* argument)
{
    Probe* probe = static_cast<Probe*>(argument);
    probe->id = CurrentThreadId();
    // Stored after id, so whoever sees ran as true also finds id filled in.
    probe->ran = true;
    return 1234;
}

TEST(PlatformThreadTest, HeldThreadRunsOnlyAfterResume)
{
    Probe probe;
    CPlatformThread thread;
    ASSERT_TRUE(thread.Create(&Record, &probe));
    EXPECT_TRUE(thread.IsValid());
    EXPECT_NE(thread.Id(), 0u);
    EXPECT_NE(thread.Id(), CurrentThreadId());
    EXPECT_FALSE(thread.Create(&Record, &probe)); // one thread per object
    // Only gives a thread that runs too early the time to show it: a held
    // one passes however slow the machine is.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(probe.ran);

    thread.Resume();
    unsigned exitCode = 0;
    EXPECT_TRUE(thread.Join(&exitCode));
    EXPECT_TRUE(probe.ran);
    EXPECT_EQ(probe.id, thread.Id());
    EXPECT_EQ(exitCode, 1234u);
    EXPECT_FALSE(thread.IsValid());
    EXPECT_FALSE(thread.Join());
}

TEST(PlatformThreadTest, ForgottenHeldThreadStillRunsToItsEnd)
{
    Probe probe;
    {
        // Destroyed at the end of the block without Resume or Join; the probe stands outside
        // because the thread writes to it afterwards.
        CPlatformThread thread;
        ASSERT_TRUE(thread.Create(&Record, &probe));
    }
    EXPECT_TRUE(TestWait::WaitUntil([&] { return probe.ran.load(); }));
}

TEST(PlatformThreadTest, PrioritiesMapToNiceLevels)
{
    struct Case
    {
        int priority;
        int nice;
    };
    for (const Case& c :
         {Case{ThreadPriorityIdle, 19}, Case{ThreadPriorityLowest, 10}, Case{ThreadPriorityBelowNormal, 5},
          Case{ThreadPriorityNormal, 0}, Case{ThreadPriorityAboveNormal, -5},
          Case{ThreadPriorityHighest, -10}, Case{ThreadPriorityTimeCritical, -20}})
        EXPECT_EQ(NiceLevelForPriority(c.priority), c.nice) << c.priority;
}

TEST(ManualResetEventTest, StaysSetUntilReset)
{
    CManualResetEvent event(false);
    EXPECT_FALSE(event.Wait(10));
    std::thread setter(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            event.Set();
        });
    // Set comes about 20 ms later from the other thread, so this wait has to last that long. A
    // successful wait does not use up the event, so Wait(0) succeeds after it.
    EXPECT_TRUE(event.Wait(-1));
    setter.join();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.IsSet());
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
}

} // namespace
