/*
 * Checks how DynLoadDLL loads an engine library at run time and binds its entry points to numbered
 * slots, using probe libraries with a full or reduced set of exports. Tests compare the wrapper's
 * answers, the probe's call log and the text in the logger's file. Load returns true on failure
 * and false on success, so its assertions read the other way round. Slots below kRequiredCount
 * must resolve or the load fails; a later one may be absent, and its wrapper method then falls
 * back or does nothing. Logging and setter pacing are process-wide: SetUp turns logging on and
 * pacing off, and the timing tests bring the pacing back with -1.
 */
#include "engine/DynLoadDLL.h"
#include "EngineTestEnvironment.h"
#include "ProbeLibrary.h"
#include "support/CQvLogger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

namespace
{

// Uses the steady clock, so a change of the system time cannot distort a measurement. The result
// is cut to whole milliseconds, which can make a wait look slightly shorter than it was.
long long ElapsedMs(const std::function<void()>& action)
{
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

class DynLoadDLLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EngineTest::LoadSettings(1, 0);
        const std::string folder = EngineTest::Root().Join("log/");
        std::filesystem::create_directories(folder);
        auto logger = Singleton<CQvLogger>::Instance();
        logger->SetFolder(folder.c_str());
        // Naming the log after the running test keeps lines of other tests out of Log(), which
        // matters most where a test expects an empty log.
        logger->SetName(::testing::UnitTest::GetInstance()->current_test_info()->name());
        DynLoadDLL::SetSetterPacingForTesting(0);
    }

    void TearDown() override { DynLoadDLL::SetSetterPacingForTesting(-1); }

    static std::string Log() { return TempRoot::ReadFile(Singleton<CQvLogger>::Instance()->CurrentFile()); }
};

TEST_F(DynLoadDLLTest, TableFollowsSlotOrderWithTheDoubleThresholdSlot)
{
    int required = 0;
    for (int i = 0; i < DynLoadDLL::kSlotCount; ++i)
    {
        // The required entries form one block at the front, slots 0 to 19, so a slot number alone
        // tells whether an entry is required.
        EXPECT_EQ(i < DynLoadDLL::kRequiredCount, DynLoadDLL::kEntryPoints[i].required) << i;
        required += DynLoadDLL::kEntryPoints[i].required ? 1 : 0;
    }
    EXPECT_EQ(20, required);
    EXPECT_STREQ("?MP_SetStartThreshold@@YAXHH@Z", DynLoadDLL::kEntryPoints[26].windowsName);
    // Slots 26 and 29 share one name, so the table has more slots than distinct names. Slot 19
    // below is the last required one. The decorated names encode parameter types, so these checks
    // pin the signatures too.
    EXPECT_STREQ(DynLoadDLL::kEntryPoints[26].name, DynLoadDLL::kEntryPoints[29].name);
    EXPECT_STREQ("?MP_GetCallerID@@YAPBDH@Z", DynLoadDLL::kEntryPoints[19].windowsName);
    EXPECT_STREQ("?MP_DeviceCtrl@@YAHHHPBD@Z", DynLoadDLL::kEntryPoints[51].windowsName);
}

// The probe is compiled from plain C++ declarations of the entry points, so
// the compiler, not the table, decides its export names.
TEST_F(DynLoadDLLTest, EveryNameResolvesInALibraryCompiledFromTheDeclarations)
{
    ProbeLibrary probe;
    DynLoadDLL dll;
    ASSERT_FALSE(dll.Load(probe.Path().c_str()));
    for (int i = 0; i < DynLoadDLL::kSlotCount; ++i)
        EXPECT_TRUE(dll.HasSlot(i)) << DynLoadDLL::kEntryPoints[i].name;
}

TEST_F(DynLoadDLLTest, SubstituteEngineExportsExactlyTheTableNames)
{
    std::set<std::string> table;
    for (const auto& entry : DynLoadDLL::kEntryPoints)
        table.insert(entry.name);
    // The set folds the doubled threshold name into one entry.
    ASSERT_EQ(51u, table.size());

    // Lists the dynamic symbols the library itself defines, leaving out those it imports.
    const std::string command = "nm -D --defined-only " + ProbeLibrary::PathOf("libMultiDnR.so");
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::set<std::string> exported;
    char line[512];
    while (std::fgets(line, sizeof line, pipe))
    {
        std::string text(line);
        // The symbol name is the last column of an nm line, so it is whatever follows the last
        // space, less the line end.
        const std::size_t space = text.find_last_of(' ');
        std::string name = text.substr(space + 1);
        name.erase(name.find_last_not_of("\r\n") + 1);
        // Keeps runtime and helper symbols out of the comparison. Because whole sets are compared,
        // an extra MP_ export fails the test just as a missing one does.
        if (name.find("MP_") != std::string::npos)
            exported.insert(name);
    }
    // A nonzero status means nm itself failed, in which case the list could be incomplete.
    ASSERT_EQ(0, ::pclose(pipe));
    EXPECT_EQ(table, exported);
}

