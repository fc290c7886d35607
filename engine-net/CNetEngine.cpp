#include "CNetEngine.h"

#include "CEngineFolders.h"
#include "CNetInterfaces.h"
#include "EngineEvents.h"

#include <chrono>
#include <cstdlib>
#include <pcap/pcap.h>

namespace
{
using namespace EngineEvents;
constexpr int kStatusOpening = 1;
constexpr auto kLinkPoll = std::chrono::seconds(1);

// The gain of channel 0 (microphone), 1 (earpiece) or 2 (line).
constexpr auto GainOf = [](auto& p, size_t channel) -> auto&
{
    return p.gains[channel];
};

void Report(const std::string& message)
{
    CEngineFolders::Report("engine-net.log", message);
}

bool CarriesValue(int event)
{
    return event == kEventStatus || event == kEventLink || event == kEventVlan;
}

std::string Fix(CNetSource::Result result, const std::string& device)
{
    switch (result)
    {
    case CNetSource::Result::NoHelper:
        return "install the capture helper next to the engine library or name it in CORVANE_NET_HELPER";
    case CNetSource::Result::NoDevice:
        return "check that interface " + device +
               " exists and is up, or choose another one on the welcome page";
    case CNetSource::Result::NotPermitted:
        return "the capture helper needs the capability cap_net_raw (setcap cap_net_raw,cap_net_admin+ep) "
               "and "
               "the user must be in the group allowed to run it";
    case CNetSource::Result::BadFile:
        return "check that the file exists, is readable and is a libpcap capture file";
    case CNetSource::Result::Damaged:
        return "reinstall the capture helper that came with this engine";
    default:
        return "see the message of corvane-capture above";
    }
}
} // namespace

CNetEngine& CNetEngine::Instance()
{
    static CNetEngine engine;
    return engine;
}

CEngineDevice& CEngineDevice::Instance()
{
    return CNetEngine::Instance();
}

const CEngineDevice::Identity& CNetEngine::Identify() const
{
    static const Identity identity = {"MultiDnR Network Engine", "Corvane Network Tap", "1.0", 2400200};
    return identity;
}

std::string CNetEngine::IfType(int port)
{
    return Read(port, std::string(), [](const CNetPort&) { return std::string("Corvane Network"); });
}

std::vector<CEngineDevice::Interface> CNetEngine::Interfaces()
{
    std::vector<Interface> result;
    for (const CNetInterfaces::Interface& each : CNetInterfaces::List())
        result.push_back({each.name, each.description});
    return result;
}

int CNetEngine::Get(int port, Setting setting)
{
    return Read(port, 0, [&](const CNetPort& p) { return Field(p, setting, GainOf); });
}

void CNetEngine::Set(int port, std::initializer_list<SettingChange> changes)
{
    Change(port,
           [&](CNetPort& p)
           {
               for (const SettingChange& change : changes)
                   Field(p, change.first, GainOf) = change.second;
           });
}

CNetEngine::~CNetEngine()
{
    Close();
    if (m_delivery.joinable())
        m_delivery.join();
    if (m_reader.joinable())
        m_reader.join();
}

// ---- life cycle --------------------------------------------------------------------------

void CNetEngine::Open()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (OnCallbackThread())
            return; // from inside a callback: open already
    }
    std::lock_guard<std::mutex> openGuard(m_openLock);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_open)
            return;
    }
    // Threads left by a Close from inside the callback.
    if (m_delivery.joinable())
        m_delivery.join();
    if (m_reader.joinable())
        m_reader.join();

    const char* file = std::getenv("CORVANE_NET_CAPTURE_FILE");
    const char* realtime = std::getenv("CORVANE_NET_REALTIME");
    std::lock_guard<std::mutex> guard(m_lock);
    m_tracker = CNetTracker();
    m_queue.clear();
    m_pending.clear();
    m_filter = CCaptureFilter::kFilterAll;
    m_callbackCount = 0;
    m_packets = 0;
    m_link = 0;
    m_sourceDone = false;
    m_file = file && *file;
    m_device = m_file ? std::string(file) : CEngineFolders::CaptureDevice();
    if (m_device.empty() && !m_file)
    {
        m_device = CNetInterfaces::Default();
        if (!m_device.empty())
            Report("engine-net: no CaptureDevice in voip-sip.xml; capturing on " + m_device);
    }
    m_source = std::make_unique<CNetSource>();
    m_reportedKernelDrops = m_reportedEngineDrops = 0;
    m_nextLossReport = 0;
    UpdateKernelFilter();
    m_open = true;
    const unsigned run = ++m_run;
    SetStatus(kStatusOpening);
    if (m_device.empty())
    {
        SetStatus(kStatusNoDevice);
        m_sourceDone = true;
        Report("engine-net: no network interface to capture on; connect one and choose it on the "
               "welcome page");
    }
    else
        m_reader = std::thread([this, run, device = m_device, fromFile = m_file,
                                paced = realtime && *realtime] { Reader(run, device, fromFile, paced); });
    m_delivery = std::thread([this, run] { Delivery(run); });
}

