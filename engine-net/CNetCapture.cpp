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
    // Large writes: a log of everything on a busy link is written by the
    // reading thread, and a write(2) per few packets would slow it down.
    if (file)
        std::setvbuf(file, nullptr, _IOFBF, kBufferBytes);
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
    m_file = file;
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
    // The record as pcap_dump writes it, without its three locked stdio calls
    // a packet: the stream is ours alone. After a write error nothing more
    // is written, as pcap_dump does.
    if (ferror_unlocked(m_file))
        return false;
    const std::uint32_t record[4] = {static_cast<std::uint32_t>(header.ts.tv_sec),
                                     static_cast<std::uint32_t>(header.ts.tv_usec), header.caplen,
                                     header.len};
    fwrite_unlocked(record, sizeof record, 1, m_file);
    fwrite_unlocked(data, header.caplen, 1, m_file);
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
        m_file = nullptr;
    }
    if (m_pcap)
    {
        pcap_close(m_pcap);
        m_pcap = nullptr;
    }
}
