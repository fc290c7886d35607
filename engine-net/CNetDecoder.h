#pragma once
#include "CNetDatagram.h"
#include "CNetFragments.h"

#include <cstdint>
#include <vector>

// Decodes one captured frame (Ethernet with up to two 802.1Q/802.1ad tags,
// Linux cooked v1/v2 or raw IP) down to its UDP or TCP payload, through
// IPv4/IPv6, IPv6 extension headers and IP fragments. Never reads outside
// the frame. Not thread-safe: one decoder per packet stream.
class CNetDecoder
{
public:
    static constexpr int kLinkEthernet = 1;  // DLT_EN10MB
    static constexpr int kLinkRaw = 101;     // LINKTYPE_RAW
    static constexpr int kLinkRawDlt = 12;   // DLT_RAW on Linux
    static constexpr int kLinkCooked = 113;  // LINUX_SLL
    static constexpr int kLinkCooked2 = 276; // LINUX_SLL2
    static constexpr int kLinkIpv4 = 228;
    static constexpr int kLinkIpv6 = 229;

    static bool Supported(int linkType);

    // Kind of transport a frame carries, for the capture log's filter.
    enum class Transport
    {
        Other,
        Udp,
        Tcp
    };
    static Transport TransportOf(int linkType, const std::uint8_t* frame, size_t length);

    // True with `out` filled when the frame holds a whole UDP datagram or TCP segment.
    bool Decode(int linkType, const std::uint8_t* frame, size_t length, double now, CNetDatagram& out);

    size_t PendingFragments() const { return m_fragments.Pending(); }

private:
    bool Ip(const std::uint8_t* data, size_t length, double now, CNetDatagram& out);
    bool Ipv4(const std::uint8_t* data, size_t length, double now, CNetDatagram& out);
    bool Ipv6(const std::uint8_t* data, size_t length, double now, CNetDatagram& out);
    bool Transport4(int protocol, const std::uint8_t* data, size_t length, CNetDatagram& out);

    CNetFragments m_fragments;
    std::vector<std::uint8_t> m_whole; // the last reassembled datagram
};
