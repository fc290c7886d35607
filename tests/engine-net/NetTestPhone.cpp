// The two ends of the live capture test, each run in a network namespace of
// the test. The phone registers over TCP, calls over UDP, waits for the
// answer, talks RTP (a 425 Hz tone at 40 % in mu-law) with two RFC 4733
// digits for two seconds and hangs up. The PBX takes the registration,
// answers the call with SDP and waits for the BYE.
//   net_test_phone PHONE_IP PBX_IP
//   net_test_phone pbx PBX_IP
#include "CSimG711.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// RTP of many calls, `count` frames at `rate` frames/s, from SRC to DST;
// prints how many were sent.
int Flood(const char* src, const char* dst, long count, long rate)
{
    const int s = Bound(SOCK_DGRAM, src, 0);
    const int calls = 400;
    std::vector<std::uint8_t> payload(160, 0xFF);
    std::vector<std::vector<std::uint8_t>> packets;
    std::vector<sockaddr_in> targets;
    for (int call = 0; call < calls; ++call)
    {
        packets.push_back(Rtp(0, 1, 0, payload));
        targets.push_back(Address(dst, 20000 + 2 * call));
    }
    constexpr int kBatch = 32;
    long sent = 0;
    const auto start = std::chrono::steady_clock::now();
    while (sent < count)
    {
        mmsghdr messages[kBatch] = {};
        iovec parts[kBatch] = {};
        const int n = static_cast<int>(std::min<long>(kBatch, count - sent));
        for (int i = 0; i < n; ++i)
        {
            const int call = static_cast<int>((sent + i) % calls);
            packets[call][2] = static_cast<std::uint8_t>((sent + i) >> 8);
            packets[call][3] = static_cast<std::uint8_t>(sent + i);
            parts[i] = {packets[call].data(), packets[call].size()};
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_hdr.msg_name = &targets[call];
            messages[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
        }
        const int done = sendmmsg(s, messages, static_cast<unsigned>(n), 0);
        if (done < 0)
        {
            if (errno == ENOBUFS || errno == EAGAIN || errno == ECONNREFUSED)
                continue;
            std::perror("sendmmsg");
            return 2;
        }
        sent += done;
        if (rate > 0)
            std::this_thread::sleep_until(start + std::chrono::microseconds(sent * 1000000 / rate));
    }
    close(s);
    std::printf("%ld\n", sent);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 6 && std::string(argv[1]) == "flood")
        return Flood(argv[2], argv[3], std::atol(argv[4]), std::atol(argv[5]));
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
