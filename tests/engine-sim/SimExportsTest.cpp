// The library exports the engine entry points under the mangled names of
// their C++ signatures, the test hooks, and nothing else; every setting
// reads back through its getter.
#include "EngineExports.h"
#include "EngineSettingsCheck.h"
#include "SimLibrary.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace
{
std::set<std::string> Expected()
{
    std::set<std::string> names = EngineExports::EntryPoints();
    names.insert({
        "corvane_sim_load_scenario",
        "corvane_sim_release",
        "corvane_sim_wait_step",
        "corvane_sim_steps_done",
        "corvane_sim_scenario_error_line",
        "corvane_sim_callback_count",
        "corvane_sim_calls",
        "corvane_sim_clear_calls",
    });
    return names;
}
} // namespace

TEST(SimExports, OnlyEntryPointsAndHooksAreExported)
{
    EXPECT_EQ(Expected(), EngineExports::Defined(SimLibrary::Path()));
}

TEST(SimExports, EveryEntryPointResolvesByItsMangledName)
{
    SimLibrary& sim = SimLibrary::Get();
    for (const std::string& name : Expected())
        EXPECT_NE(nullptr, dlsym(sim.Handle(), name.c_str())) << name;
    EXPECT_EQ(nullptr, dlsym(sim.Handle(), "MP_Open")) << "entry points are C++ functions";
}

TEST(SimExports, EverySettingReadsBackThroughItsGetter)
{
    EngineSettingsCheck::ExpectReadBack(SimLibrary::Get().Handle(), 8);
}

TEST(SimExports, KnownPortsAnswerTheDevicesIdentity)
{
    EngineSettingsCheck::ExpectIdentity(SimLibrary::Get().Handle(),
                                        {"MultiDnR Substitute Engine", "Corvane CV-200", "2.1", 2400101});
}
