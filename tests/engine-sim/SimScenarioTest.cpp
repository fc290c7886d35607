// Scenario playback: exact steps with the wait hook, the text forms, loops,
// fast text notifications, the default scenario and refused scenarios.
#include "SimFixture.h"

using namespace std::chrono_literals;
using Record = EventRecorder::Record;
using SimScenario = SimFixture;

namespace
{
// The device's thread plays any due step before its next audio tick: once a
// monitored port has had ten ticks, a step that was to come at the start has
// come.
void WaitForTicks(SimLibrary& sim, EventRecorder& recorder)
{
    // Counting starts from the bytes already recorded, so audio from an earlier call does not
    // shorten the wait. A failed ASSERT leaves only this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    const size_t from = recorder.AudioBytes();
    sim.AudioMonitor(1, 1);
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.AudioBytesUnlocked() >= from + 10 * 160; }, 30000));
    sim.AudioMonitor(1, 0);
}
} // namespace

TEST_F(SimScenario, StepsAreDeliveredExactlyWithTheWaitHook)
{
    // Each wait holds playback until a Release and counts as a step once passed: the first is step
    // 1, the six reports are steps 2 to 7, the second wait is step 8 and the last two lines are
    // steps 9 and 10.
    Start("wait\n"
          "status 1 45\n"
          "status 1 0\n"
          "callerid 1 \"  12 \"\n"
          "link 1 0x0503\n"
          "info 3 7 [fe80::1]:5060\n"
          "vlan 3 10\n"
          "wait\n"
          "callstate 2 9\n"
          "event 4 99 -3\n");
    ASSERT_NO_FATAL_FAILURE(WaitForTicks(sim, recorder));
    EXPECT_TRUE(recorder.Events().empty()) << "held by the wait";
    EXPECT_EQ(0, sim.StepsDone());

    sim.Release();
    // After step 7 the thread is held by the second wait, so the list can be compared as a whole
    // without racing a later event.
    ASSERT_EQ(1, sim.WaitStep(7, 30000));
    const std::vector<Record> first = {
        {1, 1, 45, {}, {}},
        {1, 1, 0, {}, {}},
        {1, 9, 0, "  12 ", {}},
        {1, 23, 0x0503, {}, {}},
        {3, 20, 0, "[fe80::1]:5060", {}},
        {3, 24, 10, {}, {}},
    };
    EXPECT_EQ(first, recorder.Events());
    EXPECT_EQ(7, sim.StepsDone());
    EXPECT_EQ(0, sim.GetStatus(1));
    // 0x0503 is 5 * 256 + 3 = 1283, given as decimal text. It was reported on port 1 and is read
    // here through port 2.
    EXPECT_STREQ("1283", sim.GetCallInfo(2, 10)) << "the link status is the device's";
    EXPECT_STREQ("  12 ", sim.GetCallInfo(1, 0));

    sim.Release();
    ASSERT_EQ(1, sim.WaitStep(10, 30000));
    auto all = recorder.Events();
    ASSERT_EQ(8u, all.size());
    // A call state is announced as event 8 with value 0; the new state, 9, has to be fetched with
    // GetCallState.
    EXPECT_EQ((Record{2, 8, 0, {}, {}}), all[6]);
    EXPECT_EQ((Record{4, 99, -3, {}, {}}), all[7]);
    EXPECT_EQ(9, sim.GetCallState(2));
    ASSERT_NO_FATAL_FAILURE(WaitForTicks(sim, recorder));
    EXPECT_EQ(10, sim.StepsDone()) << "there is no eleventh step";
}

// The second Release may come before the thread reaches the second wait. It must be remembered, or
// playback would stop there and step 4 would never come.
TEST_F(SimScenario, ReleasesAreCounted)
{
    Start("wait\nstatus 1 1\nwait\nstatus 1 2\n");
    sim.Release();
    sim.Release();
    ASSERT_EQ(1, sim.WaitStep(4, 30000));
    EXPECT_EQ(2u, recorder.Events().size());
}

