#include "CNetSource.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <pcap/pcap.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
// Exit codes of the helper (helper/CaptureHelper.cpp).
constexpr int kExitNoDevice = 2;
constexpr int kExitNotPermitted = 3;
constexpr int kExitBadFile = 4;
constexpr int kExitDamaged = 5;
constexpr int kExitExec = 127;
// How long a capture log of everything waits for the helper to lift its
// kernel filter; the helper looks at least every few milliseconds.
constexpr int kFilterWaitMs = 2000;

CNetSource::Result FromExit(int code)
{
    switch (code)
    {
    case 0:
        return CNetSource::Result::Ok;
    case kExitNoDevice:
        return CNetSource::Result::NoDevice;
    case kExitNotPermitted:
        return CNetSource::Result::NotPermitted;
    case kExitBadFile:
        return CNetSource::Result::BadFile;
    case kExitDamaged:
        return CNetSource::Result::Damaged;
    case kExitExec:
        return CNetSource::Result::NoHelper;
    default:
        return CNetSource::Result::Failed;
    }
}
} // namespace

std::string CNetSource::DefaultHelper()
{
    const char* configured = std::getenv("CORVANE_NET_HELPER");
    if (configured && *configured)
        return configured;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&CNetSource::DefaultHelper), &info) && info.dli_fname)
        return (std::filesystem::path(info.dli_fname).parent_path() / "corvane-capture").string();
    return "corvane-capture";
}

std::string CNetSource::Describe(Result result)
{
    switch (result)
    {
    case Result::Ok:
        return "ok";
    case Result::NoHelper:
        return "the capture helper cannot be run";
    case Result::NoDevice:
        return "the capture interface does not exist or is down";
    case Result::NotPermitted:
        return "capture is not permitted";
    case Result::BadFile:
        return "the capture file cannot be read";
    case Result::Damaged:
        return "the capture helper handed over damaged data";
    case Result::Failed:
        break;
    }
    return "the capture failed";
}

CNetSource::Result CNetSource::Start(const std::string& helper, const std::string& device, bool file,
                                     bool realtime)
{
    // The ring: a memory file shared with the helper; the socket carries only
    // "ready" and wake-ups (and our nudges the other way), and its end tells
    // that the helper is gone.
    m_dataBytes = file ? CNetRing::kFileDataBytes : CNetRing::kLiveDataBytes;
    const int memory = memfd_create("corvane-capture-ring", MFD_CLOEXEC);
    if (memory < 0 || ftruncate(memory, static_cast<off_t>(CNetRing::Bytes(m_dataBytes))) != 0)
    {
        if (memory >= 0)
            close(memory);
        return Result::Failed;
    }
    void* mapped = mmap(nullptr, CNetRing::Bytes(m_dataBytes), PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
    if (mapped == MAP_FAILED)
    {
        close(memory);
        return Result::Failed;
    }
    m_ring = static_cast<CNetRing*>(mapped); // zero-filled: empty
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_ring->captureAll.store(m_captureAll ? 1 : 0);
        m_ring->filterRequest.store(1);
        m_shared.store(m_ring);
    }
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
    {
        close(memory);
        return Result::Failed;
    }
    std::vector<std::string> args = {helper, file ? "-r" : "-i", device};
    if (realtime)
        args.push_back("--realtime");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, memory, 3);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    close(memory);
    if (failed != 0)
    {
        close(fds[0]);
        return Result::NoHelper;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_pid = pid;
        m_reaped = false;
        m_fd = fds[0];
        if (m_stopRequested)
            kill(pid, SIGTERM);
    }

    m_tail = 0;
    m_released = 0;
    m_pending = 0;
    // "R" and the link type once the capture is open; nothing when the helper ended.
    std::uint8_t ready[5] = {};
    size_t got = 0;
    while (got < sizeof ready)
    {
        const ssize_t n = read(m_fd, ready + got, sizeof ready - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    if (got < sizeof ready || ready[0] != 'R')
    {
        CloseStream();
        const Result result = Finish();
        return result == Result::Ok ? Result::Failed : result;
    }
    std::uint32_t link = 0;
    std::memcpy(&link, ready + 1, 4);
    m_linkType = static_cast<int>(link);
    std::lock_guard<std::mutex> guard(m_lock);
    m_ready = !file; // a file is read whole: no kernel filter to wait for
    return Result::Ok;
}

void CNetSource::Release(bool publish)
{
    m_tail += m_pending;
    m_pending = 0;
    // The tail is shared with the helper's core: it moves in steps, not by
    // each record, unless the helper waits for room or we are about to sleep.
    if (m_tail == m_released || (!publish && m_tail - m_released < kReleaseBytes &&
                                 !m_ring->writerWaiting.load(std::memory_order_relaxed)))
        return;
    m_released = m_tail;
    m_ring->tail.store(m_tail, std::memory_order_release);
    m_ring->consumed.fetch_add(1);
    // A waiting helper is woken once kWakeBytes are free, not for every record.
    if (m_ring->writerWaiting.load() &&
        m_ring->head.load(std::memory_order_acquire) - m_tail <= m_dataBytes - CNetRing::kWakeBytes)
        CNetRing::Wake(m_ring->consumed);
}

void CNetSource::SetCaptureAll(bool everything)
{
    CNetRing* ring = nullptr;
    std::uint32_t request = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_captureAll == everything)
            return;
        m_captureAll = everything;
        ring = m_shared.load();
        if (!ring)
            return; // the helper takes it when it starts
        ring->captureAll.store(everything ? 1 : 0);
        request = ring->filterRequest.fetch_add(1, std::memory_order_acq_rel) + 1;
        if (m_fd >= 0)
        {
            const char nudge = 'f';
            send(m_fd, &nudge, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        }
        // Before the capture is open nothing can be missed; the helper
        // applies the filter before it says it is ready.
        if (!everything || !m_ready || m_reaped)
            return;
    }
    // Every packet that reaches the interface from now on passes the kernel.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFilterWaitMs);
    for (;;)
    {
        const std::uint32_t applied = ring->filterApplied.load(std::memory_order_acquire);
        if (static_cast<std::int32_t>(applied - request) >= 0)
            return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !Running())
            return;
        CNetRing::Wait(ring->filterApplied, applied, static_cast<int>(std::min<long long>(left.count(), 50)));
    }
}

