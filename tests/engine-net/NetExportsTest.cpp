// The network engine exports exactly the substitute's entry points and its
// own test hooks, and every setting reads back through its getter.
#include "EngineExports.h"
#include "EngineSettingsCheck.h"
#include "NetLibrary.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

TEST(NetExports, OnlyEntryPointsAndHooksAreExported)
{
    std::set<std::string> expected = EngineExports::EntryPoints();
    expected.insert(
        {"corvane_net_wait_idle", "corvane_net_packets", "corvane_net_losses", "corvane_net_callback_count"});
    EXPECT_EQ(expected, EngineExports::Defined(NetLibrary::Folder() + "/libMultiDnR.so"));
}

TEST(NetExports, EverySettingReadsBackThroughItsGetter)
{
    EngineSettingsCheck::ExpectReadBack(NetLibrary::Get().Handle(), 8);
}

TEST(NetExports, KnownPortsAnswerTheEnginesIdentity)
{
    EngineSettingsCheck::ExpectIdentity(NetLibrary::Get().Handle(),
                                        {"MultiDnR Network Engine", "Corvane Network Tap", "1.0", 2400201});
}
