// corvane-capture: the small privileged part of the network engine. It opens
// one interface for capture (the only step that needs CAP_NET_RAW), drops
// every capability, and writes the packets to standard output as a libpcap
// savefile stream for the engine library. With -r it reads a capture file
// instead, through the same stream, and no privilege is used.
//
//   corvane-capture -i INTERFACE
//   corvane-capture -r FILE [--realtime]
//
// Started by the engine, it writes into the engine's shared ring
// (CNetRing.h, descriptor 3); run by hand, it writes a libpcap savefile
// stream to standard output (corvane-capture -i eth0 | tcpdump -r -).
//
// Exit codes: 0 end of input, 1 usage or other error, 2 no such interface
// or interface down, 3 capture not permitted, 4 capture file unreadable,
// 5 the engine's side of the ring was damaged.
#include "../CNetRing.h"

#include <pcap/pcap.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <linux/capability.h>
#include <linux/filter.h>
#include <net/if.h>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kExitError = 1;
constexpr int kExitNoDevice = 2;
constexpr int kExitNotPermitted = 3;
constexpr int kExitBadFile = 4;
constexpr int kExitDamaged = 5;
constexpr int kSnapLength = 262144;
// The kernel's memory-mapped ring (TPACKET_V3). A 1 Gbit/s port full of
// G.711 RTP is about 580 000 frames/s, some 175 MB/s in the ring's frame
// slots: 64 MiB rides out a stall of about a third of a second (another
// process busy on our core) without a loss.
constexpr int kBufferBytes = 64 << 20;
// Blocks of the kernel ring are handed over when full or after this long,
// so quiet links still see SIP within a fraction of a 20 ms audio frame.
constexpr int kBlockTimeoutMs = 10;
// How often a quiet live capture looks at the counts.
constexpr int kIdleWakeMs = 200;
// At most this many packets between two looks at the engine's requests, so a
// filter change is seen within a few milliseconds even under a flood.
constexpr int kDispatchMost = 4096;
// Records are published to the engine in batches; a wake-up at most per batch.
constexpr int kPublishEvery = 256;
constexpr size_t kBlockBytes = 1 << 20;

volatile std::sig_atomic_t g_stop = 0;
pcap_t* g_pcap = nullptr;
// Whether the kernel filter is swapped by one SO_ATTACH_FILTER of our own;
// false once libpcap's pcap_setfilter had to do it.
bool g_directFilter = true;

void OnSignal(int)
{
    g_stop = 1;
    if (g_pcap)
        pcap_breakloop(g_pcap);
}

// Interface names as the kernel allows them; nothing else reaches libpcap.
bool ValidInterface(const char* name)
{
    const size_t length = std::strlen(name);
    if (length == 0 || length >= IFNAMSIZ || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        const char c = name[i];
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || c == '@' ||
              c == ':'))
            return false;
    }
    return true;
}

// Only what the engine lists (CNetInterfaces): a device libpcap offers that
// is a real network interface, so no pseudo devices (any, nflog, usbmon) and
// no alias labels (lo:0).
bool ListedInterface(const char* name)
{
    struct stat sys = {};
    if (stat((std::string("/sys/class/net/") + name).c_str(), &sys) != 0)
        return false;
    pcap_if_t* devices = nullptr;
    char error[PCAP_ERRBUF_SIZE] = {};
    if (pcap_findalldevs(&devices, error) != 0)
        return false;
    bool found = false;
    for (pcap_if_t* device = devices; device && !found; device = device->next)
        found = device->name && std::strcmp(device->name, name) == 0;
    pcap_freealldevs(devices);
    return found;
}

