/*
 * Simulates a telephone recording device by playing a scripted scenario. Open picks the scenario
 * and starts one thread, whose Run loop executes due steps, makes 20 ms audio chunks and hands
 * events to the client's callback. ExecuteStep changes a port through Apply, then passes the
 * events to Deliver, and only a completed delivery moves the script on. m_lock guards the shared
 * state, while m_openLock keeps opening and closing from overlapping and is taken before m_lock.
 * Two counters tell the thread that its work is out of date: m_run when the device closes,
 * m_generation when a scenario starts.
 */
#include "CSimDevice.h"

#include "CEngineFolders.h"
#include "CSimCallLog.h"
#include "CSimG711.h"
#include "CSimInterfaces.h"
#include "EngineEvents.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace
{
constexpr auto kChunk = std::chrono::milliseconds(20);
constexpr int kMaxCatchUp = 25; // chunks; beyond this the lost time is skipped
using namespace EngineEvents;
constexpr std::streamsize kMaxScenarioBytes = 1 << 20;

// The gain of channel 0 (microphone), 1 (earpiece) or 2 (line).
constexpr auto GainOf = [](auto& p, size_t channel) -> auto&
{
    return p.channels[channel].gain;
};

void Report(const std::string& message)
{
    CEngineFolders::Report("engine-sim.log", message);
}

// One gain step is 1 dB and 79 is unity: 79 gives 1.0, 59 gives 10^(-20/20) = 0.1. Higher gains
// count as 79, and 0 or less mutes the channel completely.
float GainFactor(int gain)
{
    if (gain <= 0)
        return 0.0f;
    return std::pow(10.0f, static_cast<float>(std::min(gain, 79) - 79) / 20.0f);
}

// Turns the loudest sample of a chunk into a level from 0 to 91, one unit per dB. A full-scale
// peak of 32767 gives 91 and a peak of 3277, about 20 dB lower, gives 71. Silence returns early
// because the logarithm of zero has no finite value.
int LevelOf(const float* samples, int count, float factor)
{
    long peak = 0;
    for (int i = 0; i < count; ++i)
        peak =
            std::max(peak, std::labs(std::lround(std::clamp(samples[i] * factor, -1.0f, 1.0f) * 32767.0f)));
    if (peak == 0)
        return 0;
    return std::max(0, static_cast<int>(20.0f * std::log10(static_cast<float>(peak) / 32767.0f) + 91.0f));
}

// Maps a trigger threshold to the scale of LevelOf. Thresholds are limited to 3 to 30, so the
// result runs from 30 to 84; a threshold of 10 needs level 30 + 2 * 7 = 44.
int RequiredLevel(int threshold)
{
    return 30 + 2 * (std::clamp(threshold, 3, 30) - 3);
}

// An unset or empty variable selects A-law silently, while an unknown value is reported first and
// then treated the same way.
int FormatFromEnvironment()
{
    const char* value = std::getenv("CORVANE_SIM_FORMAT");
    if (!value || !*value || std::strcmp(value, "alaw") == 0 || std::strcmp(value, "6") == 0)
        return CSimG711::kFormatALaw;
    if (std::strcmp(value, "mulaw") == 0 || std::strcmp(value, "7") == 0)
        return CSimG711::kFormatMuLaw;
    Report(std::string("engine-sim: CORVANE_SIM_FORMAT '") + value +
           "' is not alaw, mulaw, 6 or 7; using alaw");
    return CSimG711::kFormatALaw;
}

// Digits count up from 1 and pass through 0 after 9, so length 12 gives 123456789012 and a
// receiver can see where a number was cut.
std::string FloodDigits(unsigned length)
{
    std::string digits;
    for (unsigned i = 0; i < length; ++i)
        digits += static_cast<char>('0' + (i + 1) % 10);
    return digits;
}
} // namespace

CSimDevice& CSimDevice::Instance()
{
    static CSimDevice device;
    return device;
}

