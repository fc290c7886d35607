// The two ends of the live capture test, each run in a network namespace of
// the test. The phone registers over TCP, calls over UDP, waits for the
// answer, talks RTP (a 425 Hz tone at 40 % in mu-law) with two RFC 4733
// digits for two seconds and hangs up. The PBX takes the registration,
// answers the call with SDP and waits for the BYE.
//   net_test_phone PHONE_IP PBX_IP
//   net_test_phone pbx PBX_IP
//   net_test_phone flood SRC_IP DST_IP COUNT RATE [THREADS]
//   net_test_phone mark SRC_IP DST_IP COUNT RATE
// mark: the flood's RTP at RATE until a line (or the end) on standard input,
// then COUNT frames of IP protocol 253 (no UDP, no TCP) at RATE; prints how
// many of each were sent.
#include "CSimG711.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
sockaddr_in Address(const char* ip, int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, ip, &address.sin_addr);
    return address;
}

int Bound(int type, const char* ip, int port)
{
    const int s = socket(AF_INET, type, 0);
    const int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local = Address(ip, port);
    if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
    {
        std::perror("bind");
        _exit(2);
    }
    return s;
}

std::string Message(const std::string& start, const std::string& phone, const std::string& pbx,
                    const std::string& callId, const std::string& cseq, const std::string& transport,
                    const std::string& body = "")
{
    std::string text =
        start + "\r\nVia: SIP/2.0/" + transport + " " + phone + ":5060;branch=z9hG4bK" + callId +
        cseq.substr(0, 1) + "\r\nFrom: <sip:301@" + pbx +
        ">;tag=p1\r\nTo: <sip:" + (start.rfind("REGISTER", 0) == 0 ? "301@" + pbx : "0800123@" + pbx) +
        ">\r\nCall-ID: " + callId + "\r\nCSeq: " + cseq + "\r\nContact: <sip:301@" + phone + ":5060>\r\n";
    if (!body.empty())
        text += "Content-Type: application/sdp\r\n";
    return text + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::vector<std::uint8_t> Rtp(int type, std::uint16_t seq, std::uint32_t ts,
                              const std::vector<std::uint8_t>& payload)
{
    const std::uint8_t header[12] = {0x80,
                                     static_cast<std::uint8_t>(type),
                                     static_cast<std::uint8_t>(seq >> 8),
                                     static_cast<std::uint8_t>(seq),
                                     static_cast<std::uint8_t>(ts >> 24),
                                     static_cast<std::uint8_t>(ts >> 16),
                                     static_cast<std::uint8_t>(ts >> 8),
                                     static_cast<std::uint8_t>(ts),
                                     0,
                                     0,
                                     0x30,
                                     0x01};
    std::vector<std::uint8_t> packet(header, header + sizeof header);
    packet.resize(sizeof header + payload.size());
    std::copy(payload.begin(), payload.end(), packet.begin() + sizeof header);
    return packet;
}
} // namespace