void CNetEngine::Close()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (OnCallbackThread())
        {
            // From inside a callback: the threads end when it returns.
            ++m_run;
            m_open = false;
            if (m_source)
                m_source->Stop();
            CloseCaptures();
            m_wake.notify_all();
            return;
        }
    }
    std::lock_guard<std::mutex> openGuard(m_openLock);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_run;
        m_open = false;
        if (m_source)
            m_source->Stop();
        m_wake.notify_all();
        m_changed.notify_all();
    }
    if (m_delivery.joinable())
        m_delivery.join();
    if (m_reader.joinable())
        m_reader.join();
    std::lock_guard<std::mutex> guard(m_lock);
    CloseCaptures();
    m_source.reset();
    m_tracker = CNetTracker();
    m_queue.clear();
    m_pending.clear();
    m_deviceStatus = -1;
    m_link = 0;
    m_sourceDone = true;
    m_changed.notify_all();
}

// ---- threads -----------------------------------------------------------------------------

void CNetEngine::Reader(unsigned run, std::string device, bool file, bool realtime)
{
    CNetSource* source = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        source = m_source.get();
    }
    CNetSource::Result result = source->Start(CNetSource::DefaultHelper(), device, file, realtime);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (run != m_run)
            return;
        if (result == CNetSource::Result::Ok && !CNetDecoder::Supported(source->LinkType()))
        {
            Report("engine-net: " + device + ": link type " + std::to_string(source->LinkType()) +
                   " is not supported; choose an Ethernet interface");
            source->Stop();
            SetStatus(kStatusFailed);
            m_sourceDone = true;
            m_changed.notify_all();
            return;
        }
        if (result != CNetSource::Result::Ok)
        {
            Report("engine-net: cannot capture on " + device + ": " + CNetSource::Describe(result) + "; " +
                   Fix(result, device));
            SetStatus(result == CNetSource::Result::NotPermitted ? kStatusNotPermitted
                      : result == CNetSource::Result::NoDevice   ? kStatusNoDevice
                                                                 : kStatusFailed);
            m_sourceDone = true;
            m_changed.notify_all();
            return;
        }
        m_linkType = source->LinkType();
        // A capture log started while the capture opened is still empty: give it the real link type.
        for (auto& capture : m_captures)
        {
            if (capture && capture->LinkType() != m_linkType && !capture->Open(capture->Path(), m_linkType))
                capture.reset();
        }
        SetStatus(0);
    }

    pcap_pkthdr header{};
    const std::uint8_t* data = nullptr;
    bool more = source->Next(header, data);
    std::unique_lock<std::mutex> lock(m_lock);
    while (more && run == m_run)
    {
        // What is buffered already goes in one turn of the lock.
        m_events.clear();
        // Capture logs open and close only under the lock, held for the batch.
        const bool logging = CaptureRunning();
        for (int batch = 0; more; ++batch)
        {
            const double time =
                static_cast<double>(header.ts.tv_sec) + static_cast<double>(header.ts.tv_usec) / 1e6;
            m_tracker.Process(m_linkType, data, header.caplen, time, m_events);
            ++m_packets;
            for (int port = 0; logging && port <= kMaxPorts; ++port)
            {
                CNetCapture* capture = m_captures[static_cast<size_t>(port)].get();
                if (capture && !capture->Full() && capture->Write(m_filter, m_linkType, header, data) &&
                    capture->Full())
                    m_voip.Line(std::to_string(port) +
                                "_log.pcap reached its size limit; no more packets written");
            }
            if (batch >= 255 || !source->Buffered())
                break;
            more = source->Next(header, data);
        }
        if (!m_events.empty())
            Push(m_events);
        if (!file)
            ReportLosses(device, false);
        if (!more)
            break;
        lock.unlock();
        more = source->Next(header, data);
        lock.lock();
    }
    lock.unlock();
    result = source->Finish();
    std::lock_guard<std::mutex> guard(m_lock);
    m_sourceDone = true;
    if (!file)
        ReportLosses(device, true);
    if (run == m_run && (!file || result != CNetSource::Result::Ok))
    {
        Report("engine-net: capture on " + device + " ended: " + CNetSource::Describe(result) + "; " +
               Fix(result == CNetSource::Result::Ok ? CNetSource::Result::NoDevice : result, device));
        SetStatus(result == CNetSource::Result::NotPermitted ? kStatusNotPermitted
                  : result == CNetSource::Result::Damaged    ? kStatusFailed
                                                             : kStatusNoDevice);
    }
    m_changed.notify_all();
}

