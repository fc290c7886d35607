#pragma once
// Builds the frames of test traffic: Ethernet (with 802.1Q tags), Linux
// cooked or raw IP, IPv4/IPv6 (with fragments), UDP and TCP, SIP and RTP,
// and writes them as libpcap capture files (or into a FIFO, step by step).

#include "CSimG711.h"

#include <arpa/inet.h>
#include <pcap/pcap.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

struct NetEnd
{
    std::string ip; // IPv4 or IPv6 literal
    std::uint16_t port = 0;
    std::uint8_t mac[6] = {};
};

inline NetEnd MakeEnd(const std::string& ip, std::uint16_t port, std::uint8_t last)
{
    NetEnd end;
    end.ip = ip;
    end.port = port;
    const std::uint8_t mac[6] = {0x02, 0x1a, 0x2b, 0x3c, 0x4d, last};
    std::copy(mac, mac + 6, end.mac);
    return end;
}

class NetPackets
{
public:
    enum class Link
    {
        Ethernet,
        Cooked,
        Raw
    };

    Link link = Link::Ethernet;
    std::vector<int> vlans;  // outermost first
    size_t fragmentSize = 0; // IP payload bytes per fragment; 0: no fragments
    bool reverseFragments = false;

    int LinkType() const
    {
        return link == Link::Ethernet ? DLT_EN10MB : link == Link::Cooked ? DLT_LINUX_SLL : DLT_RAW;
    }

    static void Put16(Bytes& b, unsigned v)
    {
        b.push_back(static_cast<std::uint8_t>(v >> 8));
        b.push_back(static_cast<std::uint8_t>(v));
    }
    static void Put32(Bytes& b, std::uint32_t v)
    {
        Put16(b, v >> 16);
        Put16(b, v & 0xFFFF);
    }

    // The frames of one UDP datagram (several when fragmented).
    std::vector<Bytes> Udp(const NetEnd& from, const NetEnd& to, const Bytes& payload)
    {
        Bytes udp;
        Put16(udp, from.port);
        Put16(udp, to.port);
        Put16(udp, static_cast<unsigned>(payload.size() + 8));
        Put16(udp, 0);
        udp.insert(udp.end(), payload.begin(), payload.end());
        return Ip(from, to, 17, udp);
    }
    std::vector<Bytes> Udp(const NetEnd& from, const NetEnd& to, const std::string& text)
    {
        return Udp(from, to, Bytes(text.begin(), text.end()));
    }

    std::vector<Bytes> Tcp(const NetEnd& from, const NetEnd& to, std::uint32_t seq, std::uint8_t flags,
                           const std::string& text)
    {
        Bytes tcp;
        Put16(tcp, from.port);
        Put16(tcp, to.port);
        Put32(tcp, seq);
        Put32(tcp, 0);
        tcp.push_back(0x50);
        tcp.push_back(flags);
        Put16(tcp, 65535);
        Put16(tcp, 0);
        Put16(tcp, 0);
        tcp.insert(tcp.end(), text.begin(), text.end());
        return Ip(from, to, 6, tcp);
    }

    Bytes Arp(const NetEnd& from)
    {
        Bytes arp = {0, 1, 8, 0, 6, 4, 0, 1};
        arp.insert(arp.end(), from.mac, from.mac + 6);
        for (int i = 0; i < 14; ++i)
            arp.push_back(0);
        return Frame(from, NetEnd(), 0x0806, arp, true);
    }

    static Bytes Rtp(int payloadType, std::uint16_t seq, std::uint32_t timestamp, std::uint32_t ssrc,
                     const Bytes& payload, bool marker = false)
    {
        Bytes rtp = {0x80, static_cast<std::uint8_t>(payloadType | (marker ? 0x80 : 0))};
        Put16(rtp, seq);
        Put32(rtp, timestamp);
        Put32(rtp, ssrc);
        rtp.insert(rtp.end(), payload.begin(), payload.end());
        return rtp;
    }

private:
    Bytes Frame(const NetEnd& from, const NetEnd& to, unsigned type, const Bytes& payload,
                bool broadcast = false)
    {
        Bytes frame;
        if (link == Link::Raw)
            return payload;
        if (link == Link::Cooked)
        {
            Put16(frame, 0); // sent to us
            Put16(frame, 1); // ARPHRD_ETHER
            Put16(frame, 6);
            frame.insert(frame.end(), from.mac, from.mac + 6);
            Put16(frame, 0);
            Put16(frame, type);
        }
        else
        {
            if (broadcast)
                frame.insert(frame.end(), 6, 0xFF);
            else
                frame.insert(frame.end(), to.mac, to.mac + 6);
            frame.insert(frame.end(), from.mac, from.mac + 6);
            for (size_t i = 0; i < vlans.size(); ++i)
            {
                Put16(frame, i == 0 && vlans.size() > 1 ? 0x88A8 : 0x8100);
                Put16(frame, static_cast<unsigned>(vlans[i]));
            }
            Put16(frame, type);
        }
        frame.insert(frame.end(), payload.begin(), payload.end());
        return frame;
    }