int Pbx(const std::string& pbx)
{
    const int registrar = Bound(SOCK_STREAM, pbx.c_str(), 5060);
    const int proxy = Bound(SOCK_DGRAM, pbx.c_str(), 5060);
    listen(registrar, 1);
    const int connection = accept(registrar, nullptr, nullptr);
    char buffer[4096];
    while (connection >= 0 && recv(connection, buffer, sizeof buffer, 0) > 0)
    {
    }
    close(connection);
    timeval timeout{20, 0};
    setsockopt(proxy, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    for (;;)
    {
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t got =
            recvfrom(proxy, buffer, sizeof buffer - 1, 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (got <= 0)
            return 3;
        const std::string request(buffer, static_cast<size_t>(got));
        if (request.rfind("BYE ", 0) == 0)
            return 0;
        if (request.rfind("INVITE ", 0) != 0)
            continue;
        char phone[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, phone, sizeof phone);
        const std::string sdp =
            "v=0\r\no=- 2 2 IN IP4 " + pbx + "\r\ns=-\r\nc=IN IP4 " + pbx +
            "\r\nt=0 0\r\nm=audio 5004 RTP/AVP 0 101\r\na=rtpmap:101 telephone-event/8000\r\n";
        const std::string ok =
            "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP " + std::string(phone) + ":5060\r\nFrom: <sip:301@" + pbx +
            ">;tag=p1\r\nTo: <sip:0800123@" + pbx +
            ">;tag=x9\r\nCall-ID: live-1\r\nCSeq: 1 INVITE\r\nContent-Type: application/sdp\r\n"
            "Content-Length: " +
            std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
        sendto(proxy, ok.data(), ok.size(), 0, reinterpret_cast<sockaddr*>(&from), size);
    }
}

// RTP of many calls as fast as a mirror port of a loaded switch delivers it:
// complete Ethernet frames written to a packet socket, in batches. The frames
// are addressed to the phones' gateway (a MAC that is not the capturing
// interface's), so the receiving stack drops them without answering and
// every frame on the wire is one of ours.
//
// Thread use: Open once, then Send from any number of threads at once, each
// with its own socket and slots; the frames built by Open are only read.
// Owned by Flood, which outlives its sender threads.
class CFlood
{
public:
    static constexpr int kCalls = 400;
    static constexpr int kBatch = 64;
    static constexpr std::size_t kPayload = 160;
    static constexpr std::size_t kFrame = 14 + 20 + 8 + 12 + kPayload;

    bool Open(const char* src, const char* dst)
    {
        in_addr source{}, target{};
        if (inet_pton(AF_INET, src, &source) != 1 || inet_pton(AF_INET, dst, &target) != 1)
            return false;
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0)
            return false;
        for (ifaddrs* entry = list; entry; entry = entry->ifa_next)
            if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET &&
                reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr == source.s_addr)
                m_device = entry->ifa_name;
        freeifaddrs(list);
        m_index = static_cast<int>(if_nametoindex(m_device.c_str()));
        if (m_index == 0)
        {
            std::fprintf(stderr, "net_test_phone: no interface holds %s\n", src);
            return false;
        }
        std::uint8_t own[6] = {};
        if (!OwnAddress(own))
            return false;
        const std::uint8_t gateway[6] = {0x02, 0x00, 0x5e, 0x10, 0x02, 0x15};
        m_target = {};
        m_target.sll_family = AF_PACKET;
        m_target.sll_protocol = htons(ETH_P_IP);
        m_target.sll_ifindex = m_index;
        m_target.sll_halen = 6;
        std::memcpy(m_target.sll_addr, gateway, 6);
        for (int call = 0; call < kCalls; ++call)
            Build(call, own, gateway, source, target);
        return true;
    }

    // Frames i, i + step, i + 2 * step ... below `count`, at `rate` frames/s
    // (0: as fast as the socket takes them); returns how many went out.
    // With `marking`, RTP goes out (counted in `unmarked`, not in `count`)
    // until it is set, then `count` frames of protocol 253.
    long Send(int first, int step, long count, long rate, const std::atomic<bool>* marking = nullptr,
              long* unmarked = nullptr) const
    {
        const int s = socket(AF_PACKET, SOCK_RAW, 0); // protocol 0: this socket receives nothing
        if (s < 0)
        {
            std::perror("socket");
            return -1;
        }
        const int on = 1, bytes = 8 << 20;
        // Straight to the driver: a queueing discipline adds nothing on a veth.
        setsockopt(s, SOL_PACKET, PACKET_QDISC_BYPASS, &on, sizeof on);
        setsockopt(s, SOL_SOCKET, SO_SNDBUFFORCE, &bytes, sizeof bytes);
        std::vector<std::uint8_t> slots(kBatch * kFrame);
        mmsghdr messages[kBatch] = {};
        iovec parts[kBatch] = {};
        for (int i = 0; i < kBatch; ++i)
        {
            parts[i] = {slots.data() + i * kFrame, kFrame};
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_hdr.msg_name = const_cast<sockaddr_ll*>(&m_target);
            messages[i].msg_hdr.msg_namelen = sizeof m_target;
        }
        long frame = first, sent = 0, paced = 0;
        const long mine = count > first ? (count - first + step - 1) / step : 0;
        const auto start = std::chrono::steady_clock::now();
        while (sent < mine)
        {
            const bool marked = marking && marking->load();
            const int n = static_cast<int>(marking && !marked ? kBatch : std::min<long>(kBatch, mine - sent));
            for (int i = 0; i < n; ++i, frame += step)
                Fill(slots.data() + i * kFrame, frame, marking && marked);
            for (int done = 0; done < n;)
            {
                const int now = sendmmsg(s, messages + done, static_cast<unsigned>(n - done), 0);
                if (now < 0 && errno != ENOBUFS && errno != EAGAIN && errno != EINTR)
                {
                    std::perror("sendmmsg");
                    close(s);
                    return sent + done;
                }
                if (now <= 0)
                    std::this_thread::yield(); // the driver is full: let the receiving side run
                done += std::max(now, 0);
            }
            if (marking && !marked)
                *unmarked += n;
            else
                sent += n;
            paced += n;
            // Paced by the batch against the clock: late batches catch up.
            if (rate > 0)
                std::this_thread::sleep_until(start + std::chrono::nanoseconds(paced * 1000000000 / rate));
        }
        close(s);
        return sent;
    }

private:
    bool OwnAddress(std::uint8_t* own) const
    {
        const int s = socket(AF_INET, SOCK_DGRAM, 0);
        ifreq request{};
        std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", m_device.c_str());
        const bool got = s >= 0 && ioctl(s, SIOCGIFHWADDR, &request) == 0;
        if (s >= 0)
            close(s);
        if (got)
            std::memcpy(own, request.ifr_hwaddr.sa_data, 6);
        else
            std::perror("SIOCGIFHWADDR");
        return got;
    }

    static std::uint32_t Sum(const std::uint8_t* data, std::size_t size, std::uint32_t sum = 0)
    {
        for (std::size_t i = 0; i + 1 < size; i += 2)
            sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
        if (size % 2)
            sum += static_cast<std::uint32_t>(data[size - 1] << 8);
        return sum;
    }

    static std::uint16_t Fold(std::uint32_t sum)
    {
        while (sum >> 16)
            sum = (sum & 0xFFFF) + (sum >> 16);
        return static_cast<std::uint16_t>(~sum);
    }

    static void Put16(std::uint8_t* at, std::uint32_t value)
    {
        at[0] = static_cast<std::uint8_t>(value >> 8);
        at[1] = static_cast<std::uint8_t>(value);
    }

    // The call's frame with sequence number and timestamp 0, and the UDP
    // checksum over it, so a frame only adds those two in.
    void Build(int call, const std::uint8_t* own, const std::uint8_t* gateway, in_addr source, in_addr target)
    {
        std::uint8_t* f = m_frames[call];
        std::memset(f, 0, kFrame);
        std::memcpy(f, gateway, 6);
        std::memcpy(f + 6, own, 6);
        Put16(f + 12, ETH_P_IP);
        std::uint8_t* ip = f + 14;
        ip[0] = 0x45;
        ip[1] = 0xb8; // EF, as phones mark their voice
        Put16(ip + 2, kFrame - 14);
        ip[6] = 0x40; // DF
        ip[8] = 64;
        ip[9] = IPPROTO_UDP;
        std::memcpy(ip + 12, &source, 4);
        std::memcpy(ip + 16, &target, 4);
        Put16(ip + 10, Fold(Sum(ip, 20)));
        std::uint8_t* udp = ip + 20;
        Put16(udp, 30000 + 2 * call);
        Put16(udp + 2, 20000 + 2 * call);
        Put16(udp + 4, kFrame - 34);
        std::uint8_t* rtp = udp + 8;
        rtp[0] = 0x80;
        const std::uint32_t ssrc = 0x30010000u + static_cast<std::uint32_t>(call);
        Put16(rtp + 8, ssrc >> 16);
        Put16(rtp + 10, ssrc);
        std::memset(rtp + 12, 0xFF, kPayload); // mu-law silence
        std::uint32_t pseudo = Sum(ip + 12, 8) + IPPROTO_UDP + (kFrame - 34);
        m_sums[call] = Sum(udp, kFrame - 34, pseudo);
        // The same frame as protocol 253 (for experiments), which the
        // engine's kernel filter does not let through.
        std::memcpy(m_marked[call], f, kFrame);
        std::uint8_t* other = m_marked[call] + 14;
        other[9] = 253;
        Put16(other + 10, 0);
        Put16(other + 10, Fold(Sum(other, 20)));
    }

    void Fill(std::uint8_t* slot, long frame, bool marked) const
    {
        const int call = static_cast<int>(frame % kCalls);
        const auto round = static_cast<std::uint32_t>(frame / kCalls);
        const std::uint32_t seq = (round + 1) & 0xFFFF, ts = round * 160;
        std::memcpy(slot, marked ? m_marked[call] : m_frames[call], kFrame);
        std::uint8_t* udp = slot + 34;
        Put16(udp + 10, seq);
        Put16(udp + 12, ts >> 16);
        Put16(udp + 14, ts);
        const std::uint16_t check = Fold(m_sums[call] + seq + (ts >> 16) + (ts & 0xFFFF));
        Put16(udp + 6, check == 0 ? 0xFFFF : check);
    }

    std::string m_device;
    int m_index = 0;
    sockaddr_ll m_target{};
    std::uint8_t m_frames[kCalls][kFrame] = {};
    std::uint8_t m_marked[kCalls][kFrame] = {};
    std::uint32_t m_sums[kCalls] = {};
};