TEST_F(SimScenario, TextsQuotedAndUnquoted)
{
    Start("callerid 1 \"  a\\\"b\\\\c  \"\n"
          "info 2 8   sip:1@x # not a comment  \n"
          "iftype 2 IP phone\n"
          "  # an indented comment\n"
          "\n"
          "callerid 1 \"\"\n");
    // Comment and blank lines are not steps, so there are four. The iftype step sends no event,
    // which leaves three records.
    ASSERT_EQ(1, sim.WaitStep(4, 30000));
    const auto events = recorder.Events();
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ("  a\"b\\c  ", events[0].text);
    EXPECT_EQ("sip:1@x # not a comment", events[1].text);
    EXPECT_EQ("", events[2].text);
    EXPECT_STREQ("IP phone", sim.GetIfType(2));
}

TEST_F(SimScenario, LoopRepeatsAndStepsCountOn)
{
    // Step 7 is one status before the loop plus three rounds of two. Playback goes on while the
    // events are copied, so more than seven may be there.
    Start("status 1 1\nloop\n10ms status 1 2\nstatus 1 3\n");
    ASSERT_EQ(1, sim.WaitStep(7, 30000));
    const auto events = recorder.Events();
    ASSERT_GE(events.size(), 7u);
    const int expected[] = {1, 2, 3, 2, 3, 2, 3};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(expected[i], events[i].value) << i;
}

TEST_F(SimScenario, DelaysAreKept)
{
    // Taken before the device opens, so a late look at the first step does
    // not shorten the delay seen.
    const auto start = std::chrono::steady_clock::now();
    Start("status 1 1\n300ms status 1 2\n");
    ASSERT_EQ(1, sim.WaitStep(1, 30000));
    ASSERT_EQ(1, sim.WaitStep(2, 30000));
    // Only a lower bound is checked, since a busy machine can lengthen the delay but not shorten
    // it.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
}

TEST_F(SimScenario, PhonesAppearAndLeave)
{
    Start("phone 2 appear\n"
          "info 2 7 10.0.0.5:5060\n"
          "offhook 2\n"
          "vlan 2 4\n"
          "iftype 2 IP phone\n"
          "phone 2 leave\n");
    // Six steps give five events, as iftype sends none. Appearing is reported as status 0 and
    // leaving as status -7.
    ASSERT_EQ(1, sim.WaitStep(6, 30000));
    const auto events = recorder.Events();
    ASSERT_EQ(5u, events.size());
    EXPECT_EQ((Record{2, 1, 0, {}, {}}), events[0]);
    EXPECT_EQ((Record{2, 1, -7, {}, {}}), events[4]);
    EXPECT_EQ(-7, sim.GetStatus(2));
    EXPECT_EQ(0, sim.GetCallState(2));
    // Leaving wipes what was reported about the phone, such as item 7, while the port's interface
    // type remains.
    EXPECT_STREQ("", sim.GetCallInfo(2, 7));
    EXPECT_STREQ("IP phone", sim.GetIfType(2));
}

TEST_F(SimScenario, FloodSendsEachTextWithItsEvent)
{
    // With a count the flood is a single step that ends, here after 500 events; the status that
    // follows is step 2 and event 501.
    Start("flood 3 500\nstatus 3 0\n");
    ASSERT_EQ(1, sim.WaitStep(2, 30000));
    const auto events = recorder.Events();
    ASSERT_EQ(501u, events.size());
    const int cycle[] = {9, 20, 21, 22, 25};
    for (size_t i = 0; i < 500; ++i)
    {
        const Record& r = events[i];
        const unsigned n = static_cast<unsigned>(i / 5);
        ASSERT_EQ(3, r.port);
        ASSERT_EQ(cycle[i % 5], r.event) << i;
        std::string expected;
        char text[64];
        switch (r.event)
        {
        case 9:
            // The caller ID has n % 30 + 1 digits running 1 to 9 and then 0: round 11 gives
            // "123456789012". The changing length makes a text from another round easy to tell
            // apart.
            for (unsigned d = 0; d < n % 30 + 1; ++d)
                expected += static_cast<char>('0' + (d + 1) % 10);
            break;
        case 20:
            std::snprintf(text, sizeof text, "10.0.%u.%u:5060", n % 256, n % 256);
            expected = text;
            break;
        case 21:
            expected = "sip:" + std::to_string(n) + "@flood.test";
            break;
        case 22:
            expected = "PCMU";
            break;
        default:
            std::snprintf(text, sizeof text, "02:00:00:00:00:%02x", n % 256);
            expected = text;
        }
        ASSERT_EQ(expected, r.text) << i;
    }
    EXPECT_EQ((Record{3, 1, 0, {}, {}}), events[500]);
}