// Puts `program` on the socket. The kernel replaces a socket's filter in one
// step, so every packet meets the old program or the new one; pcap_setfilter
// instead attaches a filter that rejects everything while it empties the
// socket, and packets arriving then are counted nowhere. libpcap never
// filters in userland here: it does so only with a program of its own
// (pcap_setfilter), and a cooked capture's program needs libpcap's offset
// rewrite, so it goes through pcap_setfilter. Once that was used, it stays,
// so libpcap's copy of the program is never stale.
bool AttachFilter(bpf_program& program)
{
    static_assert(sizeof(bpf_insn) == sizeof(sock_filter), "BPF instructions as the kernel takes them");
    const int link = pcap_datalink(g_pcap);
    if (g_directFilter && link != DLT_LINUX_SLL && link != DLT_LINUX_SLL2 && program.bf_len <= 0xFFFFu)
    {
        sock_fprog code{static_cast<unsigned short>(program.bf_len),
                        reinterpret_cast<sock_filter*>(program.bf_insns)};
        if (setsockopt(pcap_fileno(g_pcap), SOL_SOCKET, SO_ATTACH_FILTER, &code, sizeof code) == 0)
            return true;
        std::fprintf(stderr,
                     "corvane-capture: the kernel refused the filter (%s); changing it through libpcap, "
                     "which may miss a few packets at each change\n",
                     std::strerror(errno));
    }
    g_directFilter = false;
    return pcap_setfilter(g_pcap, &program) == 0;
}

// What the engine decodes: UDP (SIP, RTP, their IPv4 and IPv6 fragments) and
// SIP over TCP, also inside one or two VLAN tags. Falls back to fewer terms on
// link types without VLANs.
bool SetKernelFilter(bool everything)
{
    static const char* const kFilters[] = {
        "udp or tcp port 5060 or ip6[6] == 44 or (vlan and (udp or tcp port 5060 or ip6[6] == 44 or "
        "(vlan and (udp or tcp port 5060 or ip6[6] == 44))))",
        "udp or tcp port 5060 or ip6[6] == 44",
        "udp or tcp port 5060",
    };
    if (everything)
    {
        bpf_program all{};
        if (pcap_compile(g_pcap, &all, "", 1, PCAP_NETMASK_UNKNOWN) != 0)
            return false;
        const bool set = AttachFilter(all);
        pcap_freecode(&all);
        return set;
    }
    for (const char* text : kFilters)
    {
        bpf_program program{};
        if (pcap_compile(g_pcap, &program, text, 1, PCAP_NETMASK_UNKNOWN) != 0)
            continue;
        const bool set = AttachFilter(program);
        pcap_freecode(&program);
        if (set)
            return true;
    }
    return false;
}

// Gives up every capability for good once the capture is open.
bool DropCapabilities()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capset, &header, data) != 0)
        return false;
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
}

// Where the packets go: the engine's ring (descriptor 3, with "ready" and
// wake-ups on standard output), or, when run by hand, a libpcap savefile
// stream on standard output written in large blocks.
struct Output
{
    CNetRing* ring = nullptr;
    std::size_t dataBytes = 0; // of the ring
    bool live = false;
    bool damaged = false;
    std::uint64_t head = 0;
    std::uint64_t published = 0;
    int unpublished = 0;
    std::uint64_t ringDrops = 0;
    std::vector<unsigned char> buffer;
    bool failed = false;
    bool realtime = false;
    bool eager = false; // every packet at once: paced, or read from a pipe
    bool started = false;
    timeval first{};
    timespec start{};
};

void Pace(Output& output, const pcap_pkthdr* header)
{
    if (!output.started)
    {
        output.started = true;
        output.first = header->ts;
        clock_gettime(CLOCK_MONOTONIC, &output.start);
        return;
    }
    const double offset = static_cast<double>(header->ts.tv_sec - output.first.tv_sec) +
                          static_cast<double>(header->ts.tv_usec - output.first.tv_usec) / 1e6;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double elapsed = static_cast<double>(now.tv_sec - output.start.tv_sec) +
                           static_cast<double>(now.tv_nsec - output.start.tv_nsec) / 1e9;
    if (offset > elapsed && offset - elapsed < 3600)
    {
        const double wait = offset - elapsed;
        timespec pause{static_cast<time_t>(wait),
                       static_cast<long>((wait - static_cast<double>(static_cast<time_t>(wait))) * 1e9)};
        nanosleep(&pause, nullptr);
    }
}

