/*
 * Binds a telephony engine's shared library at run time and wraps its functions in ordinary
 * methods. Load opens the library and fills m_slots by position from kEntryPoints; each wrapper
 * fetches its slot, casts it to the matching function type and calls it, or gives a fallback
 * result when the slot is empty. Unload closes the library and clears the slots, after which the
 * wrappers fall back again. Nothing here locks the handle or the slots, so no wrapper call may
 * overlap Load or Unload.
 */
#include "engine/DynLoadDLL.h"

#include "config/CMySettings.h"
#include "resources/ResourceModule.h"
#include "support/CQvLogger.h"
#include "support/Singleton.h"

#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <thread>

namespace
{

// Slot positions, in the order of DynLoadDLL::kEntryPoints.
enum Slot
{
    kOpen,
    kClose,
    kGetSwType,
    kGetSwVersion,
    kSetCallback,
    kGetDataFormat,
    kConvertData,
    kGetMaxNumPorts,
    kGetIfSerialNo,
    kGetStatus,
    kGetCallState,
    kGetIfType,
    kSetAudioGain,
    kGetAudioData,
    kAudioMonitor,
    kAutoRecord,
    kControlMonitor,
    kGetControlDataPBX,
    kGetControlDataPhone,
    // The last required entry, at position 19. Load fails if this one or an earlier one is
    // missing, while the later ones may be absent.
    kGetCallerID,
    kControlAGC,
    kControlSpeaker,
    kGetHwVersion,
    kGetHwType,
    kSetMicLevelBoost,
    kSetEarLevelBoost,
    kSetStartThreshold,
    kGetMicLevelBoost,
    kGetEarLevelBoost,
    // Its table row repeats the symbol of kSetStartThreshold, so both slots resolve to the same
    // function. The row has to stay, since removing it alone would shift the later positions.
    kSetStartThreshold2,
    kGetIdleThreshold,
    kGetIdleTimeout,
    kGetMicTrigger,
    kGetEarTrigger,
    kSetLineGain,
    kGetLineGain,
    kSetEarGain,
    kSetMicGain,
    kGetEarGain,
    kGetMicGain,
    kSetPlaybackGain,
    kGetPlaybackGain,
    kGetEarThreshold,
    kGetMicThreshold,
    kGetDetectEarTrigger,
    kGetDetectMicTrigger,
    kSetMicTrigger,
    kSetEarTrigger,
    kSetIdle,
    kGetCallInfo,
    kGetIntfName,
    kDeviceCtrl,
    // Not an entry point but the number of them, 52 at present.
    kSlotEnd
};
// Catches an entry added to the enum without a matching change of kSlotCount. It can't see the
// order, so two swapped rows would compile and call the wrong function.
static_assert(kSlotEnd == DynLoadDLL::kSlotCount);
// The required entries must form one unbroken run from position 0, because Load tells them from
// the optional ones by index alone.
static_assert(kGetCallerID + 1 == DynLoadDLL::kRequiredCount);

bool LoggingEnabled()
{
    return Singleton<CMySettings>::Instance()->GetEnableLogging() != 0;
}

// Copies a text the library owns, so the result stays valid whatever the library later does with
// its memory. A null pointer gives an empty string.
std::string CopyText(const char* text)
{
    if (!text)
        return std::string();
    // strnlen returns the bound itself when it meets no NUL within it. Such a text is dropped
    // whole rather than cut, so the longest one accepted has kTextBound - 1 characters.
    const std::size_t length = ::strnlen(text, DynLoadDLL::kTextBound);
    if (length == DynLoadDLL::kTextBound)
        return std::string();
    return std::string(text, length);
}

using VoidFn = void (*)();
using TextFn = const char* (*)();
using IntFn = int (*)();
using PortIntFn = int (*)(int);
using PortTextFn = const char* (*)(int);
using PortOnFn = void (*)(int, int);
using PortTwoFn = void (*)(int, int, int);
using SetCallbackFn = void (*)(DynLoadDLL::EngineCallback);
using AudioDataFn = int (*)(int, int, char*, char*, char*);
using CallInfoFn = const char* (*)(int, int);
using IntfNameFn = int (*)(int, int, const char*, const char*);
using DeviceCtrlFn = int (*)(int, int, const char*);

} // namespace