TEST_F(SimScenario, LoadingWhileOpenRestartsAndKeepsWhatTheApplicationSet)
{
    // The final wait holds playback after step 2, so nothing can arrive between clearing the
    // recorder and loading the new scenario.
    Start("status 1 5\ncallerid 1 99\nwait\n");
    ASSERT_EQ(1, sim.WaitStep(2, 30000));
    sim.SetMicGain(1, 70);
    recorder.Clear();
    ASSERT_EQ(0, sim.LoadScenario("status 1 6\n"));
    // Loading restarts the step count; otherwise step 1 would count as done already and the events
    // could be compared too early.
    ASSERT_EQ(1, sim.WaitStep(1, 30000));
    EXPECT_EQ(std::vector<Record>({{1, 1, 6, {}, {}}}), recorder.Events());
    EXPECT_STREQ("", sim.GetCallerID(1)) << "reported state starts afresh";
    EXPECT_EQ(70, sim.GetMicGain(1));
}

TEST_F(SimScenario, ScenarioFileNamedByTheEnvironment)
{
    const std::string path = m_root->Join("scenario.txt");
    std::ofstream(path) << "status 2 33\n";
    ::setenv("CORVANE_SIM_SCENARIO", path.c_str(), 1);
    sim.SetCallback(&EventRecorder::Callback);
    sim.Open();
    ASSERT_EQ(1, sim.WaitStep(1, 30000));
    EXPECT_EQ(std::vector<Record>({{2, 1, 33, {}, {}}}), recorder.Events());
}

TEST_F(SimScenario, DefaultScenarioInitialisesThenIsReady)
{
    sim.SetCallback(&EventRecorder::Callback);
    sim.Open();
    // Three port types, fourteen status steps and the link status.
    ASSERT_EQ(1, sim.WaitStep(18, 30000));
    const auto events = recorder.Events();
    ASSERT_EQ(15u, events.size());
    // Thirteen progress values must rise strictly within 1 to 100 before the fourteenth status, 0,
    // reports the port ready. The three port types send no events, hence 15 events for 18 steps.
    int previous = 0;
    for (size_t i = 0; i < 13; ++i)
    {
        EXPECT_EQ(1, events[i].port);
        EXPECT_EQ(1, events[i].event);
        EXPECT_GT(events[i].value, previous);
        EXPECT_LE(events[i].value, 100);
        previous = events[i].value;
    }
    EXPECT_EQ((Record{1, 1, 0, {}, {}}), events[13]);
    EXPECT_EQ((Record{1, 23, 3, {}, {}}), events[14]) << "Ethernet 0 active at 100 Mbit/s";
    EXPECT_STREQ("3", sim.GetCallInfo(1, 10));
    EXPECT_STREQ("IP phone", sim.GetIfType(3));
    EXPECT_EQ(0, sim.ErrorLine());
}

// ---- refused scenarios ----------------------------------------------------------------------

