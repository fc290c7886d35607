#include "CNetTcpStreams.h"

#include "CNetSipMessage.h"

#include <algorithm>

namespace
{
constexpr std::uint8_t kFin = 0x01;
constexpr std::uint8_t kSyn = 0x02;
constexpr std::uint8_t kRst = 0x04;

// Sequence numbers wrap: compare by their signed distance.
std::int32_t Distance(std::uint32_t from, std::uint32_t to)
{
    return static_cast<std::int32_t>(to - from);
}
} // namespace

bool CNetTcpStreams::Same(const Stream& stream, const CNetDatagram& segment) const
{
    return stream.srcPort == segment.srcPort && stream.dstPort == segment.dstPort &&
           stream.src == segment.src && stream.dst == segment.dst;
}

bool CNetTcpStreams::Tracks(const CNetDatagram& segment) const
{
    return std::any_of(m_streams.begin(), m_streams.end(), [&](const Stream& s) { return Same(s, segment); });
}

void CNetTcpStreams::Forget(Stream& stream)
{
    m_aheadTotal -= stream.aheadBytes;
    stream.aheadBytes = 0;
    stream.ahead.clear();
    stream.holeSince = 0;
}

void CNetTcpStreams::Add(const CNetDatagram& segment, double now, std::vector<std::string>& messages)
{
    auto it =
        std::find_if(m_streams.begin(), m_streams.end(), [&](const Stream& s) { return Same(s, segment); });
    if (segment.tcpFlags & kRst)
    {
        if (it != m_streams.end())
        {
            Forget(*it);
            m_streams.erase(it);
        }
        return;
    }
    const bool syn = (segment.tcpFlags & kSyn) != 0;
    if (it == m_streams.end())
    {
        if (segment.length == 0 && !syn)
            return;
        if (m_streams.size() >= kMaxStreams)
        {
            Forget(m_streams.back());
            m_streams.pop_back();
        }
        Stream added;
        added.src = segment.src;
        added.dst = segment.dst;
        added.srcPort = segment.srcPort;
        added.dstPort = segment.dstPort;
        added.next = segment.tcpSeq + (syn ? 1 : 0);
        added.synced = syn;
        added.rewindable = !syn;
        added.start = added.next;
        m_streams.push_front(std::move(added));
        it = m_streams.begin();
    }
    else if (it != m_streams.begin())
        m_streams.splice(m_streams.begin(), m_streams, it);
    Stream& stream = *it;
    if (syn)
    {
        Forget(stream);
        stream.next = segment.tcpSeq + 1;
        stream.buffer.clear();
        stream.synced = true;
        stream.rewindable = false;
        stream.head.clear();
    }

    const char* data = reinterpret_cast<const char*>(segment.payload);
    const std::uint32_t seq = segment.tcpSeq + (syn ? 1 : 0);
    const bool fin = (segment.tcpFlags & kFin) != 0;
    if (stream.rewindable && Distance(stream.start, seq) < 0 &&
        Distance(seq, stream.start) <= static_cast<std::int32_t>(kMaxBuffered))
    {
        // Earlier bytes than the first segment seen: go back to them and let
        // everything taken so far wait behind them.
        Segment taken{stream.start, stream.finished, std::move(stream.head)};
        m_aheadTotal += taken.data.size();
        stream.aheadBytes += taken.data.size();
        stream.ahead.push_back(std::move(taken));
        stream.head.clear();
        stream.buffer.clear();
        stream.synced = false;
        stream.finished = false;
        stream.next = seq;
        stream.start = seq;
        stream.rewindable = true;
        stream.holeSince = now;
    }

    if (Distance(stream.next, seq) > 0)
    {
        if (!Wait(stream, seq, data, segment.length, fin, now))
        {
            // Cannot wait any longer: what the hole held is lost.
            GiveUpHole(stream);
            if (Distance(stream.next, seq) > 0)
            {
                stream.next = seq;
                stream.buffer.clear();
                stream.synced = false;
            }
            Take(stream, seq, data, segment.length, fin);
        }
    }
    else
        Take(stream, seq, data, segment.length, fin);
    Drain(stream);
    if (!stream.ahead.empty() && now - stream.holeSince > kMaxHoleSeconds)
    {
        GiveUpHole(stream);
        Drain(stream);
    }
    Cut(stream, messages);
    if (stream.finished && stream.ahead.empty())
        m_streams.erase(m_streams.begin());
}

