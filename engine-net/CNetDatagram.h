#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// An IPv4 or IPv6 address as it appeared on the wire. Plain value.
struct CNetAddress
{
    bool v6 = false;
    std::uint8_t bytes[16] = {};

    bool operator==(const CNetAddress& other) const
    {
        // Word compares: this runs for every packet of a call.
        std::uint64_t a[2], b[2];
        std::memcpy(a, bytes, 16);
        std::memcpy(b, other.bytes, 16);
        if (v6 != other.v6)
            return false;
        if (!v6)
            return static_cast<std::uint32_t>(a[0]) == static_cast<std::uint32_t>(b[0]);
        return a[0] == b[0] && a[1] == b[1];
    }
    bool operator<(const CNetAddress& other) const
    {
        if (v6 != other.v6)
            return !v6;
        return std::memcmp(bytes, other.bytes, v6 ? 16 : 4) < 0;
    }
    std::string Text() const;
    // "a.b.c.d:port" or "[v6]:port".
    std::string TextWithPort(int port) const;
};

// One transport datagram or TCP segment after link and IP decoding (and IP
// reassembly). The payload points into the frame or the reassembly buffer
// and lives until the next packet is decoded.
struct CNetDatagram
{
    static constexpr int kProtocolTcp = 6;
    static constexpr int kProtocolUdp = 17;

    bool hasMac = false;
    std::uint8_t srcMac[6] = {};
    std::uint8_t dstMac[6] = {};
    int vlan = -1; // innermost 802.1Q tag, -1 when untagged
    CNetAddress src;
    CNetAddress dst;
    int protocol = 0;
    std::uint16_t srcPort = 0;
    std::uint16_t dstPort = 0;
    std::uint32_t tcpSeq = 0;
    std::uint8_t tcpFlags = 0;
    const std::uint8_t* payload = nullptr;
    std::size_t length = 0;
};