TEST_F(DynLoadDLLTest, NullOrEmptyNameLoadsTheDefaultLibraryFromTheProgramFolder)
{
    for (const char* name : {static_cast<const char*>(nullptr), ""})
    {
        // A new object in each round, so the second name is not helped by the library the first
        // one loaded.
        DynLoadDLL dll;
        EXPECT_FALSE(dll.Load(name));
        EXPECT_TRUE(dll.IsLoaded());
        EXPECT_EQ("MultiDnR Substitute Engine", dll.GetSwType());
    }
    EXPECT_NE(std::string::npos, Log().find("Loading DLL 'libMultiDnR.so'\n"));
}

TEST_F(DynLoadDLLTest, MissingFileFailsAndAnswersDefaults)
{
    DynLoadDLL dll;
    EXPECT_TRUE(dll.Load("/nonexistent/libNothing.so"));
    EXPECT_FALSE(dll.IsLoaded());
    EXPECT_NE(std::string::npos, Log().find("Failed to Load DLL\n"));
}

TEST_F(DynLoadDLLTest, NothingIsLoggedWhileLoggingIsOff)
{
    EngineTest::LoadSettings(0, 0);
    DynLoadDLL dll;
    EXPECT_TRUE(dll.Load("/nonexistent/libNothing.so"));
    EXPECT_EQ("", Log());
}

TEST_F(DynLoadDLLTest, LibraryLackingTheLastRequiredEntryPointFailsAndLeavesNoHandle)
{
    ProbeLibrary probe("libcorvane_probe_no_callerid.so");
    DynLoadDLL dll;
    EXPECT_TRUE(dll.Load(probe.Path().c_str()));
    EXPECT_FALSE(dll.IsLoaded());
    // Entry points found before the missing one must be cleared as well; a slot left set would let
    // a later call reach a library that counts as not loaded.
    for (int i = 0; i < DynLoadDLL::kSlotCount; ++i)
        EXPECT_FALSE(dll.HasSlot(i)) << i;
    EXPECT_NE(std::string::npos, Log().find("Failed to load common DLL interfaces\n"));
    // Nothing of the library may be called any more.
    dll.Open();
    EXPECT_EQ("", probe.TakeLog());
}

TEST_F(DynLoadDLLTest, LibraryLackingCallInfoAnswersItemZeroWithTheCallerId)
{
    ProbeLibrary probe("libcorvane_probe_no_callinfo.so");
    probe.setCallerId(1, "5551234");
    DynLoadDLL dll;
    ASSERT_FALSE(dll.Load(probe.Path().c_str()));
    // Item 0 has a fallback: without the call info entry point it is answered by the caller ID.
    // The other items have none and give "n/a".
    EXPECT_EQ("5551234", dll.GetCallInfo(1, 0));
    EXPECT_EQ("n/a", dll.GetCallInfo(1, 10));
    EXPECT_EQ("n/a", dll.GetCallInfo(1, 7));
}

TEST_F(DynLoadDLLTest, LibraryLackingSetIdleLoadsAndSetIdleNeitherCallsNorWaits)
{
    // Real pacing is needed here, as with 0 the call would be quick even if it did wait. SetIdle
    // has to find its slot empty before it pauses.
    DynLoadDLL::SetSetterPacingForTesting(-1);
    ProbeLibrary probe("libcorvane_probe_no_setidle.so");
    DynLoadDLL dll;
    ASSERT_FALSE(dll.Load(probe.Path().c_str()));
    EXPECT_LT(ElapsedMs([&] { dll.SetIdle(1, 8, 2); }), 250);
    EXPECT_EQ("", probe.TakeLog());
}

TEST_F(DynLoadDLLTest, NotLoadedAnswersTheFixedDefaultsWithoutWaiting)
{
    DynLoadDLL::SetSetterPacingForTesting(-1);
    DynLoadDLL dll;
    // The defaults differ by method: -1 for DeviceCtrl, "n/a" for call info, an empty string for
    // the other texts and 0 for the remaining numbers. GetAudioData also accepts null pointers in
    // this state.
    EXPECT_EQ(-1, dll.DeviceCtrl(1, 0, ""));
    EXPECT_EQ("n/a", dll.GetCallInfo(1, 0));
    EXPECT_EQ("", dll.GetCallerID(1));
    EXPECT_EQ("", dll.GetSwType());
    EXPECT_EQ("", dll.GetIfType(1));
    EXPECT_EQ(0, dll.GetStatus(1));
    EXPECT_EQ(0, dll.GetDataFormat());
    EXPECT_EQ(0, dll.GetAudioData(1, 0, nullptr, nullptr, nullptr));
    char name[DynLoadDLL::kInterfaceTextSize] = "x";
    char description[DynLoadDLL::kInterfaceTextSize] = "y";
    EXPECT_EQ(0, dll.GetIntfName(1, 0, name, description));
    // All six paced setters share one time limit, so the pauses would add up if they were made.
    EXPECT_LT(ElapsedMs(
                  [&]
                  {
                      dll.SetMicGain(1, 70);
                      dll.SetEarGain(1, 70);
                      dll.SetLineGain(1, 70);
                      dll.SetMicTrigger(1, 1, 3);
                      dll.SetEarTrigger(1, 1, 3);
                      dll.SetIdle(1, 8, 2);
                  }),
              250);
}