bool CNetTcpStreams::Wait(Stream& stream, std::uint32_t seq, const char* data, size_t length, bool fin,
                          double now)
{
    if (length == 0 && !fin)
        return true; // a bare acknowledgement beyond the hole carries nothing
    for (const Segment& waiting : stream.ahead)
    {
        if (waiting.seq == seq && waiting.data.size() >= length && (waiting.fin || !fin))
            return true; // the same segment again
    }
    if (Distance(stream.next, seq) > static_cast<std::int32_t>(kMaxBuffered) ||
        stream.ahead.size() >= kMaxAheadSegments || stream.aheadBytes + length > kMaxAheadBytes ||
        m_aheadTotal + length > kMaxAheadTotal)
        return false;
    if (stream.ahead.empty())
        stream.holeSince = now;
    stream.ahead.push_back(Segment{seq, fin, std::string(data, length)});
    stream.aheadBytes += length;
    m_aheadTotal += length;
    return true;
}

void CNetTcpStreams::Take(Stream& stream, std::uint32_t seq, const char* data, size_t length, bool fin)
{
    if (stream.finished)
        return;
    const std::int32_t ahead = Distance(stream.next, seq);
    if (ahead < 0)
    {
        // Retransmitted or overlapping: keep only what is new.
        const size_t old = static_cast<size_t>(-static_cast<std::int64_t>(ahead));
        if (old > length || (old == length && !fin))
            return;
        data += old;
        length -= old;
    }
    stream.next += static_cast<std::uint32_t>(length);
    stream.buffer.append(data, length);
    if (stream.rewindable)
    {
        stream.head.append(data, length);
        if (stream.head.size() > kMaxBuffered)
        {
            stream.rewindable = false;
            stream.head.clear();
        }
    }
    if (fin)
    {
        stream.next += 1;
        stream.finished = true;
    }
}

void CNetTcpStreams::Drain(Stream& stream)
{
    bool taken = true;
    while (taken && !stream.ahead.empty())
    {
        taken = false;
        for (size_t i = 0; i < stream.ahead.size(); ++i)
        {
            if (Distance(stream.next, stream.ahead[i].seq) > 0)
                continue;
            Segment segment = std::move(stream.ahead[i]);
            stream.ahead.erase(stream.ahead.begin() + static_cast<std::ptrdiff_t>(i));
            stream.aheadBytes -= segment.data.size();
            m_aheadTotal -= segment.data.size();
            Take(stream, segment.seq, segment.data.data(), segment.data.size(), segment.fin);
            taken = true;
            break;
        }
    }
    if (stream.ahead.empty())
        stream.holeSince = 0;
}

void CNetTcpStreams::GiveUpHole(Stream& stream)
{
    if (stream.ahead.empty())
        return;
    const auto first =
        std::min_element(stream.ahead.begin(), stream.ahead.end(),
                         [&](const Segment& a, const Segment& b)
                         { return Distance(stream.next, a.seq) < Distance(stream.next, b.seq); });
    stream.next = first->seq;
    stream.buffer.clear();
    stream.synced = false;
    stream.rewindable = false;
    stream.head.clear();
    Drain(stream);
}

void CNetTcpStreams::Cut(Stream& stream, std::vector<std::string>& messages)
{
    while (!stream.buffer.empty())
    {
        if (!stream.synced)
        {
            const size_t start = CNetSipMessage::FindStart(stream.buffer);
            if (start == std::string::npos)
            {
                // Keep a partial last line: a start line may continue in the next segment.
                const size_t newline = stream.buffer.rfind('\n');
                stream.buffer.erase(0, newline == std::string::npos ? 0 : newline + 1);
                if (stream.buffer.size() > kMaxBuffered)
                    stream.buffer.clear();
                break;
            }
            stream.buffer.erase(0, start);
            stream.synced = true;
        }
        // Keep-alive blank lines between messages (RFC 5626).
        const size_t text = stream.buffer.find_first_not_of("\r\n");
        if (text == std::string::npos)
        {
            stream.buffer.clear();
            break;
        }
        stream.buffer.erase(0, text);
        const size_t whole = CNetSipMessage::MessageLength(stream.buffer);
        if (whole == std::string::npos)
        {
            stream.synced = false;
            stream.buffer.erase(0, 1);
            continue;
        }
        if (whole == 0)
        {
            if (stream.buffer.size() > kMaxBuffered)
            {
                stream.buffer.clear();
                stream.synced = false;
            }
            break;
        }
        messages.push_back(stream.buffer.substr(0, whole));
        stream.buffer.erase(0, whole);
        // A message was cut: earlier bytes can no longer be put in front.
        stream.rewindable = false;
        stream.head.clear();
    }
}
