/*
 * Checks a named lock that writes to the log when a wait outlasts its time slice, or when a thread
 * that does not hold the lock unlocks it. Most tests let one thread hold the lock while another
 * waits with a shortened slice, then compare the log text with the labels and thread ids involved.
 * WaitForTimeouts ties the two together: it polls the log, so a holder lets go, or a test goes on,
 * once the wait has been recorded and not after a guessed delay.
 */
#include "support/CQvLoggedSemaphore.h"
#include "SharedLog.h"
#include "platform/Threads.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <semaphore.h>
#include <thread>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

int Occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    // Moves on by one character after each hit, so overlapping matches would count too; the text
    // searched for here cannot overlap itself.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class LoggedSemaphoreTest : public SharedLogTest
{
protected:
    // Waits (bounded) until the log holds the given number of time-out entries.
    bool WaitForTimeouts(int count) const
    {
        // The bound turns a missing entry into a false result, so a thread that is holding the
        // lock still gets to release it and can be joined.
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline)
        {
            if (Occurrences(LogText(), " timeout from ") >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

TEST_F(LoggedSemaphoreTest, ShortContentionLogsNothing)
{
    CQvLoggedSemaphore lock("SETTINGS");
    long counter = 0;
    auto work = [&]
    {
        for (int i = 0; i < 20000; ++i)
        {
            lock.Lock(__FILE__, __LINE__);
            ++counter; // plain increment: only the lock keeps it right
            lock.Unlock(__FILE__, __LINE__);
        }
    };
    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(counter, 60000);
    // Neither ordinary waits shorter than a slice nor an unlock by the holder leave an entry.
    EXPECT_EQ(LogText(), "");
}

TEST_F(LoggedSemaphoreTest, LongHoldLogsOneTimeoutPerSliceNamingTheHolder)
{
    CQvLoggedSemaphore lock("DNR ENGINE BUFFER");
    lock.SetWaitSliceForTesting(200);
    std::atomic<std::uint32_t> holder{0};
    std::atomic<bool> held{false};
    std::thread holding(
        [&]
        {
            lock.Lock("C:\\work\\engine\\MultiDNREngine.cpp", 311);
            // Stored before held is set, so the id is valid once the main thread sees the flag and
            // goes on.
            holder = CurrentThreadId();
            held = true;
            // With a 200 ms slice the entries come at about 200 and 400 ms. Polling every 5 ms
            // then releases the lock well before a third would be due at 600 ms.
            WaitForTimeouts(2);
            lock.Unlock("C:\\work\\engine\\MultiDNREngine.cpp", 318);
        });
    // Makes sure the lock is taken first; otherwise the main thread could get it without waiting
    // and nothing would be logged.
    while (!held)
        std::this_thread::yield();

    lock.Lock("/src/pages/LevelPage.cpp", 57); // returns once the holder lets go
    lock.Unlock("/src/pages/LevelPage.cpp", 60);
    holding.join();

    // The id and the second label belong to the holder, and the line is that of its Lock call,
    // 311, not of its later Unlock.
    const std::string expected = "Semaphore <DNR ENGINE BUFFER> timeout from [LevelPage.cpp(57)] as thread " +
                                 Hex(holder) + " [MultiDNREngine.cpp(311)] has it";
    const std::vector<std::string> entries = Entries();
    ASSERT_EQ(entries.size(), 2u) << LogText();
    EXPECT_EQ(entries[0], expected); // no line end: the next entry runs on
    EXPECT_EQ(entries[1], expected);
}

TEST_F(LoggedSemaphoreTest, LabelsAreShownByTheirFileNamePart)
{
    struct Case
    {
        const char* label;
        const char* shown;
    };
    // The shown part starts after the last slash or backslash, whichever comes later, so a label
    // that ends in a separator shows as an empty name.
    const Case cases[] = {
        {"C:\\dev\\src\\MySettings.cpp", "MySettings.cpp"},
        {"src/config/MySettings.cpp", "MySettings.cpp"},
        {"mixed/dir\\Name.cpp", "Name.cpp"},
        {"NoFolders", "NoFolders"},
        {"trailing\\", ""},
    };
    for (const Case& c : cases)
    {
        // Starts each case with an empty log, because the check below compares everything after
        // the first 26 characters, the time stamp, with one entry.
        std::filesystem::remove(m_logFolder + "Test.txt");
        CQvLoggedSemaphore lock("L");
        lock.Unlock(c.label, 7); // free lock: logged, with owner 0
        EXPECT_EQ(LogText().substr(26),
                  std::string("Unlocking semaphore <L> from [") + c.shown + "(7)], locked by thread 0 [(0)]")
            << c.label;
    }
}

// A waiter logs once per 30 s slice; the tests shorten it through the seam.
TEST(LoggedSemaphoreSliceTest, ProductWaitSliceIsThirtySeconds)
{
    EXPECT_EQ(CQvLoggedSemaphore::kWaitSliceMs, 30000);
}

TEST_F(LoggedSemaphoreTest, ForeignUnlockIsLoggedAndFreesTheLock)
{
    CQvLoggedSemaphore lock("SETTINGS");
    lock.SetWaitSliceForTesting(5000);
    std::uint32_t holder = 0;
    // The thread ends without unlocking, so the lock stays held by a thread that is gone. The join
    // comes before holder is read, which is why a plain integer is enough.
    std::thread(
        [&]
        {
            lock.Lock("dir\\Holder.cpp", 10);
            holder = CurrentThreadId();
        })
        .join();

    lock.Unlock("other\\Releaser.cpp", 20);
    EXPECT_EQ(Entries(),
              std::vector<std::string>{"Unlocking semaphore <SETTINGS> from [Releaser.cpp(20)], locked by "
                                       "thread " +
                                       Hex(holder) + " [Holder.cpp(10)]"});

    const auto start = Clock::now();
    lock.Lock("Main.cpp", 30);
    // At once, not after a 30 s wait slice; room for a busy machine.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    lock.Unlock("Main.cpp", 31);
    // Still one entry: the second Lock got in within its first 5 s slice, and an Unlock by the
    // holder is not logged.
    EXPECT_EQ(Entries().size(), 1u);
}

TEST_F(LoggedSemaphoreTest, UnlockingAFreeLockDoesNotLetTwoHoldersIn)
{
    CQvLoggedSemaphore lock("SETTINGS");
    // Two surplus unlocks must not add up to extra permits. If they did, the waiter below would
    // get in beside the main thread.
    lock.Unlock("Main.cpp", 1);
    lock.Unlock("Main.cpp", 2);
    lock.Lock("Main.cpp", 3);

    lock.SetWaitSliceForTesting(100);
    std::atomic<bool> obtained{false};
    std::thread waiter(
        [&]
        {
            lock.Lock("Waiter.cpp", 4);
            obtained = true;
            lock.Unlock("Waiter.cpp", 5);
        });
    // The entry proves that the waiter has spent a full slice blocked; checking the flag earlier
    // could pass merely because the thread had not started.
    ASSERT_TRUE(WaitForTimeouts(1));
    EXPECT_FALSE(obtained);
    lock.Unlock("Main.cpp", 6);
    waiter.join();
    EXPECT_TRUE(obtained);
    EXPECT_NE(
        LogText().find("timeout from [Waiter.cpp(4)] as thread " + Hex(CurrentThreadId()) + " [Main.cpp(3)]"),
        std::string::npos);
}

TEST_F(LoggedSemaphoreTest, RelockingOnTheSameThreadNamesItselfAsHolder)
{
    CQvLoggedSemaphore lock("SELF");
    lock.SetWaitSliceForTesting(100);
    lock.Lock("First.cpp", 1);
    std::thread releaser(
        [&]
        {
            WaitForTimeouts(1);
            lock.Unlock("Releaser.cpp", 9);
        });
    // The lock is not recursive: this call blocks on the thread's own hold until the releaser
    // unlocks it from outside.
    lock.Lock("Second.cpp", 2);
    releaser.join();
    lock.Unlock("Second.cpp", 3);
    EXPECT_NE(LogText().find("Semaphore <SELF> timeout from [Second.cpp(2)] as thread " +
                             Hex(CurrentThreadId()) + " [First.cpp(1)] has it"),
              std::string::npos);
}

TEST_F(LoggedSemaphoreTest, SystemWideLockExcludesAcrossObjects)
{
    // The process id keeps parallel test runs from sharing a lock. The inner block ends both
    // objects before the system-wide name is removed.
    const std::string name = "corvane-test-" + std::to_string(::getpid());
    {
        CQvLoggedSemaphore first(name.c_str(), true);
        CQvLoggedSemaphore second(name.c_str(), true);
        second.SetWaitSliceForTesting(100);
        first.Lock("First.cpp", 1);
        std::atomic<bool> obtained{false};
        std::thread waiter(
            [&]
            {
                second.Lock("Second.cpp", 2);
                obtained = true;
                second.Unlock("Second.cpp", 3);
            });
        ASSERT_TRUE(WaitForTimeouts(1));
        EXPECT_FALSE(obtained);
        first.Unlock("First.cpp", 4);
        waiter.join();
        EXPECT_TRUE(obtained);
    }
    ::sem_unlink(("/corvane." + name).c_str());
}

} // namespace