// The base class accessor is defined here, so callers that only know CEngineDevice get this
// simulated device.
CEngineDevice& CEngineDevice::Instance()
{
    return CSimDevice::Instance();
}

const CEngineDevice::Identity& CSimDevice::Identify() const
{
    static const Identity identity = {"MultiDnR Substitute Engine", "Corvane CV-200", "2.1", 2400100};
    return identity;
}

std::string CSimDevice::IfType(int port)
{
    return Read(port, std::string(),
                [](const CSimPort& p) { return p.ifType.empty() ? std::string("Corvane") : p.ifType; });
}

std::vector<CEngineDevice::Interface> CSimDevice::Interfaces()
{
    return CSimInterfaces::List();
}

int CSimDevice::Status(int port)
{
    return Read(port, -1, [](const CSimPort& p) { return p.status; });
}

int CSimDevice::Get(int port, Setting setting)
{
    return Read(port, 0, [&](const CSimPort& p) { return Field(p, setting, GainOf); });
}

void CSimDevice::Set(int port, std::initializer_list<SettingChange> changes)
{
    Change(port,
           [&](CSimPort& p)
           {
               // Changes are applied in list order, so a later entry for the same setting wins.
               for (const SettingChange& change : changes)
                   Field(p, change.first, GainOf) = change.second;
           });
}

void CSimDevice::Called(const char* entryPoint, int port, std::initializer_list<int> arguments)
{
    CSimCallLog::Instance().Record(entryPoint, port, arguments);
}

CSimDevice::CSimDevice()
{
    // One entry more than there are ports lets a port number serve directly as the index. Entry 0
    // is not a port: Find rejects it and the audio loops start at 1.
    for (int port = 0; port <= kMaxPorts; ++port)
        m_ports.emplace_back(port);
}

CSimDevice::~CSimDevice()
{
    // Close joins the thread; destroying a std::thread that is still joinable would end the
    // program.
    Close();
}

CSimPort* CSimDevice::Find(int port)
{
    if (port < 1 || port > kMaxPorts)
        return nullptr;
    return &m_ports[static_cast<size_t>(port)];
}

// ---- life cycle --------------------------------------------------------------------------

void CSimDevice::Open()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // This test must come before m_openLock is taken. Another thread may hold that lock in
        // Close while it joins the callback thread, and waiting for it here would then block both
        // for good.
        if (OnCallbackThread())
            return; // from inside a callback: the device is open already
    }
    std::lock_guard<std::mutex> openGuard(m_openLock);
    if (m_thread.joinable())
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_open)
            return;
        // The old thread needs m_lock to leave Run, so the lock has to be released before the
        // join.
        lock.unlock();
        m_thread.join(); // closed from its own callback earlier
    }
    std::lock_guard<std::mutex> guard(m_lock);
    for (CSimPort& port : m_ports)
        port.ResetAll();
    m_filter = CCaptureFilter::kFilterAll;
    m_openFormat = FormatFromEnvironment();
    m_callbackCount = 0;
    m_ticking = false;
    m_levelsUntil = Clock::now();
    ChooseScenario();
    StartScenario();
    m_open = true;
    // The thread gets its run number by value, and any later increase of m_run ends its loop. It
    // cannot start work before Open returns, because Run first waits for m_lock.
    const unsigned run = ++m_run;
    m_thread = std::thread([this, run] { Run(run); });
}

// Stops the thread and clears the ports. On the callback thread it can only request the stop,
// since a thread cannot join itself; the join is then left to the next Open or Close from another
// thread, and Run closes the captures on its way out.
void CSimDevice::Close()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (OnCallbackThread())
        {
            // From inside a callback: the thread ends when the callback returns.
            ++m_run;
            m_open = false;
            m_wake.notify_all();
            return;
        }
    }
    std::lock_guard<std::mutex> openGuard(m_openLock);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_run;
        m_open = false;
        m_wake.notify_all();
        m_changed.notify_all();
    }
    // Joined without m_lock, which the thread must take again to notice the new run number.
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::mutex> guard(m_lock);
    CloseCaptures();
    for (CSimPort& port : m_ports)
        port.ResetAll();
    m_flood = Flood();
    // With the script marked finished, StepDue and Holding return false without looking at a step.
    m_finished = true;
    m_link = 0;
}

