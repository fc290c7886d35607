/*
 * Opens a shared library and fills a table of function pointers, so that tests call the engine
 * through ordinary members. The constructor does all the work: dlopen first, then one Resolve for
 * each pointer. Any failure throws, so an object that exists has the whole table set. Derived
 * classes can call Resolve again for further symbols from the same handle.
 */
#pragma once
// An engine library loaded the way the wizard loads it: dlopen and every
// entry point resolved by its mangled name. Each engine's tests derive the
// one instance of their process from it (loaded once and kept, as the
// engine's state lives in it) and resolve that library's test hooks.

#include <dlfcn.h>

#include <stdexcept>
#include <string>

class EngineLibrary
{
public:
    using Callback = void (*)(int, int, int);

    EngineLibrary(const EngineLibrary&) = delete;
    EngineLibrary& operator=(const EngineLibrary&) = delete;

    void* Handle() const { return m_handle; }

    // dlsym returns an untyped address, so nothing checks these types against the library. The
    // parameters must agree with the mangled name given to Resolve, and the return type, which the
    // name does not carry, must agree with the engine's own declaration.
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

protected:
    // what: the library as the error names it when it cannot be loaded.
    EngineLibrary(const std::string& path, const std::string& what)
    {
        // RTLD_NOW makes an undefined function fail here and not at its first call. RTLD_LOCAL
        // keeps the exported names from satisfying references in libraries loaded later.
        m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            throw std::runtime_error("cannot load " + what + ": " + dlerror());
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
    }
    // The handle is not closed, so the engine's code and the addresses taken from it stay valid
    // until the process ends.
    ~EngineLibrary() = default;

    // The pointer's own type decides the cast, so a caller passes only the variable and the name.
    // A missing symbol throws, which spares the callers a null check.
    template <typename Function> void Resolve(Function& function, const char* name)
    {
        function = reinterpret_cast<Function>(dlsym(m_handle, name));
        if (!function)
            throw std::runtime_error(std::string("missing entry point ") + name);
    }

private:
    void* m_handle = nullptr;
};
