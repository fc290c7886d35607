// Opening, closing and the callback: when callbacks happen, on which thread,
// and that concurrent callers are safe.
#include "SimFixture.h"
#include "WaitUntil.h"

#include <atomic>
#include <climits>
#include <ifaddrs.h>
#include <set>
#include <thread>

using namespace std::chrono_literals;
using SimLifecycle = SimFixture;

// The steps of Start are taken one by one here, so the test can look at the recorder between
// setting the callback and opening. The callback still goes in first, or the only step could play
// unheard.
TEST_F(SimLifecycle, CallbacksStartWithOpenOnTheLibrarysThread)
{
    ASSERT_EQ(0, sim.LoadScenario("status 1 5\n"));
    sim.SetCallback(&EventRecorder::Callback);
    // A closed device has no thread to wait for: the pause only gives a fault
    // the time to show, and passes however slow the machine is.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(recorder.Events().empty()) << "no callback before MP_Open";

    sim.Open();
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.EventCountUnlocked() >= 1; }, 30000));
    const auto events = recorder.Events();
    // A record reads port, event, value, text: "status 1 5" arrives as event 1 on port 1 with
    // value 5 and no text.
    EXPECT_EQ((EventRecorder::Record{1, 1, 5, {}, {}}), events[0]);
    EXPECT_NE(std::this_thread::get_id(), events[0].thread);
    EXPECT_EQ(5, sim.GetStatus(1));
}

// SetCallback(nullptr) has to act as a barrier: when it returns, no callback is running and none
// follows. Both counts are therefore taken after it returns and must stay exactly equal, although
// the endless flood goes on.
TEST_F(SimLifecycle, NoCallbackAfterSetCallbackNullReturns)
{
    Start("flood 1\n");
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.EventCountUnlocked() >= 2000; }, 30000));

    sim.SetCallback(nullptr);
    EXPECT_FALSE(recorder.Inside());
    const size_t received = recorder.Events().size();
    const int made = sim.CallbackCount();
    // The thread goes on meanwhile: the audio it queues for a monitored port
    // shows ten more rounds of it.
    sim.AudioMonitor(2, 1);
    // Size 0 with null buffers only asks how much is queued. A round is 160 bytes, so 1600 bytes
    // stand for ten rounds.
    EXPECT_TRUE(
        TestWait::WaitUntil([&] { return sim.GetAudioData(2, 0, nullptr, nullptr, nullptr) >= 1600; }));
    sim.AudioMonitor(2, 0);
    // The recorder's count and the library's own are both compared, so a call that was made but
    // not recorded would show too.
    EXPECT_EQ(received, recorder.Events().size());
    EXPECT_EQ(made, sim.CallbackCount());

    // A callback set again receives again.
    sim.SetCallback(&EventRecorder::Callback);
    // The recorder was not cleared, so its total goes on from the earlier count, and only more
    // than 100 new events satisfy the wait.
    EXPECT_TRUE(recorder.WaitFor([&] { return recorder.EventCountUnlocked() > received + 100; }, 30000));
}

TEST_F(SimLifecycle, CloseStopsCallbacksAndOpenPlaysFromTheStart)
{
    Start("status 1 7\nloop\n10 status 1 0\n");
    // The loop line is no step of its own: step 1 is the status 7, and step 4 is the third round
    // of the loop, so the device is closed while it is looping.
    ASSERT_EQ(1, sim.WaitStep(4, 30000));
    sim.Close();
    const size_t received = recorder.Events().size();
    // Close has ended the thread: the pause only gives a fault the time to
    // show, and passes however slow the machine is.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(received, recorder.Events().size());
    EXPECT_EQ(-1, sim.GetStatus(1)) << "a closed device knows no port";

    recorder.Clear();
    sim.Open();
    // The step count starts again with Open. If it went on from the earlier run, this wait would
    // return at once, perhaps before two events had arrived.
    ASSERT_EQ(1, sim.WaitStep(2, 30000));
    const auto events = recorder.Events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ((EventRecorder::Record{1, 1, 7, {}, {}}), events[0]);
    EXPECT_EQ((EventRecorder::Record{1, 1, 0, {}, {}}), events[1]);
}