// Passes events to the callback in order and returns false as soon as the device was closed or a
// scenario restarted meanwhile. Callers must then leave the script position alone, as it already
// belongs to the new scenario. Without a callback the events are dropped, but delivery still
// counts as complete, so the script goes on.
bool CSimDevice::Deliver(std::unique_lock<std::mutex>& lock, unsigned run, const std::vector<Event>& events)
{
    const unsigned generation = m_generation;
    for (const Event& event : events)
    {
        if (run != m_run || generation != m_generation)
            return false;
        Callback callback = m_callback;
        if (!callback)
            continue;
        Call(lock, callback, event.port, event.event, event.value);
    }
    return run == m_run && generation == m_generation;
}

// Does one piece of work per pass and then starts over, because a callback may have changed
// anything. Due steps come first, then audio, then flood events, so a flood cannot starve the 20
// ms ticks. With nothing to do it sleeps until the next tick or step, or without limit until
// m_wake is signalled.
void CSimDevice::Run(unsigned run)
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_callbackThread = std::this_thread::get_id();
    while (run == m_run)
    {
        const Clock::time_point now = Clock::now();
        if (StepDue(now) && !Holding())
        {
            ExecuteStep(lock, run);
            continue;
        }
        if (AudioNeeded())
        {
            if (!m_ticking)
            {
                // Levels are brought up to date before m_ticking is set, as SettleLevels does
                // nothing while ticking. The first tick then starts at m_levelsUntil, so no chunk
                // time is measured twice or left out.
                SettleLevels(now);
                m_ticking = true;
                m_nextTickAt = m_levelsUntil;
            }
            if (now >= m_nextTickAt)
            {
                Tick(lock, run, now);
                continue;
            }
        }
        else
            m_ticking = false;
        if (m_flood.active && m_callback)
        {
            FloodOne(lock, run);
            continue;
        }

        Clock::time_point until = Clock::time_point::max();
        if (m_ticking)
            until = m_nextTickAt;
        // A held Wait step sets no deadline: its time may have passed already, and the loop would
        // spin instead of sleeping until Release.
        if (!m_finished && !m_flood.active && !Holding())
            until = std::min(until, m_nextStepAt);
        if (until == Clock::time_point::max())
            m_wake.wait(lock);
        else
            m_wake.wait_until(lock, until);
    }
    // Needed when Close was called from a callback, since that path returns without closing the
    // captures.
    if (!m_open)
        CloseCaptures();
    if (OnCallbackThread())
        m_callbackThread = std::thread::id();
}

// ---- scenario ----------------------------------------------------------------------------

void CSimDevice::ReportScenarioError(const CSimScenario& scenario, const std::string& name)
{
    std::string message = "engine-sim: scenario " + name;
    if (scenario.ErrorLine() > 0)
        message += " line " + std::to_string(scenario.ErrorLine());
    message += ": " + scenario.ErrorMessage();
    if (!scenario.ErrorText().empty())
        message += ": \"" + scenario.ErrorText() + "\"";
    message += "; the device reports nothing";
    Report(message);
}

