#include "CNetFragments.h"

#include <algorithm>

bool CNetFragments::Add(const CNetAddress& src, const CNetAddress& dst, std::uint32_t id, int protocol,
                        std::uint32_t offset, bool more, const std::uint8_t* data, size_t length, double now,
                        std::vector<std::uint8_t>& whole)
{
    while (!m_pending.empty() && now - m_pending.front().first > MaxAgeSeconds)
        m_pending.pop_front();

    auto it = std::find_if(m_pending.begin(), m_pending.end(),
                           [&](const Datagram& d)
                           { return d.id == id && d.protocol == protocol && d.src == src && d.dst == dst; });
    if (it == m_pending.end())
    {
        if (m_pending.size() >= MaxPending)
            m_pending.pop_front();
        Datagram added;
        added.src = src;
        added.dst = dst;
        added.id = id;
        added.protocol = protocol;
        added.first = now;
        m_pending.push_back(std::move(added));
        it = std::prev(m_pending.end());
    }
    Datagram& datagram = *it;
    const size_t end = static_cast<size_t>(offset) + length;
    bool bad = end > MaxSize || datagram.pieces.size() >= MaxPieces || (more && length % 8 != 0) ||
               (!more && datagram.end != 0) || (datagram.end != 0 && end > datagram.end);
    for (const Piece& piece : datagram.pieces)
    {
        if (bad)
            break;
        bad = offset < piece.offset + piece.data.size() && piece.offset < end;
    }
    if (!more && !bad)
        bad = std::any_of(datagram.pieces.begin(), datagram.pieces.end(),
                          [&](const Piece& p) { return p.offset + p.data.size() > end; });
    if (bad)
    {
        m_pending.erase(it);
        return false;
    }
    datagram.pieces.push_back(Piece{offset, std::vector<std::uint8_t>(data, data + length)});
    datagram.bytes += length;
    if (!more)
        datagram.end = end;
    if (datagram.end == 0 || datagram.bytes != datagram.end)
        return false;

    // No overlaps and the sizes add up: the pieces cover the datagram exactly.
    whole.assign(datagram.end, 0);
    for (const Piece& piece : datagram.pieces)
        std::copy(piece.data.begin(), piece.data.end(), whole.begin() + piece.offset);
    m_pending.erase(it);
    return true;
}