// clang-format off
const DynLoadDLL::EntryPoint DynLoadDLL::kEntryPoints[kSlotCount] = {
    {"?MP_Open@@YAXXZ",                     "_Z7MP_Openv",                   true},
    {"?MP_Close@@YAXXZ",                    "_Z8MP_Closev",                  true},
    {"?MP_GetSwType@@YAPBDXZ",              "_Z12MP_GetSwTypev",             true},
    {"?MP_GetSwVersion@@YAPBDXZ",           "_Z15MP_GetSwVersionv",          true},
    {"?MP_SetCallback@@YAXP6AXHHH@Z@Z",     "_Z14MP_SetCallbackPFviiiE",     true},
    {"?MP_GetDataFormat@@YAHXZ",            "_Z16MP_GetDataFormatv",         true},
    {"?MP_ConvertData@@YAFD@Z",             "_Z14MP_ConvertDatac",           true},
    {"?MP_GetMaxNumPorts@@YAHXZ",           "_Z17MP_GetMaxNumPortsv",        true},
    {"?MP_GetIfSerialNo@@YAHH@Z",           "_Z16MP_GetIfSerialNoi",         true},
    {"?MP_GetStatus@@YAHH@Z",               "_Z12MP_GetStatusi",             true},
    {"?MP_GetCallState@@YAHH@Z",            "_Z15MP_GetCallStatei",          true},
    {"?MP_GetIfType@@YAPBDH@Z",             "_Z12MP_GetIfTypei",             true},
    {"?MP_SetAudioGain@@YAXHHH@Z",          "_Z15MP_SetAudioGainiii",        true},
    {"?MP_GetAudioData@@YAHHHPAD00@Z",      "_Z15MP_GetAudioDataiiPcS_S_",   true},
    {"?MP_AudioMonitor@@YAXHH@Z",           "_Z15MP_AudioMonitorii",         true},
    {"?MP_AutoRecord@@YAXHH@Z",             "_Z13MP_AutoRecordii",           true},
    {"?MP_ControlMonitor@@YAXHH@Z",         "_Z17MP_ControlMonitorii",       true},
    {"?MP_GetControlDataPBX@@YAHHHPAD@Z",   "_Z20MP_GetControlDataPBXiiPc",  true},
    {"?MP_GetControlDataPhone@@YAHHHPAD@Z", "_Z22MP_GetControlDataPhoneiiPc", true},
    {"?MP_GetCallerID@@YAPBDH@Z",           "_Z14MP_GetCallerIDi",           true},
    {"?MP_ControlAGC@@YAXHH@Z",             "_Z13MP_ControlAGCii",           false},
    {"?MP_ControlSpeaker@@YAXHH@Z",         "_Z17MP_ControlSpeakerii",       false},
    {"?MP_GetHwVersion@@YAPBDH@Z",          "_Z15MP_GetHwVersioni",          false},
    {"?MP_GetHwType@@YAPBDH@Z",             "_Z12MP_GetHwTypei",             false},
    {"?MP_SetMicLevelBoost@@YAXHH@Z",       "_Z19MP_SetMicLevelBoostii",     false},
    {"?MP_SetEarLevelBoost@@YAXHH@Z",       "_Z19MP_SetEarLevelBoostii",     false},
    {"?MP_SetStartThreshold@@YAXHH@Z",      "_Z20MP_SetStartThresholdii",    false},
    {"?MP_GetMicLevelBoost@@YAHH@Z",        "_Z19MP_GetMicLevelBoosti",      false},
    {"?MP_GetEarLevelBoost@@YAHH@Z",        "_Z19MP_GetEarLevelBoosti",      false},
    {"?MP_SetStartThreshold@@YAXHH@Z",      "_Z20MP_SetStartThresholdii",    false},
    {"?MP_GetIdleThreshold@@YAHH@Z",        "_Z19MP_GetIdleThresholdi",      false},
    {"?MP_GetIdleTimeout@@YAHH@Z",          "_Z17MP_GetIdleTimeouti",        false},
    {"?MP_GetMicTrigger@@YAHH@Z",           "_Z16MP_GetMicTriggeri",         false},
    {"?MP_GetEarTrigger@@YAHH@Z",           "_Z16MP_GetEarTriggeri",         false},
    {"?MP_SetLineGain@@YAXHH@Z",            "_Z14MP_SetLineGainii",          false},
    {"?MP_GetLineGain@@YAHH@Z",             "_Z14MP_GetLineGaini",           false},
    {"?MP_SetEarGain@@YAXHH@Z",             "_Z13MP_SetEarGainii",           false},
    {"?MP_SetMicGain@@YAXHH@Z",             "_Z13MP_SetMicGainii",           false},
    {"?MP_GetEarGain@@YAHH@Z",              "_Z13MP_GetEarGaini",            false},
    {"?MP_GetMicGain@@YAHH@Z",              "_Z13MP_GetMicGaini",            false},
    {"?MP_SetPlaybackGain@@YAXHH@Z",        "_Z18MP_SetPlaybackGainii",      false},
    {"?MP_GetPlaybackGain@@YAHH@Z",         "_Z18MP_GetPlaybackGaini",       false},
    {"?MP_GetEarThreshold@@YAHH@Z",         "_Z18MP_GetEarThresholdi",       false},
    {"?MP_GetMicThreshold@@YAHH@Z",         "_Z18MP_GetMicThresholdi",       false},
    {"?MP_GetDetectEarTrigger@@YAHH@Z",     "_Z22MP_GetDetectEarTriggeri",   false},
    {"?MP_GetDetectMicTrigger@@YAHH@Z",     "_Z22MP_GetDetectMicTriggeri",   false},
    {"?MP_SetMicTrigger@@YAXHHH@Z",         "_Z16MP_SetMicTriggeriii",       false},
    {"?MP_SetEarTrigger@@YAXHHH@Z",         "_Z16MP_SetEarTriggeriii",       false},
    {"?MP_SetIdle@@YAXHHH@Z",               "_Z10MP_SetIdleiii",             false},
    {"?MP_GetCallInfo@@YAPBDHH@Z",          "_Z14MP_GetCallInfoii",          false},
    {"?MP_GetIntfName@@YAHHHPBD0@Z",        "_Z14MP_GetIntfNameiiPKcS0_",    false},
    {"?MP_DeviceCtrl@@YAHHHPBD@Z",          "_Z13MP_DeviceCtrliiPKc",        false},
};
// clang-format on