bool Flush(Output& output)
{
    size_t done = 0;
    while (done < output.buffer.size() && !output.failed)
    {
        const ssize_t wrote = write(STDOUT_FILENO, output.buffer.data() + done, output.buffer.size() - done);
        if (wrote < 0 && errno == EINTR && !g_stop)
            continue;
        if (wrote <= 0)
            output.failed = true; // the engine went away
        else
            done += static_cast<size_t>(wrote);
    }
    output.buffer.clear();
    return !output.failed;
}

void Append(Output& output, const void* data, size_t length)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    output.buffer.insert(output.buffer.end(), bytes, bytes + length);
}

bool WriteStreamHeader(Output& output)
{
    output.buffer.reserve(kBlockBytes + kSnapLength + 16);
    const std::uint32_t magic = 0xa1b2c3d4;
    const std::uint16_t version[2] = {2, 4};
    const std::uint32_t rest[4] = {0, 0, static_cast<std::uint32_t>(kSnapLength),
                                   static_cast<std::uint32_t>(pcap_datalink(g_pcap))};
    Append(output, &magic, sizeof magic);
    Append(output, version, sizeof version);
    Append(output, rest, sizeof rest);
    return Flush(output);
}

// Makes what was written visible to the engine, and wakes it if it sleeps.
// A regular file wakes it only once kWakeBytes wait, or when
// the helper must wait itself: on a shared core, a wake-up per batch costs
// two context switches per 256 packets. The end of the file wakes it too
// (the pipe closes).
bool Publish(Output& output, bool force = true)
{
    CNetRing& ring = *output.ring;
    output.unpublished = 0;
    if (output.published == output.head)
        return true;
    output.published = output.head;
    ring.head.store(output.head, std::memory_order_release);
    ring.written.fetch_add(1);
    if (!force && !output.live && !output.eager &&
        output.head - ring.tail.load(std::memory_order_relaxed) < CNetRing::kWakeBytes)
        return true;
    if (ring.readerWaiting.exchange(0))
    {
        const char wake = 'w';
        if (write(STDOUT_FILENO, &wake, 1) < 0 && errno == EPIPE)
            return false;
    }
    return true;
}

// One record into the ring. Live capture never waits for the engine: a
// packet that finds the ring full is counted and dropped. A file waits.
bool RingWrite(Output& output, const pcap_pkthdr* header, const u_char* bytes)
{
    CNetRing& ring = *output.ring;
    const std::uint32_t caplen = std::min<std::uint32_t>(header->caplen, CNetRing::kMaxCaplen);
    const std::uint32_t need = CNetRing::Padded(caplen);
    for (;;)
    {
        const std::uint64_t tail = ring.tail.load(std::memory_order_acquire);
        if (tail > output.head || output.head - tail > output.dataBytes)
        {
            output.damaged = true; // the engine's side is damaged
            return false;
        }
        const size_t at = static_cast<size_t>(output.head % output.dataBytes);
        const size_t contiguous = output.dataBytes - at;
        const size_t skip = contiguous < need ? contiguous : 0;
        if (output.head + skip + need - tail <= output.dataBytes)
        {
            if (skip)
            {
                const std::uint32_t mark = CNetRing::kWrapMark;
                std::memcpy(ring.data + at, &mark, sizeof mark);
                output.head += skip;
            }
            break;
        }
        if (output.live)
        {
            ring.ringDrops.store(++output.ringDrops, std::memory_order_relaxed);
            return Publish(output);
        }
        if (!Publish(output))
            return false;
        const std::uint32_t seen = ring.consumed.load();
        ring.writerWaiting.store(1);
        if (ring.tail.load() == tail)
            CNetRing::Wait(ring.consumed, seen, 100);
        ring.writerWaiting.store(0);
        pollfd engine{STDOUT_FILENO, 0, 0};
        if (g_stop || (poll(&engine, 1, 0) > 0 && (engine.revents & (POLLERR | POLLHUP))))
            return false; // stopped, or the engine is gone
    }
    const size_t at = static_cast<size_t>(output.head % output.dataBytes);
    // A file's record may claim fewer bytes on the wire than it holds; the
    // engine takes that for damage, so the wire length is at least the captured one.
    const std::uint32_t fields[5] = {need, static_cast<std::uint32_t>(header->ts.tv_sec),
                                     static_cast<std::uint32_t>(header->ts.tv_usec), caplen,
                                     std::max(header->len, caplen)};
    std::memcpy(ring.data + at, fields, sizeof fields);
    std::memcpy(ring.data + at + CNetRing::kRecordHeader, bytes, caplen);
    output.head += need;
    if (output.eager || ++output.unpublished >= kPublishEvery)
        return Publish(output, false);
    return true;
}