// Chooses by priority: text given to LoadScenario, then the file named in CORVANE_SIM_SCENARIO,
// then the built-in text. A file that cannot be read or is too large leaves an empty scenario
// rather than falling back to the built-in one.
void CSimDevice::ChooseScenario()
{
    if (m_loaded)
    {
        m_scenario = *m_loaded;
        return;
    }
    const char* path = std::getenv("CORVANE_SIM_SCENARIO");
    if (path && *path)
    {
        std::ifstream file(path, std::ios::binary);
        if (!file)
        {
            m_scenario = CSimScenario();
            Report(std::string("engine-sim: scenario ") + path +
                   ": cannot be read; the device reports nothing");
            return;
        }
        // Asking for one byte beyond the limit tells a file of exactly 1 MiB, which is accepted,
        // from a larger one. gcount then gives the real length.
        std::string text(static_cast<size_t>(kMaxScenarioBytes) + 1, '\0');
        file.read(text.data(), kMaxScenarioBytes + 1);
        text.resize(static_cast<size_t>(file.gcount()));
        if (file.gcount() > kMaxScenarioBytes)
        {
            m_scenario = CSimScenario();
            Report(std::string("engine-sim: scenario ") + path +
                   ": larger than 1 MiB; the device reports nothing");
            return;
        }
        if (!m_scenario.Parse(text))
            ReportScenarioError(m_scenario, path);
        return;
    }
    if (!m_scenario.Parse(CSimScenario::DefaultText()))
        ReportScenarioError(m_scenario, "(built-in)");
}

// Puts the script back to its first step; the caller must hold m_lock. Raising m_generation makes
// a Deliver in progress give up, so an old step cannot advance the new script.
void CSimDevice::StartScenario()
{
    SettleLevels(Clock::now());
    ++m_generation;
    for (CSimPort& port : m_ports)
    {
        port.ResetReported();
        port.queue.clear();
    }
    m_link = 0;
    // A Format step may have changed the format, so each start goes back to the one chosen at
    // Open.
    m_format = m_openFormat;
    m_next = 0;
    m_stepsDone = 0;
    m_releases = 0;
    m_flood = Flood();
    m_finished = m_scenario.Steps().empty();
    if (!m_finished)
        m_nextStepAt = Clock::now() + std::chrono::milliseconds(m_scenario.Steps()[0].delayMs);
    m_wake.notify_all();
    m_changed.notify_all();
}

bool CSimDevice::StepDue(Clock::time_point now) const
{
    return !m_finished && !m_flood.active && now >= m_nextStepAt;
}

// A Wait step needs both its delay and a release. Releases are counted, so one that arrives early
// is kept and lets the next Wait step pass without stopping.
bool CSimDevice::Holding() const
{
    return !m_finished && m_scenario.Steps()[m_next].kind == CSimStep::Kind::Wait && m_releases == 0;
}

// Counts the step and moves on, either to the loop start or to the end of the script. With five
// steps and a loop start of 2, step index 4 is followed by index 2. m_stepsDone keeps growing
// through the loops.
void CSimDevice::CompleteStep()
{
    ++m_stepsDone;
    m_changed.notify_all();
    const auto& steps = m_scenario.Steps();
    ++m_next;
    if (m_next >= steps.size())
    {
        if (m_scenario.LoopStart() < 0)
        {
            m_finished = true;
            return;
        }
        m_next = static_cast<size_t>(m_scenario.LoopStart());
    }
    // The delay runs from the completion of the previous step, so slow callbacks push the whole
    // script back.
    m_nextStepAt = Clock::now() + std::chrono::milliseconds(steps[m_next].delayMs);
}

void CSimDevice::ExecuteStep(std::unique_lock<std::mutex>& lock, unsigned run)
{
    const CSimStep step = m_scenario.Steps()[m_next];
    if (step.kind == CSimStep::Kind::Wait)
    {
        // Run gets here only when Holding is false, so at least one release is available and the
        // count stays at zero or above.
        --m_releases;
        CompleteStep();
        return;
    }
    if (step.kind == CSimStep::Kind::Flood)
    {
        // The Flood step stays the current step and StepDue stays false until FloodOne has sent
        // the last event. A number of 0 means endless, which only a scenario start or Close ends.
        m_flood = Flood();
        m_flood.active = true;
        m_flood.port = step.port;
        m_flood.left = step.number;
        m_flood.endless = step.number == 0;
        return;
    }
    std::vector<Event> events;
    Apply(step, events);
    if (Deliver(lock, run, events))
        CompleteStep();
}

