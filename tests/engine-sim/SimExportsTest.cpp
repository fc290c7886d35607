// The library exports the engine entry points under the mangled names of
// their C++ signatures, the test hooks, and nothing else.
#include "SimLibrary.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace
{
const std::set<std::string> kExpected = {
    "_Z7MP_Openv",
    "_Z8MP_Closev",
    "_Z12MP_GetSwTypev",
    "_Z15MP_GetSwVersionv",
    "_Z14MP_SetCallbackPFviiiE",
    "_Z16MP_GetDataFormatv",
    "_Z14MP_ConvertDatac",
    "_Z17MP_GetMaxNumPortsv",
    "_Z16MP_GetIfSerialNoi",
    "_Z12MP_GetStatusi",
    "_Z15MP_GetCallStatei",
    "_Z12MP_GetIfTypei",
    "_Z15MP_SetAudioGainiii",
    "_Z15MP_GetAudioDataiiPcS_S_",
    "_Z15MP_AudioMonitorii",
    "_Z13MP_AutoRecordii",
    "_Z17MP_ControlMonitorii",
    "_Z20MP_GetControlDataPBXiiPc",
    "_Z22MP_GetControlDataPhoneiiPc",
    "_Z14MP_GetCallerIDi",
    "_Z13MP_ControlAGCii",
    "_Z17MP_ControlSpeakerii",
    "_Z15MP_GetHwVersioni",
    "_Z12MP_GetHwTypei",
    "_Z19MP_SetMicLevelBoostii",
    "_Z19MP_SetEarLevelBoostii",
    "_Z20MP_SetStartThresholdii",
    "_Z19MP_GetMicLevelBoosti",
    "_Z19MP_GetEarLevelBoosti",
    "_Z19MP_GetIdleThresholdi",
    "_Z17MP_GetIdleTimeouti",
    "_Z16MP_GetMicTriggeri",
    "_Z16MP_GetEarTriggeri",
    "_Z14MP_SetLineGainii",
    "_Z14MP_GetLineGaini",
    "_Z13MP_SetEarGainii",
    "_Z13MP_SetMicGainii",
    "_Z13MP_GetEarGaini",
    "_Z13MP_GetMicGaini",
    "_Z18MP_SetPlaybackGainii",
    "_Z18MP_GetPlaybackGaini",
    "_Z18MP_GetEarThresholdi",
    "_Z18MP_GetMicThresholdi",
    "_Z22MP_GetDetectEarTriggeri",
    "_Z22MP_GetDetectMicTriggeri",
    "_Z16MP_SetMicTriggeriii",
    "_Z16MP_SetEarTriggeriii",
    "_Z10MP_SetIdleiii",
    "_Z14MP_GetCallInfoii",
    "_Z14MP_GetIntfNameiiPKcS0_",
    "_Z13MP_DeviceCtrliiPKc",
    "corvane_sim_load_scenario",
    "corvane_sim_release",
    "corvane_sim_wait_step",
    "corvane_sim_steps_done",
    "corvane_sim_scenario_error_line",
    "corvane_sim_callback_count",
    "corvane_sim_calls",
    "corvane_sim_clear_calls",
};
} // namespace

TEST(SimExports, OnlyEntryPointsAndHooksAreExported)
{
    const std::string command = "nm -D --defined-only '" + SimLibrary::Path() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::set<std::string> exported;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe))
    {
        char address[64], type[8], name[900];
        if (std::sscanf(line, "%63s %7s %899s", address, type, name) == 3)
            exported.insert(name);
    }
    ASSERT_EQ(0, pclose(pipe));
    EXPECT_EQ(kExpected, exported);
}

TEST(SimExports, EveryEntryPointResolvesByItsMangledName)
{
    SimLibrary& sim = SimLibrary::Get();
    for (const std::string& name : kExpected)
        EXPECT_NE(nullptr, dlsym(sim.Handle(), name.c_str())) << name;
    EXPECT_EQ(nullptr, dlsym(sim.Handle(), "MP_Open")) << "entry points are C++ functions";
}