std::atomic<int> DynLoadDLL::s_setterPacingMs{DynLoadDLL::kSetterPacingMs};

void DynLoadDLL::SetSetterPacingForTesting(int milliseconds)
{
    // Zero turns the pause off, and a negative value brings back the default.
    s_setterPacingMs = milliseconds < 0 ? kSetterPacingMs : milliseconds;
}

// A bare name is looked for next to the program first. The program's RUNPATH
// ($ORIGIN) would find it there too, but dlopen searches the RUNPATH of its
// caller, which under the sanitizers is their runtime library, not us.
std::string DynLoadDLL::LibraryPath(const char* fileName)
{
    const std::string name = fileName;
    // A name with a slash is already a path, which dlopen opens without searching, so it passes
    // through unchanged.
    if (name.find('/') != std::string::npos)
        return name;
    const std::string local = ProgramFolder() + "/" + name;
    struct stat info = {};
    // stat follows links, so a link to a regular file counts, while a folder of the same name does
    // not.
    if (::stat(local.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        return local;
    // Left bare, so dlopen runs its usual library search.
    return name;
}

DynLoadDLL::DynLoadDLL() = default;

DynLoadDLL::~DynLoadDLL()
{
    // Releases the library only. MP_Close is not called on this path; that is the separate Close
    // method.
    Unload();
}

// Returns true on failure and false on success, the reverse of what a bool result usually
// suggests. On both failure paths no library is held and the slots are empty.
bool DynLoadDLL::Load(const char* fileName)
{
    Unload(); // never leak a handle held from before
    // Null and an empty name both select the default library.
    const char* file = (fileName && *fileName) ? fileName : kDefaultFileName;
    if (LoggingEnabled())
        Singleton<CQvLogger>::Instance()->Log("Loading DLL '%s'\n", file);

    // RTLD_NOW makes unresolved functions fail here instead of at some later call. RTLD_LOCAL
    // keeps the library's symbols from satisfying references in libraries loaded afterwards.
    m_module = ::dlopen(LibraryPath(file).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_module)
    {
        if (LoggingEnabled())
            Singleton<CQvLogger>::Instance()->Log("Failed to Load DLL\n");
        return true;
    }

    for (int index = 0; index < kRequiredCount; ++index)
    {
        m_slots[index] = ::dlsym(m_module, kEntryPoints[index].name);
        if (!m_slots[index])
        {
            if (LoggingEnabled())
                Singleton<CQvLogger>::Instance()->Log("Failed to load common DLL interfaces\n");
            // Also clears the slots filled so far. If position 5 is missing, positions 0 to 4
            // already hold addresses inside the library being closed.
            Unload();
            return true;
        }
    }
    // A missing optional symbol just leaves a null slot, which HasSlot reports and the wrappers
    // check before calling.
    for (int index = kRequiredCount; index < kSlotCount; ++index)
        m_slots[index] = ::dlsym(m_module, kEntryPoints[index].name);
    return false;
}

void DynLoadDLL::Unload()
{
    // Makes repeated calls harmless: Load, its failure path and the destructor can each call this
    // without knowing whether a library is held.
    if (!m_module)
        return;
    ::dlclose(m_module);
    m_module = nullptr;
    // The addresses pointed into the closed library, so none may survive for a later call.
    for (void*& slot : m_slots)
        slot = nullptr;
}

bool DynLoadDLL::HasSlot(int index) const
{
    // The range is tested before the array is read, so an index outside the table simply gives
    // false.
    return index >= 0 && index < kSlotCount && m_module && m_slots[index];
}

// Unlike HasSlot, this does not check the index, so callers pass the Slot constants. The cast
// checks nothing either: the function type must match the signature in the table row, or the call
// has undefined behaviour.
template <typename Function> Function DynLoadDLL::Slot(int index) const
{
    if (!m_module)
        return nullptr;
    return reinterpret_cast<Function>(m_slots[index]);
}

void DynLoadDLL::PaceSetter() const
{
    // Read once, so the test and the sleep use the same value even if another thread changes the
    // setting in between.
    const int pacing = s_setterPacingMs;
    if (pacing > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(pacing));
}

// Calls a setter and then blocks the calling thread for the pacing time. With a pacing of 50 ms,
// setting line, ear and mic gain in a row takes at least 150 ms. A setter the library lacks costs
// no wait. Function is named explicitly, and Args are deduced from the values passed.
template <typename Function, typename... Args> void DynLoadDLL::CallPaced(int index, Args... args) const
{
    if (auto f = Slot<Function>(index))
    {
        f(args...);
        PaceSetter();
    }
}

void DynLoadDLL::Open()
{
    // With no library loaded this does nothing, and the void result gives the caller no sign of
    // it.
    if (auto f = Slot<VoidFn>(kOpen))
        f();
}

void DynLoadDLL::Close()
{
    if (auto f = Slot<VoidFn>(kClose))
        f();
}

std::string DynLoadDLL::GetSwType()
{
    auto f = Slot<TextFn>(kGetSwType);
    // An empty string can mean no library, a null answer or a text beyond the bound; callers can't
    // tell these apart.
    return f ? CopyText(f()) : std::string();
}

std::string DynLoadDLL::GetSwVersion()
{
    auto f = Slot<TextFn>(kGetSwVersion);
    return f ? CopyText(f()) : std::string();
}

void DynLoadDLL::SetCallback(EngineCallback callback)
{
    // The pointer goes to the library as it is, null included.
    if (auto f = Slot<SetCallbackFn>(kSetCallback))
        f(callback);
}

int DynLoadDLL::GetDataFormat()
{
    auto f = Slot<IntFn>(kGetDataFormat);
    // Zero is the answer without a library, so it can't be told from a zero the engine itself
    // returns. The other number getters share this, except DeviceCtrl.
    return f ? f() : 0;
}

int DynLoadDLL::GetMaxNumPorts()
{
    auto f = Slot<IntFn>(kGetMaxNumPorts);
    // Without a library there are zero ports, so a loop over the ports does nothing.
    return f ? f() : 0;
}

int DynLoadDLL::GetIfSerialNo(int port)
{
    auto f = Slot<PortIntFn>(kGetIfSerialNo);
    return f ? f(port) : 0;
}

int DynLoadDLL::GetStatus(int port)
{
    auto f = Slot<PortIntFn>(kGetStatus);
    return f ? f(port) : 0;
}

int DynLoadDLL::GetCallState(int port)
{
    auto f = Slot<PortIntFn>(kGetCallState);
    return f ? f(port) : 0;
}

std::string DynLoadDLL::GetIfType(int port)
{
    auto f = Slot<PortTextFn>(kGetIfType);
    return f ? CopyText(f(port)) : std::string();
}

int DynLoadDLL::GetAudioData(int port, int length, char* unused1, char* unused2, char* buffer)
{
    auto f = Slot<AudioDataFn>(kGetAudioData);
    // The two unused pointers are handed on unchanged, and the buffer goes last, as in the
    // library's parameter order. Without a library the buffer is left untouched.
    return f ? f(port, length, unused1, unused2, buffer) : 0;
}

void DynLoadDLL::AudioMonitor(int port, int on)
{
    if (auto f = Slot<PortOnFn>(kAudioMonitor))
        f(port, on);
}

void DynLoadDLL::AutoRecord(int port, int on)
{
    if (auto f = Slot<PortOnFn>(kAutoRecord))
        f(port, on);
}

void DynLoadDLL::ControlMonitor(int port, int on)
{
    if (auto f = Slot<PortOnFn>(kControlMonitor))
        f(port, on);
}

std::string DynLoadDLL::GetCallerID(int port)
{
    auto f = Slot<PortTextFn>(kGetCallerID);
    return f ? CopyText(f(port)) : std::string();
}

void DynLoadDLL::ControlAGC(int port, int on)
{
    // An optional entry, so this may do nothing even with a library loaded. Unlike the gain
    // setters below, it returns without a pacing pause.
    if (auto f = Slot<PortOnFn>(kControlAGC))
        f(port, on);
}

void DynLoadDLL::SetLineGain(int port, int gain)
{
    CallPaced<PortOnFn>(kSetLineGain, port, gain);
}

void DynLoadDLL::SetEarGain(int port, int gain)
{
    CallPaced<PortOnFn>(kSetEarGain, port, gain);
}

void DynLoadDLL::SetMicGain(int port, int gain)
{
    CallPaced<PortOnFn>(kSetMicGain, port, gain);
}

int DynLoadDLL::GetDetectEarTrigger(int port)
{
    auto f = Slot<PortIntFn>(kGetDetectEarTrigger);
    // Optional too: zero may mean the library has no such function. HasSlot settles which case it
    // is.
    return f ? f(port) : 0;
}

int DynLoadDLL::GetDetectMicTrigger(int port)
{
    auto f = Slot<PortIntFn>(kGetDetectMicTrigger);
    return f ? f(port) : 0;
}

void DynLoadDLL::SetMicTrigger(int port, int enabled, int threshold)
{
    // PortTwoFn takes the port and two more numbers, so enabled and threshold must keep this
    // order; both are plain ints and a swap would compile.
    CallPaced<PortTwoFn>(kSetMicTrigger, port, enabled, threshold);
}

void DynLoadDLL::SetEarTrigger(int port, int enabled, int threshold)
{
    CallPaced<PortTwoFn>(kSetEarTrigger, port, enabled, threshold);
}

void DynLoadDLL::SetIdle(int port, int timeoutSeconds, int idleValue)
{
    // The timeout comes before the idle value, and again only the order tells the two ints apart.
    CallPaced<PortTwoFn>(kSetIdle, port, timeoutSeconds, idleValue);
}

std::string DynLoadDLL::GetCallInfo(int port, int item)
{
    // Answered before the caller ID fallback, which would give an empty string for item 0 when no
    // library is loaded.
    if (!m_module)
        return "n/a";
    // When the function exists its answer is final: a null text becomes an empty string, not
    // "n/a".
    if (auto f = Slot<CallInfoFn>(kGetCallInfo))
        return CopyText(f(port, item));
    // Older engines without call information still answer the caller ID as item 0.
    return item == 0 ? GetCallerID(port) : std::string("n/a");
}

// Both buffers must hold at least kInterfaceTextSize bytes, because the last byte of each is
// written after every call that reaches the library.
int DynLoadDLL::GetIntfName(int port, int index, char* name, char* description)
{
    auto f = Slot<IntfNameFn>(kGetIntfName);
    // Nothing is written to either buffer on this path, so the caller must not read them after a
    // zero result unless it filled them itself.
    if (!f || !name || !description)
        return 0;
    const int count = f(port, index, name, description);
    // Ends the text even if the library filled the whole buffer, which limits each text to
    // kInterfaceTextSize - 1 characters. A shorter text keeps its own earlier NUL.
    name[kInterfaceTextSize - 1] = '\0';
    description[kInterfaceTextSize - 1] = '\0';
    return count;
}

int DynLoadDLL::DeviceCtrl(int port, int command, const char* argument)
{
    auto f = Slot<DeviceCtrlFn>(kDeviceCtrl);
    // A missing function gives -1 here rather than the zero of the other getters. A null argument
    // is replaced by an empty string, so the library is never handed a null pointer.
    return f ? f(port, command, argument ? argument : "") : -1;
}