// Changes the port before its events go out, so a callback that queries the device sees the new
// state. Audio, Gain, IfType and Format steps change state without raising an event.
void CSimDevice::Apply(const CSimStep& step, std::vector<Event>& events)
{
    SettleLevels(Clock::now()); // levels so far follow the sources before this step
    CSimPort& port = m_ports[static_cast<size_t>(step.port)];
    const std::string prefix = "Port " + std::to_string(step.port) + ": ";
    switch (step.kind)
    {
    case CSimStep::Kind::Status:
        port.status = step.number;
        events.push_back({step.port, kEventStatus, step.number});
        break;
    case CSimStep::Kind::Link:
        m_link = step.number;
        events.push_back({step.port, kEventLink, step.number});
        break;
    case CSimStep::Kind::CallState:
        // Only the change from idle into a call starts a new serial; moving between two in-call
        // states keeps it.
        if (!CSimPort::InCall(port.callState) && CSimPort::InCall(step.number))
            ++port.callSerial;
        port.callState = step.number;
        Note(prefix + "call state " + std::to_string(step.number));
        events.push_back({step.port, kEventCallState, 0});
        break;
    case CSimStep::Kind::CallerId:
        port.callerId = step.text;
        events.push_back({step.port, kEventCallerId, 0});
        break;
    case CSimStep::Kind::Info:
        port.info[static_cast<size_t>(step.number)] = step.text;
        Note(prefix + "call information item " + std::to_string(step.number) + " \"" + step.text + "\"");
        // Items for which ItemEvent gives 0 are stored without telling the client.
        if (ItemEvent(step.number))
            events.push_back({step.port, ItemEvent(step.number), 0});
        break;
    case CSimStep::Kind::Vlan:
        port.vlan = step.number;
        Note(prefix + "VLAN " + std::to_string(step.number));
        events.push_back({step.port, kEventVlan, step.number});
        break;
    case CSimStep::Kind::PhoneLeave:
    {
        // The interface type is carried across ResetReported, so it outlasts the phone's
        // departure.
        const std::string ifType = port.ifType;
        port.ResetReported();
        port.ifType = ifType;
        port.status = -7;
        Note(prefix + "phone left");
        events.push_back({step.port, kEventStatus, -7});
        break;
    }
    case CSimStep::Kind::Audio:
        for (int channel = 0; channel < 3; ++channel)
        {
            if (step.channel == channel || step.channel == CSimStep::All)
                port.channels[static_cast<size_t>(channel)].source.Set(step.source, step.frequency,
                                                                       step.level);
        }
        break;
    case CSimStep::Kind::Gain:
        port.channels[static_cast<size_t>(step.channel)].gain = step.number;
        break;
    case CSimStep::Kind::IfType:
        port.ifType = step.text;
        break;
    case CSimStep::Kind::Format:
        m_format = step.number;
        // Queued bytes are in the old encoding and would be decoded wrongly under the new format.
        for (CSimPort& each : m_ports)
            each.queue.clear();
        break;
    case CSimStep::Kind::Event:
        events.push_back({step.port, step.number, step.value});
        break;
    case CSimStep::Kind::Wait:
    case CSimStep::Kind::Flood:
        break;
    }
}

