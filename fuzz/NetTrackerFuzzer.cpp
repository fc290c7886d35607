// Fuzz target for the network engine's packet-to-events path: captured
// frames of any content go through link, IP, fragment, TCP and SIP/SDP/RTP
// decoding into phones, ports, events and audio. Nothing may crash, read
// out of bounds, or grow past the caps.
//
// Input: records of [link selector][length high][length low][frame bytes];
// the selector also advances the capture clock and switches audio monitoring.

#include "CNetTracker.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
void Check(bool condition, int line)
{
    if (!condition)
    {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}

constexpr int kLinks[] = {1, 101, 113, 276, 12, 228, 229, 147};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CNetTracker tracker;
    size_t notes = 0;
    tracker.SetNotes([&](const std::string& line) { notes += line.size(); });
    std::vector<CNetTracker::Event> events;
    double now = 1700000000.0;
    size_t at = 0;
    while (at + 3 <= size)
    {
        const std::uint8_t selector = data[at];
        const size_t length = static_cast<size_t>(data[at + 1]) << 8 | data[at + 2];
        at += 3;
        const size_t take = length < size - at ? length : size - at;
        now += (selector >> 4) * ((selector & 0x08) ? 60.0 : 0.02);
        if (selector & 0x80)
            tracker.Port(1 + (selector & 0x0F))->monitored = true;
        tracker.Process(kLinks[selector & 0x07], data + at, take, now, events);
        at += take;
    }
    for (const CNetTracker::Event& event : events)
    {
        Check(event.port >= 1 && event.port <= CNetTracker::kMaxPorts, __LINE__);
        Check(event.event == 1 || event.event == 2 || event.event == 8 || event.event == 9 ||
                  (event.event >= 20 && event.event <= 25),
              __LINE__);
    }
    Check(tracker.Phones() <= CNetTracker::kMaxPhones, __LINE__);
    for (const std::string& line : tracker.StreamSummary())
        Check(line.find_first_of("\r\n\x1b") == std::string::npos, __LINE__);
    Check(tracker.Dialogs() <= CNetTracker::kMaxDialogs, __LINE__);
    for (int number = 1; number <= CNetTracker::kMaxPorts; ++number)
    {
        CNetPort& port = *tracker.Port(number);
        Check(port.callerId.size() <= CNetTracker::kMaxCallerId, __LINE__);
        Check(port.queue.size() <= CNetPort::kMaxQueued, __LINE__);
        for (const std::string& item : port.info)
            Check(item.size() <= 300, __LINE__);
        char buffer[4096];
        const int waiting = port.AudioData(0, nullptr);
        Check(port.AudioData(waiting, buffer) == (waiting < 4096 ? waiting : 4096), __LINE__);
    }
    return 0;
}