bool CNetSource::Running()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_fd < 0 || m_reaped || m_pid <= 0)
        return false;
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

void CNetSource::Drops(std::uint64_t& kernel, std::uint64_t& engine) const
{
    const CNetRing* ring = m_shared.load();
    kernel = ring ? ring->kernelDrops.load(std::memory_order_relaxed) : 0;
    engine = ring ? ring->ringDrops.load(std::memory_order_relaxed) : 0;
}

std::uint64_t CNetSource::Received() const
{
    const CNetRing* ring = m_shared.load();
    return ring ? ring->kernelReceived.load(std::memory_order_relaxed) : 0;
}

bool CNetSource::Buffered() const
{
    return m_ring && m_fd >= 0 && m_ring->head.load(std::memory_order_acquire) > m_tail + m_pending;
}

bool CNetSource::Next(pcap_pkthdr& header, const std::uint8_t*& data)
{
    if (!m_ring || m_fd < 0)
        return false;
    Release();
    for (;;)
    {
        const std::uint64_t head = m_ring->head.load(std::memory_order_acquire);
        if (head < m_tail || head - m_tail > m_dataBytes)
        {
            m_damaged = true; // a damaged ring ends the capture
            break;
        }
        if (head == m_tail)
        {
            if (!WaitForData())
                break;
            continue;
        }
        const size_t at = static_cast<size_t>(m_tail % m_dataBytes);
        const size_t contiguous = m_dataBytes - at;
        std::uint32_t fields[5];
        std::memcpy(fields, m_ring->data + at, sizeof fields);
        if (fields[0] == CNetRing::kWrapMark)
        {
            m_pending = static_cast<std::uint32_t>(contiguous);
            Release();
            continue;
        }
        if (fields[0] < CNetRing::kRecordHeader || fields[0] > contiguous || fields[0] > head - m_tail ||
            fields[3] > CNetRing::kMaxCaplen || CNetRing::Padded(fields[3]) != fields[0] ||
            fields[3] > fields[4])
        {
            m_damaged = true;
            break;
        }
        header.ts.tv_sec = static_cast<time_t>(fields[1]);
        header.ts.tv_usec = static_cast<suseconds_t>(fields[2]);
        header.caplen = fields[3];
        header.len = fields[4];
        data = m_ring->data + at + CNetRing::kRecordHeader;
        m_pending = fields[0];
        return true;
    }
    CloseStream();
    return false;
}

bool CNetSource::WaitForData()
{
    Release(true);
    m_ring->readerWaiting.store(1);
    if (m_ring->head.load() != m_tail)
    {
        m_ring->readerWaiting.store(0);
        return true;
    }
    // The helper writes a byte when it sees us waiting; the end of the pipe means it is gone.
    pollfd wait{m_fd, POLLIN, 0};
    while (poll(&wait, 1, -1) < 0 && errno == EINTR)
    {
    }
    char drain[64];
    const ssize_t got = read(m_fd, drain, sizeof drain);
    m_ring->readerWaiting.store(0);
    if (got > 0)
        return true;
    if (got < 0 && errno == EINTR)
        return true;
    // Gone: what it published before it ended is still to be read.
    return m_ring->head.load(std::memory_order_acquire) != m_tail;
}

void CNetSource::CloseStream()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_fd >= 0)
    {
        close(m_fd);
        m_fd = -1;
    }
    m_ready = false;
}

CNetSource::~CNetSource()
{
    Stop();
    Finish();
    m_shared.store(nullptr);
    if (m_ring)
        munmap(m_ring, CNetRing::Bytes(m_dataBytes));
}

void CNetSource::Stop()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_stopRequested = true;
    if (m_pid > 0 && !m_reaped)
        kill(m_pid, SIGTERM);
}

CNetSource::Result CNetSource::Finish()
{
    CloseStream();
    if (m_pid > 0 && !m_reaped)
    {
        // Wait without reaping, so Stop never signals a reused process id.
        siginfo_t info{};
        while (waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR)
        {
        }
        std::lock_guard<std::mutex> guard(m_lock);
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        m_reaped = true;
        m_exitCode =
            WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    if (m_damaged)
        return Result::Damaged;
    return m_exitCode == 128 + SIGTERM ? Result::Ok : FromExit(m_exitCode);
}
