// The exported entry points of either engine library: argument checks and
// result codes here, the rest forwarded to the library's device.
#include "CEngineDevice.h"
#include "CSimG711.h"
#include "MultiDnR.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
using Setting = CEngineDevice::Setting;

constexpr size_t kTextBuffer = 1024;
constexpr size_t kInterfaceBuffer = 260; // what the callers provide
constexpr int kMaxGain = 79;

CEngineDevice& Device()
{
    return CEngineDevice::Instance();
}

// Copies text into the calling thread's buffer of one entry point.
const char* Keep(char (&buffer)[kTextBuffer], const std::string& text)
{
    const size_t length = std::min(text.size(), kTextBuffer - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return buffer;
}

void Fill(const char* target, const std::string& text)
{
    if (!target)
        return;
    // The callers hand in writable buffers behind const pointers.
    std::snprintf(const_cast<char*>(target), kInterfaceBuffer, "%s", text.c_str());
}

int Gain(int gain)
{
    return std::clamp(gain, 0, kMaxGain);
}
} // namespace

void MP_Open(void)
{
    Device().Open();
}

void MP_Close(void)
{
    Device().Close();
}

const char* MP_GetSwType(void)
{
    return Device().Identify().swType;
}

const char* MP_GetSwVersion(void)
{
    return "1.0.0";
}

void MP_SetCallback(void (*callback)(int port, int event, int value))
{
    Device().SetCallback(callback);
}

int MP_GetDataFormat(void)
{
    return Device().DataFormat();
}

short MP_ConvertData(char value)
{
    return CSimG711::Decode(static_cast<unsigned char>(value), Device().DataFormat());
}

int MP_GetMaxNumPorts(void)
{
    return Device().PortCount();
}

int MP_GetIfSerialNo(int port)
{
    return Device().HasPort(port) ? Device().Identify().serialBase + port : 0;
}

int MP_GetStatus(int port)
{
    return Device().Status(port);
}

int MP_GetCallState(int port)
{
    return Device().CallState(port);
}

const char* MP_GetIfType(int port)
{
    thread_local char buffer[kTextBuffer];
    return Keep(buffer, Device().IfType(port));
}

void MP_SetAudioGain(int port, int channel, int gain)
{
    constexpr Setting channels[] = {Setting::MicGain, Setting::EarGain, Setting::LineGain};
    if (channel >= 0 && channel < 3)
        Device().Set(port, {{channels[channel], Gain(gain)}});
    else
        Device().Set(port, {});
}

int MP_GetAudioData(int port, int length, char*, char*, char* buffer)
{
    return Device().AudioData(port, length, buffer);
}

void MP_AudioMonitor(int port, int on)
{
    Device().Called("MP_AudioMonitor", port, {on});
    Device().AudioMonitor(port, on);
}

void MP_AutoRecord(int port, int on)
{
    Device().Set(port, {{Setting::AutoRecord, on}});
}

void MP_ControlMonitor(int port, int on)
{
    Device().ControlMonitor(port, on);
}

int MP_GetControlDataPBX(int, int, char*)
{
    return 0;
}

int MP_GetControlDataPhone(int, int, char*)
{
    return 0;
}

const char* MP_GetCallerID(int port)
{
    thread_local char buffer[kTextBuffer];
    return Keep(buffer, Device().CallerId(port));
}

void MP_ControlAGC(int port, int on)
{
    Device().Called("MP_ControlAGC", port, {on});
    Device().Set(port, {{Setting::Agc, on}});
}

void MP_ControlSpeaker(int port, int on)
{
    Device().Set(port, {{Setting::Speaker, on}});
}

const char* MP_GetHwVersion(int port)
{
    thread_local char buffer[kTextBuffer];
    return Keep(buffer, Device().HasPort(port) ? Device().Identify().hwVersion : "");
}

const char* MP_GetHwType(int port)
{
    thread_local char buffer[kTextBuffer];
    return Keep(buffer, Device().HasPort(port) ? Device().Identify().hwType : "");
}

void MP_SetMicLevelBoost(int port, int boost)
{
    Device().Set(port, {{Setting::MicBoost, boost}});
}

