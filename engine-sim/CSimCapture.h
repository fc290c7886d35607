#pragma once
#include "CSimFrame.h"
#include "CSimPhone.h"
#include "CSimSip.h"

#include <array>
#include <cstdint>
#include <string>

struct pcap;
struct pcap_dumper;
class CSimPort;
class CSimVoipLog;

// One running diagnostic capture: a libpcap savefile of synthesized SIP,
// RTP and ARP traffic of the phones, with notes in the shared text log.
class CSimCapture
{
public:
    static constexpr int kFilterUdp = 1;
    static constexpr int kFilterTcp = 2;
    static constexpr int kFilterUdpTcp = 3;
    static constexpr int kFilterAll = 255;

    CSimCapture(int port, CSimVoipLog& log);
    ~CSimCapture();
    CSimCapture(const CSimCapture&) = delete;
    CSimCapture& operator=(const CSimCapture&) = delete;

    bool Open(const std::string& path, int filter, const std::string& device);
    void Close();
    bool IsOpen() const { return m_dumper != nullptr; }

    void SetFilter(int filter) { m_filter = filter; }
    // At capture start: what the phones send while idle.
    void Announce(const CSimPort& port);
    // Every 20 ms for every port: follows calls and writes their packets.
    void Update(const CSimPort& port);

    static std::string FilterName(int filter);

private:
    struct Track
    {
        bool active = false;
        unsigned serial = 0;
        CSimPhone phone;
        CSimSip::Dialog dialog;
        std::uint16_t seqOut = 0;
        std::uint16_t seqIn = 0;
        std::uint32_t tsOut = 0;
        std::uint32_t tsIn = 0;
        std::uint32_t ssrcOut = 0;
        std::uint32_t ssrcIn = 0;
        std::uint32_t tcpOut = 0;
        std::uint32_t tcpIn = 0;
        unsigned registers = 0;
        long rtpPackets = 0;
        bool marker = true;
    };

    bool Udp() const { return m_filter == kFilterUdp || m_filter == kFilterUdpTcp || m_filter == kFilterAll; }
    bool Tcp() const { return m_filter == kFilterTcp || m_filter == kFilterUdpTcp || m_filter == kFilterAll; }
    bool Everything() const { return m_filter == kFilterAll; }

    void Write(const CSimFrame::Bytes& frame);
    void Sip(const CSimPhone& phone, bool fromPhone, const std::string& text);
    void Register(const CSimPhone& phone, Track& track);
    void Arp(const CSimPhone& phone);
    void Rtp(const CSimPort& port, Track& track);
    CSimFrame::Bytes Payload(const CSimPhone& phone, const float* samples, std::uint32_t seed) const;

    int m_port;
    CSimVoipLog& m_log;
    std::string m_fileName;
    pcap* m_pcap = nullptr;
    pcap_dumper* m_dumper = nullptr;
    int m_filter = kFilterAll;
    long m_packets = 0;
    CSimFrame m_frames;
    std::array<Track, 9> m_tracks;
};