// The engine's ring on descriptor 3, when it is one, and its data's size.
CNetRing* MapRing(std::size_t& dataBytes)
{
    struct stat shared = {};
    if (fstat(3, &shared) != 0 || !S_ISREG(shared.st_mode) || shared.st_size < 0)
        return nullptr;
    dataBytes = CNetRing::DataBytes(static_cast<size_t>(shared.st_size));
    if (dataBytes == 0)
        return nullptr;
    void* mapped = mmap(nullptr, CNetRing::Bytes(dataBytes), PROT_READ | PROT_WRITE, MAP_SHARED, 3, 0);
    close(3);
    return mapped == MAP_FAILED ? nullptr : static_cast<CNetRing*>(mapped);
}

// One packet to the engine's ring or the stream; false once it cannot go on.
bool Deliver(Output& output, const pcap_pkthdr* header, const u_char* bytes)
{
    if (output.realtime)
        Pace(output, header);
    if (output.ring)
    {
        if (RingWrite(output, header, bytes))
            return true;
        output.failed = true;
        return false;
    }
    const std::uint32_t record[4] = {static_cast<std::uint32_t>(header->ts.tv_sec),
                                     static_cast<std::uint32_t>(header->ts.tv_usec), header->caplen,
                                     header->len};
    Append(output, record, sizeof record);
    Append(output, bytes, header->caplen);
    if (output.eager || output.buffer.size() >= kBlockBytes)
        Flush(output);
    return !output.failed;
}

void OnPacket(u_char* user, const pcap_pkthdr* header, const u_char* bytes)
{
    if (!Deliver(*reinterpret_cast<Output*>(user), header, bytes) && g_pcap)
        pcap_breakloop(g_pcap);
}