    std::vector<Bytes> Ip(const NetEnd& from, const NetEnd& to, int protocol, const Bytes& transport)
    {
        const bool v6 = from.ip.find(':') != std::string::npos;
        std::uint8_t src[16] = {}, dst[16] = {};
        if (inet_pton(v6 ? AF_INET6 : AF_INET, from.ip.c_str(), src) != 1 ||
            inet_pton(v6 ? AF_INET6 : AF_INET, to.ip.c_str(), dst) != 1)
            throw std::runtime_error("bad address " + from.ip + " " + to.ip);
        ++m_id;
        std::vector<std::pair<size_t, size_t>> pieces; // offset, length
        if (fragmentSize == 0 || transport.size() <= fragmentSize)
            pieces.push_back({0, transport.size()});
        else
            for (size_t at = 0; at < transport.size(); at += fragmentSize)
                pieces.push_back({at, std::min(fragmentSize, transport.size() - at)});
        const bool fragmented = pieces.size() > 1;
        std::vector<Bytes> frames;
        for (const auto& [offset, length] : pieces)
        {
            const bool more = offset + length < transport.size();
            Bytes ip;
            if (!v6)
            {
                ip = {0x45, 0};
                Put16(ip, static_cast<unsigned>(20 + length));
                Put16(ip, m_id);
                Put16(ip, static_cast<unsigned>((more ? 0x2000 : 0) | (offset / 8)));
                ip.push_back(64);
                ip.push_back(static_cast<std::uint8_t>(protocol));
                Put16(ip, 0);
                ip.insert(ip.end(), src, src + 4);
                ip.insert(ip.end(), dst, dst + 4);
            }
            else
            {
                ip = {0x60, 0, 0, 0};
                Put16(ip, static_cast<unsigned>(length + (fragmented ? 8 : 0)));
                ip.push_back(static_cast<std::uint8_t>(fragmented ? 44 : protocol));
                ip.push_back(64);
                ip.insert(ip.end(), src, src + 16);
                ip.insert(ip.end(), dst, dst + 16);
                if (fragmented)
                {
                    ip.push_back(static_cast<std::uint8_t>(protocol));
                    ip.push_back(0);
                    Put16(ip, static_cast<unsigned>(offset | (more ? 1 : 0)));
                    Put32(ip, m_id);
                }
            }
            ip.insert(ip.end(), transport.begin() + static_cast<std::ptrdiff_t>(offset),
                      transport.begin() + static_cast<std::ptrdiff_t>(offset + length));
            frames.push_back(Frame(from, to, v6 ? 0x86DD : 0x0800, ip));
        }
        if (reverseFragments)
            std::reverse(frames.begin(), frames.end());
        return frames;
    }

    unsigned m_id = 0x100;
};

// A capture file (or FIFO) being written; packets are 20 ms apart unless told.
class PcapWriter
{
public:
    PcapWriter(const std::string& path, int linkType)
    {
        m_dead = pcap_open_dead(linkType, 262144);
        m_file = std::fopen(path.c_str(), "wb");
        if (!m_dead || !m_file)
            throw std::runtime_error("cannot write " + path);
        m_dumper = pcap_dump_fopen(m_dead, m_file);
        if (!m_dumper)
            throw std::runtime_error("cannot write " + path);
        Flush();
    }
    ~PcapWriter() { Close(); }
    PcapWriter(const PcapWriter&) = delete;
    PcapWriter& operator=(const PcapWriter&) = delete;

