#pragma once
// The network engine library loaded the way the wizard loads it: dlopen of
// <build>/engine-net/libMultiDnR.so and every entry point resolved by its
// mangled name. Loaded once per process and kept.

#include <dlfcn.h>

#include <stdexcept>
#include <string>

class NetLibrary
{
public:
    using Callback = void (*)(int, int, int);

    static std::string Folder() { return CORVANE_NET_ENGINE_DIR; }

    static NetLibrary& Get()
    {
        static NetLibrary library;
        return library;
    }

    void* Handle() const { return m_handle; }

    void (*Open)();
    void (*Close)();
    const char* (*GetSwType)();
    void (*SetCallback)(Callback);
    int (*GetDataFormat)();
    int (*GetMaxNumPorts)();
    int (*GetStatus)(int);
    int (*GetCallState)(int);
    int (*GetAudioData)(int, int, char*, char*, char*);
    void (*AudioMonitor)(int, int);
    void (*ControlMonitor)(int, int);
    const char* (*GetCallerID)(int);
    void (*SetLineGain)(int, int);
    void (*SetEarGain)(int, int);
    void (*SetMicGain)(int, int);
    int (*GetDetectEarTrigger)(int);
    int (*GetDetectMicTrigger)(int);
    void (*SetMicTrigger)(int, int, int);
    void (*SetEarTrigger)(int, int, int);
    void (*SetIdle)(int, int, int);
    const char* (*GetCallInfo)(int, int);
    int (*GetIntfName)(int, int, const char*, const char*);
    int (*DeviceCtrl)(int, int, const char*);

    int (*WaitIdle)(int);
    long (*Packets)();
    void (*Losses)(long*, long*, long*);
    int (*CallbackCount)();

private:
    NetLibrary()
    {
        const std::string path = Folder() + "/libMultiDnR.so";
        m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            throw std::runtime_error(std::string("cannot load the network engine: ") + dlerror());
        Resolve(Open, "_Z7MP_Openv");
        Resolve(Close, "_Z8MP_Closev");
        Resolve(GetSwType, "_Z12MP_GetSwTypev");
        Resolve(SetCallback, "_Z14MP_SetCallbackPFviiiE");
        Resolve(GetDataFormat, "_Z16MP_GetDataFormatv");
        Resolve(GetMaxNumPorts, "_Z17MP_GetMaxNumPortsv");
        Resolve(GetStatus, "_Z12MP_GetStatusi");
        Resolve(GetCallState, "_Z15MP_GetCallStatei");
        Resolve(GetAudioData, "_Z15MP_GetAudioDataiiPcS_S_");
        Resolve(AudioMonitor, "_Z15MP_AudioMonitorii");
        Resolve(ControlMonitor, "_Z17MP_ControlMonitorii");
        Resolve(GetCallerID, "_Z14MP_GetCallerIDi");
        Resolve(SetLineGain, "_Z14MP_SetLineGainii");
        Resolve(SetEarGain, "_Z13MP_SetEarGainii");
        Resolve(SetMicGain, "_Z13MP_SetMicGainii");
        Resolve(GetDetectEarTrigger, "_Z22MP_GetDetectEarTriggeri");
        Resolve(GetDetectMicTrigger, "_Z22MP_GetDetectMicTriggeri");
        Resolve(SetMicTrigger, "_Z16MP_SetMicTriggeriii");
        Resolve(SetEarTrigger, "_Z16MP_SetEarTriggeriii");
        Resolve(SetIdle, "_Z10MP_SetIdleiii");
        Resolve(GetCallInfo, "_Z14MP_GetCallInfoii");
        Resolve(GetIntfName, "_Z14MP_GetIntfNameiiPKcS0_");
        Resolve(DeviceCtrl, "_Z13MP_DeviceCtrliiPKc");
        Resolve(WaitIdle, "corvane_net_wait_idle");
        Resolve(Packets, "corvane_net_packets");
        Resolve(Losses, "corvane_net_losses");
        Resolve(CallbackCount, "corvane_net_callback_count");
    }

    template <typename Function> void Resolve(Function& function, const char* name)
    {
        function = reinterpret_cast<Function>(dlsym(m_handle, name));
        if (!function)
            throw std::runtime_error(std::string("missing entry point ") + name);
    }

    void* m_handle = nullptr;
};
