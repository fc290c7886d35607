#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

#include "CNetRing.h"

#include <pcap/pcap.h>

// The packets of the capture: the capture helper program, started with the
// interface (or a capture file), hands them over through a shared ring
// (CNetRing.h), so live capture and files take the
// same path and this library never needs privileges. Owned and used by the engine's reader thread, except
// Stop, which any thread may call once Start returned.
class CNetSource
{
public:
    // Why the source could not start, or ended.
    enum class Result
    {
        Ok,
        NoHelper,     // the helper program is missing or cannot be run
        NoDevice,     // no such interface, or it is down
        NotPermitted, // the helper lacks its capture permission
        BadFile,      // the capture file cannot be read
        Damaged,      // the helper's ring held what no helper writes
        Failed        // anything else
    };

    CNetSource() = default;
    ~CNetSource();
    CNetSource(const CNetSource&) = delete;
    CNetSource& operator=(const CNetSource&) = delete;

    // Starts the helper on an interface, or on a file when `file` is true
    // (`realtime`: at the pace the packets were captured). Blocks until the
    // stream's header arrived or the helper ended.
    Result Start(const std::string& helper, const std::string& device, bool file, bool realtime);
    // Next packet; false at the end of the stream (then Finish tells why).
    // The data stays valid until the next call.
    bool Next(pcap_pkthdr& header, const std::uint8_t*& data);
    // Whether the next packet is here already, so Next will not block.
    bool Buffered() const;
    int LinkType() const { return m_linkType; }
    // Ends the helper (from any thread); Next then returns false.
    void Stop();
    // Waits for the helper to end and tells how it ended.
    Result Finish();
    // Whether the helper lifts its kernel filter for a capture log of
    // everything (any thread). Lifting it returns once the helper's kernel
    // capture takes every packet (or the helper is gone, or after 2 s), so
    // nothing that arrives afterwards is filtered away.
    void SetCaptureAll(bool everything);
    // Packets lost so far: dropped by the kernel, and by the helper because
    // the ring was full (any thread; zero before Start).
    void Drops(std::uint64_t& kernel, std::uint64_t& engine) const;
    // Packets the kernel's capture took so far, its drops included.
    std::uint64_t Received() const;

    // The helper next to this library, or CORVANE_NET_HELPER.
    static std::string DefaultHelper();
    static std::string Describe(Result result);

private:
    // Gives the record last returned back to the helper; `publish`: now, not
    // once kReleaseBytes are free.
    void Release(bool publish = false);
    bool WaitForData();
    void CloseStream();
    bool Running(); // the helper has not ended yet (any thread)

    int m_fd = -1; // the helper's standard output
    CNetRing* m_ring = nullptr;
    std::size_t m_dataBytes = 0;              // of m_ring, chosen at Start
    std::atomic<CNetRing*> m_shared{nullptr}; // m_ring for other threads, once mapped
    bool m_captureAll = false;                // under m_lock
    bool m_ready = false;                     // under m_lock: the live capture is open
    static constexpr std::uint64_t kReleaseBytes = 256u << 10;
    std::uint64_t m_tail = 0;
    std::uint64_t m_released = 0; // the tail the helper sees
    std::uint32_t m_pending = 0;  // size of the record last returned
    bool m_damaged = false;

    pid_t m_pid = -1;
    int m_linkType = 1;
    std::mutex m_lock; // the helper is signalled (and nudged) only while it runs
    bool m_reaped = false;
    bool m_stopRequested = false;
    int m_exitCode = -1;
};
