#include "CNetFragments.h"

#include <algorithm>

bool CNetFragments::Add(const CNetAddress& src, const CNetAddress& dst, std::uint32_t id, int protocol,
                        std::uint32_t offset, bool more, const std::uint8_t* data, size_t length, double now,
                        std::vector<std::uint8_t>& whole)
{
    while (!m_pending.empty() && now - m_pending.front().first > kMaxAgeSeconds)
        m_pending.pop_front();

    auto it = std::find_if(m_pending.begin(), m_pending.end(),
                           [&](const Datagram& d)
                           { return d.id == id && d.protocol == protocol && d.src == src && d.dst == dst; });
    if (it == m_pending.end())
    {
        if (m_pending.size() >= kMaxPending)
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
    bool bad = end > kMaxSize || (more && length % 8 != 0) ||
               (!more && datagram.end != 0 && end != datagram.end) ||
               (datagram.end != 0 && end > datagram.end);
    if (!more && !bad)
        bad = !datagram.pieces.empty() &&
              datagram.pieces.back().offset + datagram.pieces.back().data.size() > end;

    // Pieces stay sorted and disjoint. A copy of bytes already held (a
    // duplicated frame) is fine; different bytes at the same place mean the
    // datagram cannot be trusted, so it is dropped (as RFC 5722 has it).
    std::vector<Piece> gaps;
    size_t at = offset;
    for (auto p = datagram.pieces.begin(); p != datagram.pieces.end() && !bad; ++p)
    {
        const size_t pieceEnd = p->offset + p->data.size();
        if (pieceEnd <= at)
            continue;
        if (p->offset >= end)
            break;
        if (p->offset > at)
            gaps.push_back(
                Piece{static_cast<std::uint32_t>(at),
                      std::vector<std::uint8_t>(data + (at - offset), data + (p->offset - offset))});
        const size_t from = std::max<size_t>(at, p->offset);
        const size_t to = std::min(end, pieceEnd);
        bad = !std::equal(data + (from - offset), data + (to - offset), p->data.begin() + (from - p->offset));
        at = to;
    }
    if (!bad && at < end)
        gaps.push_back(Piece{static_cast<std::uint32_t>(at),
                             std::vector<std::uint8_t>(data + (at - offset), data + length)});
    if (!bad && datagram.pieces.size() + gaps.size() > kMaxPieces)
        bad = true;
    if (bad)
    {
        m_pending.erase(it);
        return false;
    }
    for (Piece& gap : gaps)
    {
        datagram.bytes += gap.data.size();
        const auto place = std::upper_bound(datagram.pieces.begin(), datagram.pieces.end(), gap.offset,
                                            [](std::uint32_t o, const Piece& q) { return o < q.offset; });
        datagram.pieces.insert(place, std::move(gap));
    }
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