void CNetEngine::Delivery(unsigned run)
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_callbackThread = std::this_thread::get_id();
    auto nextPoll = std::chrono::steady_clock::now();
    while (run == m_run)
    {
        if (!m_queue.empty() && m_callback)
        {
            const Queued event = m_queue.front();
            m_queue.pop_front();
            if (!CarriesValue(event.event))
                m_pending.erase(Key{event.port, event.event, event.generation});
            Call(lock, m_callback, event.port, event.event, event.value);
            continue;
        }
        m_changed.notify_all();
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextPoll)
        {
            nextPoll = now + kLinkPoll;
            if (m_file || m_deviceStatus != 0)
                continue;
            const std::string device = m_device;
            lock.unlock();
            const int word = CNetInterfaces::LinkWord(device);
            lock.lock();
            if (run == m_run && word != m_link)
            {
                m_link = word;
                Push({{1, kEventLink, word}});
            }
            continue;
        }
        m_wake.wait_until(lock, nextPoll);
    }
    if (OnCallbackThread())
        m_callbackThread = std::thread::id();
    m_changed.notify_all();
}

void CNetEngine::Push(const std::vector<CNetPort::Event>& events)
{
    bool added = false;
    for (const CNetPort::Event& event : events)
    {
        const size_t index = event.port >= 0 && event.port <= kMaxPorts ? static_cast<size_t>(event.port) : 0;
        if (event.event == kEventStatus)
            ++m_generation[index];
        const unsigned generation = m_generation[index];
        if (!CarriesValue(event.event) && !m_pending.insert(Key{event.port, event.event, generation}).second)
            continue; // already waiting: the callback reads the newest state
        if (m_voip.IsOpen() && event.event != kEventAudio)
        {
            const std::string prefix = "Port " + std::to_string(event.port) + ": ";
            const CNetPort* port = m_tracker.Port(event.port);
            if (event.event == kEventStatus)
                m_voip.Line(prefix + (event.value == -7 ? std::string("phone left")
                                                        : "status " + std::to_string(event.value)));
            else if (event.event == 8 && port)
                m_voip.Line(prefix + "call state " + std::to_string(port->callState));
            else if (event.event == 9 && port)
                m_voip.Line(prefix + "caller ID \"" + port->callerId + "\"");
            else if (EventItem(event.event) > 0 && port)
            {
                const int item = EventItem(event.event);
                m_voip.Line(prefix + "call information item " + std::to_string(item) + " \"" +
                            port->info[static_cast<size_t>(item)] + "\"");
            }
            else if (event.event == kEventVlan)
                m_voip.Line(prefix + "VLAN " + std::to_string(event.value));
            else if (event.event == kEventLink)
                m_voip.Line("Link status " + std::to_string(event.value));
        }
        if (m_queue.size() >= kMaxQueued)
        {
            const Queued dropped = m_queue.front();
            m_queue.pop_front();
            if (!CarriesValue(dropped.event))
                m_pending.erase(Key{dropped.port, dropped.event, dropped.generation});
        }
        m_queue.push_back(Queued{event.port, event.event, event.value, generation});
        added = true;
    }
    if (added)
        m_wake.notify_one();
}

void CNetEngine::SetStatus(int status)
{
    m_deviceStatus = status;
    Push({{1, kEventStatus, status}});
}

// ---- state -------------------------------------------------------------------------------

int CNetEngine::DataFormat()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_tracker.Format();
}

int CNetEngine::Status(int port)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const CNetPort* found = m_tracker.Port(port);
    if (!found)
        return -1;
    if (!found->phone.empty())
        return m_deviceStatus < 0 ? m_deviceStatus : 0;
    if (port == 1)
        return m_deviceStatus;
    return found->status;
}

void CNetEngine::AudioMonitor(int port, int on)
{
    std::lock_guard<std::mutex> guard(m_lock);
    CNetPort* found = m_tracker.Port(port);
    if (!found)
        return;
    found->monitored = on != 0;
    if (!found->monitored)
        found->queue.clear();
}

int CNetEngine::DetectTrigger(int port, bool mic)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const CNetPort* found = m_tracker.Port(port);
    return found ? found->DetectTrigger(mic, CNetPort::Clock::now()) : 0;
}

// ---- capture log -------------------------------------------------------------------------

bool CNetEngine::CaptureRunning() const
{
    for (const auto& capture : m_captures)
    {
        if (capture)
            return true;
    }
    return false;
}

void CNetEngine::UpdateKernelFilter()
{
    if (m_source)
        m_source->SetCaptureAll(CaptureRunning() && m_filter == CCaptureFilter::kFilterAll);
}

std::string CNetEngine::LossText() const
{
    std::uint64_t kernel = 0, engine = 0;
    if (m_source)
        m_source->Drops(kernel, engine);
    return std::to_string(kernel) + " packets dropped by the kernel, " + std::to_string(engine) +
           " by the engine";
}