// `count` frames at `rate` frames/s from SRC to DST, shared by `threads`
// senders, each pinned to its own core of the allowed ones; prints how many
// were sent and in how many seconds.
int Flood(const char* src, const char* dst, long count, long rate, int threads)
{
    auto flood = std::make_unique<CFlood>();
    if (!flood->Open(src, dst))
        return 2;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    std::vector<int> cores;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            cores.push_back(cpu);
    std::vector<long> sent(static_cast<std::size_t>(threads), 0);
    std::vector<std::thread> senders;
    const auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < threads; ++t)
        senders.emplace_back(
            [&, t]
            {
                if (static_cast<int>(cores.size()) >= threads)
                {
                    cpu_set_t one;
                    CPU_ZERO(&one);
                    CPU_SET(cores[static_cast<std::size_t>(t)], &one);
                    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
                }
                sent[static_cast<std::size_t>(t)] = flood->Send(t, threads, count, rate / threads);
            });
    long total = 0;
    bool failed = false;
    for (int t = 0; t < threads; ++t)
    {
        senders[static_cast<std::size_t>(t)].join();
        failed = failed || sent[static_cast<std::size_t>(t)] < 0;
        total += std::max(sent[static_cast<std::size_t>(t)], 0L);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%ld %.6f\n", total, took.count());
    return failed ? 2 : 0;
}

