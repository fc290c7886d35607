/*
 * Keeps bytes in a ring with a read and a write position that both wrap at the capacity, and a
 * separate count that tells full from empty when the positions meet. Write makes room first,
 * through the overflow handler and then by discarding through Read, and copies in at most two
 * pieces. Resize drains the ring into a new block with the same Read.
 */
#include "support/CQvCircularBuffer.h"

#include <algorithm>
#include <cstring>

CQvCircularBuffer::CQvCircularBuffer() : m_storage(new unsigned char[kDefaultCapacity]) {}

CQvCircularBuffer::~CQvCircularBuffer() = default;

void CQvCircularBuffer::SetOverflowHandler(void (*handler)(int excess))
{
    m_overflowHandler = handler;
}

int CQvCircularBuffer::GetCount() const
{
    return m_count.load();
}

int CQvCircularBuffer::GetCapacity() const
{
    return m_capacity;
}

void CQvCircularBuffer::Write(const void* data, int length)
{
    if (!data || length <= 0)
        return;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);

    if (m_count.load() + length - m_capacity > 0)
    {
        // The handler may make room by reading bytes out.
        if (m_overflowHandler)
            m_overflowHandler(m_count.load() + length - m_capacity);
        // Computed again, because the handler may have read bytes out. With capacity 8192, count
        // 8000 and length 500 the excess is 308; a handler that reads 300 leaves 8 to drop.
        const int excess = m_count.load() + length - m_capacity;
        if (excess > 0)
        {
            if (length > m_capacity)
            {
                m_count.store(0);
                m_readPosition = 0;
                m_writePosition = 0;
                // Only the newest m_capacity bytes can stay, so the front of the input is skipped
                // along with all stored bytes.
                bytes += length - m_capacity;
                length = m_capacity;
            }
            else
            {
                // A null destination moves the read position without copying, which drops the
                // oldest bytes.
                Read(excess, nullptr, false);
            }
        }
    }

    const int first = std::min(length, m_capacity - m_writePosition);
    std::memcpy(m_storage.get() + m_writePosition, bytes, static_cast<std::size_t>(first));
    m_count.fetch_add(first);
    m_writePosition += first;
    if (m_writePosition == m_capacity)
        m_writePosition = 0;
    const int rest = length - first;
    if (rest > 0)
    {
        std::memcpy(m_storage.get(), bytes + first, static_cast<std::size_t>(rest));
        m_count.fetch_add(rest);
        m_writePosition = rest;
    }
}

int CQvCircularBuffer::Read(int length, void* destination, bool peek)
{
    // A length of zero asks for the count; a negative one ends as 0 below.
    if (length == 0)
        return m_count.load();
    const int n = std::max(0, std::min(length, m_count.load()));
    if (n == 0)
        return 0;

    const int first = std::min(n, m_capacity - m_readPosition);
    if (destination)
    {
        unsigned char* out = static_cast<unsigned char*>(destination);
        std::memcpy(out, m_storage.get() + m_readPosition, static_cast<std::size_t>(first));
        if (n > first)
            std::memcpy(out + first, m_storage.get(), static_cast<std::size_t>(n - first));
    }
    if (!peek)
    {
        m_readPosition += n;
        if (m_readPosition >= m_capacity)
            m_readPosition -= m_capacity;
        m_count.fetch_sub(n);
    }
    // Discarding returns 0 even though n bytes were consumed.
    return destination ? n : 0;
}

void CQvCircularBuffer::Resize(int capacity)
{
    if (capacity <= 0)
        return;
    std::unique_ptr<unsigned char[]> storage(new unsigned char[static_cast<std::size_t>(capacity)]);

    if (m_count.load() > capacity)
    {
        if (m_overflowHandler)
            m_overflowHandler(m_count.load() - capacity);
        const int excess = m_count.load() - capacity;
        if (excess > 0)
            Read(excess, nullptr, false);
    }

    const int kept = m_count.load();
    // Puts the oldest byte at index 0 of the new block and lowers the count to zero, so positions
    // and count are set anew below.
    Read(kept, storage.get(), false);
    m_storage = std::move(storage);
    m_capacity = capacity;
    m_readPosition = 0;
    m_writePosition = kept == capacity ? 0 : kept;
    m_count.store(kept);
}