struct Refused
{
    // Becomes part of the test's name, so it must be unique and may hold only letters, digits and
    // underscores.
    const char* name;
    const char* text;
    int line;
    // A part of the logged message, not the whole of it.
    const char* reason;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of Refused. Without
// it a failure would print the bytes of the struct.
void PrintTo(const Refused& value, std::ostream* out)
{
    *out << value.name;
}

class SimRefusedScenario : public SimFixture, public ::testing::WithParamInterface<Refused>
{
};

TEST_P(SimRefusedScenario, NamesTheLineAndReportsNothing)
{
    const Refused& c = GetParam();
    // The hook returns 0 for an accepted scenario, else the number of the faulty line.
    EXPECT_EQ(c.line, sim.LoadScenario(c.text));
    EXPECT_EQ(c.line, sim.ErrorLine());
    sim.SetCallback(&EventRecorder::Callback);
    sim.Open();
    ASSERT_NO_FATAL_FAILURE(WaitForTicks(sim, recorder));
    EXPECT_TRUE(recorder.Events().empty());
    EXPECT_EQ(0, sim.StepsDone());

    const std::string log = ReadFile(LogFolder() + "engine-sim.log");
    EXPECT_NE(std::string::npos, log.find("line " + std::to_string(c.line) + ": ")) << log;
    EXPECT_NE(std::string::npos, log.find(c.reason)) << log;
}

// The numeric cases sit just outside their limits, such as 1001 and -8 for a status of -7 to 1000.
// A loop without any delay is blamed on the line of the loop itself, not on the last line.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimRefusedScenario,
    ::testing::Values(Refused{"unknown_step", "status 1 0\nbogus 1\n", 2, "unknown step 'bogus'"},
                      Refused{"port_9", "status 9 0\n", 1, "port 9 out of range 1..8"},
                      Refused{"port_0", "callerid 0 12\n", 1, "port 0 out of range 1..8"},
                      Refused{"status_1001", "status 1 1001\n", 1, "status 1001 out of range -7..1000"},
                      Refused{"status_minus_8", "status 1 -8\n", 1, "status -8 out of range -7..1000"},
                      Refused{"missing_status", "# comment\n\nstatus 1\n", 3, "missing status"},
                      Refused{"vlan_text", "vlan 1 ten\n", 1, "VLAN 'ten' is not a number"},
                      Refused{"vlan_65536", "vlan 1 65536\n", 1, "VLAN 65536 out of range"},
                      Refused{"unterminated_text", "callerid 1 \"12\n", 1, "unterminated text"},
                      Refused{"item_10", "info 1 10 3\n", 1, "use link"},
                      Refused{"loop_without_time", "status 1 0\nloop\nstatus 1 1\n", 2, "takes no time"},
                      Refused{"second_loop", "loop\n5 status 1 0\nloop\n", 3, "second loop"},
                      Refused{"bad_delay", "5x status 1 0\n", 1, "bad delay '5x'"},
                      Refused{"extra_argument", "status 1 0 7\n", 1, "unexpected '7'"},
                      Refused{"level_101", "audio 1 mic tone level=101\n", 1, "level 101 out of range"},
                      Refused{"bad_channel", "audio 1 throat tone\n", 1,
                              "'throat' is not mic, ear, line or all"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimScenario, OverlongTextIsRefused)
{
    // 1001 characters are one more than allowed. The device is never opened here, so the log entry
    // must come from loading alone.
    const std::string text = "status 1 0\ncallerid 1 " + std::string(1001, '7') + "\n";
    EXPECT_EQ(2, sim.LoadScenario(text.c_str()));
    EXPECT_NE(std::string::npos, ReadFile(LogFolder() + "engine-sim.log").find("longer than 1000"));
}

TEST_F(SimScenario, MalformedFileIsNamedWithItsLine)
{
    const std::string path = m_root->Join("broken.txt");
    std::ofstream(path) << "status 1 0\nstatus 1 5000\n";
    ::setenv("CORVANE_SIM_SCENARIO", path.c_str(), 1);
    sim.SetCallback(&EventRecorder::Callback);
    sim.Open();
    ASSERT_NO_FATAL_FAILURE(WaitForTicks(sim, recorder));
    EXPECT_TRUE(recorder.Events().empty());
    // The file is read on opening, not through the hook, so the faulty line is known only now.
    EXPECT_EQ(2, sim.ErrorLine());
    EXPECT_NE(std::string::npos,
              ReadFile(LogFolder() + "engine-sim.log").find(path + " line 2: status 5000"));
}

TEST_F(SimScenario, UnreadableFileReportsNothing)
{
    // The file is deliberately never created; the device must still open and deliver audio.
    const std::string path = m_root->Join("missing.txt");
    ::setenv("CORVANE_SIM_SCENARIO", path.c_str(), 1);
    sim.SetCallback(&EventRecorder::Callback);
    sim.Open();
    ASSERT_NO_FATAL_FAILURE(WaitForTicks(sim, recorder));
    EXPECT_TRUE(recorder.Events().empty());
    EXPECT_NE(std::string::npos, ReadFile(LogFolder() + "engine-sim.log").find(path + ": cannot be read"));
}
