#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Builds Ethernet frames (optionally 802.1Q tagged) carrying IPv4 or IPv6
// UDP and TCP, or ARP, with correct lengths and checksums. One builder per
// capture file, so IPv4 identifications count up within the file.
class CSimFrame
{
public:
    using Bytes = std::vector<std::uint8_t>;

    struct Host
    {
        std::array<std::uint8_t, 6> mac{};
        bool v6 = false;
        std::array<std::uint8_t, 16> ip{}; // IPv4 in the first four bytes
    };

    static constexpr std::uint8_t kTcpAck = 0x10;
    static constexpr std::uint8_t kTcpPush = 0x08;

    // vlan 1 ... 4094 adds a tag; tos is the IPv4 type of service / IPv6 traffic class.
    Bytes Udp(const Host& from, const Host& to, std::uint16_t fromPort, std::uint16_t toPort, int vlan,
              std::uint8_t tos, const Bytes& payload);
    Bytes Tcp(const Host& from, const Host& to, std::uint16_t fromPort, std::uint16_t toPort, int vlan,
              std::uint32_t seq, std::uint32_t ack, std::uint8_t flags, const Bytes& payload);
    // IPv4 hosts only; a request goes to the broadcast address.
    static Bytes Arp(bool reply, const Host& from, const Host& to, int vlan);

private:
    Bytes Ip(const Host& from, const Host& to, int vlan, std::uint8_t protocol, std::uint8_t tos,
             const Bytes& transport, std::size_t checksumOffset);
    static void Ethernet(Bytes& frame, const std::array<std::uint8_t, 6>& to,
                         const std::array<std::uint8_t, 6>& from, int vlan, std::uint16_t type);
    static void Put16(Bytes& bytes, std::uint16_t value);
    static void Put32(Bytes& bytes, std::uint32_t value);
    static std::uint32_t Sum(const std::uint8_t* data, std::size_t length, std::uint32_t sum);
    static std::uint16_t Fold(std::uint32_t sum);

    std::uint16_t m_identification = 0;
};
