#pragma once
// The substitute engine library loaded the way the wizard loads it: dlopen
// from the build folder and every entry point resolved by its mangled name.

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

class SimLibrary
{
public:
    using Callback = void (*)(int, int, int);

    // In CORVANE_BIN_DIR, else next to the test program (both are in <build>/bin).
    static std::string Path()
    {
        const char* bin = std::getenv("CORVANE_BIN_DIR");
        if (bin && *bin)
            return std::string(bin) + "/libMultiDnR.so";
        std::error_code ignored;
        return (std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path() / "libMultiDnR.so")
            .string();
    }

    // Loaded once per process and kept, as the hooks' scenario lives in it.
    static SimLibrary& Get()
    {
        static SimLibrary library;
        return library;
    }

    void* Handle() const { return m_handle; }

    void (*Open)();
    void (*Close)();
    const char* (*GetSwType)();
    void (*SetCallback)(Callback);
    int (*GetDataFormat)();
    short (*ConvertData)(char);
    int (*GetMaxNumPorts)();
    int (*GetStatus)(int);
    int (*GetCallState)(int);
    const char* (*GetIfType)(int);
    int (*GetAudioData)(int, int, char*, char*, char*);
    void (*AudioMonitor)(int, int);
    void (*ControlMonitor)(int, int);
    const char* (*GetCallerID)(int);
    void (*SetLineGain)(int, int);
    void (*SetEarGain)(int, int);
    void (*SetMicGain)(int, int);
    int (*GetMicGain)(int);
    int (*GetDetectEarTrigger)(int);
    int (*GetDetectMicTrigger)(int);
    void (*SetMicTrigger)(int, int, int);
    void (*SetEarTrigger)(int, int, int);
    void (*SetIdle)(int, int, int);
    const char* (*GetCallInfo)(int, int);
    int (*GetIntfName)(int, int, const char*, const char*);
    int (*DeviceCtrl)(int, int, const char*);

    int (*LoadScenario)(const char*);
    void (*Release)();
    int (*WaitStep)(int, int);
    int (*StepsDone)();
    int (*ErrorLine)();
    int (*CallbackCount)();

private:
    SimLibrary()
    {
        m_handle = dlopen(Path().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            throw std::runtime_error(std::string("cannot load the engine library: ") + dlerror());
        Resolve(Open, "_Z7MP_Openv");
        Resolve(Close, "_Z8MP_Closev");
        Resolve(GetSwType, "_Z12MP_GetSwTypev");
        Resolve(SetCallback, "_Z14MP_SetCallbackPFviiiE");
        Resolve(GetDataFormat, "_Z16MP_GetDataFormatv");
        Resolve(ConvertData, "_Z14MP_ConvertDatac");
        Resolve(GetMaxNumPorts, "_Z17MP_GetMaxNumPortsv");
        Resolve(GetStatus, "_Z12MP_GetStatusi");
        Resolve(GetCallState, "_Z15MP_GetCallStatei");
        Resolve(GetIfType, "_Z12MP_GetIfTypei");
        Resolve(GetAudioData, "_Z15MP_GetAudioDataiiPcS_S_");
        Resolve(AudioMonitor, "_Z15MP_AudioMonitorii");
        Resolve(ControlMonitor, "_Z17MP_ControlMonitorii");
        Resolve(GetCallerID, "_Z14MP_GetCallerIDi");
        Resolve(SetLineGain, "_Z14MP_SetLineGainii");
        Resolve(SetEarGain, "_Z13MP_SetEarGainii");
        Resolve(SetMicGain, "_Z13MP_SetMicGainii");
        Resolve(GetMicGain, "_Z13MP_GetMicGaini");
        Resolve(GetDetectEarTrigger, "_Z22MP_GetDetectEarTriggeri");
        Resolve(GetDetectMicTrigger, "_Z22MP_GetDetectMicTriggeri");
        Resolve(SetMicTrigger, "_Z16MP_SetMicTriggeriii");
        Resolve(SetEarTrigger, "_Z16MP_SetEarTriggeriii");
        Resolve(SetIdle, "_Z10MP_SetIdleiii");
        Resolve(GetCallInfo, "_Z14MP_GetCallInfoii");
        Resolve(GetIntfName, "_Z14MP_GetIntfNameiiPKcS0_");
        Resolve(DeviceCtrl, "_Z13MP_DeviceCtrliiPKc");
        Resolve(LoadScenario, "corvane_sim_load_scenario");
        Resolve(Release, "corvane_sim_release");
        Resolve(WaitStep, "corvane_sim_wait_step");
        Resolve(StepsDone, "corvane_sim_steps_done");
        Resolve(ErrorLine, "corvane_sim_scenario_error_line");
        Resolve(CallbackCount, "corvane_sim_callback_count");
    }

    template <typename Function> void Resolve(Function& function, const char* name)
    {
        function = reinterpret_cast<Function>(dlsym(m_handle, name));
        if (!function)
            throw std::runtime_error(std::string("missing entry point ") + name);
    }

    void* m_handle = nullptr;
};