// A classic pcap file read straight into the engine's ring: large reads
// and one copy a packet, where libpcap's reader makes two stdio calls and
// a copy per packet. Any other format (pcapng) goes through libpcap.
// Owned by main, which alone uses it; it reads the descriptor libpcap
// opened (by offset, so libpcap's own stream is left as it was).
class SavefileReader
{
public:
    // True when `fd` starts with a classic pcap header.
    bool Open(int fd)
    {
        std::uint8_t header[24];
        if (pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header))
            return false;
        std::uint32_t magic = 0;
        std::memcpy(&magic, header, 4);
        if (magic == 0xa1b2c3d4u || magic == 0xa1b23c4du)
            m_swapped = false;
        else if (magic == 0xd4c3b2a1u || magic == 0x4d3cb2a1u)
            m_swapped = true;
        else
            return false;
        m_nano = magic == 0xa1b23c4du || magic == 0x4d3cb2a1u;
        m_snap = Field(header + 16);
        if (m_snap == 0 || m_snap > kSnapLength)
            m_snap = kSnapLength; // as libpcap takes a header's odd snap length
        m_fd = fd;
        m_offset = sizeof header;
        m_buffer.resize(kReadBytes);
        return true;
    }

    // Hands every record to `write`; 0 at the end of the file, else an exit code.
    template <typename Write> int Run(Write&& write)
    {
        while (!g_stop)
        {
            if (m_end - m_at < 16 && !Fill(16))
                return m_end == m_at ? 0 : Truncated();
            const std::uint8_t* record = m_buffer.data() + m_at;
            pcap_pkthdr header{};
            header.ts.tv_sec = static_cast<time_t>(Field(record));
            header.ts.tv_usec =
                static_cast<suseconds_t>(m_nano ? Field(record + 4) / 1000 : Field(record + 4));
            const std::uint32_t stored = Field(record + 8);
            header.len = Field(record + 12);
            if (stored > static_cast<std::uint32_t>(kSnapLength))
            {
                std::fprintf(stderr, "corvane-capture: invalid packet capture length %u\n", stored);
                return kExitBadFile;
            }
            // Beyond the file's snap length a record is cut, as libpcap does.
            header.caplen = std::min(stored, m_snap);
            header.len = std::max(header.len, header.caplen);
            if (m_end - m_at < 16 + size_t{stored} && !Fill(16 + size_t{stored}))
                return Truncated();
            if (!write(header, m_buffer.data() + m_at + 16))
                return -1;
            m_at += 16 + size_t{stored};
        }
        return 0;
    }

private:
    // Small enough to stay in the core's cache between the read and the copy;
    // grown for a larger record.
    static constexpr size_t kReadBytes = 128u << 10;

    std::uint32_t Field(const std::uint8_t* at) const
    {
        std::uint32_t value = 0;
        std::memcpy(&value, at, 4);
        return m_swapped ? __builtin_bswap32(value) : value;
    }

    // At least `need` bytes from m_at on, unless the file ends first.
    bool Fill(size_t need)
    {
        std::memmove(m_buffer.data(), m_buffer.data() + m_at, m_end - m_at);
        m_end -= m_at;
        m_at = 0;
        if (m_buffer.size() < need)
            m_buffer.resize(need);
        while (m_end < need)
        {
            const ssize_t got = pread(m_fd, m_buffer.data() + m_end, m_buffer.size() - m_end, m_offset);
            if (got < 0 && errno == EINTR && !g_stop)
                continue;
            if (got <= 0)
                return false;
            m_end += static_cast<size_t>(got);
            m_offset += got;
        }
        return true;
    }

    int Truncated() const
    {
        if (g_stop)
            return 0; // stopped in the middle of a read
        std::fprintf(stderr, "corvane-capture: truncated capture file\n");
        return kExitBadFile;
    }

    int m_fd = -1;
    off_t m_offset = 0;
    bool m_swapped = false;
    bool m_nano = false;
    std::uint32_t m_snap = kSnapLength;
    std::vector<std::uint8_t> m_buffer;
    size_t m_at = 0;
    size_t m_end = 0;
};

// The filter the engine asks for, applied when its request changed; the
// engine waits for the echo before it promises a capture log every packet.
void FollowFilterRequest(Output& output, std::uint32_t& applied)
{
    CNetRing& ring = *output.ring;
    const std::uint32_t request = ring.filterRequest.load(std::memory_order_acquire);
    if (request == applied)
        return;
    applied = request;
    SetKernelFilter(ring.captureAll.load() != 0);
    ring.filterApplied.store(request, std::memory_order_release);
    CNetRing::Wake(ring.filterApplied);
}

// Reads the engine's nudges from standard output (a socket the engine made);
// false once the engine is gone.
bool DrainNudges()
{
    char nudges[64];
    for (;;)
    {
        const ssize_t got = recv(STDOUT_FILENO, nudges, sizeof nudges, MSG_DONTWAIT);
        if (got == static_cast<ssize_t>(sizeof nudges) || (got < 0 && errno == EINTR))
            continue;
        if (got > 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)))
            return true;
        return false;
    }
}

