#pragma once
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

// The packet ring shared by the capture helper (the only writer) and the
// engine library (the only reader): a memory file the library creates and
// hands to the helper as descriptor 3, so packets cross the privilege
// boundary with one copy and no system call while both keep up.
// Records: [u32 size][u32 ts_sec][u32 ts_usec][u32 caplen][u32 len][data],
// padded to 8 bytes; a size of kWrapMark sends the reader to the start.
// Each side checks what the other wrote: neither trusts the other's indices.
struct CNetRing
{
    // The data's size, chosen by the library when it makes the ring. Live:
    // about a quarter of a second of a 1 Gbit/s port full of G.711 RTP
    // (580 000 frames/s, 240 bytes a record), what the reader may fall behind
    // while another process has its core. A memory file: its pages count
    // once touched, and a busy link touches them all.
    static constexpr std::size_t kLiveDataBytes = 32u << 20;
    // A file loses nothing when the reader falls behind (the helper waits),
    // and helper and reader take turns on one core: a small ring keeps what
    // one wrote in the cache for the other. With the live size a file reads
    // about a fifth slower.
    static constexpr std::size_t kFileDataBytes = 4u << 20;
    // A file is read in steps of this much (the helper wakes the reader, the
    // reader wakes a waiting helper), small enough to stay in the caches.
    static constexpr std::size_t kWakeBytes = 1u << 20;
    static constexpr std::uint32_t kWrapMark = 0xFFFFFFFFu;
    static constexpr std::uint32_t kRecordHeader = 20;
    static constexpr std::uint32_t kMaxCaplen = 262144;

    alignas(64) std::atomic<std::uint64_t> head;    // bytes written, by the helper
    alignas(64) std::atomic<std::uint64_t> tail;    // bytes consumed, by the library
    alignas(64) std::atomic<std::uint32_t> written; // futex word: bumped after each publish
    std::atomic<std::uint32_t> readerWaiting;
    alignas(64) std::atomic<std::uint32_t> consumed; // futex word: bumped after each release
    std::atomic<std::uint32_t> writerWaiting;
    // Losses, by the helper: what the kernel dropped (pcap_stats), and live
    // packets that found the ring full (the helper never waits on the engine
    // while capturing live; it waits only when reading a file).
    alignas(64) std::atomic<std::uint64_t> kernelDrops;
    std::atomic<std::uint64_t> ringDrops;
    std::atomic<std::uint64_t> kernelReceived; // pcap_stats ps_recv: the drops included
    // By the library: 1 while a capture log wants every packet, so the
    // helper lifts its kernel filter; filterRequest is bumped after each
    // change, and the helper echoes it in filterApplied (a futex word) once
    // the kernel runs the filter asked for.
    std::atomic<std::uint32_t> captureAll;
    std::atomic<std::uint32_t> filterRequest;
    std::atomic<std::uint32_t> filterApplied;
    // Only the first DataBytes() of it exist in the memory file.
    alignas(64) std::uint8_t data[kLiveDataBytes];

    // The memory file's size for a ring of `dataBytes`.
    static std::size_t Bytes(std::size_t dataBytes) { return offsetof(CNetRing, data) + dataBytes; }
    // The data's size in a memory file of `bytes`; 0 when it holds no ring.
    static std::size_t DataBytes(std::size_t bytes)
    {
        for (std::size_t size : {kLiveDataBytes, kFileDataBytes})
            if (bytes == Bytes(size))
                return size;
        return 0;
    }
    static std::uint32_t Padded(std::uint32_t caplen) { return (kRecordHeader + caplen + 7u) & ~7u; }

    // Waits while `word` still holds `seen`, at most `milliseconds`.
    static void Wait(std::atomic<std::uint32_t>& word, std::uint32_t seen, int milliseconds)
    {
        timespec timeout{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
        syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT, seen, &timeout, nullptr, 0);
    }
    static void Wake(std::atomic<std::uint32_t>& word)
    {
        syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
    }
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the ring is shared between processes");
