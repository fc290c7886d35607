#pragma once
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// What an engine library does behind its exported entry points. The one
// table of entry points (EntryPoints.cpp) checks the arguments and forwards
// here; each engine library derives its device from this class and defines
// Instance(), so the table knows no engine.
//
// One instance a library, owned by that library and never destroyed before
// it is unloaded. Every operation may be called from any thread, the
// callback's included.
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
    virtual bool HasPort(int port) = 0;
    // Of a known port; an unknown one gives empty text.
    virtual std::string IfType(int port) = 0;
    virtual std::vector<Interface> Interfaces() = 0;

    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual void SetCallback(Callback callback) = 0;
    virtual int DataFormat() = 0;
    virtual int Status(int port) = 0;
    virtual int CallState(int port) = 0;
    virtual std::string CallerId(int port) = 0;
    virtual std::string CallInfo(int port, int item) = 0;
    virtual int AudioData(int port, int length, char* buffer) = 0;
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
};