TEST_F(SimLifecycle, ConcurrentCallersAreSafe)
{
    Start("audio 1 all speech\naudio 2 mic tone\nflood 2\n");
    sim.AudioMonitor(1, 1);
    std::atomic<bool> run{true};
    std::atomic<int> badTexts{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                char name[260], description[260];
                for (int i = 0; run; ++i)
                {
                    const std::string address = sim.GetCallInfo(2, 7);
                    if (!address.empty() && address.rfind("10.0.", 0) != 0)
                        ++badTexts;
                    sim.GetCallerID(2);
                    // The values stay between 49 and 78 here, and between 3 and 29 for the ear
                    // trigger below, so the setters get changing numbers in each pass.
                    sim.SetMicGain(1, 49 + i % 30);
                    sim.SetEarTrigger(1, i & 1, 3 + i % 27);
                    sim.GetDetectEarTrigger(1);
                    // The thread number serves as the port, so thread 0 asks for port 0, which
                    // does not exist, while the others ask for ports 1 to 3.
                    sim.GetStatus(t);
                    sim.DeviceCtrl(1, 1, i & 1 ? "1" : "255");
                    if (t == 0 && i % 50 == 0)
                        sim.GetIntfName(1, 0, name, description);
                    // One thread alone switches the callback, taking it away in every third pass,
                    // so removal keeps meeting deliveries in progress.
                    if (t == 1)
                        sim.SetCallback(i % 3 ? &EventRecorder::Callback : nullptr);
                    if (t == 2 && i % 20 == 0)
                        sim.ControlMonitor(1, (i / 20) & 1);
                }
            });
    }
    std::this_thread::sleep_for(400ms); // how long the callers run at the same time
    // The threads use the locals of this test by reference, so all of them must be joined before
    // it ends.
    run = false;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, badTexts.load());
    // Thread 2 alternates between off and on (pass 0 off, 20 on, 40 off) and may have stopped
    // after an on. TearDown does not reset this.
    sim.ControlMonitor(1, 0);
}

TEST_F(SimLifecycle, UnknownPortsAndItemsAnswerNeutrally)
{
    Start("status 1 0\n");
    ASSERT_EQ(1, sim.WaitStep(1, 30000));
    // 0 and 9 lie just outside the valid ports 1 to 8; the two extremes would expose index
    // arithmetic done before the range check.
    for (int port : {0, -1, 9, INT_MIN, INT_MAX})
    {
        char buffer[4096];
        EXPECT_EQ(-1, sim.GetStatus(port)) << port;
        EXPECT_EQ(0, sim.GetCallState(port)) << port;
        EXPECT_STREQ("", sim.GetCallerID(port)) << port;
        EXPECT_STREQ("", sim.GetCallInfo(port, 7)) << port;
        EXPECT_EQ(0, sim.GetAudioData(port, 0, nullptr, nullptr, nullptr)) << port;
        EXPECT_EQ(0, sim.GetAudioData(port, 4096, nullptr, nullptr, buffer)) << port;
        EXPECT_EQ(0, sim.GetDetectMicTrigger(port)) << port;
        // These setters return nothing to compare. The check is that they come back without harm
        // for a port that does not exist.
        sim.SetMicGain(port, 79);
        sim.AudioMonitor(port, 1);
        sim.SetIdle(port, 8, 2);
    }
    EXPECT_STREQ("n/a", sim.GetCallInfo(1, 16));
    EXPECT_STREQ("n/a", sim.GetCallInfo(1, -1));
    EXPECT_STREQ("", sim.GetCallInfo(1, 7)) << "an item never reported";
    EXPECT_EQ(8, sim.GetMaxNumPorts());
}

