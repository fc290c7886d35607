/*
 * Checks the thread base class through two small workers, one that loops until told to stop and
 * one that returns at once. Start runs the worker's Run on a new thread, and WaitForEnd asks it to
 * stop and blocks until it has ended, with both sides writing log lines that the tests compare in
 * order. Tests that need a live body first wait for the rounds counter to move. Time limits are
 * far wider than the expected delays, so a busy machine does not fail them.
 */
#include "support/CQvThread.h"
#include "SharedLog.h"
#include "WaitUntil.h"
#include "platform/Threads.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>

namespace
{

using Clock = std::chrono::steady_clock;

// Declared apart from the definition because GCC does not accept the attribute on a definition. It
// has the compiler check the arguments from the second on against the format.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

// A polling loop like the pages': sleeps a period, checks the stop event.
class PollingWorker : public CQvThread
{
public:
    PollingWorker(const char* name, int periodMs, bool watchStopEvent)
        : CQvThread(name), m_periodMs(periodMs), m_watchStopEvent(watchStopEvent)
    {
    }
    // Has to wait here and not in the base class: the running body reads m_periodMs and
    // m_watchStopEvent, which are gone once this destructor has finished.
    ~PollingWorker() override { WaitForEnd(); }

    std::atomic<int> rounds{0};
    // Starts at a value outside the nice range of -20 to 19, so a body that never ran cannot pass
    // for a real level.
    std::atomic<int> niceLevel{1000};

protected:
    unsigned Run() override
    {
        errno = 0;
        // On Linux a thread id is accepted here and gives that thread's own level. It is stored
        // before the first round is counted, so a test that has seen a round can rely on it.
        niceLevel = ::getpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadId()));
        while (IsRunning())
        {
            ++rounds;
            // Waiting on the stop event ends early when a stop is requested; the plain sleep
            // notices it only after the full period.
            if (m_watchStopEvent)
                WaitForStop(m_periodMs);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(m_periodMs));
        }
        return 7;
    }

private:
    int m_periodMs;
    bool m_watchStopEvent;
};

class ReturningWorker : public CQvThread
{
public:
    ReturningWorker() : CQvThread("Returning") {}
    ~ReturningWorker() override { WaitForEnd(); }
    bool WaitForStopForTest(int ms) { return WaitForStop(ms); }

protected:
    unsigned Run() override { return 3; }
};

class ThreadTest : public SharedLogTest
{
protected:
    static bool WaitFor(const std::function<bool()>& condition) { return TestWait::WaitUntil(condition); }
};

TEST_F(ThreadTest, StoppingASleepingBodyLogsFourLinesInOrder)
{
    PollingWorker worker("CLineLevelPage", 300, false);
    worker.Start(0);
    ASSERT_TRUE(WaitFor([&] { return worker.rounds > 0; }));
    EXPECT_TRUE(worker.IsRunning());

    const auto start = Clock::now();
    // No RequestStop comes first, so WaitForEnd has to ask for the stop itself or the loop would
    // not end.
    worker.WaitForEnd();
    // One 300 ms round at most; the bound leaves room for a busy machine.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(worker.IsRunning());

    const std::uint32_t id = worker.ThreadId();
    const std::uint32_t self = CurrentThreadId();
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, self);
    // The waiting line comes before the exit line because the stop is requested after it is
    // logged. The worker's own lines print the id in lower case, the waiting ones in upper case.
    const std::vector<std::string> expected = {
        Format("Thread: Entered thread:CLineLevelPage id:0x%04x.\n", id),
        Format("Thread: Thread 0x%04X is waiting for thread 'CLineLevelPage' (0x%04X)\n", self, id),
        Format("Thread: Exiting thread: CLineLevelPage id:0x%04x. result:7\n", id),
        Format("Thread: Thread 0x%04X is done waiting for thread 'CLineLevelPage' (0x%04X)\n", self, id),
    };
    EXPECT_EQ(Entries(), expected);
}

