/*
 * Joins the recording engine library to the wizard. On the engine's callback thread OnEngineEvent
 * hands events to HandleEvent, which chooses the current port, then notifies the application or
 * lets PumpAudio copy audio into the monitor output and the level ring. Callers of GetLevels read
 * that ring, guarded by m_levelLock, as linear samples. The constructor loads and opens the
 * library, but events flow only after RegisterCallback. The destructor stops the callbacks and
 * waits for the last one to leave before anything they use is freed.
 */
#include "engine/MultiDNREngine.h"

#include "config/CMySettings.h"
#include "engine/CEngineNotifications.h"
#include "engine/G711.h"
#include "platform/WindowMessage.h"
#include "support/CQvLoggedSemaphore.h"
#include "support/CQvLogger.h"
#include "support/Singleton.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace
{

constexpr const char* kLockLocation = "MultiDNREngine";

// Engine events the wizard reacts to.
enum EngineEvent
{
    kEventStatus = 1,
    kEventAudio = 2,
    kEventCallState = 8,
    kEventCallerId = 9,
    kEventCallInfo7 = 20,
    kEventCallInfo8 = 21,
    kEventCallInfo9 = 22,
    kEventLinkStatus = 23,
    kEventPhoneValue = 24,
    kEventCallInfo12 = 25,
};

// With kEventStatus on the current port, this value makes HandleEvent set the current port back to
// 0, which stands for no port.
constexpr int kStatusPortGone = -7;

// Atomic because the callback thread reads these pointers while another thread may set them.
// Readers load a pointer once into a local and test that copy, so a change to null in between
// cannot reach the call.
std::atomic<CMultiDNREngine*> s_instance{nullptr};
std::atomic<CEngineNotifications*> s_notifications{nullptr};
std::atomic<int (*)()> s_monitorIsStarted{nullptr};
std::atomic<void (*)(const unsigned char*, int, int)> s_monitorWrite{nullptr};
std::string s_libraryFile; // user-interface thread only

// Counts callbacks in progress so that destruction can wait until the last
// one has left, whatever the library guarantees about late callbacks.
struct CallbackGate
{
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
};

// A function-local static is built once, on first use, even if two threads arrive together, so no
// callback can meet an unfinished gate.
CallbackGate& Gate()
{
    static CallbackGate gate;
    return gate;
}

class CallbackScope
{
public:
    CallbackScope()
    {
        std::lock_guard lock(Gate().mutex);
        ++Gate().running;
    }
    ~CallbackScope()
    {
        CallbackGate& gate = Gate();
        std::lock_guard lock(gate.mutex);
        // The count changes under the same mutex the destructor waits with, so the step to zero
        // cannot slip in between its test and its sleep.
        if (--gate.running == 0)
            gate.idle.notify_all();
    }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;
};

// Removes blanks at both ends and keeps those inside: " 555 12 " has its first other character at
// 1 and its last at 6, so six characters remain, "555 12". Text of blanks alone gives an empty
// string.
std::string Trim(const std::string& text)
{
    static constexpr const char* kBlanks = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

} // namespace

CMultiDNREngine* CMultiDNREngine::Instance(bool destroy)
{
    CMultiDNREngine* engine = s_instance.load();
    if (!engine)
    {
        engine = new CMultiDNREngine();
        // Stored only when the constructor has returned, so OnEngineEvent sees either null or a
        // complete object.
        s_instance = engine;
    }
    if (destroy)
    {
        delete engine; // clears the instance pointer
        return nullptr;
    }
    return engine;
}

void CMultiDNREngine::SetNotifications(CEngineNotifications* notifications)
{
    s_notifications = notifications;
}

void CMultiDNREngine::SetMonitorOutput(const MonitorOutput& output)
{
    // PumpAudio needs both pointers, so a null in either one turns the output off.
    s_monitorIsStarted = output.isStarted;
    s_monitorWrite = output.write;
}

std::atomic<void (*)()> CMultiDNREngine::s_levelsProbe{nullptr};

void CMultiDNREngine::SetLevelsProbeForTesting(void (*probe)())
{
    s_levelsProbe = probe;
}

void CMultiDNREngine::SetLibraryFileForTesting(const char* fileName)
{
    // The constructor reads this name once; a later change affects only the next instance.
    s_libraryFile = fileName ? fileName : "";
}

CMultiDNREngine::CMultiDNREngine() : m_settings(Singleton<CMySettings>::Instance())
{
    PrepareWindowMessages(); // events are about to flow to the user-interface thread
    // PumpAudio uses the ring and its lock, so both are ready before the library is opened.
    m_levelRing.SetOverflowHandler(nullptr);
    m_levelRing.Resize(kLevelRingSize);
    m_levelLock = std::make_unique<CQvLoggedSemaphore>("DNR ENGINE BUFFER");
    // A failed load is not reported here. The object stays usable because the binding then answers
    // with its fixed defaults; GetDLL().IsLoaded() tells the difference.
    m_dll.Load(s_libraryFile.empty() ? nullptr : s_libraryFile.c_str());
    m_dll.Open();
}

CMultiDNREngine::~CMultiDNREngine()
{
    // The callback thread may be waiting in a sent message that this thread,
    // busy here, would never handle, and the library waits for that callback
    // before it lets go: release such waits for the whole teardown.
    m_closing = true;
    BeginReleasingSentMessages();

    // With m_closing set, new callbacks return at once and a running PumpAudio ends before its
    // next read. Audio is switched off first, while the library is still open.
    EnableAudio(0);
    m_dll.SetCallback(nullptr);
    m_dll.Close();

    CMultiDNREngine* self = this;
    // Cleared before the wait: a callback starting later finds null, and one that started earlier
    // is counted in the gate. The exchange leaves the pointer alone if it no longer names this
    // object.
    s_instance.compare_exchange_strong(self, nullptr);
    {
        CallbackGate& gate = Gate();
        std::unique_lock lock(gate.mutex);
        gate.idle.wait(lock, [&] { return gate.running == 0; });
    }
    EndReleasingSentMessages();

    m_levelLock.reset();
    // The ring, the map and the strings go with the members; the binding,
    // declared first, goes last and unloads the library.
}

// Read from the settings at every call, so the forwarders follow a port change made by HandleEvent
// at once. A 0, no port yet, is passed to the library as it is.
int CMultiDNREngine::CurrentPort() const
{
    return m_settings->GetCurrentPort();
}

void CMultiDNREngine::RegisterCallback()
{
    m_dll.SetCallback(&CMultiDNREngine::OnEngineEvent);
}

int CMultiDNREngine::DeviceCtrl(int port, int command, const char* argument)
{
    return m_dll.DeviceCtrl(port, command, argument);
}

int CMultiDNREngine::GetIntfName(int index, char* name, char* description)
{
    return m_dll.GetIntfName(CurrentPort(), index, name, description);
}

std::string CMultiDNREngine::GetCallInfo(int item)
{
    return m_dll.GetCallInfo(CurrentPort(), item);
}

void CMultiDNREngine::SetIdle(int timeoutSeconds, int idleValue)
{
    m_dll.SetIdle(CurrentPort(), timeoutSeconds, idleValue);
}

void CMultiDNREngine::SetEarTrigger(int enabled, int threshold)
{
    m_dll.SetEarTrigger(CurrentPort(), enabled, threshold);
}

void CMultiDNREngine::SetMicTrigger(int enabled, int threshold)
{
    m_dll.SetMicTrigger(CurrentPort(), enabled, threshold);
}

void CMultiDNREngine::ControlAGC(int on)
{
    m_dll.ControlAGC(CurrentPort(), on);
}

int CMultiDNREngine::GetDetectMicTrigger()
{
    return m_dll.GetDetectMicTrigger(CurrentPort());
}

int CMultiDNREngine::GetDetectEarTrigger()
{
    return m_dll.GetDetectEarTrigger(CurrentPort());
}

void CMultiDNREngine::SetLineGain(int gain)
{
    m_dll.SetLineGain(CurrentPort(), gain);
}

void CMultiDNREngine::SetMicGain(int gain)
{
    m_dll.SetMicGain(CurrentPort(), gain);
}

void CMultiDNREngine::SetEarGain(int gain)
{
    m_dll.SetEarGain(CurrentPort(), gain);
}

int CMultiDNREngine::GetCallState()
{
    return m_dll.GetCallState(CurrentPort());
}

int CMultiDNREngine::IsOffHook()
{
    const int state = m_dll.GetCallState(CurrentPort());
    // Call states 0 and 8 both count as on hook; HandleEvent makes the same distinction and must
    // stay in step.
    return state != 0 && state != 8 ? 1 : 0;
}

void CMultiDNREngine::ControlMonitor(int on)
{
    m_dll.ControlMonitor(CurrentPort(), on ? 1 : 0);
}

void CMultiDNREngine::SetAudioMonitor(int on)
{
    // Reduced to 0 or 1 so that two different non-zero arguments compare as equal and the engine
    // is called only on a real change.
    on = on ? 1 : 0;
    if (on == m_audioMonitorOn)
        return;
    m_dll.AudioMonitor(CurrentPort(), on);
    m_audioMonitorOn = on;
}

void CMultiDNREngine::EnableAudio(int on)
{
    // Recording is sent to the engine at every call, the monitor only when its state changes.
    m_dll.AutoRecord(CurrentPort(), on ? 1 : 0);
    SetAudioMonitor(on ? 1 : 0);
}

int CMultiDNREngine::GetLevels(short* samples)
{
    if (!samples)
        return 0;
    // Asked before the lock: the lock guards the ring only, and the engine
    // call must not run while the audio pump waits for it.
    const int format = m_dll.GetDataFormat();

    // The raw bytes are copied out under the lock and expanded after its release, so the audio
    // pump waits for the copy only.
    unsigned char raw[kLevelRingSize];
    int count = 0;
    {
        const CQvLoggedSemaphore::Hold hold(*m_levelLock, kLockLocation, __LINE__, __LINE__);
        count = m_levelRing.Read(kLevelRingSize, raw, true);
        if (void (*probe)() = s_levelsProbe.load())
            probe();
    }

    const int formatTag = format == kG711FormatMuLaw ? kG711FormatMuLaw : kG711FormatALaw;
    // Read once, so one batch is either boosted throughout or not at all, even if the page's check
    // box changes meanwhile.
    const bool boost = m_levelBoost != 0;
    const int factor = m_settings->GetBoostFactor();
    for (int i = 0; i < count; ++i)
    {
        int sample = G711Expand(raw[i], formatTag);
        // With a factor of 4, a sample of 9000 becomes 36000 and is held at 32767; without the
        // limit the cast to short would change its sign.
        if (boost)
            sample = std::clamp(sample * factor, -32767, 32767);
        samples[i] = static_cast<short>(sample);
    }
    return count;
}

int CMultiDNREngine::GetLevelDb()
{
    short samples[kLevelRingSize];
    const int count = GetLevels(samples);
    // No audio and silence both report level 0.
    if (count <= 0)
        return 0;
    const int level = LevelDbOf(samples, count);
    if (m_settings->GetEnableLogging())
        Singleton<CQvLogger>::Instance()->Log("dB                                    %d\n", level);
    return level;
}

int CMultiDNREngine::LevelDbOf(const short* samples, int count)
{
    int peak = 0;
    for (int i = 0; i < count; ++i)
    {
        // Taken as int because -32768 has no positive counterpart in a short; its magnitude,
        // 32768, counts as full scale.
        const int magnitude = std::abs(static_cast<int>(samples[i]));
        if (magnitude > peak)
            peak = magnitude;
    }
    // G.711 never reaches full scale, only a boost that clips does: that is
    // the loudest signal, not a missing one.
    if (peak >= 32767)
        return 91;
    int level = 0;
    // Decibels below full scale, moved up by 91 and cut to a whole number. Peak 16384 gives -6.02
    // + 91 = 84.98, so 84; peak 1 gives about 0.69, so 0. Zero is kept out because it has no
    // logarithm.
    if (peak > 0)
        level = static_cast<int>(20.0f * std::log10(static_cast<float>(peak) / 32767.0f) + 91.0f);
    return level < 0 ? 0 : level;
}

void CMultiDNREngine::OnEngineEvent(int port, int event, int value)
{
    // Must come before the instance pointer is read. In the other order the destructor could find
    // the count at zero and finish while this callback already held the pointer.
    CallbackScope scope;
    CMultiDNREngine* engine = s_instance.load();
    if (!engine || engine->m_closing)
        return;
    engine->HandleEvent(port, event, value);
}

void CMultiDNREngine::HandleEvent(int port, int event, int value)
{
    // Ports are positive; anything else cannot become the current port.
    if (port <= 0)
        return;

    int current = CurrentPort();
    // The lowest port seen wins: after an event from port 3, one from port 1 makes 1 current, and
    // later events from 3 leave it so.
    if (current == 0 || port < current)
    {
        m_settings->SetCurrentPort(port);
        current = port;
    }
    // emplace succeeds only for a port not met before, so repeated events do not raise the count.
    // The count is kept apart as an atomic because other threads may ask for it while the map
    // belongs to this one.
    if (m_portsSeen.emplace(port, port).second)
        m_portCount = static_cast<int>(m_portsSeen.size());

    CEngineNotifications* sink = s_notifications;
    switch (event)
    {
    case kEventStatus:
        if (sink)
            sink->PostEngineStatus(port, value);
        break;
    case kEventAudio:
        if (port == current)
            PumpAudio(port);
        break;
    case kEventCallState:
    {
        // The state is asked from the engine; the event's own value is not used. Hook
        // notifications go out for the current port only, and on hook only in telephone line mode
        // 1, while PostCallState goes out for every port.
        const int state = m_dll.GetCallState(port);
        if (sink && port == current && state < 9)
        {
            if (state != 0 && state != 8)
                sink->PostOffHook(port, 1);
            else if (m_settings->GetTelephoneLine() == 1)
                sink->PostOffHook(port, 0);
        }
        if (sink)
            sink->PostCallState(port, state);
        break;
    }
    case kEventCallerId:
    {
        const std::string text = Trim(m_dll.GetCallerID(port));
        if (port == current)
            ApplyCallerIdRule(port, text);
        break;
    }
    case kEventCallInfo7:
    case kEventCallInfo8:
    case kEventCallInfo9:
    case kEventCallInfo12:
    {
        // Events 20, 21, 22 and 25 stand for items 7, 8, 9 and 12; 23 and 24 in between are other
        // events, so the range has a gap.
        const int item = event == kEventCallInfo7   ? 7
                         : event == kEventCallInfo8 ? 8
                         : event == kEventCallInfo9 ? 9
                                                    : 12;
        const std::string text = Trim(m_dll.GetCallInfo(port, item));
        if (!sink)
            break;
        if (item == 7)
            sink->SendCallInfo7(port, text);
        else if (item == 8)
            sink->SendCallInfo8(port, text);
        else if (item == 9)
            sink->SendCallInfo9(port, text);
        else
            sink->SendCallInfo12(port, text);
        break;
    }
    case kEventLinkStatus:
        if (sink)
            sink->PostLinkStatus(port, value);
        break;
    case kEventPhoneValue:
        if (sink)
            sink->PostPhoneValue(port, value);
        break;
    default:
        break;
    }

    // Done after the switch, so the status has already been posted. With the current port at 0,
    // the next event from any positive port makes that port current.
    if (port == current && event == kEventStatus && value == kStatusPortGone)
        m_settings->SetCurrentPort(0);
}

void CMultiDNREngine::ApplyCallerIdRule(int port, const std::string& text)
{
    m_lastCallerId = text;
    // Only lengths are compared: after "12345" a "123" is not forwarded, but "98765" is.
    if (m_forwardedCallerId.size() > text.size())
        return;
    m_forwardedCallerId = text;
    if (CEngineNotifications* sink = s_notifications)
        sink->SendCallerId(port, text);
}

void CMultiDNREngine::PumpAudio(int port)
{
    for (int reads = 0; reads < kMaxReadsPerAudioEvent && !m_closing; ++reads)
    {
        // Length 0 without a buffer asks how many bytes are waiting; the second call fetches them.
        // A count of 0 or less ends the pump.
        int count = m_dll.GetAudioData(port, 0, nullptr, nullptr, nullptr);
        if (count <= 0)
            return;
        // Keeps the read within m_audioChunk. If 10000 bytes wait, this pass asks for 4096 and
        // leaves the rest to later passes.
        count = std::min(count, kAudioChunkSize);
        m_dll.GetAudioData(port, count, nullptr, nullptr, m_audioChunk);

        const auto bytes = reinterpret_cast<const unsigned char*>(m_audioChunk);
        auto isStarted = s_monitorIsStarted.load();
        auto write = s_monitorWrite.load();
        if (isStarted && write && isStarted())
            write(bytes, count, m_dll.GetDataFormat());

        // Taken after the engine and monitor calls and released at the end of each pass, so
        // GetLevels never waits for either of them.
        const CQvLoggedSemaphore::Hold hold(*m_levelLock, kLockLocation, __LINE__, __LINE__);
        m_levelRing.Write(bytes, count);
    }
}
