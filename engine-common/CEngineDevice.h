#pragma once
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class CEnginePort;

// What an engine library does behind its exported entry points. The one
// table of entry points (EntryPoints.cpp) checks the arguments and forwards
// here; each engine library derives its device from this class and defines
// Instance(), so the table knows no engine.
//
// It keeps what both engines run their callback with (the device's lock,
// the callback and the count of the calls to it) and answers what reads
// only the part of a port both engines share (CEnginePort).
//
// One instance a library, owned by that library and never destroyed before
// it is unloaded. Every operation may be called from any thread, the
// callback's included; the lock is never held while the callback runs.
class CEngineDevice
{
public:
    using Callback = void (*)(int port, int event, int value);

    // The per-port settings the application makes and reads back.
    enum class Setting
    {
        MicGain,
        EarGain,
        LineGain,
        MicBoost,
        EarBoost,
        StartThreshold,
        MicTriggerOn,
        MicThreshold,
        EarTriggerOn,
        EarThreshold,
        IdleTimeout,
        IdleValue,
        Agc,
        Speaker,
        AutoRecord,
        PlaybackGain,
    };
    using SettingChange = std::pair<Setting, int>;

    struct Interface
    {
        std::string name;
        std::string description;
    };

    // What the library says of itself and of each known port.
    struct Identity
    {
        const char* swType;
        const char* hwType;
        const char* hwVersion;
        int serialBase; // a port's serial number is this plus the port
    };

    // The library's device; each engine library defines this.
    static CEngineDevice& Instance();

    virtual ~CEngineDevice() = default;

    virtual const Identity& Identify() const = 0;
    virtual int PortCount() const = 0;
    bool HasPort(int port);
    // Of a known port; an unknown one gives empty text.
    virtual std::string IfType(int port) = 0;
    virtual std::vector<Interface> Interfaces() = 0;

    virtual void Open() = 0;
    virtual void Close() = 0;
    // Without a callback no call follows: waits for the one that runs, unless
    // called from inside it.
    void SetCallback(Callback callback);
    virtual int DataFormat() = 0;
    virtual int Status(int port) = 0;
    // Of a known port; an unknown one gives 0 or empty text ("n/a" for an
    // unknown item).
    int CallState(int port);
    std::string CallerId(int port);
    std::string CallInfo(int port, int item);
    int AudioData(int port, int length, char* buffer);
    virtual void AudioMonitor(int port, int on) = 0;
    virtual void ControlMonitor(int port, int on) = 0;
    virtual int DeviceCtrl(int port, int command, const char* argument) = 0;
    virtual int DetectTrigger(int port, bool mic) = 0;

    // 0 for an unknown port.
    virtual int Get(int port, Setting setting) = 0;
    // All at once, under the device's lock; an unknown port changes nothing.
    virtual void Set(int port, std::initializer_list<SettingChange> changes) = 0;
    // A settings call of the application as it was made, before its
    // arguments are checked; for devices that keep a record of them.
    virtual void Called(const char* /*entryPoint*/, int /*port*/, std::initializer_list<int> /*arguments*/) {}
    // Test hook: the callbacks made since the device was opened.
    int CallbackCount();

protected:
    // Where a setting lives in an engine's port (a CEnginePort); gain(port,
    // channel) is the gain of channel 0 (microphone), 1 (earpiece) or 2
    // (line), which each engine keeps in its own way.
    template <typename Port, typename Gain>
    static auto Field(Port& port, Setting setting, Gain gain) -> decltype((port.agc))
    {
        switch (setting)
        {
        case Setting::MicGain:
            return gain(port, 0);
        case Setting::EarGain:
            return gain(port, 1);
        case Setting::LineGain:
            return gain(port, 2);
        case Setting::MicBoost:
            return port.micBoost;
        case Setting::EarBoost:
            return port.earBoost;
        case Setting::StartThreshold:
            return port.startThreshold;
        case Setting::MicTriggerOn:
            return port.micTriggerOn;
        case Setting::MicThreshold:
            return port.micThreshold;
        case Setting::EarTriggerOn:
            return port.earTriggerOn;
        case Setting::EarThreshold:
            return port.earThreshold;
        case Setting::IdleTimeout:
            return port.idleTimeout;
        case Setting::IdleValue:
            return port.idleValue;
        case Setting::Agc:
            return port.agc;
        case Setting::Speaker:
            return port.speaker;
        case Setting::AutoRecord:
            return port.autoRecord;
        case Setting::PlaybackGain:
            break;
        }
        return port.playbackGain;
    }

    CEngineDevice() = default;
    CEngineDevice(const CEngineDevice&) = delete;
    CEngineDevice& operator=(const CEngineDevice&) = delete;

    // Runs the callback with the lock released; called under the lock, on
    // the thread recorded in m_callbackThread.
    void Call(std::unique_lock<std::mutex>& lock, Callback callback, int port, int event, int value);
    // Under the lock: the port, null for an unknown one.
    virtual CEnginePort* FindPort(int port) = 0;
    // Under the lock: the caller is the thread that runs the callback.
    bool OnCallbackThread() const { return std::this_thread::get_id() == m_callbackThread; }

    std::mutex m_openLock; // serialises Open and Close
    mutable std::mutex m_lock;
    std::condition_variable m_wake;    // the engine's own threads
    std::condition_variable m_changed; // callers waiting for the engine
    std::thread::id m_callbackThread;
    unsigned m_run = 0; // the engine's threads go on while their run is the current one
    bool m_open = false;
    Callback m_callback = nullptr;
    std::uint64_t m_callbacksStarted = 0;
    std::uint64_t m_callbacksEnded = 0;
    int m_callbackCount = 0;
    int m_link = 0; // the link word, call information item 10
};