void MP_SetEarLevelBoost(int port, int boost)
{
    Device().Set(port, {{Setting::EarBoost, boost}});
}

void MP_SetStartThreshold(int port, int threshold)
{
    Device().Set(port, {{Setting::StartThreshold, threshold}});
}

int MP_GetMicLevelBoost(int port)
{
    return Device().Get(port, Setting::MicBoost);
}

int MP_GetEarLevelBoost(int port)
{
    return Device().Get(port, Setting::EarBoost);
}

int MP_GetIdleThreshold(int port)
{
    return Device().Get(port, Setting::IdleValue);
}

int MP_GetIdleTimeout(int port)
{
    return Device().Get(port, Setting::IdleTimeout);
}

int MP_GetMicTrigger(int port)
{
    return Device().Get(port, Setting::MicTriggerOn);
}

int MP_GetEarTrigger(int port)
{
    return Device().Get(port, Setting::EarTriggerOn);
}

void MP_SetLineGain(int port, int gain)
{
    Device().Called("MP_SetLineGain", port, {gain});
    Device().Set(port, {{Setting::LineGain, Gain(gain)}});
}

int MP_GetLineGain(int port)
{
    return Device().Get(port, Setting::LineGain);
}

void MP_SetEarGain(int port, int gain)
{
    Device().Called("MP_SetEarGain", port, {gain});
    Device().Set(port, {{Setting::EarGain, Gain(gain)}});
}

void MP_SetMicGain(int port, int gain)
{
    Device().Called("MP_SetMicGain", port, {gain});
    Device().Set(port, {{Setting::MicGain, Gain(gain)}});
}

int MP_GetEarGain(int port)
{
    return Device().Get(port, Setting::EarGain);
}

int MP_GetMicGain(int port)
{
    return Device().Get(port, Setting::MicGain);
}

void MP_SetPlaybackGain(int port, int gain)
{
    Device().Set(port, {{Setting::PlaybackGain, gain}});
}

int MP_GetPlaybackGain(int port)
{
    return Device().Get(port, Setting::PlaybackGain);
}

int MP_GetEarThreshold(int port)
{
    return Device().Get(port, Setting::EarThreshold);
}

int MP_GetMicThreshold(int port)
{
    return Device().Get(port, Setting::MicThreshold);
}

int MP_GetDetectEarTrigger(int port)
{
    return Device().DetectTrigger(port, false);
}

int MP_GetDetectMicTrigger(int port)
{
    return Device().DetectTrigger(port, true);
}

void MP_SetMicTrigger(int port, int enabled, int threshold)
{
    Device().Called("MP_SetMicTrigger", port, {enabled, threshold});
    Device().Set(port, {{Setting::MicTriggerOn, enabled ? 1 : 0}, {Setting::MicThreshold, threshold}});
}

void MP_SetEarTrigger(int port, int enabled, int threshold)
{
    Device().Called("MP_SetEarTrigger", port, {enabled, threshold});
    Device().Set(port, {{Setting::EarTriggerOn, enabled ? 1 : 0}, {Setting::EarThreshold, threshold}});
}

void MP_SetIdle(int port, int timeoutSeconds, int idleValue)
{
    Device().Called("MP_SetIdle", port, {timeoutSeconds, idleValue});
    Device().Set(port, {{Setting::IdleTimeout, timeoutSeconds}, {Setting::IdleValue, idleValue}});
}

const char* MP_GetCallInfo(int port, int item)
{
    thread_local char buffer[kTextBuffer];
    return Keep(buffer, Device().CallInfo(port, item));
}

int MP_GetIntfName(int, int index, const char* name, const char* description)
{
    const auto interfaces = Device().Interfaces();
    const bool known = index >= 0 && static_cast<size_t>(index) < interfaces.size();
    Fill(name, known ? interfaces[static_cast<size_t>(index)].name : std::string());
    Fill(description, known ? interfaces[static_cast<size_t>(index)].description : std::string());
    return static_cast<int>(interfaces.size());
}

int MP_DeviceCtrl(int port, int command, const char* argument)
{
    return Device().DeviceCtrl(port, command, argument);
}
