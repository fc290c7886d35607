#pragma once
#include "CCaptureFilter.h"

#include <cstdint>
#include <cstdio>
#include <string>

struct pcap;
struct pcap_dumper;
struct pcap_pkthdr;

// One running diagnostic capture: the packets seen on the capture
// interface, filtered by protocol, written to a libpcap savefile with the
// capture's link type. Capped in size. Owned by the engine, used under its lock.
class CNetCapture
{
public:
    static constexpr long long kMaxBytes = 512LL << 20;
    static constexpr std::size_t kBufferBytes = 1u << 20;

    CNetCapture() = default;
    ~CNetCapture() { Close(); }
    CNetCapture(const CNetCapture&) = delete;
    CNetCapture& operator=(const CNetCapture&) = delete;

    bool Open(const std::string& path, int linkType);
    // Writes the packet when the filter lets it through; true when written.
    bool Write(int filter, int linkType, const pcap_pkthdr& header, const std::uint8_t* data);
    void Close();
    long Packets() const { return m_packets; }
    int LinkType() const { return m_linkType; }
    const std::string& Path() const { return m_path; }
    bool Full() const { return m_bytes >= kMaxBytes; }

private:
    std::string m_path;
    int m_linkType = 1;
    pcap* m_pcap = nullptr;
    pcap_dumper* m_dumper = nullptr;
    std::FILE* m_file = nullptr; // the dumper's stream
    long m_packets = 0;
    long long m_bytes = 0;
};