TEST_F(SimLifecycle, InterfacesAreTheMachines)
{
    // getifaddrs gives one entry per address, so an interface with an IPv4 and an IPv6 address
    // appears twice. The set keeps each name once, which makes its size comparable with the
    // library's count.
    std::set<std::string> expected;
    ifaddrs* list = nullptr;
    ASSERT_EQ(0, getifaddrs(&list));
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next)
        expected.insert(entry->ifa_name);
    freeifaddrs(list);

    char name[260] = "x", description[260] = "x";
    const int count = sim.GetIntfName(1, 0, name, description);
    ASSERT_EQ(static_cast<int>(expected.size()), count);
    std::set<std::string> listed;
    for (int i = 0; i < count; ++i)
    {
        sim.GetIntfName(1, i, name, description);
        listed.insert(name);
        EXPECT_NE(std::string::npos, std::string(description).find(name)) << description;
    }
    EXPECT_EQ(expected, listed);
    // An index one past the last still returns the count but must empty both buffers, which hold
    // the last interface's texts from the loop.
    EXPECT_EQ(count, sim.GetIntfName(1, count, name, description));
    EXPECT_STREQ("", name);
    EXPECT_STREQ("", description);
    EXPECT_EQ(count, sim.GetIntfName(1, 0, nullptr, nullptr));
}

namespace
{
std::atomic<int> g_restartCallbacks{0};
// A plain pointer is enough because it is set before the callback is installed and cleared only
// after the device is closed, so no callback runs while it changes.
const char* (*g_restartCallerId)(int) = nullptr;

void CountingCallback(int port, int event, int)
{
    // Event 9 is the caller ID. Asking for it from inside the callback calls back into the
    // library, which would hang if the library held a lock there that the getter needs.
    if (event == 9 && g_restartCallerId)
        g_restartCallerId(port);
    ++g_restartCallbacks;
}
} // namespace

// As the wizard restarts its engine: load, open, listen, stop listening, close, unload.
TEST(SimRestart, RepeatedLoadOpenCloseUnloadWhileFlooding)
{
    TempRoot root;
    const std::string scenario = root.Join("flood.txt");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the library reads it.
    std::ofstream(scenario) << "flood 1\n";
    ::setenv("CORVANE_SIM_SCENARIO", scenario.c_str(), 1);
    for (int cycle = 0; cycle < 30; ++cycle)
    {
        void* handle = dlopen(SimLibrary::Path().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, handle) << dlerror();
        // The mangled names encode the parameter types: "v" is an empty list and "PFviiiE" a
        // pointer to a function taking three ints. A changed signature changes the name, and the
        // lookup then gives null.
        auto open = reinterpret_cast<void (*)()>(dlsym(handle, "_Z7MP_Openv"));
        auto close = reinterpret_cast<void (*)()>(dlsym(handle, "_Z8MP_Closev"));
        auto setCallback =
            reinterpret_cast<void (*)(void (*)(int, int, int))>(dlsym(handle, "_Z14MP_SetCallbackPFviiiE"));
        g_restartCallerId = reinterpret_cast<const char* (*)(int)>(dlsym(handle, "_Z14MP_GetCallerIDi"));
        ASSERT_TRUE(open && close && setCallback && g_restartCallerId);

        g_restartCallbacks = 0;
        open();
        setCallback(&CountingCallback);
        EXPECT_TRUE(TestWait::WaitUntil([] { return g_restartCallbacks >= 50; })) << "cycle " << cycle;
        setCallback(nullptr);
        const int made = g_restartCallbacks;
        close();
        EXPECT_EQ(made, g_restartCallbacks.load()) << "cycle " << cycle;
        // The pointer leads into the library and must not outlive the handle closed next.
        g_restartCallerId = nullptr;
        ASSERT_EQ(0, dlclose(handle));
    }
    ::unsetenv("CORVANE_SIM_SCENARIO");
}
