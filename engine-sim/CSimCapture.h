/*
 * Declares one diagnostic capture that the device owns and drives. Open must succeed before
 * packets can be stored, and a non-null m_dumper is what marks the capture as open. The device
 * then calls Announce for each port and, on every audio chunk, Update, which keeps the progress of
 * calls in m_tracks. The filter can change while the capture runs.
 */
#pragma once
#include "CCaptureFilter.h"
#include "CSimFrame.h"
#include "CSimPhone.h"
#include "CSimSip.h"

#include <array>
#include <cstdint>
#include <string>

// Forward declarations keep the libpcap headers out of the files that include this one.
struct pcap;
struct pcap_dumper;
class CSimPort;
class CSimVoipLog;

// One running diagnostic capture: a libpcap savefile of synthesized SIP,
// RTP and ARP traffic of the phones, with notes in the shared text log.
class CSimCapture
{
public:
    CSimCapture(int port, CSimVoipLog& log);
    ~CSimCapture();
    // Copying is barred because two objects would then hold the same raw libpcap pointers.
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

private:
    struct Track
    {
        bool active = false;
        unsigned serial = 0;
        CSimPhone phone;
        CSimSip::Dialog dialog;
        // The sequence numbers are 16 bits wide and wrap from 65535 to 0. Each direction has its
        // own set.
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

    // Udp and Tcp do not exclude each other: kFilterUdpTcp and kFilterAll make both true.
    bool Udp() const
    {
        return m_filter == CCaptureFilter::kFilterUdp || m_filter == CCaptureFilter::kFilterUdpTcp ||
               m_filter == CCaptureFilter::kFilterAll;
    }
    bool Tcp() const
    {
        return m_filter == CCaptureFilter::kFilterTcp || m_filter == CCaptureFilter::kFilterUdpTcp ||
               m_filter == CCaptureFilter::kFilterAll;
    }
    bool Everything() const { return m_filter == CCaptureFilter::kFilterAll; }

    void Write(const CSimFrame::Bytes& frame);
    void Sip(const CSimPhone& phone, bool fromPhone, const std::string& text);
    void Register(const CSimPhone& phone, Track& track);
    void Arp(const CSimPhone& phone);
    void Rtp(const CSimPort& port, Track& track);
    CSimFrame::Bytes Payload(const CSimPhone& phone, const float* samples, std::uint32_t seed) const;

    int m_port;
    // Held by reference, so the log must outlive the capture.
    CSimVoipLog& m_log;
    std::string m_fileName;
    pcap* m_pcap = nullptr;
    pcap_dumper* m_dumper = nullptr;
    int m_filter = CCaptureFilter::kFilterAll;
    long m_packets = 0;
    CSimFrame m_frames;
    std::array<Track, 9> m_tracks;
};
