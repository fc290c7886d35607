#pragma once
#include "CNetDatagram.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

// Reassembles the byte streams of TCP connections that carry SIP and cuts
// them into whole messages: messages split over segments and several in one
// segment. Segments that arrive ahead of a hole (captured out of order) wait
// until the hole fills; retransmitted and overlapping bytes are taken once.
// A hole that stays (a segment the capture lost) is given up after a while or
// when too much waits behind it, and the stream resynchronises at the next
// start line. Capped in connections (least recently used dropped), buffered
// bytes per stream and bytes waiting in all streams. Not thread-safe: owned
// by one tracker.
class CNetTcpStreams
{
public:
    static constexpr size_t kMaxStreams = 256;
    static constexpr size_t kMaxBuffered = 65536;
    static constexpr size_t kMaxAheadSegments = 64;   // waiting per stream
    static constexpr size_t kMaxAheadBytes = 65536;   // waiting per stream
    static constexpr size_t kMaxAheadTotal = 1 << 20; // waiting in all streams
    static constexpr double kMaxHoleSeconds = 2.0;

    // Adds a segment captured at `now` (seconds); appends the whole SIP
    // messages it completes to `messages`.
    void Add(const CNetDatagram& segment, double now, std::vector<std::string>& messages);
    // True when the segment belongs to a connection already followed.
    bool Tracks(const CNetDatagram& segment) const;
    size_t Streams() const { return m_streams.size(); }
    size_t AheadBytes() const { return m_aheadTotal; }

private:
    struct Segment
    {
        std::uint32_t seq = 0;
        bool fin = false;
        std::string data;
    };
    struct Stream
    {
        CNetAddress src;
        CNetAddress dst;
        std::uint16_t srcPort = 0;
        std::uint16_t dstPort = 0;
        std::uint32_t next = 0; // expected sequence number
        bool synced = false;    // the buffer begins at a message start
        bool finished = false;  // the FIN was taken in order
        std::string buffer;
        // Joined mid-stream: everything taken since `start`, kept until a
        // message is cut, so a segment captured before the first one seen
        // can still go in front.
        bool rewindable = false;
        std::uint32_t start = 0;
        std::string head;
        std::vector<Segment> ahead; // beyond a hole, in arrival order
        size_t aheadBytes = 0;
        double holeSince = 0;
    };

    bool Same(const Stream& stream, const CNetDatagram& segment) const;
    void Take(Stream& stream, std::uint32_t seq, const char* data, size_t length, bool fin);
    bool Wait(Stream& stream, std::uint32_t seq, const char* data, size_t length, bool fin, double now);
    void Drain(Stream& stream);
    void GiveUpHole(Stream& stream);
    void Cut(Stream& stream, std::vector<std::string>& messages);
    void Forget(Stream& stream);

    std::list<Stream> m_streams; // most recently used first
    size_t m_aheadTotal = 0;
};
