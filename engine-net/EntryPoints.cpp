// The exported entry points: thin forwards to the one network engine.
#include "../engine-common/CSimG711.h"
#include "CNetEngine.h"
#include "CNetInterfaces.h"
#include "NetEngineApi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
constexpr size_t kTextBuffer = 1024;
constexpr size_t kInterfaceBuffer = 260; // what the callers provide

CNetEngine& Device()
{
    return CNetEngine::Instance();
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
    return "MultiDnR Network Engine";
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
    return CNetEngine::MaxPorts;
}

int MP_GetIfSerialNo(int port)
{
    return Device().Read(port, 0, [&](const CNetPort&) { return 2400200 + port; });
}

int MP_GetStatus(int port)
{
    return Device().Status(port);
}

int MP_GetCallState(int port)
{
    return Device().Read(port, 0, [](const CNetPort& p) { return p.callState; });
}

const char* MP_GetIfType(int port)
{
    thread_local char buffer[kTextBuffer];
    return Keep(buffer, Device().Read(port, std::string(),
                                      [](const CNetPort&) { return std::string("Corvane Network"); }));
}

void MP_SetAudioGain(int port, int channel, int gain)
{
    Device().Change(port,
                    [&](CNetPort& p)
                    {
                        if (channel >= 0 && channel < 3)
                            p.gains[static_cast<size_t>(channel)] = std::clamp(gain, 0, 79);
                    });
}

int MP_GetAudioData(int port, int length, char*, char*, char* buffer)
{
    return Device().AudioData(port, length, buffer);
}

void MP_AudioMonitor(int port, int on)
{
    Device().AudioMonitor(port, on);
}

void MP_AutoRecord(int port, int on)
{
    Device().Change(port, [&](CNetPort& p) { p.autoRecord = on; });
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
    Device().Change(port, [&](CNetPort& p) { p.agc = on; });
}

void MP_ControlSpeaker(int port, int on)
{
    Device().Change(port, [&](CNetPort& p) { p.speaker = on; });
}

const char* MP_GetHwVersion(int port)
{
    thread_local char buffer[kTextBuffer];
    return Keep(buffer,
                Device().Read(port, std::string(), [](const CNetPort&) { return std::string("1.0"); }));
}

const char* MP_GetHwType(int port)
{
    thread_local char buffer[kTextBuffer];
    return Keep(buffer, Device().Read(port, std::string(),
                                      [](const CNetPort&) { return std::string("Corvane Network Tap"); }));
}

void MP_SetMicLevelBoost(int port, int boost)
{
    Device().Change(port, [&](CNetPort& p) { p.micBoost = boost; });
}

void MP_SetEarLevelBoost(int port, int boost)
{
    Device().Change(port, [&](CNetPort& p) { p.earBoost = boost; });
}

void MP_SetStartThreshold(int port, int threshold)
{
    Device().Change(port, [&](CNetPort& p) { p.startThreshold = threshold; });
}

int MP_GetMicLevelBoost(int port)
{
    return Device().Read(port, 0, [](const CNetPort& p) { return p.micBoost; });
}

int MP_GetEarLevelBoost(int port)
{
    return Device().Read(port, 0, [](const CNetPort& p) { return p.earBoost; });
}

int MP_GetIdleThreshold(int port)
{
    return Device().Read(port, 0, [](const CNetPort& p) { return p.idleValue; });
}

int MP_GetIdleTimeout(int port)
{
    return Device().Read(port, 0, [](const CNetPort& p) { return p.idleTimeout; });
}

int MP_GetMicTrigger(int port)
{
    return Device().Read(port, 0, [](const CNetPort& p) { return p.micTriggerOn; });
}

int MP_GetEarTrigger(int port)
{
    return Device().Read(port, 0, [](const CNetPort& p) { return p.earTriggerOn; });
}

void MP_SetLineGain(int port, int gain)
{
    Device().Change(port, [&](CNetPort& p) { p.gains[2] = std::clamp(gain, 0, 79); });
}

int MP_GetLineGain(int port)
{
    return Device().Read(port, 0, [](const CNetPort& p) { return p.gains[2]; });
}

void MP_SetEarGain(int port, int gain)
{
    Device().Change(port, [&](CNetPort& p) { p.gains[1] = std::clamp(gain, 0, 79); });
}

void MP_SetMicGain(int port, int gain)
{
    Device().Change(port, [&](CNetPort& p) { p.gains[0] = std::clamp(gain, 0, 79); });
}

int MP_GetEarGain(int port)
{
    return Device().Read(port, 0, [](const CNetPort& p) { return p.gains[1]; });
}

int MP_GetMicGain(int port)
{
    return Device().Read(port, 0, [](const CNetPort& p) { return p.gains[0]; });
}

void MP_SetPlaybackGain(int port, int gain)
{
    Device().Change(port, [&](CNetPort& p) { p.playbackGain = gain; });
}

int MP_GetPlaybackGain(int port)
{
    return Device().Read(port, 0, [](const CNetPort& p) { return p.playbackGain; });
}

int MP_GetEarThreshold(int port)
{
    return Device().Read(port, 0, [](const CNetPort& p) { return p.earThreshold; });
}

int MP_GetMicThreshold(int port)
{
    return Device().Read(port, 0, [](const CNetPort& p) { return p.micThreshold; });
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
    Device().Change(port,
                    [&](CNetPort& p)
                    {
                        p.micTriggerOn = enabled ? 1 : 0;
                        p.micThreshold = threshold;
                    });
}

void MP_SetEarTrigger(int port, int enabled, int threshold)
{
    Device().Change(port,
                    [&](CNetPort& p)
                    {
                        p.earTriggerOn = enabled ? 1 : 0;
                        p.earThreshold = threshold;
                    });
}

void MP_SetIdle(int port, int timeoutSeconds, int idleValue)
{
    Device().Change(port,
                    [&](CNetPort& p)
                    {
                        p.idleTimeout = timeoutSeconds;
                        p.idleValue = idleValue;
                    });
}

const char* MP_GetCallInfo(int port, int item)
{
    thread_local char buffer[kTextBuffer];
    return Keep(buffer, Device().CallInfo(port, item));
}

int MP_GetIntfName(int, int index, const char* name, const char* description)
{
    const auto interfaces = CNetInterfaces::List();
    const bool known = index >= 0 && static_cast<size_t>(index) < interfaces.size();
    Fill(name, known ? interfaces[static_cast<size_t>(index)].name : std::string());
    Fill(description, known ? interfaces[static_cast<size_t>(index)].description : std::string());
    return static_cast<int>(interfaces.size());
}

int MP_DeviceCtrl(int port, int command, const char* argument)
{
    return Device().DeviceCtrl(port, command, argument);
}

extern "C"
{
    int corvane_net_wait_idle(int timeoutMs)
    {
        return Device().WaitIdle(timeoutMs);
    }

    long corvane_net_packets(void)
    {
        return Device().Packets();
    }

    void corvane_net_losses(long* received, long* kernel, long* engine)
    {
        long r = 0, k = 0, e = 0;
        Device().Losses(r, k, e);
        if (received)
            *received = r;
        if (kernel)
            *kernel = k;
        if (engine)
            *engine = e;
    }

    int corvane_net_callback_count(void)
    {
        return Device().CallbackCount();
    }
}
