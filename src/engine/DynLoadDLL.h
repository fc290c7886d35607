#pragma once
#include <atomic>
#include <cstddef>
#include <string>

// The recording engine library, loaded at run time. Each entry point is
// resolved by its export name and called through a guarded forwarder that
// answers a fixed default while the library (or that one optional entry point)
// is missing. Texts from the library are copied at once.
class DynLoadDLL
{
public:
    using EngineCallback = void (*)(int port, int event, int value);

    // One row per function slot, in slot order. windowsName is the entry
    // point's decorated name in the maker's Windows library; name is the
    // same C++ signature's Itanium ABI name, the one looked up here.
    struct EntryPoint
    {
        const char* windowsName;
        const char* name;
        bool required;
    };
    static constexpr int kSlotCount = 52;
    static constexpr int kRequiredCount = 20;
    static const EntryPoint kEntryPoints[kSlotCount];

    // Found by the platform's library search, which for this program starts
    // in the program's own folder (RUNPATH $ORIGIN).
    static constexpr const char* kDefaultFileName = "libMultiDnR.so";

    // Engine texts are NUL-terminated; one that is not terminated within this
    // many bytes is taken as empty. The engine owns the storage and its size is
    // unknown here, so the bound is what keeps a broken engine from sending
    // the copy through unrelated memory.
    static constexpr std::size_t kTextBound = 1024;

    // Size of the two buffers MP_GetIntfName fills.
    static constexpr int kInterfaceTextSize = 260;

    // The setters give the device this long after each call.
    static constexpr int kSetterPacingMs = 500;
    // Test seam: pacing of every binding in the process; negative restores the default.
    static void SetSetterPacingForTesting(int milliseconds);

    DynLoadDLL();
    ~DynLoadDLL();
    DynLoadDLL(const DynLoadDLL&) = delete;
    DynLoadDLL& operator=(const DynLoadDLL&) = delete;

    // True on failure. A null or empty name loads kDefaultFileName. A bare
    // name is loaded from the program's folder when it is there, else
    // through the system's library search.
    bool Load(const char* fileName);
    void Unload();
    bool IsLoaded() const { return m_module != nullptr; }
    // Whether the slot resolved (tests and diagnostics).
    bool HasSlot(int index) const;

    void Open();
    void Close();
    std::string GetSwType();
    std::string GetSwVersion();
    void SetCallback(EngineCallback callback);
    int GetDataFormat();
    int GetMaxNumPorts();
    int GetIfSerialNo(int port);
    int GetStatus(int port);
    int GetCallState(int port);
    std::string GetIfType(int port);
    int GetAudioData(int port, int length, char* unused1, char* unused2, char* buffer);
    void AudioMonitor(int port, int on);
    void AutoRecord(int port, int on);
    void ControlMonitor(int port, int on);
    std::string GetCallerID(int port);
    void ControlAGC(int port, int on);
    void SetLineGain(int port, int gain);
    void SetEarGain(int port, int gain);
    void SetMicGain(int port, int gain);
    int GetDetectEarTrigger(int port);
    int GetDetectMicTrigger(int port);
    void SetMicTrigger(int port, int enabled, int threshold);
    void SetEarTrigger(int port, int enabled, int threshold);
    void SetIdle(int port, int timeoutSeconds, int idleValue);
    std::string GetCallInfo(int port, int item);
    // name and description: kInterfaceTextSize bytes each; always terminated on return.
    int GetIntfName(int port, int index, char* name, char* description);
    int DeviceCtrl(int port, int command, const char* argument);

private:
    static std::string LibraryPath(const char* fileName);

    template <typename Function> Function Slot(int index) const;
    void PaceSetter() const;
    // Calls a setter the engine has, then waits the pacing interval.
    template <typename Function, typename... Args> void CallPaced(int index, Args... args) const;

    void* m_slots[kSlotCount] = {};
    void* m_module = nullptr;

    static std::atomic<int> s_setterPacingMs;
};