TEST_F(DynLoadDLLTest, SettersForwardAndPaceTheDevice)
{
    DynLoadDLL::SetSetterPacingForTesting(-1);
    ProbeLibrary probe;
    DynLoadDLL dll;
    ASSERT_FALSE(dll.Load(probe.Path().c_str()));
    const std::vector<std::pair<std::function<void()>, std::string>> setters = {
        {[&] { dll.SetMicGain(2, 74); }, "SetMicGain(2,74);"},
        {[&] { dll.SetEarGain(2, 78); }, "SetEarGain(2,78);"},
        {[&] { dll.SetLineGain(2, 79); }, "SetLineGain(2,79);"},
        {[&] { dll.SetMicTrigger(2, 1, 3); }, "SetMicTrigger(2,1,3);"},
        {[&] { dll.SetEarTrigger(2, 0, 79); }, "SetEarTrigger(2,0,79);"},
        {[&] { dll.SetIdle(2, 20, 0); }, "SetIdle(2,20,0);"},
    };
    for (const auto& [call, expected] : setters)
    {
        // Each setter is timed on its own and must take the full pause. The 5 ms allowance covers
        // the rounding down in ElapsedMs and the timer's own tolerance.
        EXPECT_GE(ElapsedMs(call), DynLoadDLL::kSetterPacingMs - 5) << expected;
        EXPECT_EQ(expected, probe.TakeLog());
    }
    // The switches are not paced.
    EXPECT_LT(ElapsedMs(
                  [&]
                  {
                      dll.AudioMonitor(2, 1);
                      dll.AutoRecord(2, 1);
                      dll.ControlMonitor(2, 1);
                      dll.ControlAGC(2, 1);
                  }),
              250);
    EXPECT_EQ("AudioMonitor(2,1);AutoRecord(2,1);ControlMonitor(2,1);ControlAGC(2,1);", probe.TakeLog());
}

TEST_F(DynLoadDLLTest, EngineTextsAreCopiedAndBrokenOnesReadAsEmpty)
{
    ProbeLibrary probe;
    DynLoadDLL dll;
    ASSERT_FALSE(dll.Load(probe.Path().c_str()));

    // With its terminator this text fills kTextBound exactly and is the longest one accepted. The
    // next has no terminator within the bound and is read as empty, not cut short.
    const std::string fits(DynLoadDLL::kTextBound - 1, '7');
    const std::string unterminated(DynLoadDLL::kTextBound + 500, '8');
    struct Case
    {
        const char* text;
        std::string expected;
    };
    const Case cases[] = {
        {"  0123 ", "  0123 "}, // trimming is the wrapper's business
        {nullptr, ""},
        {fits.c_str(), fits},
        {unterminated.c_str(), ""},
    };
    for (const Case& c : cases)
    {
        probe.setCallerId(3, c.text);
        probe.setCallInfo(3, 8, c.text);
        const std::string callerId = dll.GetCallerID(3);
        const std::string callInfo = dll.GetCallInfo(3, 8);
        // Changing the probe's texts after the calls shows that the results are copies and not
        // views of the library's buffers.
        probe.setCallerId(3, "changed");
        probe.setCallInfo(3, 8, "changed");
        EXPECT_EQ(c.expected, callerId);
        EXPECT_EQ(c.expected, callInfo);
    }
}

TEST_F(DynLoadDLLTest, InterfaceNamesAreAlwaysTerminated)
{
    ProbeLibrary probe;
    DynLoadDLL dll;
    ASSERT_FALSE(dll.Load(probe.Path().c_str()));
    char name[DynLoadDLL::kInterfaceTextSize];
    char description[DynLoadDLL::kInterfaceTextSize];
    EXPECT_EQ(3, dll.GetIntfName(1, 0, name, description));
    // The probe's text fills the whole buffer, so the last character has to give way to the
    // terminator, leaving kInterfaceTextSize - 1. Comparing with a plain char array would run past
    // the end without it.
    EXPECT_EQ(std::string(DynLoadDLL::kInterfaceTextSize - 1, 'n'), name);
    EXPECT_EQ(std::string(DynLoadDLL::kInterfaceTextSize - 1, 'd'), description);
}

TEST_F(DynLoadDLLTest, UnloadClearsEverySlot)
{
    ProbeLibrary probe;
    DynLoadDLL dll;
    ASSERT_FALSE(dll.Load(probe.Path().c_str()));
    dll.Unload();
    EXPECT_FALSE(dll.IsLoaded());
    for (int i = 0; i < DynLoadDLL::kSlotCount; ++i)
        EXPECT_FALSE(dll.HasSlot(i)) << i;
    EXPECT_EQ(-1, dll.DeviceCtrl(1, 1, "1"));
    // The empty log covers the load and unload as well: neither calls the library's own open or
    // close, which is left to the caller.
    EXPECT_EQ("", probe.TakeLog());
    dll.Unload(); // a second unload does nothing
}

} // namespace
