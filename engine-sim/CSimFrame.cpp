/*
 * Assembles network frames byte by byte in network order. Udp and Tcp build a transport segment
 * with a zeroed checksum field and pass it to Ip, which fills in that checksum, adds the Ethernet
 * and IP headers and appends the segment. Arp goes straight to Ethernet, as it has no IP header.
 * The builder's one piece of state is the IPv4 identification, advanced with each IPv4 frame.
 */
#include "CSimFrame.h"

namespace
{
constexpr std::uint16_t kTypeIpv4 = 0x0800;
constexpr std::uint16_t kTypeIpv6 = 0x86DD;
constexpr std::uint16_t kTypeArp = 0x0806;
constexpr std::uint16_t kTypeVlan = 0x8100;
constexpr std::uint8_t kProtocolTcp = 6;
constexpr std::uint8_t kProtocolUdp = 17;
constexpr int kVoicePriority = 5;
} // namespace

void CSimFrame::Put16(Bytes& bytes, std::uint16_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value));
}

void CSimFrame::Put32(Bytes& bytes, std::uint32_t value)
{
    Put16(bytes, static_cast<std::uint16_t>(value >> 16));
    Put16(bytes, static_cast<std::uint16_t>(value));
}

// Adds big-endian 16-bit words to a running sum, padding an odd last byte with a zero low byte.
// Pieces can be chained through sum as long as the earlier ones have even length, as the addresses
// do.
std::uint32_t CSimFrame::Sum(const std::uint8_t* data, size_t length, std::uint32_t sum)
{
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    if (length & 1)
        sum += static_cast<std::uint32_t>(data[length - 1] << 8);
    return sum;
}

