/*
 * Tests how CInstanceChecker detects a registered recorder, asks it to close and refuses a second
 * registration. Where a recorder is needed, a separate process is started whose options decide how
 * it reacts to close requests. StopRecorder runs the stop loop and returns its figures, which the
 * tests compare with expected pairs, requests and times. RegisteredWindow reads the registration
 * directly, past the checker.
 */
#include "CRecorderProcess.h"
#include "CTestRoot.h"

#include "app/CInstanceChecker.h"
#include "platform/InstanceRegistration.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <ostream>
#include <string>
#include <thread>

namespace
{

using Clock = std::chrono::steady_clock;

const std::string kInstanceName = "d87a5b9d-a0d4-4b0a-a9e2-b68380b2e4b9";
// Built from kInstanceName so that RegisteredWindow looks at the registration the checkers use. It
// must stay below that constant, because initialisation follows the order of definition.
const std::string kBlockName = kInstanceName + "_CInstanceChecker_MMF";

// Clock is steady, so a change of the system time cannot distort a measured span.
long long MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

struct StopOutcome
{
    int pairs = 0;
    bool gaveUp = false;
    long long milliseconds = 0;
};

// The wizard's way of stopping the recorder at start-up: up to 30 attempts of
// two close requests and a 50 ms pause while the recorder is registered.
StopOutcome StopRecorder(CInstanceChecker& checker)
{
    StopOutcome outcome;
    const auto start = Clock::now();
    int counter = 30;
    // The registration is checked before each pair, so an absent recorder costs neither a request
    // nor a pause.
    while (checker.IsOtherInstanceRegistered() && counter > 0)
    {
        --counter;
        ++outcome.pairs;
        checker.RequestOtherInstanceClose(0);
        checker.RequestOtherInstanceClose(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Means that all 30 pairs were used up; a recorder gone after the fifth leaves the counter at
    // 25.
    outcome.gaveUp = counter <= 0;
    outcome.milliseconds = MillisecondsSince(start);
    return outcome;
}

HWND32 RegisteredWindow()
{
    HWND32 window = 0;
    // The all-ones value stands for no registration, because 0 is what a registration without a
    // window reports.
    return InstanceRegistration::QueryWindow(kBlockName, window) ? window : 0xFFFFFFFF;
}

class InstanceCheckerTest : public ::testing::Test
{
protected:
    // The timeout is set for the whole process, so a case that shortened it must not pass it on to
    // the next test.
    void TearDown() override { InstanceRegistration::SetReplyTimeoutForTesting(0); }

    CTestRoot m_root;
    CInstanceChecker m_checker{kInstanceName};
};

TEST_F(InstanceCheckerTest, WithoutRecorderNothingIsSent)
{
    const StopOutcome outcome = StopRecorder(m_checker);
    EXPECT_EQ(outcome.pairs, 0);
    EXPECT_FALSE(outcome.gaveUp);
    // Two pauses of 50 ms would already break this bound.
    EXPECT_LT(outcome.milliseconds, 100);
}

TEST_F(InstanceCheckerTest, FirstRequestClosesTheDialogSecondTheMainWindow)
{
    CRecorderProcess recorder(CRecorderProcess::Options{{"DIALOG", "1"}});
    ASSERT_TRUE(recorder.Start()) << recorder.Failure();

    m_checker.RequestOtherInstanceClose(0);
    // Read without waiting: the recorder must have handled the request by the time the call
    // returns.
    EXPECT_EQ(recorder.LogLines("close "), std::vector<std::string>{"close code=0 closed=dialog"});
    EXPECT_TRUE(m_checker.IsOtherInstanceRegistered());

    m_checker.RequestOtherInstanceClose(0);
    EXPECT_EQ(recorder.LogLines("close ").back(), "close code=0 closed=window");
    EXPECT_FALSE(m_checker.IsOtherInstanceRegistered()) << "gone by the time the request returns";
    EXPECT_EQ(recorder.WaitForExit(), 0);
}

// One recorder behaviour and the outcome the stop loop must have with it.
struct StopCase
{
    const char* name;
    CRecorderProcess::Options options;
    int replyTimeoutMs; // 0: the product's own
    int pairs;
    bool gaveUp;
    std::size_t requestsSeen; // close requests that reached the recorder's window
    long long minMilliseconds;
    long long maxMilliseconds;
};

// GoogleTest finds this through the namespace of StopCase and prints the name in place of the raw
// bytes.
void PrintTo(const StopCase& stopCase, std::ostream* out)
{
    *out << stopCase.name;
}

class InstanceCheckerStopTest : public InstanceCheckerTest, public ::testing::WithParamInterface<StopCase>
{
};

TEST_P(InstanceCheckerStopTest, StopLoopEndsAsTheRecorderBehaves)
{
    const StopCase& c = GetParam();
    if (c.replyTimeoutMs)
        InstanceRegistration::SetReplyTimeoutForTesting(c.replyTimeoutMs);
    CRecorderProcess recorder(c.options);
    ASSERT_TRUE(recorder.Start()) << recorder.Failure();

    const StopOutcome outcome = StopRecorder(m_checker);
    EXPECT_EQ(outcome.pairs, c.pairs);
    EXPECT_EQ(outcome.gaveUp, c.gaveUp);
    EXPECT_EQ(recorder.LogLines("close ").size(), c.requestsSeen);
    EXPECT_GE(outcome.milliseconds, c.minMilliseconds);
    EXPECT_LE(outcome.milliseconds, c.maxMilliseconds);
    // Only a recorder that left has an exit code to check; one that outlasted the loop must still
    // be registered.
    if (!c.gaveUp)
        EXPECT_EQ(recorder.WaitForExit(), 0);
    else
        EXPECT_TRUE(m_checker.IsOtherInstanceRegistered());
}

// Each pair sends two requests and pauses at least 50 ms. Five pairs therefore make 10 requests
// and 250 ms, and 30 pairs make 60 requests and 1500 ms. The upper limits leave room for slow
// machines; for NeverAnswers it comes to 1500 + 1200 + 4500 = 7200 ms.
INSTANTIATE_TEST_SUITE_P(
    Recorders, InstanceCheckerStopTest,
    ::testing::Values(StopCase{"LeavesAfterFifthPair", {{"CLOSE_AFTER", "10"}}, 0, 5, false, 10, 250, 2000},
                      StopCase{"NeverLeaves", {{"CLOSE_AFTER", "0"}}, 0, 30, true, 60, 1500, 6000},
                      StopCase{"RecordsNoWindow", {{"WINDOW", "0"}}, 0, 30, true, 0, 1500, 6000},
                      // Only the first request gets through; the rest are turned away once
                      // the few queued ones have timed out.
                      StopCase{
                          "NeverAnswers", {{"HANG", "1"}}, 300, 30, true, 1, 1500, 1500 + 4 * 300 + 4500}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST_F(InstanceCheckerTest, UnansweredRequestWaitsNoLongerThanTheReplyTimeout)
{
    CRecorderProcess recorder(CRecorderProcess::Options{{"HANG", "1"}});
    ASSERT_TRUE(recorder.Start()) << recorder.Failure();
    const auto start = Clock::now();
    m_checker.RequestOtherInstanceClose(0);
    // The lower bound proves that the call really waited for a reply; the 2000 ms above it allow
    // for scheduling delays.
    EXPECT_GE(MillisecondsSince(start), InstanceRegistration::kReplyTimeoutMs);
    EXPECT_LT(MillisecondsSince(start), InstanceRegistration::kReplyTimeoutMs + 2000);
}

TEST_F(InstanceCheckerTest, RegisterFailsWhileTheRecorderIsRegistered)
{
    CRecorderProcess recorder;
    ASSERT_TRUE(recorder.Start()) << recorder.Failure();
    EXPECT_FALSE(m_checker.RegisterInstance());
    EXPECT_EQ(RegisteredWindow(), 4242u) << "the recorder's registration is untouched";
    // Without the DIALOG option one request is enough to end the recorder.
    m_checker.RequestOtherInstanceClose(0);
    EXPECT_EQ(recorder.WaitForExit(), 0);
}

TEST_F(InstanceCheckerTest, KilledRecorderLeavesNoRegistration)
{
    CRecorderProcess recorder;
    ASSERT_TRUE(recorder.Start()) << recorder.Failure();
    // A killed process cannot remove its registration itself, so it has to vanish with the
    // process.
    recorder.Kill();
    EXPECT_FALSE(m_checker.IsOtherInstanceRegistered());
    EXPECT_TRUE(m_checker.RegisterInstance());
}

TEST_F(InstanceCheckerTest, OwnRegistrationOutlivesTheCheckerAndRecordsNoWindowYet)
{
    {
        CInstanceChecker first(kInstanceName);
        ASSERT_TRUE(first.RegisterInstance());
    }
    // 0 and not 0xFFFFFFFF: the registration still exists after its checker is gone, but names no
    // window.
    EXPECT_EQ(RegisteredWindow(), 0u);

    // A second copy finds the registration, but its requests reach no window.
    CInstanceChecker second(kInstanceName);
    EXPECT_FALSE(second.RegisterInstance());
    const StopOutcome outcome = StopRecorder(second);
    EXPECT_TRUE(outcome.gaveUp);
    // The 30 pauses take at least 1500 ms, which leaves the 60 requests less than 4500 ms
    // together, so they cannot each wait long for an answer.
    EXPECT_LT(outcome.milliseconds, 6000);
}

} // namespace
