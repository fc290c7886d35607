#pragma once
#include <atomic>
#include <memory>

// Fixed-capacity byte ring that always accepts new data, dropping the oldest.
// No lock: callers serialise access.
class CQvCircularBuffer
{
public:
    CQvCircularBuffer(); // capacity 8192
    virtual ~CQvCircularBuffer();

    void SetOverflowHandler(void (*handler)(int excess));
    void Write(const void* data, int length);
    int Read(int length, void* destination, bool peek);
    int GetCount() const;
    int GetCapacity() const;
    void Resize(int capacity);

    static constexpr int kDefaultCapacity = 8192;

private:
    CQvCircularBuffer(const CQvCircularBuffer&) = delete;
    CQvCircularBuffer& operator=(const CQvCircularBuffer&) = delete;

    std::unique_ptr<unsigned char[]> m_storage;
    int m_capacity = kDefaultCapacity;
    std::atomic<int> m_count{0};
    int m_readPosition = 0;
    int m_writePosition = 0;
    void (*m_overflowHandler)(int excess) = nullptr;
};
