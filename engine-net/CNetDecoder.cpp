#include "CNetDecoder.h"

#include <cstring>

namespace
{
constexpr std::uint16_t kEtherIpv4 = 0x0800;
constexpr std::uint16_t kEtherIpv6 = 0x86DD;
constexpr std::uint16_t kEtherVlan = 0x8100;
constexpr std::uint16_t kEtherQinQ = 0x88A8;
constexpr std::uint16_t kEtherQinQOld = 0x9100;
constexpr int kMaxTags = 4;
constexpr int kMaxExtensions = 8;

std::uint16_t Be16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

std::uint32_t Be32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

bool IsTag(std::uint16_t type)
{
    return type == kEtherVlan || type == kEtherQinQ || type == kEtherQinQOld;
}

bool ZeroMac(const std::uint8_t* mac)
{
    static const std::uint8_t zero[6] = {};
    return std::memcmp(mac, zero, 6) == 0;
}

// Finds the network layer of a frame: its EtherType and offset.
bool NetworkLayer(int linkType, const std::uint8_t* frame, size_t length, std::uint16_t& type, size_t& offset,
                  CNetDatagram* out)
{
    switch (linkType)
    {
    case CNetDecoder::kLinkEthernet:
    {
        if (length < 14)
            return false;
        type = Be16(frame + 12);
        offset = 14;
        for (int tags = 0; IsTag(type); ++tags)
        {
            if (tags >= kMaxTags || length < offset + 4)
                return false;
            if (out)
                out->vlan = Be16(frame + offset) & 0x0FFF;
            type = Be16(frame + offset + 2);
            offset += 4;
        }
        if (out && !ZeroMac(frame + 6))
        {
            out->hasMac = true;
            std::memcpy(out->dstMac, frame, 6);
            std::memcpy(out->srcMac, frame + 6, 6);
        }
        return true;
    }
    case CNetDecoder::kLinkCooked:
        if (length < 16)
            return false;
        type = Be16(frame + 14);
        offset = 16;
        if (out && Be16(frame + 2) == 1 && Be16(frame + 4) == 6 && !ZeroMac(frame + 6))
        {
            out->hasMac = true;
            std::memcpy(out->srcMac, frame + 6, 6);
        }
        return true;
    case CNetDecoder::kLinkCooked2:
        if (length < 20)
            return false;
        type = Be16(frame);
        offset = 20;
        if (out && Be16(frame + 8) == 1 && frame[11] == 6 && !ZeroMac(frame + 12))
        {
            out->hasMac = true;
            std::memcpy(out->srcMac, frame + 12, 6);
        }
        return true;
    case CNetDecoder::kLinkRaw:
    case CNetDecoder::kLinkRawDlt:
    case CNetDecoder::kLinkIpv4:
    case CNetDecoder::kLinkIpv6:
        if (length < 1)
            return false;
        type = (frame[0] >> 4) == 6 ? kEtherIpv6 : kEtherIpv4;
        offset = 0;
        return true;
    default:
        return false;
    }
}
} // namespace

bool CNetDecoder::Supported(int linkType)
{
    std::uint16_t type = 0;
    size_t offset = 0;
    static const std::uint8_t probe[32] = {0x45};
    return NetworkLayer(linkType, probe, sizeof probe, type, offset, nullptr);
}

CNetDecoder::Transport CNetDecoder::TransportOf(int linkType, const std::uint8_t* frame, size_t length)
{
    std::uint16_t type = 0;
    size_t offset = 0;
    if (!NetworkLayer(linkType, frame, length, type, offset, nullptr))
        return Transport::Other;
    int protocol = -1;
    if (type == kEtherIpv4 && length >= offset + 20)
        protocol = frame[offset + 9];
    else if (type == kEtherIpv6 && length >= offset + 40)
    {
        // Walks the extension headers to the transport's number.
        protocol = frame[offset + 6];
        size_t at = offset + 40;
        for (int i = 0; i < kMaxExtensions; ++i)
        {
            if (protocol == 44 && length >= at + 8)
            {
                protocol = frame[at];
                at += 8;
            }
            else if ((protocol == 0 || protocol == 43 || protocol == 60) && length >= at + 2)
            {
                const int next = frame[at];
                at += (static_cast<size_t>(frame[at + 1]) + 1) * 8;
                protocol = next;
            }
            else
                break;
        }
    }
    if (protocol == CNetDatagram::kProtocolUdp)
        return Transport::Udp;
    if (protocol == CNetDatagram::kProtocolTcp)
        return Transport::Tcp;
    return Transport::Other;
}