// RTP until standard input has a line, then `count` frames of protocol 253;
// prints how many of each were sent.
int Mark(const char* src, const char* dst, long count, long rate)
{
    auto flood = std::make_unique<CFlood>();
    if (!flood->Open(src, dst))
        return 2;
    std::atomic<bool> marking{false};
    long unmarked = 0, marked = 0;
    std::thread sender([&] { marked = flood->Send(0, 1, count, rate, &marking, &unmarked); });
    std::string line;
    std::getline(std::cin, line);
    marking.store(true);
    sender.join();
    std::printf("%ld %ld\n", unmarked, marked);
    return marked < 0 ? 2 : 0;
}

int main(int argc, char** argv)
{
    if (argc == 6 && std::string(argv[1]) == "mark")
        return Mark(argv[2], argv[3], std::atol(argv[4]), std::atol(argv[5]));
    if ((argc == 6 || argc == 7) && std::string(argv[1]) == "flood")
        return Flood(argv[2], argv[3], std::atol(argv[4]), std::atol(argv[5]),
                     argc == 7 ? std::max(1, std::atoi(argv[6])) : 1);
    if (argc != 3)
        return 1;
    if (std::string(argv[1]) == "pbx")
        return Pbx(argv[2]);
    const std::string phone = argv[1], pbx = argv[2];

    // REGISTER over TCP, in two segments.
    const int tcp = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(tcp, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in registrar = Address(pbx.c_str(), 5060);
    // The PBX starts at the same time: give it a moment to listen.
    int tries = 0;
    while (connect(tcp, reinterpret_cast<sockaddr*>(&registrar), sizeof registrar) != 0)
    {
        if (++tries > 200)
        {
            std::perror("connect");
            return 2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    const std::string reg =
        Message("REGISTER sip:" + pbx + " SIP/2.0", phone, pbx, "reg-1", "1 REGISTER", "TCP");
    send(tcp, reg.data(), 30, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    send(tcp, reg.data() + 30, reg.size() - 30, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    close(tcp);

    // INVITE over UDP and wait for the answer.
    const int sip = Bound(SOCK_DGRAM, phone.c_str(), 5060);
    sockaddr_in proxy = Address(pbx.c_str(), 5060);
    const std::string sdp =
        "v=0\r\no=- 1 1 IN IP4 " + phone + "\r\ns=-\r\nc=IN IP4 " + phone +
        "\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0 101\r\na=rtpmap:101 telephone-event/8000\r\n";
    const std::string invite =
        Message("INVITE sip:0800123@" + pbx + " SIP/2.0", phone, pbx, "live-1", "1 INVITE", "UDP", sdp);
    sendto(sip, invite.data(), invite.size(), 0, reinterpret_cast<sockaddr*>(&proxy), sizeof proxy);
    timeval timeout{10, 0};
    setsockopt(sip, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    char answer[4096];
    if (recv(sip, answer, sizeof answer, 0) <= 0)
    {
        std::fprintf(stderr, "net_test_phone: no answer\n");
        return 3;
    }
    const std::string ack =
        Message("ACK sip:0800123@" + pbx + " SIP/2.0", phone, pbx, "live-1", "1 ACK", "UDP");
    sendto(sip, ack.data(), ack.size(), 0, reinterpret_cast<sockaddr*>(&proxy), sizeof proxy);

    // Two seconds of RTP, with the digits 1 and 2 in the middle.
    const int rtp = Bound(SOCK_DGRAM, phone.c_str(), 4000);
    sockaddr_in media = Address(pbx.c_str(), 5004);
    std::uint16_t seq = 1;
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i)
    {
        std::vector<std::uint8_t> payload;
        for (int k = 0; k < 160; ++k)
        {
            const double t = static_cast<double>(i * 160 + k) / 8000.0;
            payload.push_back(CSimG711::EncodeMuLaw(
                static_cast<std::int16_t>(std::lround(0.4 * 32767 * std::sin(2 * M_PI * 425 * t)))));
        }
        auto packet = Rtp(0, seq++, static_cast<std::uint32_t>(i * 160), payload);
        sendto(rtp, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&media), sizeof media);
        if (i == 40 || i == 60)
        {
            for (int k = 0; k < 3; ++k)
            {
                auto digit = Rtp(101, seq++, static_cast<std::uint32_t>(i * 160),
                                 {static_cast<std::uint8_t>(i == 40 ? 1 : 2),
                                  static_cast<std::uint8_t>(k == 2 ? 0x8a : 0x0a), 0, 160});
                sendto(rtp, digit.data(), digit.size(), 0, reinterpret_cast<sockaddr*>(&media), sizeof media);
            }
        }
        next += std::chrono::milliseconds(20);
        std::this_thread::sleep_until(next);
    }

    const std::string bye =
        Message("BYE sip:0800123@" + pbx + " SIP/2.0", phone, pbx, "live-1", "2 BYE", "UDP");
    sendto(sip, bye.data(), bye.size(), 0, reinterpret_cast<sockaddr*>(&proxy), sizeof proxy);
    close(rtp);
    close(sip);
    return 0;
}