void CSimDevice::FloodOne(std::unique_lock<std::mutex>& lock, unsigned run)
{
    CSimPort& port = m_ports[static_cast<size_t>(m_flood.port)];
    const unsigned k = m_flood.counter++;
    const unsigned n = k / 5;
    char text[64];
    Event event{m_flood.port, kEventCallerId, 0};
    switch (k % 5)
    {
    case 0:
        port.callerId = FloodDigits(n % 30 + 1);
        break;
    case 1:
        std::snprintf(text, sizeof text, "10.0.%u.%u:5060", n % 256, n % 256);
        port.info[7] = text;
        event.event = ItemEvent(7);
        break;
    case 2:
        std::snprintf(text, sizeof text, "sip:%u@flood.test", n);
        port.info[8] = text;
        event.event = ItemEvent(8);
        break;
    case 3:
        port.info[9] = "PCMU";
        event.event = ItemEvent(9);
        break;
    default:
        std::snprintf(text, sizeof text, "02:00:00:00:00:%02x", n % 256);
        port.info[12] = text;
        event.event = ItemEvent(12);
        break;
    }
    // If a callback restarted the scenario or closed the device, m_flood no longer belongs to this
    // event and must not be counted down.
    if (!Deliver(lock, run, {event}) || !m_flood.active)
        return;
    if (!m_flood.endless && --m_flood.left <= 0)
    {
        m_flood.active = false;
        CompleteStep();
    }
}

// ---- audio -------------------------------------------------------------------------------

bool CSimDevice::CaptureRunning() const
{
    return std::any_of(m_captures.begin(), m_captures.end(),
                       [](const auto& capture) { return capture != nullptr; });
}

bool CSimDevice::AudioNeeded() const
{
    return CaptureRunning() ||
           std::any_of(m_ports.begin(), m_ports.end(), [](const CSimPort& port) { return port.monitored; });
}

// Makes up for late wake-ups. At 50 ms late, 1 + 50/20 gives 3 chunks and the schedule moves on by
// 60 ms, so the average rate holds. From 500 ms late the count would exceed 25, so one chunk is
// made and the schedule restarts at now.
void CSimDevice::Tick(std::unique_lock<std::mutex>& lock, unsigned run, Clock::time_point now)
{
    long due = 1 + static_cast<long>((now - m_nextTickAt) / kChunk);
    if (due > kMaxCatchUp)
    {
        m_nextTickAt = now;
        due = 1;
    }
    std::vector<Event> events;
    for (long i = 0; i < due; ++i)
    {
        Generate(events, m_nextTickAt);
        m_nextTickAt += kChunk;
    }
    // Delivered after all chunks are made, so a catch-up raises at most one audio event per port.
    Deliver(lock, run, events);
}

// Measures levels on demand while no ticks run, so that triggers work without monitoring. It
// starts no further back than the trigger hold plus one chunk, as older sound no longer matters.
// If m_levelsUntil is 0 ms and now is 50 ms, it measures at 0, 20 and 40 ms and leaves 60 ms,
// provided the hold reaches back that far. A second call before then does nothing.
void CSimDevice::SettleLevels(Clock::time_point now)
{
    if (m_ticking)
        return;
    Clock::time_point at = std::max(m_levelsUntil, now - CSimPort::kTriggerHold - kChunk);
    for (; at <= now; at += kChunk)
    {
        for (size_t index = 1; index < m_ports.size(); ++index)
        {
            CSimPort& port = m_ports[index];
            if (std::any_of(port.channels.begin(), port.channels.end(),
                            [](const CSimPort::Channel& channel) { return !channel.source.IsSilent(); }))
                MeasureLevels(port, at);
        }
    }
    m_levelsUntil = std::max(m_levelsUntil, at);
}

// Fills each channel's chunk, which Generate mixes afterwards, and notes when sound last reached a
// threshold. The ear trigger follows the louder of earpiece and line.
void CSimDevice::MeasureLevels(CSimPort& port, Clock::time_point at)
{
    for (CSimPort::Channel& channel : port.channels)
    {
        channel.source.Generate(channel.chunk, CSimPort::kChunkSamples);
        channel.level = LevelOf(channel.chunk, CSimPort::kChunkSamples, GainFactor(channel.gain));
    }
    if (port.channels[CSimStep::Mic].level >= RequiredLevel(port.micThreshold))
    {
        port.micHeard = true;
        port.lastMicHeard = at;
    }
    const int earLevel = std::max(port.channels[CSimStep::Ear].level, port.channels[CSimStep::Line].level);
    if (earLevel >= RequiredLevel(port.earThreshold))
    {
        port.earHeard = true;
        port.lastEarHeard = at;
    }
}

