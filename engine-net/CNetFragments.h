#pragma once
#include "CNetDatagram.h"

#include <cstdint>
#include <list>
#include <vector>

// Reassembles fragmented IPv4 and IPv6 datagrams. Traffic is untrusted, so
// everything is capped: pending datagrams, pieces per datagram, total size
// and age. A repeated piece (a duplicated frame) is taken once; a piece that
// overlaps another with different bytes discards the datagram. Not
// thread-safe: owned and used by one decoder.
class CNetFragments
{
public:
    static constexpr size_t kMaxPending = 64;
    static constexpr size_t kMaxPieces = 64;
    static constexpr size_t kMaxSize = 65535;
    static constexpr double kMaxAgeSeconds = 30.0;

    // Adds one fragment (offset in bytes, more = more fragments follow).
    // Returns true with the whole payload in `whole` once complete.
    bool Add(const CNetAddress& src, const CNetAddress& dst, std::uint32_t id, int protocol,
             std::uint32_t offset, bool more, const std::uint8_t* data, size_t length, double now,
             std::vector<std::uint8_t>& whole);

    size_t Pending() const { return m_pending.size(); }

private:
    struct Piece
    {
        std::uint32_t offset;
        std::vector<std::uint8_t> data;
    };
    struct Datagram
    {
        CNetAddress src;
        CNetAddress dst;
        std::uint32_t id = 0;
        int protocol = 0;
        double first = 0;
        size_t end = 0; // known once the last piece arrived, else 0
        size_t bytes = 0;
        std::vector<Piece> pieces;
    };

    std::list<Datagram> m_pending; // oldest first
};
