#pragma once
#include "CNetDatagram.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

// Reassembles the byte streams of TCP connections that carry SIP and cuts
// them into whole messages: messages split over segments and several in one
// segment. In-order data only; after a gap the stream resynchronises at the
// next start line. Capped in connections (least recently used dropped) and
// buffered bytes. Not thread-safe: owned by one tracker.
class CNetTcpStreams
{
public:
    static constexpr size_t MaxStreams = 256;
    static constexpr size_t MaxBuffered = 65536;

    // Adds a segment; appends the whole SIP messages it completes to `messages`.
    void Add(const CNetDatagram& segment, std::vector<std::string>& messages);
    size_t Streams() const { return m_streams.size(); }

private:
    struct Stream
    {
        CNetAddress src;
        CNetAddress dst;
        std::uint16_t srcPort = 0;
        std::uint16_t dstPort = 0;
        std::uint32_t next = 0; // expected sequence number
        bool synced = false;    // the buffer begins at a message start
        std::string buffer;
    };

    std::list<Stream> m_streams; // most recently used first
};
