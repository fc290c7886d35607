/*
 * Drives the CMultiDNREngine singleton against a probe library that logs the control calls it
 * receives and lets a test raise engine events by hand. An event enters through probe.fire, passes
 * the callback set by RegisterCallback, and comes out as strings in RecordingSink, as a changed
 * current port in CMySettings, or as audio in the level ring and MonitorStub. Calls in the other
 * direction, from engine method to library, are read back as text with probe.TakeLog. TakeLog and
 * Take both empty what they return, so an expectation covers just the calls since the previous
 * take. Engine, settings and monitor stub are process-wide, so the fixture sets them up and tears
 * them down around each test.
 */
#include "EngineTestEnvironment.h"
#include "ProbeLibrary.h"
#include "engine/CEngineNotifications.h"
#include "engine/G711.h"
#include "engine/MultiDNREngine.h"
#include "support/CQvLogger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace
{

// Records the notification operations as the application object would see them.
class RecordingSink : public CEngineNotifications
{
public:
    // Hands over the list and leaves m_calls empty, so a second Take returns only newer
    // notifications.
    std::vector<std::string> Take() { return std::exchange(m_calls, {}); }

protected:
    // Numbers arrive through Post and texts through Send, but both are recorded in the same form:
    // status -7 on port 3 becomes "Status(3,-7)". The expected lists therefore check content and
    // order, not which of the two routes was used.
    void Post(UINT message, int port, int value) override { Add(Name(message), port, std::to_string(value)); }
    void Send(UINT message, int port, std::string text) override { Add(Name(message), port, text); }

private:
    static const char* Name(UINT message)
    {
        switch (message)
        {
        case WM_ENGINE_STATUS:
            return "Status";
        case WM_ENGINE_CALL_STATE:
            return "CallState";
        case WM_ENGINE_OFF_HOOK:
            return "OffHook";
        case WM_ENGINE_CALLER_ID:
            return "CallerId";
        case WM_ENGINE_CALL_INFO_7:
            return "Info7";
        case WM_ENGINE_CALL_INFO_8:
            return "Info8";
        case WM_ENGINE_CALL_INFO_9:
            return "Info9";
        case WM_ENGINE_LINK_STATUS:
            return "Link";
        case WM_ENGINE_PHONE_VALUE:
            return "Phone";
        case WM_ENGINE_CALL_INFO_12:
            return "Info12";
        // An unexpected message still leaves an entry, so it breaks the comparison instead of
        // going unnoticed.
        default:
            return "?";
        }
    }
    void Add(const char* name, int port, const std::string& value)
    {
        m_calls.push_back(std::string(name) + "(" + std::to_string(port) + "," + value + ")");
    }
    std::vector<std::string> m_calls;
};

using Calls = std::vector<std::string>;

// A stand-in for the sound-card monitor output.
struct MonitorStub
{
    // The state is static because the engine is given two plain function addresses and no object
    // to go with them.
    static inline int started = 0;
    static inline std::vector<unsigned char> bytes;
    static inline int formatTag = -1;
    static int IsStarted() { return started; }
    static void Write(const unsigned char* data, int count, int format)
    {
        // Appends rather than replaces, so audio delivered in several pieces can be compared as
        // one block.
        bytes.insert(bytes.end(), data, data + count);
        formatTag = format;
    }
};

class MultiDNREngineTest : public ::testing::Test
{
protected:
    // The library file and the sink must be set before the first Instance call, since constructing
    // the engine already opens the library. A pacing of 0 removes the pause that the gain, trigger
    // and idle setters otherwise make.
    void SetUp() override
    {
        EngineTest::LoadSettings(0, 0);
        DynLoadDLL::SetSetterPacingForTesting(0);
        CMultiDNREngine::SetLibraryFileForTesting(probe.Path().c_str());
        CMultiDNREngine::SetNotifications(&sink);
        MonitorStub::started = 0;
        MonitorStub::bytes.clear();
        CMultiDNREngine::SetMonitorOutput({&MonitorStub::IsStarted, &MonitorStub::Write});
    }

    void TearDown() override
    {
        // Goes first because destruction still calls into the library, and the probe and sink must
        // be there for it. If the test has destroyed the engine itself, this call builds another
        // and closes it at once, still with the probe's path in force.
        CMultiDNREngine::DestroyInstance();
        CMultiDNREngine::SetNotifications(nullptr);
        CMultiDNREngine::SetMonitorOutput({});
        CMultiDNREngine::SetLibraryFileForTesting(nullptr);
        DynLoadDLL::SetSetterPacingForTesting(-1);
    }

    // Has to run before probe.fire, which reaches the engine through the registered callback. The
    // log is emptied so that "Open;SetCallback(fn);" does not show up in the expectations of each
    // test.
    CMultiDNREngine* Start()
    {
        CMultiDNREngine* engine = CMultiDNREngine::Instance();
        engine->RegisterCallback();
        probe.TakeLog();
        return engine;
    }

    // The current port is kept in the settings, not in the engine, so it outlives DestroyInstance.
    static int Current() { return Singleton<CMySettings>::Instance()->GetCurrentPort(); }

    ProbeLibrary probe;
    RecordingSink sink;
};

TEST_F(MultiDNREngineTest, ConstructionOpensTheLibraryAndRegisteringSetsTheCallback)
{
    CMultiDNREngine::Instance()->RegisterCallback();
    EXPECT_EQ("Open;SetCallback(fn);", probe.TakeLog());
    EXPECT_TRUE(CMultiDNREngine::Instance()->GetDLL().IsLoaded());
}

TEST_F(MultiDNREngineTest, TheLowestReportingPortBecomesCurrent)
{
    CMultiDNREngine* engine = Start();
    // Port 5 is taken because there is no current port yet, 3 replaces it because it is lower, and
    // 7 leaves 3 in place.
    const std::pair<int, int> steps[] = {{5, 5}, {3, 3}, {7, 3}};
    for (auto [port, expectedCurrent] : steps)
    {
        probe.fire(port, 1, 0);
        EXPECT_EQ(expectedCurrent, Current()) << port;
    }
    // A port that reports again is not counted twice, so the count stays at 3, yet its status is
    // still passed on.
    probe.fire(7, 1, 0);
    EXPECT_EQ(3, engine->GetPortCount());
    EXPECT_EQ((Calls{"Status(5,0)", "Status(3,0)", "Status(7,0)", "Status(7,0)"}), sink.Take());
}

TEST_F(MultiDNREngineTest, PortGoneClearsTheCurrentPortUntilTheNextEvent)
{
    Start();
    probe.fire(3, 1, 0);
    probe.fire(6, 1, -7); // not the current port: nothing changes
    EXPECT_EQ(3, Current());
    probe.fire(3, 1, -7);
    EXPECT_EQ(0, Current());
    // With the current port back at 0, port 7 is accepted although it is higher than the 3 that
    // was there before. An event other than a status is enough for that, and its value goes
    // through unchanged: 0x103 is 259.
    probe.fire(7, 23, 0x103);
    EXPECT_EQ(7, Current());
    EXPECT_EQ((Calls{"Status(3,0)", "Status(6,-7)", "Status(3,-7)", "Link(7,259)"}), sink.Take());
}

TEST_F(MultiDNREngineTest, InvalidPortsAndUnknownEventsChangeNothing)
{
    CMultiDNREngine* engine = Start();
    probe.fire(2, 99, 1);
    EXPECT_EQ(2, Current()); // any event counts for the current port
    // Ports of zero or below are dropped before they can touch the current port, the count or the
    // sink. Otherwise -4 would win as the lowest port.
    probe.fire(0, 1, 0);
    probe.fire(-4, 1, 0);
    probe.fire(-4, 9, 0);
    EXPECT_EQ(2, Current());
    EXPECT_EQ(1, engine->GetPortCount());
    EXPECT_TRUE(sink.Take().empty());
}

TEST_F(MultiDNREngineTest, CallerIdIsForwardedWhileItDoesNotShrink)
{
    Start();
    probe.fire(2, 1, 0);
    sink.Take();
    // Length decides, after trimming: "12" goes out, " 123\r\n" goes out as "123", the shorter
    // "12" is held back, "124" passes because it is as long as the last one sent, the null text
    // sends nothing, and "1245" passes.
    for (const char* text :
         std::initializer_list<const char*>{"12", " 123\r\n", "12", "124", nullptr, "1245"})
    {
        probe.setCallerId(2, text);
        probe.fire(2, 9, 0);
    }
    EXPECT_EQ((Calls{"CallerId(2,12)", "CallerId(2,123)", "CallerId(2,124)", "CallerId(2,1245)"}),
              sink.Take());
}

TEST_F(MultiDNREngineTest, CallerIdOfAnotherPortIsNotForwarded)
{
    Start();
    probe.fire(2, 1, 0);
    sink.Take();
    // Port 5 is higher than the current port 2, so its event does not make it current and its
    // caller ID stays unsent.
    probe.setCallerId(5, "555");
    probe.fire(5, 9, 0);
    EXPECT_TRUE(sink.Take().empty());
}

TEST_F(MultiDNREngineTest, CallStateRaisesOffHookOnlyOnTheCurrentPortBelowNine)
{
    struct Case
    {
        int telephoneLine;
        int port;
        int state;
        Calls expected;
    };
    // With telephoneLine 0, states 1 and 7 raise OffHook with value 1, while 0 and 9 do not. With
    // telephoneLine 1, states 0 and 8 raise it with value 0, while 12 does not. OffHook comes
    // before CallState. Port 4 is not current and gets CallState alone, whatever the line setting.
    const Case cases[] = {
        {0, 2, 1, {"OffHook(2,1)", "CallState(2,1)"}},
        {0, 2, 7, {"OffHook(2,1)", "CallState(2,7)"}},
        {0, 2, 9, {"CallState(2,9)"}},
        {0, 2, 0, {"CallState(2,0)"}},
        {1, 2, 0, {"OffHook(2,0)", "CallState(2,0)"}},
        {1, 2, 8, {"OffHook(2,0)", "CallState(2,8)"}},
        {1, 2, 12, {"CallState(2,12)"}},
        {0, 4, 1, {"CallState(4,1)"}},
        {1, 4, 0, {"CallState(4,0)"}},
    };
    for (const Case& c : cases)
    {
        EngineTest::LoadSettings(0, c.telephoneLine);
        // Setting the port directly avoids a status event, whose notification would land in the
        // list being compared. The rows for port 4 rely on 2 being lower, so that firing on 4 does
        // not move it.
        Singleton<CMySettings>::Instance()->SetCurrentPort(2);
        Start();
        probe.setCallState(c.port, c.state);
        probe.fire(c.port, 8, 0);
        EXPECT_EQ(c.expected, sink.Take())
            << "line " << c.telephoneLine << " port " << c.port << " state " << c.state;
        CMultiDNREngine::DestroyInstance();
    }
}

TEST_F(MultiDNREngineTest, OffHookQueryCountsEveryStateButIdle)
{
    CMultiDNREngine* engine = Start();
    probe.fire(2, 1, 0);
    // Both 0 and 8 read as on hook. State 9 counts as off hook here, although the call state event
    // raises no OffHook for it. No event is fired between the steps, so the answer has to come
    // from the library at the time of the query.
    for (auto [state, offHook] : {std::pair{0, 0}, {8, 0}, {1, 1}, {9, 1}})
    {
        probe.setCallState(2, state);
        EXPECT_EQ(offHook, engine->IsOffHook()) << state;
        EXPECT_EQ(state, engine->GetCallState());
    }
}

TEST_F(MultiDNREngineTest, CallInfoItemsAreSentTrimmedForEveryPort)
{
    Start();
    probe.fire(1, 1, 0);
    sink.Take();
    probe.setCallInfo(3, 7, " 10.0.0.5:5060 ");
    probe.setCallInfo(3, 8, "sip:300@pbx.test");
    probe.setCallInfo(3, 9, "\tPCMU");
    probe.setCallInfo(3, 12, nullptr);
    // Each of these events stands for the call info item 13 below it: 20 sends item 7, 21 item 8,
    // 22 item 9 and 25 item 12. They carry no text themselves; the engine fetches it, and a null
    // item goes out as an empty string. Port 3 is not the current one, which is 1, and is still
    // reported.
    for (int event : {20, 21, 22, 25})
        probe.fire(3, event, 0);
    probe.fire(3, 24, 100);
    EXPECT_EQ((Calls{"Info7(3,10.0.0.5:5060)", "Info8(3,sip:300@pbx.test)", "Info9(3,PCMU)", "Info12(3,)",
                     "Phone(3,100)"}),
              sink.Take());
}

TEST_F(MultiDNREngineTest, OperationsAddTheCurrentPort)
{
    CMultiDNREngine* engine = Start();
    probe.fire(4, 1, 0);
    engine->SetIdle(8, 2);
    engine->SetEarTrigger(1, 3);
    engine->SetMicTrigger(0, 30);
    engine->ControlAGC(1);
    engine->SetLineGain(79);
    engine->SetMicGain(74);
    engine->SetEarGain(78);
    // A nonzero switch value reaches the library as 1, so 5 is logged as ControlMonitor(4,1).
    engine->ControlMonitor(5);
    engine->ControlMonitor(0);
    char name[DynLoadDLL::kInterfaceTextSize];
    char description[DynLoadDLL::kInterfaceTextSize];
    EXPECT_EQ(3, engine->GetIntfName(0, name, description));
    EXPECT_EQ(7, engine->DeviceCtrl(9, 1, "2")); // the caller's port, not the current one
    EXPECT_EQ("SetIdle(4,8,2);SetEarTrigger(4,1,3);SetMicTrigger(4,0,30);ControlAGC(4,1);SetLineGain(4,79);"
              "SetMicGain(4,74);SetEarGain(4,78);ControlMonitor(4,1);ControlMonitor(4,0);GetIntfName(4,0);"
              "DeviceCtrl(9,1)[2];",
              probe.TakeLog());
    probe.setCallInfo(4, 10, "257");
    EXPECT_EQ("257", engine->GetCallInfo(10));
    EXPECT_EQ(0, engine->GetDetectEarTrigger()); // the probe detects ear on port 1, mic on port 2
    // Moving the current port to 1 turns the ear answer to 1, while the mic answer stays 0 because
    // the probe detects that on port 2.
    Singleton<CMySettings>::Instance()->SetCurrentPort(1);
    EXPECT_EQ(1, engine->GetDetectEarTrigger());
    EXPECT_EQ(0, engine->GetDetectMicTrigger());
}

TEST_F(MultiDNREngineTest, AudioMonitorIsSwitchedOnlyWhenItsStateChanges)
{
    CMultiDNREngine* engine = Start();
    probe.fire(3, 1, 0);
    engine->SetAudioMonitor(1);
    // The repeated 1 produces no library call; the engine remembers the last state it sent.
    engine->SetAudioMonitor(1);
    EXPECT_EQ("AudioMonitor(3,1);", probe.TakeLog());
    // AutoRecord is sent on each EnableAudio call, but the monitor switch only when it changes.
    // The first 0 therefore logs both calls and the second just AutoRecord. The later 2 is passed
    // on as 1.
    engine->EnableAudio(0);
    engine->EnableAudio(0);
    EXPECT_EQ("AutoRecord(3,0);AudioMonitor(3,0);AutoRecord(3,0);", probe.TakeLog());
    engine->EnableAudio(2);
    EXPECT_EQ("AutoRecord(3,1);AudioMonitor(3,1);", probe.TakeLog());
}

// Makes a pattern in which a shifted window is noticed: the step of 7 is odd, so the values repeat
// only after 256 bytes. With seed 3 it starts 3, 10, 17.
std::vector<unsigned char> Bytes(int count, int seed)
{
    std::vector<unsigned char> bytes(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<unsigned char>((i * 7 + seed) & 0xFF);
    return bytes;
}

TEST_F(MultiDNREngineTest, AudioOfTheCurrentPortFillsTheRingWithItsNewestBytes)
{
    CMultiDNREngine* engine = Start();
    probe.fire(1, 1, 0);
    probe.setDataFormat(7);
    // One event has to empty the queue in two reads, 4096 and then 904 bytes. The ring keeps the
    // end of the stream, here from index 5000 - 128 = 4872 onward.
    const auto audio = Bytes(5000, 3); // more than one read of 4096
    probe.queueAudio(1, audio.data(), static_cast<int>(audio.size()));
    const auto other = Bytes(300, 9);
    probe.queueAudio(2, other.data(), static_cast<int>(other.size()));

    probe.fire(2, 2, 0); // not current: not read
    EXPECT_EQ(300, probe.queuedAudio(2));
    short samples[CMultiDNREngine::kLevelRingSize];
    EXPECT_EQ(0, engine->GetLevels(samples));

    probe.fire(1, 2, 0);
    EXPECT_EQ(0, probe.queuedAudio(1));
    ASSERT_EQ(CMultiDNREngine::kLevelRingSize, engine->GetLevels(samples));
    // Oldest sample first: index 0 is the earliest byte still kept. Format 7 makes the engine
    // expand the bytes as mu-law.
    for (int i = 0; i < CMultiDNREngine::kLevelRingSize; ++i)
        ASSERT_EQ(G711ExpandMuLaw(audio[audio.size() - 128 + static_cast<std::size_t>(i)]), samples[i]) << i;
    // Peeking leaves the ring as it was.
    EXPECT_EQ(CMultiDNREngine::kLevelRingSize, engine->GetLevels(samples));
    EXPECT_EQ(0, engine->GetLevels(nullptr));
}

TEST_F(MultiDNREngineTest, MonitorOutputGetsTheAudioWhileStarted)
{
    Start();
    probe.fire(1, 1, 0);
    const auto first = Bytes(160, 1);
    probe.queueAudio(1, first.data(), 160);
    probe.fire(1, 2, 0);
    // Audio read while the output is stopped is not saved up for it. After the start below, only
    // the second block arrives, without these 160 bytes.
    EXPECT_TRUE(MonitorStub::bytes.empty());

    MonitorStub::started = 1;
    probe.setDataFormat(7);
    const auto second = Bytes(320, 2);
    probe.queueAudio(1, second.data(), 320);
    probe.fire(1, 2, 0);
    EXPECT_EQ(second, MonitorStub::bytes);
    EXPECT_EQ(7, MonitorStub::formatTag);
}

TEST_F(MultiDNREngineTest, AnEngineThatNeverRunsDryDoesNotHoldTheCallback)
{
    CMultiDNREngine* engine = Start();
    probe.fire(1, 1, 0);
    // Each read finds another 160 bytes, so draining until empty would never end. The engine must
    // stop after a bounded number of reads, and the ring is still full afterwards.
    probe.setEndlessAudio(1, 160);
    EXPECT_EQ(1, probe.fire(1, 2, 0)); // returns
    short samples[CMultiDNREngine::kLevelRingSize];
    EXPECT_EQ(CMultiDNREngine::kLevelRingSize, engine->GetLevels(samples));
}

// Boost multiplies by BoostFactor (2) and clips at both ends to +-32767.
// Expected values from the ITU G.711 tables, not from our own expansion.
TEST_F(MultiDNREngineTest, BoostDoublesTheSamplesAndClipsAtBothEnds)
{
    struct Case
    {
        int format;
        unsigned char code;
        short plain;
        short boosted;
    };
    // The A-law rows sit on both sides of the clipping point: 16128 doubles to 32256 and fits,
    // while 16896 would give 33792 and becomes 32767. For mu-law, 15996 gives 31992 and 16764
    // would give 33528. The negative limit is -32767, not -32768.
    const Case cases[] = {
        {6, 0xD5, 8, 16},          {6, 0x55, -8, -16},        {6, 0xFA, 1008, 2016},
        {6, 0xBA, 16128, 32256},   {6, 0x3A, -16128, -32256}, {6, 0xA5, 16896, 32767},
        {6, 0x25, -16896, -32767}, {6, 0xAA, 32256, 32767},   {6, 0x2A, -32256, -32767},
        {7, 0xFF, 0, 0},           {7, 0xD5, 716, 1432},      {7, 0x90, 15996, 31992},
        {7, 0x8F, 16764, 32767},   {7, 0x0F, -16764, -32767}, {7, 0x80, 32124, 32767},
        {7, 0x00, -32124, -32767},
    };
    CMultiDNREngine* engine = Start();
    probe.fire(1, 1, 0);
    for (const Case& c : cases)
    {
        probe.setDataFormat(c.format);
        // A whole ring of the one code, read twice (reading leaves it).
        const std::vector<unsigned char> codes(CMultiDNREngine::kLevelRingSize, c.code);
        // Filling the whole ring pushes out the previous row's code, so any sample would do for
        // the check below.
        probe.queueAudio(1, codes.data(), static_cast<int>(codes.size()));
        probe.fire(1, 2, 0);
        short plain[CMultiDNREngine::kLevelRingSize];
        short boosted[CMultiDNREngine::kLevelRingSize];
        // Boost is applied while reading, not while storing, so the same ring contents give both
        // the plain and the boosted values.
        engine->SetLevelBoost(0);
        ASSERT_EQ(CMultiDNREngine::kLevelRingSize, engine->GetLevels(plain));
        engine->SetLevelBoost(1);
        ASSERT_EQ(CMultiDNREngine::kLevelRingSize, engine->GetLevels(boosted));
        EXPECT_EQ(c.plain, plain[CMultiDNREngine::kLevelRingSize - 1]) << c.format << " " << int(c.code);
        EXPECT_EQ(c.boosted, boosted[CMultiDNREngine::kLevelRingSize - 1]) << c.format << " " << int(c.code);
    }
}

// A full-scale sample only comes from a boost that clips: it reads as the top of the scale.
TEST(LevelDbTest, LevelOfTheLoudestSampleWithClippingAtTheTop)
{
    struct Case
    {
        std::vector<short> samples;
        int expected;
    };
    // The level is 20 * log10 of the largest magnitude, cut to a whole number: 1000 gives 60,
    // 16384 gives 84.29 and so 84, 32766 gives 90.31 and so 90. By the formula 32767 would also be
    // 90, but it is lifted to 91, as is -32768. Silence gives 0 without taking a logarithm of
    // zero.
    const Case cases[] = {
        {{32767, -32767, -32768}, 91},
        {{-32768}, 91},
        {{32766}, 90},
        {{-32766, 5}, 90},
        {{1}, 0},
        {{0, 0}, 0},
        {{1000, 32767}, 91},
        {{-1000}, 60},
        {{16384}, 84},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected,
                  CMultiDNREngine::LevelDbOf(c.samples.data(), static_cast<int>(c.samples.size())))
            << c.samples.front();
}

TEST_F(MultiDNREngineTest, LevelDbIsLoggedWhenLoggingIsOn)
{
    EngineTest::LoadSettings(1, 0);
    const std::string folder = EngineTest::Root().Join("log-level/");
    std::filesystem::create_directories(folder);
    Singleton<CQvLogger>::Instance()->SetFolder(folder.c_str());
    CMultiDNREngine* engine = Start();
    EXPECT_EQ(0, engine->GetLevelDb()); // nothing heard yet: not logged
    probe.fire(1, 1, 0);
    const unsigned char loud[] = {0xAA, 0x2A}; // A-law +-32256
    probe.queueAudio(1, loud, 2);
    probe.fire(1, 2, 0);
    // 20 * log10(32256) is 90.17, so this stays at 90, below the value kept for clipping.
    EXPECT_EQ(90, engine->GetLevelDb());
    const std::string log = TempRoot::ReadFile(Singleton<CQvLogger>::Instance()->CurrentFile());
    EXPECT_NE(std::string::npos, log.find(" : dB" + std::string(36, ' ') + "90\n")) << log;
    // The first and last "dB" are the same one, which shows that the earlier call with an empty
    // ring wrote no line.
    EXPECT_EQ(log.find("dB"), log.rfind("dB"));
}

TEST_F(MultiDNREngineTest, DestructionStopsAudioThenRemovesTheCallbackAndCloses)
{
    CMultiDNREngine* engine = Start();
    probe.fire(2, 1, 0);
    engine->EnableAudio(1);
    probe.TakeLog();
    sink.Take();
    CMultiDNREngine::DestroyInstance();
    // Audio is stopped while the library is still open, and the callback is removed before Close,
    // so the library no longer holds it when it shuts down. AudioMonitor appears because
    // EnableAudio had switched it on.
    EXPECT_EQ("AutoRecord(2,0);AudioMonitor(2,0);SetCallback(null);Close;", probe.TakeLog());
    // A callback that comes late finds no instance and does nothing.
    EXPECT_EQ(1, probe.fireLate(1, 1, 0));
    // Port 1 is lower than 2 and would have become current had the late event been handled.
    EXPECT_EQ(2, Current());
    EXPECT_TRUE(sink.Take().empty());
}

TEST_F(MultiDNREngineTest, DestroyWithoutAnInstanceLoadsOpensAndClosesOnce)
{
    CMultiDNREngine::DestroyInstance();
    // With no engine present, DestroyInstance first creates one, hence the Open. No port has
    // reported, so AutoRecord gets port 0, and there is no AudioMonitor call because the monitor
    // was never on.
    EXPECT_EQ("Open;AutoRecord(0,0);SetCallback(null);Close;", probe.TakeLog());
    CMultiDNREngine* again = CMultiDNREngine::Instance();
    EXPECT_NE(nullptr, again);
    EXPECT_EQ("Open;", probe.TakeLog());
}

TEST_F(MultiDNREngineTest, WithoutTheLibraryEveryOperationAnswersItsDefault)
{
    // Replaces the path from SetUp and works because no instance exists yet; the file is chosen
    // when the engine is constructed.
    CMultiDNREngine::SetLibraryFileForTesting("/nonexistent/libMultiDnR.so");
    CMultiDNREngine* engine = CMultiDNREngine::Instance();
    engine->RegisterCallback();
    EXPECT_FALSE(engine->GetDLL().IsLoaded());
    EXPECT_EQ(-1, engine->DeviceCtrl(1, 0, ""));
    EXPECT_EQ("n/a", engine->GetCallInfo(10));
    EXPECT_EQ(0, engine->GetCallState());
    EXPECT_EQ(0, engine->GetLevelDb());
    short samples[CMultiDNREngine::kLevelRingSize];
    EXPECT_EQ(0, engine->GetLevels(samples));
    engine->EnableAudio(1);
    engine->SetMicGain(70);
    EXPECT_EQ("", probe.TakeLog());
}

} // namespace