// Carries are folded in until none is left, since one fold can produce another: 0x1FFFF gives
// 0x10000, then 0x0001, and the complement 0xFFFE is returned.
std::uint16_t CSimFrame::Fold(std::uint32_t sum)
{
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

void CSimFrame::Ethernet(Bytes& frame, const std::array<std::uint8_t, 6>& to,
                         const std::array<std::uint8_t, 6>& from, int vlan, std::uint16_t type)
{
    frame.insert(frame.end(), to.begin(), to.end());
    frame.insert(frame.end(), from.begin(), from.end());
    if (vlan >= 1 && vlan <= 4094)
    {
        Put16(frame, kTypeVlan);
        // The priority sits in the top three bits: VLAN 100 gives 0xA064.
        Put16(frame, static_cast<std::uint16_t>(kVoicePriority << 13 | vlan));
    }
    Put16(frame, type);
}

CSimFrame::Bytes CSimFrame::Ip(const Host& from, const Host& to, int vlan, std::uint8_t protocol,
                               std::uint8_t tos, const Bytes& transport, size_t checksumOffset)
{
    // A copy, because the checksum is patched into it. The field must arrive as zero, or its old
    // value would count in the sum.
    Bytes segment = transport;
    const size_t addressLength = from.v6 ? 16 : 4;

    // Transport checksum over the pseudo header and the segment.
    std::uint32_t sum = Sum(from.ip.data(), addressLength, 0);
    sum = Sum(to.ip.data(), addressLength, sum);
    // Protocol and length enter as plain numbers, so the IPv4 and IPv6 pseudo headers are summed
    // alike without laying either out.
    sum += protocol;
    sum += static_cast<std::uint32_t>(segment.size());
    sum = Sum(segment.data(), segment.size(), sum);
    std::uint16_t checksum = Fold(sum);
    // In UDP a zero checksum means that none was computed, so the equivalent 0xFFFF is sent
    // instead.
    if (protocol == kProtocolUdp && checksum == 0)
        checksum = 0xFFFF;
    segment[checksumOffset] = static_cast<std::uint8_t>(checksum >> 8);
    segment[checksumOffset + 1] = static_cast<std::uint8_t>(checksum);

    Bytes frame;
    Ethernet(frame, to.mac, from.mac, vlan, from.v6 ? kTypeIpv6 : kTypeIpv4);
    if (from.v6)
    {
        // Version 6 in the top four bits, then the traffic class; the flow label stays zero. A tos
        // of 0xB8 gives 0x6B800000.
        Put32(frame, 0x60000000u | static_cast<std::uint32_t>(tos) << 20);
        // Counts only what follows the 40-byte header, unlike the IPv4 total length below, which
        // includes its own 20 bytes.
        Put16(frame, static_cast<std::uint16_t>(segment.size()));
        frame.push_back(protocol);
        frame.push_back(64);
        frame.insert(frame.end(), from.ip.begin(), from.ip.end());
        frame.insert(frame.end(), to.ip.begin(), to.ip.end());
    }
    else
    {
        // The header starts at 14, or at 18 behind a tag, so its position is kept for patching the
        // checksum.
        const size_t header = frame.size();
        frame.push_back(0x45);
        frame.push_back(tos);
        Put16(frame, static_cast<std::uint16_t>(20 + segment.size()));
        Put16(frame, ++m_identification);
        Put16(frame, 0x4000); // do not fragment
        frame.push_back(64);
        frame.push_back(protocol);
        Put16(frame, 0);
        frame.insert(frame.end(), from.ip.begin(), from.ip.begin() + 4);
        frame.insert(frame.end(), to.ip.begin(), to.ip.begin() + 4);
        const std::uint16_t headerChecksum = Fold(Sum(frame.data() + header, 20, 0));
        frame[header + 10] = static_cast<std::uint8_t>(headerChecksum >> 8);
        frame[header + 11] = static_cast<std::uint8_t>(headerChecksum);
    }
    frame.insert(frame.end(), segment.begin(), segment.end());
    return frame;
}

CSimFrame::Bytes CSimFrame::Udp(const Host& from, const Host& to, std::uint16_t fromPort,
                                std::uint16_t toPort, int vlan, std::uint8_t tos, const Bytes& payload)
{
    Bytes segment;
    Put16(segment, fromPort);
    Put16(segment, toPort);
    Put16(segment, static_cast<std::uint16_t>(8 + payload.size()));
    // Zero for now; Ip patches this field at offset 6.
    Put16(segment, 0);
    segment.insert(segment.end(), payload.begin(), payload.end());
    return Ip(from, to, vlan, kProtocolUdp, tos, segment, 6);
}

CSimFrame::Bytes CSimFrame::Tcp(const Host& from, const Host& to, std::uint16_t fromPort,
                                std::uint16_t toPort, int vlan, std::uint32_t seq, std::uint32_t ack,
                                std::uint8_t flags, const Bytes& payload)
{
    Bytes segment;
    Put16(segment, fromPort);
    Put16(segment, toPort);
    Put32(segment, seq);
    Put32(segment, ack);
    segment.push_back(5 << 4); // header of 20 bytes
    segment.push_back(flags);
    Put16(segment, 64240);
    Put16(segment, 0);
    Put16(segment, 0);
    segment.insert(segment.end(), payload.begin(), payload.end());
    return Ip(from, to, vlan, kProtocolTcp, 0x68, segment, 16);
}

CSimFrame::Bytes CSimFrame::Arp(bool reply, const Host& from, const Host& to, int vlan)
{
    static const std::array<std::uint8_t, 6> broadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    Bytes frame;
    // A request does not know the target's MAC, so it is broadcast and leaves that field zero
    // further down.
    Ethernet(frame, reply ? to.mac : broadcast, from.mac, vlan, kTypeArp);
    Put16(frame, 1);         // Ethernet
    Put16(frame, kTypeIpv4); // IPv4
    frame.push_back(6);
    frame.push_back(4);
    Put16(frame, reply ? 2 : 1);
    frame.insert(frame.end(), from.mac.begin(), from.mac.end());
    frame.insert(frame.end(), from.ip.begin(), from.ip.begin() + 4);
    if (reply)
        frame.insert(frame.end(), to.mac.begin(), to.mac.end());
    else
        frame.insert(frame.end(), 6, 0);
    frame.insert(frame.end(), to.ip.begin(), to.ip.begin() + 4);
    return frame;
}
