#include "CNetSource.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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

    std::FILE* stream = fdopen(fds[0], "rb");
    if (!stream)
    {
        close(fds[0]);
        Stop();
        return Finish();
    }
    std::setvbuf(stream, nullptr, _IOFBF, 1 << 20);
    char error[PCAP_ERRBUF_SIZE] = {};
    m_pcap = pcap_fopen_offline_with_tstamp_precision(stream, PCAP_TSTAMP_PRECISION_MICRO, error);
    if (!m_pcap)
    {
        // No header: the helper ended before it could capture; its exit code says why.
        std::fclose(stream);
        const Result result = Finish();
        return result == Result::Ok ? Result::Failed : result;
    }
    m_linkType = pcap_datalink(m_pcap);
    return Result::Ok;
}

bool CNetSource::Next(const pcap_pkthdr*& header, const std::uint8_t*& data)
{
    if (!m_pcap)
        return false;
    pcap_pkthdr* read = nullptr;
    const u_char* bytes = nullptr;
    if (pcap_next_ex(m_pcap, &read, &bytes) != 1)
    {
        pcap_close(m_pcap); // also closes the pipe
        m_pcap = nullptr;
        return false;
    }
    header = read;
    data = bytes;
    return true;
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
    if (m_pcap)
    {
        pcap_close(m_pcap);
        m_pcap = nullptr;
    }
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
