// A scriptable stand-in for the engine library, for tests that need exact
// control over what the engine answers (null texts, overlong texts, endless
// audio) and a record of what the wizard called. Linked several times, each
// library lacking one entry point, to exercise the required and optional groups.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Keeps the symbol visible to a lookup by name even when the library is built with hidden
// visibility.
#define PROBE_API __attribute__((visibility("default")))

using Callback = void (*)(int port, int event, int value);

namespace
{

// One instance exists per loaded library. The entry points and the probe_ controls share it and
// take its mutex, because the wizard's workers and the test call in from different threads.
struct ProbeState
{
    // Recursive because MP_SetCallback calls Record while it already holds the lock; a plain mutex
    // would block on itself there.
    std::recursive_mutex mutex;
    Callback callback = nullptr;
    // The last callback that was not null. Registering null clears callback but leaves this one,
    // which is what probe_fire_late calls.
    Callback savedCallback = nullptr;
    // Three cases: a port without an entry answers an empty text, an entry without a value answers
    // a null pointer, and an entry with a value answers that text. callInfo follows the same rule.
    std::map<int, std::optional<std::string>> callerIds;
    std::map<std::pair<int, int>, std::optional<std::string>> callInfo;
    std::map<int, int> callStates;
    std::map<int, std::string> audio;
    // Maps a port to the count it reports. An entry here takes precedence over queued audio for
    // that port, and the queue is then left untouched.
    std::map<int, int> endlessAudio;
    int dataFormat = 6;
    std::string log;
    // Owns the characters that probe_take_log hands out, so the log can go on growing without
    // moving them.
    std::string logCopy;
    // Times (steady clock, ms) of the calls that workers make at their pace.
    std::map<std::string, std::vector<long long>> callTimes;
};

ProbeState& State()
{
    static ProbeState state;
    return state;
}

void RecordTime(const char* name)
{
    // The time is read before the lock is taken, so waiting for another thread does not shift the
    // recorded moment.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::lock_guard lock(State().mutex);
    State().callTimes[name].push_back(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// Appends one entry and its separator: Open followed by AudioMonitor(2,1) gives
// "Open;AudioMonitor(2,1);". The order of entries is the order in which the calls got the lock.
void Record(const std::string& entry)
{
    std::lock_guard lock(State().mutex);
    State().log += entry;
    State().log += ';';
}

std::string Args(int a, int b)
{
    return "(" + std::to_string(a) + "," + std::to_string(b) + ")";
}

std::string Args(int a, int b, int c)
{
    return "(" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + ")";
}

// The pointer leads into the stored string and is used after the lock is gone, so it holds only
// until that entry is set again or probe_reset clears the map.
const char* Text(const std::optional<std::string>& text)
{
    return text ? text->c_str() : nullptr;
}

} // namespace

// The MP_ functions stand outside the extern "C" block below, so their exported names are mangled
// and carry the parameter types. Changing a parameter from int to long would therefore change the
// symbol that has to be looked up.
PROBE_API void MP_Open(void)
{
    Record("Open");
}
PROBE_API void MP_Close(void)
{
    Record("Close");
}
PROBE_API const char* MP_GetSwType(void)
{
    return "Probe Engine";
}
PROBE_API const char* MP_GetSwVersion(void)
{
    return "0.1";
}
PROBE_API void MP_SetCallback(void (*callback)(int port, int event, int value))
{
    std::lock_guard lock(State().mutex);
    State().callback = callback;
    if (callback)
        State().savedCallback = callback;
    Record(callback ? "SetCallback(fn)" : "SetCallback(null)");
}
PROBE_API int MP_GetDataFormat(void)
{
    RecordTime("MP_GetDataFormat");
    std::lock_guard lock(State().mutex);
    return State().dataFormat;
}
PROBE_API short MP_ConvertData(char)
{
    return 0;
}
PROBE_API int MP_GetMaxNumPorts(void)
{
    return 8;
}
PROBE_API int MP_GetIfSerialNo(int port)
{
    return 1000 + port;
}
PROBE_API int MP_GetStatus(int)
{
    return 0;
}
PROBE_API int MP_GetCallState(int port)
{
    std::lock_guard lock(State().mutex);
    // A port that was never set gets an entry with state 0 on its first query.
    return State().callStates[port];
}
PROBE_API const char* MP_GetIfType(int)
{
    return "Probe";
}
PROBE_API void MP_SetAudioGain(int, int, int) {}
// Works in two modes: without a buffer or with length 0 it only tells how many bytes wait,
// otherwise it takes bytes off the front of the queue. The two other char pointers are ignored.
PROBE_API int MP_GetAudioData(int port, int length, char*, char*, char* buffer)
{
    std::lock_guard lock(State().mutex);
    ProbeState& state = State();
    // The configured count is returned whatever length was asked, so the answer can exceed what
    // was written; the fill itself stops at length. Nothing is used up, so the next call answers
    // the same.
    if (state.endlessAudio.count(port))
    {
        if (buffer && length > 0)
            std::memset(buffer, 0xD5, static_cast<std::size_t>(length));
        return state.endlessAudio[port];
    }
    std::string& queued = state.audio[port];
    if (length == 0 || !buffer)
        return static_cast<int>(queued.size());
    // One read gives at most 4096 bytes. With 5000 queued and length 8000 the first call returns
    // 4096 and leaves 904, the second returns 904, and the third returns 0.
    const std::size_t count = std::min({static_cast<std::size_t>(length), std::size_t{4096}, queued.size()});
    std::memcpy(buffer, queued.data(), count);
    queued.erase(0, count);
    return static_cast<int>(count);
}
PROBE_API void MP_AudioMonitor(int port, int on)
{
    Record("AudioMonitor" + Args(port, on));
}
PROBE_API void MP_AutoRecord(int port, int on)
{
    Record("AutoRecord" + Args(port, on));
}
PROBE_API void MP_ControlMonitor(int port, int on)
{
    Record("ControlMonitor" + Args(port, on));
}
PROBE_API int MP_GetControlDataPBX(int, int, char*)
{
    return 0;
}
PROBE_API int MP_GetControlDataPhone(int, int, char*)
{
    return 0;
}
PROBE_API const char* MP_GetCallerID(int port)
{
    std::lock_guard lock(State().mutex);
    // Uses find and not operator[], because a port that was never set must stay distinct from one
    // set to null.
    auto found = State().callerIds.find(port);
    return found == State().callerIds.end() ? "" : Text(found->second);
}
PROBE_API void MP_ControlAGC(int port, int on)
{
    Record("ControlAGC" + Args(port, on));
}
PROBE_API void MP_ControlSpeaker(int, int) {}
PROBE_API const char* MP_GetHwVersion(int)
{
    return "";
}
PROBE_API const char* MP_GetHwType(int)
{
    return "";
}
PROBE_API void MP_SetMicLevelBoost(int, int) {}
PROBE_API void MP_SetEarLevelBoost(int, int) {}
PROBE_API void MP_SetStartThreshold(int, int) {}
PROBE_API int MP_GetMicLevelBoost(int)
{
    return 0;
}
PROBE_API int MP_GetEarLevelBoost(int)
{
    return 0;
}
PROBE_API int MP_GetIdleThreshold(int)
{
    return 0;
}
PROBE_API int MP_GetIdleTimeout(int)
{
    return 0;
}
PROBE_API int MP_GetMicTrigger(int)
{
    return 0;
}
PROBE_API int MP_GetEarTrigger(int)
{
    return 0;
}
PROBE_API void MP_SetLineGain(int port, int gain)
{
    Record("SetLineGain" + Args(port, gain));
}
PROBE_API int MP_GetLineGain(int)
{
    return 0;
}
PROBE_API void MP_SetEarGain(int port, int gain)
{
    Record("SetEarGain" + Args(port, gain));
}
PROBE_API void MP_SetMicGain(int port, int gain)
{
    Record("SetMicGain" + Args(port, gain));
}
PROBE_API int MP_GetEarGain(int)
{
    return 0;
}
PROBE_API int MP_GetMicGain(int)
{
    return 0;
}
PROBE_API void MP_SetPlaybackGain(int, int) {}
PROBE_API int MP_GetPlaybackGain(int)
{
    return 0;
}
PROBE_API int MP_GetEarThreshold(int)
{
    return 0;
}
PROBE_API int MP_GetMicThreshold(int)
{
    return 0;
}
// Only port 1 reports an ear trigger and only port 2 a microphone trigger, so a caller that mixes
// up the two queries or the ports gets a visibly different answer.
PROBE_API int MP_GetDetectEarTrigger(int port)
{
    return port == 1 ? 1 : 0;
}
PROBE_API int MP_GetDetectMicTrigger(int port)
{
    RecordTime("MP_GetDetectMicTrigger");
    return port == 2 ? 1 : 0;
}
PROBE_API void MP_SetMicTrigger(int port, int enabled, int threshold)
{
    Record("SetMicTrigger" + Args(port, enabled, threshold));
}
PROBE_API void MP_SetEarTrigger(int port, int enabled, int threshold)
{
    Record("SetEarTrigger" + Args(port, enabled, threshold));
}
PROBE_API void MP_SetIdle(int port, int timeoutSeconds, int idleValue)
{
    Record("SetIdle" + Args(port, timeoutSeconds, idleValue));
}
PROBE_API const char* MP_GetCallInfo(int port, int item)
{
    std::lock_guard lock(State().mutex);
    auto found = State().callInfo.find({port, item});
    return found == State().callInfo.end() ? "" : Text(found->second);
}
// Fills both buffers to the last byte without a terminator, as a careless
// engine might.
PROBE_API int MP_GetIntfName(int port, int index, const char* name, const char* description)
{
    Record("GetIntfName" + Args(port, index));
    // Writes 260 bytes through a pointer declared const, so a buffer passed here must be writable
    // and at least that long. No zero byte is written, so the caller has to end the text itself.
    // Either pointer may be null.
    if (name)
        std::memset(const_cast<char*>(name), 'n', 260);
    if (description)
        std::memset(const_cast<char*>(description), 'd', 260);
    return 3;
}
PROBE_API int MP_DeviceCtrl(int port, int command, const char* argument)
{
    // A null argument is logged as [(null)] and an empty one as [], so a test can tell them apart.
    Record("DeviceCtrl" + Args(port, command) + "[" + (argument ? argument : "(null)") + "]");
    return 7;
}

// Test controls.
extern "C"
{
    // Puts back the starting values, so tests that share the loaded library do not see each
    // other's data. logCopy is left alone, so a text from an earlier probe_take_log stays
    // readable. Both callbacks are dropped, after which probe_fire and probe_fire_late return 0
    // until a new one is registered.
    PROBE_API void probe_reset(void)
    {
        std::lock_guard lock(State().mutex);
        ProbeState& state = State();
        state.callback = nullptr;
        state.savedCallback = nullptr;
        state.callerIds.clear();
        state.callInfo.clear();
        state.callStates.clear();
        state.audio.clear();
        state.endlessAudio.clear();
        state.dataFormat = 6;
        state.log.clear();
        state.callTimes.clear();
    }

    // The times of the calls of MP_GetDataFormat or MP_GetDetectMicTrigger
    // (steady clock, ms), up to max of them; answers how many there are.
    PROBE_API int probe_call_times(const char* name, long long* times, int max)
    {
        std::lock_guard lock(State().mutex);
        // A name that was never recorded, or null, yields an empty list and the answer 0.
        const std::vector<long long>& recorded = State().callTimes[name ? name : ""];
        // With times null nothing is copied and only the number is answered. That number may
        // exceed max: with 10 recorded and max 4, four times are written and 10 is returned.
        for (int i = 0; times && i < max && i < static_cast<int>(recorded.size()); ++i)
            times[i] = recorded[static_cast<std::size_t>(i)];
        return static_cast<int>(recorded.size());
    }

    // A null text makes the entry point return a null pointer.
    PROBE_API void probe_set_caller_id(int port, const char* text)
    {
        std::lock_guard lock(State().mutex);
        State().callerIds[port] = text ? std::optional<std::string>(text) : std::nullopt;
    }

    PROBE_API void probe_set_call_info(int port, int item, const char* text)
    {
        std::lock_guard lock(State().mutex);
        State().callInfo[{port, item}] = text ? std::optional<std::string>(text) : std::nullopt;
    }

    PROBE_API void probe_set_call_state(int port, int state)
    {
        std::lock_guard lock(State().mutex);
        State().callStates[port] = state;
    }

    PROBE_API void probe_set_data_format(int format)
    {
        std::lock_guard lock(State().mutex);
        State().dataFormat = format;
    }

    PROBE_API void probe_queue_audio(int port, const unsigned char* bytes, int count)
    {
        std::lock_guard lock(State().mutex);
        // Adds to what is still waiting, so several calls build one continuous stream that reads
        // may cut at other places. count must not be negative, since it is turned into an unsigned
        // size.
        State().audio[port].append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
    }

    // The port reports count bytes waiting on every ask, for ever.
    PROBE_API void probe_set_endless_audio(int port, int count)
    {
        std::lock_guard lock(State().mutex);
        State().endlessAudio[port] = count;
    }

    PROBE_API int probe_queued_audio(int port)
    {
        std::lock_guard lock(State().mutex);
        return static_cast<int>(State().audio[port].size());
    }

    // Calls the registered callback on the calling thread; 0 when none is set.
    PROBE_API int probe_fire(int port, int event, int value)
    {
        Callback callback;
        {
            // The pointer is copied under the lock but called without it. The callback may wait
            // for another thread that is itself inside an entry point, and holding the lock during
            // the call would leave both stuck.
            std::lock_guard lock(State().mutex);
            callback = State().callback;
        }
        if (!callback)
            return 0;
        callback(port, event, value);
        return 1;
    }

    // Calls the last callback ever registered, even after it was removed.
    PROBE_API int probe_fire_late(int port, int event, int value)
    {
        Callback callback;
        {
            // Copied and released before the call for the same reason as in probe_fire. Only the
            // source differs: savedCallback is still set after a null registration, so this plays
            // an event that arrives after the wizard has unregistered.
            std::lock_guard lock(State().mutex);
            callback = State().savedCallback;
        }
        if (!callback)
            return 0;
        callback(port, event, value);
        return 1;
    }

    // The calls recorded since the last take, as "Name(args);..."; valid until the next take.
    PROBE_API const char* probe_take_log(void)
    {
        std::lock_guard lock(State().mutex);
        // Moving the text gives the caller a stable copy while later calls start a new log. The
        // previous copy is overwritten here, which ends the life of the pointer handed out before.
        State().logCopy = std::move(State().log);
        // A string that was moved from may hold anything valid, so it is emptied explicitly.
        State().log.clear();
        return State().logCopy.c_str();
    }
}
