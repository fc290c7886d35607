/*
 * Supplies two sets of mangled names that can be compared directly: a fixed list of entry points,
 * and the dynamic symbols that nm finds defined in a given file. The library is only read, not
 * loaded, so none of its code runs.
 */
#pragma once
// What an engine library exports, read with nm from the file itself, and the
// entry points every engine library exports under their mangled names.

#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>

namespace EngineExports
{
inline const std::set<std::string>& EntryPoints()
{
    // A mangled name holds the length of the name, the name and the parameter types:
    // _Z12MP_GetStatusi is MP_GetStatus(int). Changing a parameter type therefore changes the
    // entry, while changing a return type does not.
    static const std::set<std::string> names = {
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
    };
    return names;
}

// The dynamic symbols the library defines.
inline std::set<std::string> Defined(const std::string& library)
{
    const std::string command = "nm -D --defined-only '" + library + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run " + command);
    std::set<std::string> exported;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe))
    {
        char address[64], type[8], name[900];
        // A line is made up of address, type letter and name; lines with fewer fields are passed
        // over. Each width is one below its buffer's size, leaving room for the terminating zero.
        if (std::sscanf(line, "%63s %7s %899s", address, type, name) == 3)
            exported.insert(name);
    }
    // popen succeeds as soon as the shell starts, so a missing nm or an unreadable library shows
    // only in this exit status.
    if (pclose(pipe) != 0)
        throw std::runtime_error(command + " failed");
    return exported;
}
} // namespace EngineExports