void CSimDevice::Generate(std::vector<Event>& events, Clock::time_point at)
{
    // Keeps the on-demand measurement in step, so SettleLevels continues after this chunk once
    // ticking stops.
    m_levelsUntil = at + kChunk;
    const bool capturing = CaptureRunning();
    for (size_t index = 1; index < m_ports.size(); ++index)
    {
        CSimPort& port = m_ports[index];
        // A monitored port is processed even when silent, because its client expects an unbroken
        // stream. Other ports need a captured call or a sounding source.
        bool needed = port.monitored || (capturing && CSimPort::InCall(port.callState));
        for (const CSimPort::Channel& channel : port.channels)
            needed = needed || !channel.source.IsSilent();
        if (!needed)
            continue;

        MeasureLevels(port, at);
        if (!port.monitored)
            continue;
        float factors[3];
        for (size_t c = 0; c < 3; ++c)
            factors[c] = GainFactor(port.channels[c].gain);
        for (int i = 0; i < CSimPort::kChunkSamples; ++i)
        {
            float mixed = 0.0f;
            for (size_t c = 0; c < 3; ++c)
                mixed += port.channels[c].chunk[i] * factors[c];
            // The sum of three channels can exceed full scale, so it is clamped before it is
            // narrowed to 16 bits, where it would otherwise wrap.
            const long sample = std::lround(std::clamp(mixed, -1.0f, 1.0f) * 32767.0f);
            port.queue.push_back(CSimG711::Encode(static_cast<std::int16_t>(sample), m_format));
        }
        // When the client reads too slowly the oldest samples are dropped, which keeps the delay
        // bounded.
        while (port.queue.size() > CSimPort::kMaxQueued)
            port.queue.pop_front();
        const int number = static_cast<int>(index);
        const bool raised =
            std::any_of(events.begin(), events.end(),
                        [&](const Event& e) { return e.port == number && e.event == kEventAudio; });
        if (!raised)
            events.push_back({number, kEventAudio, 0});
    }
    // Captures come last so that they see this tick's chunks of all ports. Each capture follows
    // every port, not just the one it is numbered after.
    if (capturing)
    {
        for (auto& capture : m_captures)
        {
            if (!capture)
                continue;
            for (size_t index = 1; index < m_ports.size(); ++index)
                capture->Update(m_ports[index]);
        }
    }
}

int CSimDevice::DataFormat()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_format;
}

void CSimDevice::AudioMonitor(int port, int on)
{
    std::lock_guard<std::mutex> guard(m_lock);
    CSimPort* found = Find(port);
    if (!found)
        return;
    found->monitored = on != 0;
    if (!found->monitored)
        found->queue.clear();
    // Run may be sleeping without a deadline and has to look at AudioNeeded again.
    m_wake.notify_all();
}

int CSimDevice::DetectTrigger(int port, bool mic)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const CSimPort* found = Find(port);
    if (!found)
        return 0;
    const Clock::time_point now = Clock::now();
    // Without ticks the stored times are out of date, so they are settled up to the same instant
    // that is then judged.
    SettleLevels(now);
    return found->DetectTrigger(mic, now);
}

// ---- capture -----------------------------------------------------------------------------

void CSimDevice::Note(const std::string& text)
{
    if (m_voip.IsOpen())
        m_voip.Line(text);
}

std::string CSimDevice::CaptureDevice() const
{
    const std::string configured = CEngineFolders::CaptureDevice();
    if (!configured.empty())
        return configured;
    // Else the first interface that has an address, as the engine would pick.
    const auto interfaces = CSimInterfaces::List();
    for (const auto& candidate : interfaces)
    {
        // rfind with position 0 matches only at the start, so this skips descriptions that begin
        // with Loopback. If no interface qualifies, the first one listed is used.
        if (candidate.description.find("(no address)") == std::string::npos &&
            candidate.description.rfind("Loopback", 0) != 0)
            return candidate.name + " (default)";
    }
    return interfaces.empty() ? std::string("none") : interfaces.front().name + " (default)";
}