    void Write(const Bytes& frame)
    {
        pcap_pkthdr header{};
        header.ts.tv_sec = static_cast<time_t>(m_time);
        header.ts.tv_usec = static_cast<suseconds_t>((m_time - std::floor(m_time)) * 1e6);
        header.caplen = header.len = static_cast<bpf_u_int32>(frame.size());
        pcap_dump(reinterpret_cast<u_char*>(m_dumper), &header, frame.data());
        ++m_count;
    }
    void Write(const std::vector<Bytes>& frames)
    {
        for (const Bytes& frame : frames)
            Write(frame);
    }
    void Advance(double seconds) { m_time += seconds; }
    void Flush() { pcap_dump_flush(m_dumper); }
    void Close()
    {
        if (m_dumper)
        {
            pcap_dump_close(m_dumper); // closes the file too
            m_dumper = nullptr;
            m_file = nullptr;
        }
        if (m_dead)
        {
            pcap_close(m_dead);
            m_dead = nullptr;
        }
    }
    long Count() const { return m_count; }

private:
    pcap_t* m_dead = nullptr;
    std::FILE* m_file = nullptr;
    pcap_dumper_t* m_dumper = nullptr;
    double m_time = 1700000000.0;
    long m_count = 0;
};

// SIP texts of a simple call.
struct SipCall
{
    std::string callId = "call-1@test";
    std::string caller = "sip:201@pbx.test";
    std::string callee = "sip:01632960123@pbx.test";
    std::string transport = "UDP";

    static std::string Sdp(const std::string& ip, int port, const std::string& formats = "0 101",
                           const std::string& extra = "a=rtpmap:101 telephone-event/8000\r\n")
    {
        const bool v6 = ip.find(':') != std::string::npos;
        return "v=0\r\no=- 1 1 IN " + std::string(v6 ? "IP6 " : "IP4 ") + ip + "\r\ns=-\r\nc=IN " +
               (v6 ? "IP6 " : "IP4 ") + ip + "\r\nt=0 0\r\nm=audio " + std::to_string(port) + " RTP/AVP " +
               formats + "\r\n" + extra;
    }

    std::string Request(const std::string& method, const std::string& uri, const std::string& from,
                        const std::string& to, int cseq, const std::string& body = "",
                        const std::string& type = "application/sdp") const
    {
        std::string text = method + " " + uri + " SIP/2.0\r\nVia: SIP/2.0/" + transport +
                           " host;branch=z9hG4bK" + std::to_string(cseq) + "\r\nFrom: <" + from +
                           ">;tag=a1\r\nTo: <" + to + ">\r\nCall-ID: " + callId +
                           "\r\nCSeq: " + std::to_string(cseq) + " " + method + "\r\nMax-Forwards: 70\r\n";
        if (!body.empty())
            text += "Content-Type: " + type + "\r\n";
        return text + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }

    std::string Response(int status, const std::string& reason, const std::string& method, int cseq,
                         const std::string& from, const std::string& to, const std::string& body = "") const
    {
        std::string text = "SIP/2.0 " + std::to_string(status) + " " + reason + "\r\nVia: SIP/2.0/" +
                           transport + " host;branch=z9hG4bK" + std::to_string(cseq) + "\r\nFrom: <" + from +
                           ">;tag=a1\r\nTo: <" + to + ">;tag=b2\r\nCall-ID: " + callId +
                           "\r\nCSeq: " + std::to_string(cseq) + " " + method + "\r\n";
        if (!body.empty())
            text += "Content-Type: application/sdp\r\n";
        return text + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }

    std::string Register(const std::string& aor, int cseq = 1) const
    {
        return Request("REGISTER", "sip:pbx.test", aor, aor, cseq);
    }
    std::string Invite(const std::string& sdp) const
    {
        return Request("INVITE", callee, caller, callee, 1, sdp);
    }
    std::string Ok(const std::string& sdp) const
    {
        return Response(200, "OK", "INVITE", 1, caller, callee, sdp);
    }
    std::string Ack() const { return Request("ACK", callee, caller, callee, 1); }
    std::string Bye() const { return Request("BYE", callee, caller, callee, 2); }
};

// G.711 payload of a tone: `peak` of full scale, 160 samples from sample `start`.
inline Bytes TonePayload(bool muLaw, double peak, long start, double hz = 425.0)
{
    Bytes payload;
    for (long i = start; i < start + 160; ++i)
    {
        const double value = peak * 32767.0 * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / 8000.0);
        const auto sample = static_cast<std::int16_t>(std::lround(value));
        payload.push_back(muLaw ? CSimG711::EncodeMuLaw(sample) : CSimG711::EncodeALaw(sample));
    }
    return payload;
}
