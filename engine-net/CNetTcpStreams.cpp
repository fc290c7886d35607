#include "CNetTcpStreams.h"

#include "CNetSipMessage.h"

namespace
{
constexpr std::uint8_t kFin = 0x01;
constexpr std::uint8_t kSyn = 0x02;
constexpr std::uint8_t kRst = 0x04;
} // namespace

void CNetTcpStreams::Add(const CNetDatagram& segment, std::vector<std::string>& messages)
{
    auto it = m_streams.begin();
    for (; it != m_streams.end(); ++it)
    {
        if (it->srcPort == segment.srcPort && it->dstPort == segment.dstPort && it->src == segment.src &&
            it->dst == segment.dst)
            break;
    }
    if (segment.tcpFlags & kRst)
    {
        if (it != m_streams.end())
            m_streams.erase(it);
        return;
    }
    if (it == m_streams.end())
    {
        if (segment.length == 0 && !(segment.tcpFlags & kSyn))
            return;
        if (m_streams.size() >= MaxStreams)
            m_streams.pop_back();
        Stream added;
        added.src = segment.src;
        added.dst = segment.dst;
        added.srcPort = segment.srcPort;
        added.dstPort = segment.dstPort;
        added.next = segment.tcpSeq + ((segment.tcpFlags & kSyn) ? 1 : 0);
        added.synced = (segment.tcpFlags & kSyn) != 0;
        m_streams.push_front(std::move(added));
        it = m_streams.begin();
    }
    else if (it != m_streams.begin())
        m_streams.splice(m_streams.begin(), m_streams, it);
    Stream& stream = *it;
    if (segment.tcpFlags & kSyn)
    {
        stream.next = segment.tcpSeq + 1;
        stream.buffer.clear();
        stream.synced = true;
    }

    const std::uint8_t* data = segment.payload;
    size_t length = segment.length;
    std::uint32_t seq = segment.tcpSeq + ((segment.tcpFlags & kSyn) ? 1 : 0);
    const std::int32_t ahead = static_cast<std::int32_t>(seq - stream.next);
    if (ahead < 0)
    {
        // Retransmitted or overlapping: keep only what is new.
        const size_t old = static_cast<size_t>(-static_cast<std::int64_t>(ahead));
        if (old >= length)
            return;
        data += old;
        length -= old;
        seq = stream.next;
    }
    else if (ahead > 0)
    {
        // A gap: what is buffered can no longer complete.
        stream.buffer.clear();
        stream.synced = false;
    }
    stream.next = seq + static_cast<std::uint32_t>(length);
    if (segment.tcpFlags & kFin)
        stream.next += 1;
    stream.buffer.append(reinterpret_cast<const char*>(data), length);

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
                if (stream.buffer.size() > MaxBuffered)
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
            if (stream.buffer.size() > MaxBuffered)
            {
                stream.buffer.clear();
                stream.synced = false;
            }
            break;
        }
        messages.push_back(stream.buffer.substr(0, whole));
        stream.buffer.erase(0, whole);
    }
    if (segment.tcpFlags & kFin)
        m_streams.erase(it);
}
