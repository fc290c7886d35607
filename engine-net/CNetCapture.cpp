#include "CNetCapture.h"

#include "CNetDecoder.h"

#include "platform/SafeFile.h"

#include <cstdio>
#include <pcap/pcap.h>
#include <unistd.h>

bool CNetCapture::Open(const std::string& path, int linkType)
{
    Close();
    m_path = path;
    m_linkType = linkType;
    m_pcap = pcap_open_dead(linkType, 262144);
    if (!m_pcap)
        return false;
    // The log folder is shared: never through a planted link.
    std::string error;
    std::FILE* file = OpenSharedStream(path, SharedFileMode::Truncate, error);
    m_dumper = file ? pcap_dump_fopen(m_pcap, file) : nullptr;
    if (!m_dumper)
    {
        if (file)
            std::fclose(file);
        else
            std::fprintf(stderr, "%s\n", error.c_str());
        pcap_close(m_pcap);
        m_pcap = nullptr;
        return false;
    }
    m_packets = 0;
    m_bytes = 0;
    return true;
}

bool CNetCapture::Write(int filter, int linkType, const pcap_pkthdr& header, const std::uint8_t* data)
{
    if (!m_dumper || Full())
        return false;
    if (filter != CCaptureFilter::kFilterAll)
    {
        const CNetDecoder::Transport transport = CNetDecoder::TransportOf(linkType, data, header.caplen);
        const bool udp = transport == CNetDecoder::Transport::Udp;
        const bool tcp = transport == CNetDecoder::Transport::Tcp;
        const bool pass = (filter == CCaptureFilter::kFilterUdp && udp) ||
                          (filter == CCaptureFilter::kFilterTcp && tcp) ||
                          (filter == CCaptureFilter::kFilterUdpTcp && (udp || tcp));
        if (!pass)
            return false;
    }
    pcap_dump(reinterpret_cast<u_char*>(m_dumper), &header, data);
    ++m_packets;
    m_bytes += header.caplen + 16;
    return true;
}

void CNetCapture::Close()
{
    if (m_dumper)
    {
        pcap_dump_close(m_dumper);
        m_dumper = nullptr;
    }
    if (m_pcap)
    {
        pcap_close(m_pcap);
        m_pcap = nullptr;
    }
}