bool CNetDecoder::Decode(int linkType, const std::uint8_t* frame, size_t length, double now,
                         CNetDatagram& out)
{
    out = CNetDatagram();
    std::uint16_t type = 0;
    size_t offset = 0;
    if (!NetworkLayer(linkType, frame, length, type, offset, &out))
        return false;
    if (type != kEtherIpv4 && type != kEtherIpv6)
        return false;
    return Ip(frame + offset, length - offset, now, out);
}

bool CNetDecoder::Ip(const std::uint8_t* data, size_t length, double now, CNetDatagram& out)
{
    if (length < 1)
        return false;
    const int version = data[0] >> 4;
    if (version == 4)
        return Ipv4(data, length, now, out);
    if (version == 6)
        return Ipv6(data, length, now, out);
    return false;
}

bool CNetDecoder::Ipv4(const std::uint8_t* data, size_t length, double now, CNetDatagram& out)
{
    if (length < 20)
        return false;
    const size_t header = static_cast<size_t>(data[0] & 0x0F) * 4;
    const size_t total = Be16(data + 2);
    if (header < 20 || total < header || total > length)
        return false; // truncated by the snap length or malformed
    out.src.v6 = out.dst.v6 = false;
    std::memcpy(out.src.bytes, data + 12, 4);
    std::memcpy(out.dst.bytes, data + 16, 4);
    const int protocol = data[9];
    const std::uint16_t flags = Be16(data + 6);
    const bool more = flags & 0x2000;
    const std::uint32_t fragmentOffset = static_cast<std::uint32_t>(flags & 0x1FFF) * 8;
    if (more || fragmentOffset != 0)
    {
        if (!m_fragments.Add(out.src, out.dst, Be16(data + 4), protocol, fragmentOffset, more, data + header,
                             total - header, now, m_whole))
            return false;
        return Transport4(protocol, m_whole.data(), m_whole.size(), out);
    }
    return Transport4(protocol, data + header, total - header, out);
}

bool CNetDecoder::Ipv6(const std::uint8_t* data, size_t length, double now, CNetDatagram& out)
{
    if (length < 40)
        return false;
    const size_t total = 40 + static_cast<size_t>(Be16(data + 4));
    if (total > length)
        return false;
    out.src.v6 = out.dst.v6 = true;
    std::memcpy(out.src.bytes, data + 8, 16);
    std::memcpy(out.dst.bytes, data + 24, 16);
    int next = data[6];
    size_t at = 40;
    for (int i = 0; i < kMaxExtensions; ++i)
    {
        if (next == 44)
        {
            if (total < at + 8)
                return false;
            const int protocol = data[at];
            const std::uint16_t field = Be16(data + at + 2);
            const std::uint32_t offset = field & 0xFFF8;
            const bool more = field & 1;
            const std::uint32_t id = Be32(data + at + 4);
            if (!m_fragments.Add(out.src, out.dst, id, protocol, offset, more, data + at + 8, total - at - 8,
                                 now, m_whole))
                return false;
            // Extension headers after the fragment header are not followed.
            return Transport4(protocol, m_whole.data(), m_whole.size(), out);
        }
        if (next == 0 || next == 43 || next == 60)
        {
            if (total < at + 2)
                return false;
            next = data[at];
            at += (static_cast<size_t>(data[at + 1]) + 1) * 8;
            if (at > total)
                return false;
            continue;
        }
        return Transport4(next, data + at, total - at, out);
    }
    return false;
}

bool CNetDecoder::Transport4(int protocol, const std::uint8_t* data, size_t length, CNetDatagram& out)
{
    out.protocol = protocol;
    if (protocol == CNetDatagram::kProtocolUdp)
    {
        if (length < 8)
            return false;
        const size_t udpLength = Be16(data + 4);
        if (udpLength < 8 || udpLength > length)
            return false;
        out.srcPort = Be16(data);
        out.dstPort = Be16(data + 2);
        out.payload = data + 8;
        out.length = udpLength - 8;
        return true;
    }
    if (protocol == CNetDatagram::kProtocolTcp)
    {
        if (length < 20)
            return false;
        const size_t header = static_cast<size_t>(data[12] >> 4) * 4;
        if (header < 20 || header > length)
            return false;
        out.srcPort = Be16(data);
        out.dstPort = Be16(data + 2);
        out.tcpSeq = Be32(data + 4);
        out.tcpFlags = data[13];
        out.payload = data + header;
        out.length = length - header;
        return true;
    }
    return false;
}