TEST_F(ThreadTest, WaitingForAThreadNeverStartedLogsOnlyTheWaitLines)
{
    PollingWorker worker("Idle", 10, true);
    worker.WaitForEnd();
    const std::uint32_t self = CurrentThreadId();
    // With no thread the id is zero and there is nothing to block on, so both lines appear without
    // an enter or exit line between them.
    const std::vector<std::string> expected = {
        Format("Thread: Thread 0x%04X is waiting for thread 'Idle' (0x0000)\n", self),
        Format("Thread: Thread 0x%04X is done waiting for thread 'Idle' (0x0000)\n", self),
    };
    EXPECT_EQ(Entries(), expected);
}

TEST_F(ThreadTest, StartingAgainStopsTheFirstThreadFirst)
{
    PollingWorker worker("Twice", 20, true);
    worker.Start(0);
    ASSERT_TRUE(WaitFor([&] { return worker.rounds > 0; }));
    const std::uint32_t first = worker.ThreadId();
    worker.Start(0);
    // The fifth entry is the second thread's enter line, after enter, waiting, exit and done for
    // the first.
    ASSERT_TRUE(WaitFor([&] { return Entries().size() >= 5; }));
    worker.WaitForEnd();

    std::vector<std::string> kinds;
    // Cuts each entry at the first colon or digit after "Thread: ", which is 8 characters long.
    // This drops names and ids and leaves just the kind of line.
    for (const std::string& entry : Entries())
        kinds.push_back(entry.substr(0, entry.find_first_of(":0123456789", 8)));
    const std::vector<std::string> expected = {
        "Thread: Entered thread", "Thread: Thread ", "Thread: Exiting thread", "Thread: Thread ",
        "Thread: Entered thread", "Thread: Thread ", "Thread: Exiting thread", "Thread: Thread "};
    EXPECT_EQ(kinds, expected) << LogText();
    EXPECT_NE(Entries()[2].find(Format("id:0x%04x.", first)), std::string::npos);
}

TEST_F(ThreadTest, BodyReturningByItselfEndsRunning)
{
    ReturningWorker worker;
    worker.Start(0);
    EXPECT_TRUE(worker.WaitForStopForTest(10000)); // the stop event is set when the body returns
    EXPECT_FALSE(worker.IsRunning());
    const auto start = Clock::now();
    worker.WaitForEnd();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    EXPECT_NE(LogText().find("Thread: Exiting thread: Returning id:0x"), std::string::npos);
    // Checked apart from the start of the line, because the id between the two differs from run to
    // run.
    EXPECT_NE(LogText().find(". result:3\n"), std::string::npos);
}

TEST_F(ThreadTest, StopRequestWakesALongWaitAtOnce)
{
    PollingWorker worker("LongPeriod", 60000, true);
    worker.Start(0);
    ASSERT_TRUE(WaitFor([&] { return worker.rounds > 0; }));
    const auto start = Clock::now();
    // Only signals the stop; the call below does the waiting.
    worker.RequestStop();
    worker.WaitForEnd();
    // Far below the 60 s period, with room for a busy machine.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
}

TEST_F(ThreadTest, PriorityIsSetBeforeTheBodyRuns)
{
    errno = 0;
    const int processNice = ::getpriority(PRIO_PROCESS, 0);
    // Going back to a lower nice value usually needs extra rights, so the level 5 expected below
    // could not be reached from here.
    if (processNice > 5)
        GTEST_SKIP() << "the test already runs below the wanted priority";
    PollingWorker worker("Low", 10, true);
    worker.Start(ThreadPriorityBelowNormal);
    ASSERT_TRUE(WaitFor([&] { return worker.rounds > 0; }));
    worker.WaitForEnd();
    EXPECT_EQ(worker.niceLevel, 5);
}

TEST_F(ThreadTest, SignalFlagStartsClear)
{
    PollingWorker worker("Signal", 10, true);
    EXPECT_FALSE(worker.TestAndClearSignal());
    EXPECT_FALSE(worker.IsRunning()); // created in the stopped state
}

} // namespace