// The kernel capture's counts (drops included in what it received) for the engine.
void StoreStats(Output& output)
{
    pcap_stat stats{};
    if (pcap_stats(g_pcap, &stats) != 0)
        return;
    output.ring->kernelReceived.store(stats.ps_recv);
    output.ring->kernelDrops.store(stats.ps_drop);
}

int Usage()
{
    std::fprintf(stderr, "usage: corvane-capture -i INTERFACE | -r FILE [--realtime]\n");
    return kExitError;
}

int OpenLive(const char* device, char* error)
{
    if (!ValidInterface(device) || !ListedInterface(device))
    {
        std::fprintf(stderr, "corvane-capture: '%s' is not a network interface\n",
                     ValidInterface(device) ? device : "?");
        return kExitNoDevice;
    }
    g_pcap = pcap_create(device, error);
    if (!g_pcap)
    {
        std::fprintf(stderr, "corvane-capture: %s\n", error);
        return kExitNoDevice;
    }
    pcap_set_snaplen(g_pcap, kSnapLength);
    pcap_set_promisc(g_pcap, 1);
    // Not immediate mode: libpcap then uses TPACKET_V3, whose blocks hand
    // over many packets per wake-up.
    pcap_set_immediate_mode(g_pcap, 0);
    pcap_set_timeout(g_pcap, kBlockTimeoutMs);
    pcap_set_buffer_size(g_pcap, kBufferBytes);
    const int status = pcap_activate(g_pcap);
    if (status < 0)
    {
        std::fprintf(stderr, "corvane-capture: %s: %s\n", device, pcap_geterr(g_pcap));
        pcap_close(g_pcap);
        g_pcap = nullptr;
        if (status == PCAP_ERROR_PERM_DENIED || status == PCAP_ERROR_PROMISC_PERM_DENIED)
            return kExitNotPermitted;
        if (status == PCAP_ERROR_NO_SUCH_DEVICE || status == PCAP_ERROR_IFACE_NOT_UP)
            return kExitNoDevice;
        return kExitError;
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // Nothing left capturing when the engine's process ends.
    const pid_t engine = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != engine)
        return kExitError;

    bool file = false;
    bool realtime = false;
    const char* source = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if ((arg == "-i" || arg == "-r") && i + 1 < argc && !source)
        {
            file = arg == "-r";
            source = argv[++i];
        }
        else if (arg == "--realtime")
            realtime = true;
        else
            return Usage();
    }
    if (!source)
        return Usage();

    char error[PCAP_ERRBUF_SIZE] = {};
    if (file)
    {
        // A file is read with the caller's own rights only.
        if (!DropCapabilities())
            return kExitError;
        g_pcap = pcap_open_offline(source, error);
        if (!g_pcap)
        {
            std::fprintf(stderr, "corvane-capture: %s\n", error);
            return kExitBadFile;
        }
    }
    else
    {
        const int failed = OpenLive(source, error);
        if (failed)
            return failed;
        if (!DropCapabilities())
        {
            std::fprintf(stderr, "corvane-capture: cannot drop capabilities\n");
            return kExitError;
        }
    }

    struct sigaction action
    {
    };
    action.sa_handler = OnSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_DFL);

    Output output;
    output.realtime = realtime;
    struct stat input = {};
    output.eager = realtime || (file && (stat(source, &input) != 0 || !S_ISREG(input.st_mode)));
    output.ring = MapRing(output.dataBytes);
    output.live = !file;
    // Run by hand or told so by the engine, nothing is filtered.
    std::uint32_t filterRequest = 0;
    if (!file && output.ring)
    {
        filterRequest = output.ring->filterRequest.load(std::memory_order_acquire);
        if (!SetKernelFilter(output.ring->captureAll.load() != 0))
            std::fprintf(stderr, "corvane-capture: no kernel filter; every packet is read\n");
        output.ring->filterApplied.store(filterRequest, std::memory_order_release);
        CNetRing::Wake(output.ring->filterApplied);
    }
    else if (!file && !SetKernelFilter(true))
        std::fprintf(stderr, "corvane-capture: no kernel filter; every packet is read\n");
    // Now the engine knows the capture is open.
    if (output.ring)
    {
        std::uint8_t ready[5] = {'R'};
        const std::uint32_t link = static_cast<std::uint32_t>(pcap_datalink(g_pcap));
        std::memcpy(ready + 1, &link, sizeof link);
        if (write(STDOUT_FILENO, ready, sizeof ready) != static_cast<ssize_t>(sizeof ready))
            return kExitError;
    }
    else if (!WriteStreamHeader(output))
        return kExitError;

    int result = 0;
    SavefileReader savefile;
    if (file && !output.eager && savefile.Open(fileno(pcap_file(g_pcap))))
    {
        result = savefile.Run([&](const pcap_pkthdr& header, const std::uint8_t* bytes)
                              { return Deliver(output, &header, bytes); });
        if (result < 0)
            result = 0; // stopped, or the engine is gone
        if (!output.failed)
            output.failed = output.ring ? !Publish(output) : !Flush(output);
        pcap_close(g_pcap);
        if (output.damaged)
        {
            std::fprintf(stderr, "corvane-capture: the engine's side of the ring is damaged\n");
            return kExitDamaged;
        }
        return result;
    }
    timespec statsAt{};
    // Live: the kernel hands over a block only once it holds a packet, so a
    // quiet link would block pcap_dispatch for good; wait in poll(2) with a
    // timeout instead, so the counts stay current. The engine nudges us
    // through standard output when it changed the filter it wants.
    const int selectable = file ? -1 : pcap_get_selectable_fd(g_pcap);
    if (selectable >= 0 && pcap_setnonblock(g_pcap, 1, error) != 0)
    {
        std::fprintf(stderr, "corvane-capture: %s\n", error);
        return kExitError;
    }
    struct stat out = {};
    const bool nudged =
        selectable >= 0 && output.ring && fstat(STDOUT_FILENO, &out) == 0 && S_ISSOCK(out.st_mode);
    bool more = false; // the last dispatch stopped at its bound
    while (!g_stop)
    {
        if (nudged)
            FollowFilterRequest(output, filterRequest);
        if (selectable >= 0 && !more)
        {
            pollfd ready[2] = {{selectable, POLLIN, 0}, {STDOUT_FILENO, POLLIN, 0}};
            if (poll(ready, nudged ? 2 : 1, kIdleWakeMs) < 0 && errno != EINTR)
                break;
            if (g_stop)
                break;
            if (nudged && ready[1].revents)
            {
                if ((ready[1].revents & (POLLERR | POLLHUP | POLLNVAL)) || !DrainNudges())
                    break; // the engine is gone
                continue;
            }
        }
        const int most = file ? kPublishEvery : kDispatchMost;
        const int count = pcap_dispatch(g_pcap, most, OnPacket, reinterpret_cast<u_char*>(&output));
        more = !file && count >= most;
        if (output.ring && !output.failed && !Publish(output, count == 0 || !file))
            output.failed = true;
        if (output.ring && !file)
        {
            // The kernel's count, about once a second (a system call).
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
            if (now.tv_sec != statsAt.tv_sec)
            {
                statsAt = now;
                StoreStats(output);
            }
        }
        if (count < 0)
        {
            if (count == PCAP_ERROR && !g_stop)
            {
                std::fprintf(stderr, "corvane-capture: %s\n", pcap_geterr(g_pcap));
                result = file ? kExitBadFile : kExitNoDevice;
            }
            break;
        }
        if (output.failed || !Flush(output))
            break;
        if (file && count == 0)
            break;
    }
    Flush(output);
    if (output.ring && !file)
        StoreStats(output);
    pcap_close(g_pcap);
    if (output.damaged)
    {
        std::fprintf(stderr, "corvane-capture: the engine's side of the ring is damaged\n");
        return kExitDamaged;
    }
    return result;
}