// Starts or stops the capture in one slot; unlike in Find, port 0 is allowed. The text log is
// shared: the first capture opens it and the last one closes it. Starting a running capture or
// stopping an absent one does nothing.
void CSimDevice::ControlMonitor(int port, int on)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (port < 0 || port > kMaxPorts)
        return;
    auto& capture = m_captures[static_cast<size_t>(port)];
    if (on)
    {
        if (capture)
            return;
        const std::string folder = CEngineFolders::LogFolder();
        // Must be read before the slot is filled, or this capture would count itself as already
        // running.
        const bool first = !CaptureRunning();
        if (first && m_voip.Open(folder + "VOIP.txt"))
        {
            m_voip.Line("Corvane VoIP capture log, MultiDnR Substitute Engine 1.0.0");
            for (const CSimPort& each : m_ports)
            {
                if (!each.info[7].empty())
                    m_voip.Line(each.PhoneLine());
            }
        }
        capture = std::make_unique<CSimCapture>(port, m_voip);
        if (!capture->Open(folder + std::to_string(port) + "_log.pcap", m_filter, CaptureDevice()))
        {
            capture.reset();
            if (first)
                m_voip.Close();
            return;
        }
        for (size_t index = 1; index < m_ports.size(); ++index)
            capture->Announce(m_ports[index]);
        m_wake.notify_all();
        return;
    }
    if (!capture)
        return;
    capture->Close();
    capture.reset();
    if (!CaptureRunning())
        m_voip.Close();
}

void CSimDevice::CloseCaptures()
{
    // Captures are closed before the log, since each holds a reference to it.
    for (auto& capture : m_captures)
    {
        if (capture)
        {
            capture->Close();
            capture.reset();
        }
    }
    m_voip.Close();
}

// The filter applies to all running captures and is kept for later ones until the next Open; the
// port appears only in the note. A rejected command returns -1 and changes nothing.
int CSimDevice::DeviceCtrl(int port, int command, const char* argument)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const int filter = CCaptureFilter::Chosen(command, argument);
    if (filter < 0)
        return -1;
    m_filter = filter;
    for (auto& capture : m_captures)
    {
        if (capture)
            capture->SetFilter(filter);
    }
    Note(std::string(command == 0 ? "Capture filter reset to " : "Capture filter set to ") +
         CCaptureFilter::Name(filter) + " from port " + std::to_string(port));
    return 0;
}

// ---- test hooks --------------------------------------------------------------------------

int CSimDevice::LoadScenario(const char* text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!text)
    {
        m_loaded.reset();
        return 0;
    }
    CSimScenario scenario;
    if (!scenario.Parse(text))
        ReportScenarioError(scenario, "(loaded text)");
    m_loaded = scenario;
    if (m_open)
    {
        m_scenario = scenario;
        StartScenario();
    }
    return scenario.ErrorLine();
}

void CSimDevice::Release()
{
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_releases;
    m_wake.notify_all();
}

// Waits until at least this many steps are done, counted from 1 since the scenario started.
// Returns 1 when reached and 0 on timeout; a negative timeout waits without limit.
int CSimDevice::WaitStep(int step, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    auto reached = [&] { return m_stepsDone >= step; };
    if (timeoutMs < 0)
    {
        m_changed.wait(lock, reached);
        return 1;
    }
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), reached) ? 1 : 0;
}

int CSimDevice::StepsDone()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_stepsDone;
}

int CSimDevice::ScenarioErrorLine()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // While closed, m_scenario may still be an older script, as Open is what copies the loaded one
    // into it.
    if (!m_open && m_loaded)
        return m_loaded->ErrorLine();
    return m_scenario.ErrorLine();
}