// Once a minute while the losses grow, and once when the capture ends.
void CNetEngine::ReportLosses(const std::string& device, bool atClose)
{
    const double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (!atClose && now < m_nextLossReport)
        return;
    std::uint64_t kernel = 0, engine = 0;
    if (m_source)
        m_source->Drops(kernel, engine);
    const bool grew = kernel > m_reportedKernelDrops || engine > m_reportedEngineDrops;
    if (!grew && !atClose)
        return;
    m_nextLossReport = now + 60.0;
    m_reportedKernelDrops = kernel;
    m_reportedEngineDrops = engine;
    Report("engine-net: capture on " + device + (atClose ? " closed: " : ": ") + LossText() +
           (kernel + engine > 0 ? "; the capture could not keep up with the link" : ""));
}

void CNetEngine::ControlMonitor(int port, int on)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (port < 0 || port > kMaxPorts)
        return;
    auto& capture = m_captures[static_cast<size_t>(port)];
    const std::string file = std::to_string(port) + "_log.pcap";
    if (on)
    {
        if (capture)
            return;
        const std::string folder = CEngineFolders::LogFolder();
        const bool first = !CaptureRunning();
        if (first && m_voip.Open(folder + "VOIP.txt"))
        {
            m_voip.Line("Corvane VoIP capture log, MultiDnR Network Engine 1.0.0");
            for (int number = 1; number <= kMaxPorts; ++number)
            {
                const CNetPort& each = *m_tracker.Port(number);
                if (!each.phone.empty())
                    m_voip.Line(each.PhoneLine());
            }
        }
        capture = std::make_unique<CNetCapture>();
        if (!capture->Open(folder + file, m_linkType))
        {
            capture.reset();
            m_voip.Line("Cannot write " + file);
            if (first)
                m_voip.Close();
            return;
        }
        m_voip.Line("Capture started on port " + std::to_string(port) + " into " + file +
                    ", capture device " + (m_device.empty() ? std::string("none") : m_device) +
                    ", capture filter " + CCaptureFilter::Name(m_filter));
        if (first)
            m_tracker.SetNotes([this](const std::string& line) { m_voip.Line(line); });
        UpdateKernelFilter();
        return;
    }
    if (!capture)
        return;
    capture->Close();
    m_voip.Line(LossText());
    m_voip.Line("Capture stopped on port " + std::to_string(port) + ": " +
                std::to_string(capture->Packets()) + " packets written to " + file);
    capture.reset();
    UpdateKernelFilter();
    if (!CaptureRunning())
    {
        for (const std::string& line : m_tracker.StreamSummary())
            m_voip.Line(line);
        m_tracker.SetNotes(nullptr);
        m_voip.Close();
    }
}

void CNetEngine::CloseCaptures()
{
    for (int port = 0; port <= kMaxPorts; ++port)
    {
        auto& capture = m_captures[static_cast<size_t>(port)];
        if (!capture)
            continue;
        capture->Close();
        m_voip.Line(LossText());
        m_voip.Line("Capture stopped on port " + std::to_string(port) + ": " +
                    std::to_string(capture->Packets()) + " packets written to " + std::to_string(port) +
                    "_log.pcap");
        capture.reset();
    }
    if (m_voip.IsOpen())
    {
        for (const std::string& line : m_tracker.StreamSummary())
            m_voip.Line(line);
    }
    m_tracker.SetNotes(nullptr);
    m_voip.Close();
}

int CNetEngine::DeviceCtrl(int port, int command, const char* argument)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const int filter = CCaptureFilter::Chosen(command, argument);
    if (filter < 0)
        return -1;
    m_filter = filter;
    UpdateKernelFilter();
    if (m_voip.IsOpen())
        m_voip.Line(std::string(command == 0 ? "Capture filter reset to " : "Capture filter set to ") +
                    CCaptureFilter::Name(filter) + " from port " + std::to_string(port));
    return 0;
}

// ---- test hooks --------------------------------------------------------------------------

bool CNetEngine::Idle() const
{
    return m_sourceDone && (m_queue.empty() || !m_callback) && m_callbacksEnded == m_callbacksStarted;
}

int CNetEngine::WaitIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    auto idle = [&] { return Idle(); };
    if (timeoutMs < 0)
    {
        m_changed.wait(lock, idle);
        return 1;
    }
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), idle) ? 1 : 0;
}

long CNetEngine::Packets()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_packets;
}

void CNetEngine::Losses(long& received, long& kernel, long& engine)
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::uint64_t k = 0, e = 0;
    if (m_source)
        m_source->Drops(k, e);
    received = m_source ? static_cast<long>(m_source->Received()) : 0;
    kernel = static_cast<long>(k);
    engine = static_cast<long>(e);
}
