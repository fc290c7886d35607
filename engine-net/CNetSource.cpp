#include "CNetSource.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <pcap/pcap.h>
#include <spawn.h>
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
constexpr int kExitExec = 127;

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
    case kExitExec:
        return CNetSource::Result::NoHelper;
    default:
        return CNetSource::Result::Failed;
    }
}
} // namespace

CNetSource::~CNetSource()
{
    Stop();
    Finish();
}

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
    case Result::Failed:
        break;
    }
    return "the capture failed";
}

CNetSource::Result CNetSource::Start(const std::string& helper, const std::string& device, bool file,
                                     bool realtime)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return Result::Failed;
    // Room for a burst at line rate while this side is busy (the system's limit applies).
    fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);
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
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (failed != 0)
    {
        close(fds[0]);
        return Result::NoHelper;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_pid = pid;
        m_reaped = false;
        if (m_stopRequested)
            kill(pid, SIGTERM);
    }

    m_fd = fds[0];
    m_buffer.resize(BufferBytes);
    m_begin = m_end = 0;
    // The stream's header: magic, version, snap length, link type.
    if (!Fill(24))
    {
        // No header: the helper ended before it could capture; its exit code says why.
        CloseStream();
        const Result result = Finish();
        return result == Result::Ok ? Result::Failed : result;
    }
    std::uint32_t magic = 0, link = 0;
    std::memcpy(&magic, m_buffer.data(), 4);
    std::memcpy(&link, m_buffer.data() + 20, 4);
    m_nanoseconds = magic == 0xa1b23c4d;
    if (magic != 0xa1b2c3d4 && !m_nanoseconds)
    {
        CloseStream();
        Stop();
        Finish();
        return Result::Failed;
    }
    m_linkType = static_cast<int>(link & 0x0FFFFFFF);
    m_begin = 24;
    return Result::Ok;
}

bool CNetSource::Fill(size_t bytes)
{
    while (m_end - m_begin < bytes)
    {
        if (m_begin > 0)
        {
            // Keep the partial record at the front; the caller's pointers are spent by now.
            std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
            m_end -= m_begin;
            m_begin = 0;
        }
        const ssize_t got = read(m_fd, m_buffer.data() + m_end, m_buffer.size() - m_end);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        m_end += static_cast<size_t>(got);
    }
    return true;
}

bool CNetSource::Buffered() const
{
    if (m_fd < 0 || m_end - m_begin < 16)
        return false;
    std::uint32_t caplen = 0;
    std::memcpy(&caplen, m_buffer.data() + m_begin + 8, 4);
    return m_end - m_begin >= 16 + static_cast<size_t>(caplen);
}

bool CNetSource::Next(pcap_pkthdr& header, const std::uint8_t*& data)
{
    if (m_fd < 0 || !Fill(16))
    {
        CloseStream();
        return false;
    }
    std::uint32_t fields[4];
    std::memcpy(fields, m_buffer.data() + m_begin, sizeof fields);
    if (fields[2] > MaxRecord || fields[2] > fields[3] || !Fill(16 + static_cast<size_t>(fields[2])))
    {
        CloseStream(); // a damaged stream ends the capture
        return false;
    }
    header.ts.tv_sec = static_cast<time_t>(fields[0]);
    header.ts.tv_usec = static_cast<suseconds_t>(m_nanoseconds ? fields[1] / 1000 : fields[1]);
    header.caplen = fields[2];
    header.len = fields[3];
    data = m_buffer.data() + m_begin + 16;
    m_begin += 16 + static_cast<size_t>(fields[2]);
    return true;
}

void CNetSource::CloseStream()
{
    if (m_fd >= 0)
    {
        close(m_fd);
        m_fd = -1;
    }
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
    return m_exitCode == 128 + SIGTERM ? Result::Ok : FromExit(m_exitCode);
}
