#include "platform/InstanceRegistration.h"

#include "platform/StandardFolders.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

// A client that connected but says nothing must not hold the serving thread.
constexpr int kRequestTimeoutMs = 1000;
constexpr std::size_t kMaxRequest = 64;
// Queued connections beyond this fail at once, so a program stuck on a close
// request turns later requests away instead of letting each one wait.
constexpr int kBacklog = 1;

std::atomic<int> g_replyTimeoutMs{0};

int ReplyTimeoutMs()
{
    const int configured = g_replyTimeoutMs.load();
    return configured > 0 ? configured : InstanceRegistration::kReplyTimeoutMs;
}

// One short file name per block name and relocation root: registrations of
// different relocation roots are different installations, and socket paths
// are limited to 107 bytes.
std::string RegistrationTag(const std::string& blockName, const std::string& root)
{
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (unsigned char c : root + '\0' + blockName)
    {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// A folder of this user that nobody else can enter, or "" when there is none.
std::string RuntimeFolder()
{
    const char* configured = std::getenv("XDG_RUNTIME_DIR");
    std::string folder;
    if (configured && configured[0] == '/')
        folder = configured;
    else
    {
        folder = "/tmp/corvane-runtime-" + std::to_string(geteuid());
        ::mkdir(folder.c_str(), 0700); // checked below, whoever made it
    }
    struct stat info = {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return "";
    return folder;
}

bool MakeAddress(const std::string& path, sockaddr_un& address, socklen_t& length)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() + 1 > sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
}

// The registrant holds a lock on the file beside the socket for as long as it
// is registered; the kernel releases it when the registrant ends, however it
// ends. A registrant that ends in order removes the file while it still holds
// the lock, so a lock taken on a file that is no longer the one at the path
// counts for nothing: then the path is tried again. The descriptor of the
// locked file, or -1 when another program holds it.
int LockName(const std::string& path)
{
    const std::string lockPath = path + ".lock";
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return -1;
        int result;
        do
            result = ::flock(fd, LOCK_EX | LOCK_NB);
        while (result != 0 && errno == EINTR);
        if (result != 0)
        {
            ::close(fd);
            return -1;
        }
        struct stat held
        {
        };
        struct stat named
        {
        };
        if (::fstat(fd, &held) == 0 && ::lstat(lockPath.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return fd;
        ::close(fd);
    }
    return -1;
}

bool PeerIsSameUser(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return false;
    return credentials.uid == geteuid();
}

class CFileDescriptor
{
public:
    explicit CFileDescriptor(int fd = -1) : m_fd(fd) {}
    ~CFileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int Get() const { return m_fd; }
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void Reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

enum class Connection
{
    Connected,
    Absent,
    Busy,
    Foreign
};

Connection Connect(const std::string& path, CFileDescriptor& socketFd)
{
    sockaddr_un address;
    socklen_t length = 0;
    if (!MakeAddress(path, address, length))
        return Connection::Absent;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Connection::Absent;
    socketFd.Reset(fd);
    int result;
    do
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
    while (result != 0 && errno == EINTR);
    if (result != 0)
        return errno == EAGAIN ? Connection::Busy : Connection::Absent;
    return PeerIsSameUser(fd) ? Connection::Connected : Connection::Foreign;
}

bool SendAll(int fd, const std::string& data)
{
    std::size_t sent = 0;
    while (sent < data.size())
    {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
        {
            pollfd entry{fd, POLLOUT, 0};
            if (::poll(&entry, 1, kRequestTimeoutMs) <= 0)
                return false;
            continue;
        }
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads until `size` bytes or, with size 0, a line end arrived. Gives up at the
// deadline, at the end of the stream, or when `abortFd` becomes readable.
bool Receive(int fd, std::string& data, std::size_t size, int timeoutMs, int abortFd = -1)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    data.clear();
    for (;;)
    {
        if (size ? data.size() >= size : data.find('\n') != std::string::npos)
            return true;
        if (data.size() > kMaxRequest)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entries[2] = {{fd, POLLIN, 0}, {abortFd, POLLIN, 0}};
        const int ready = ::poll(entries, abortFd >= 0 ? 2 : 1, static_cast<int>(left.count()) + 1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || (abortFd >= 0 && entries[1].revents))
            return false;
        char buffer[kMaxRequest];
        const std::size_t want = size ? size - data.size() : sizeof buffer;
        const ssize_t n = ::recv(fd, buffer, want < sizeof buffer ? want : sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        data.append(buffer, static_cast<std::size_t>(n));
    }
}

bool ParseCloseRequest(const std::string& request, int& code)
{
    static const std::string prefix = "close ";
    if (request.compare(0, prefix.size(), prefix) != 0)
        return false;
    const char* first = request.data() + prefix.size();
    const char* last = request.data() + request.size();
    const auto [end, error] = std::from_chars(first, last, code);
    return error == std::errc() && end == last && end != first;
}

} // namespace

std::string InstanceRegistration::SocketPath(const std::string& blockName)
{
    const std::string folder = RuntimeFolder();
    if (folder.empty())
        return "";
    return folder + "/corvane-" + RegistrationTag(blockName, RelocationRoot()) + ".sock";
}

void InstanceRegistration::SetReplyTimeoutForTesting(int milliseconds)
{
    g_replyTimeoutMs.store(milliseconds);
}

std::unique_ptr<InstanceRegistration> InstanceRegistration::Create(const std::string& blockName,
                                                                   HWND32 window, CloseHandler onClose)
{
    const std::string path = SocketPath(blockName);
    sockaddr_un address;
    socklen_t length = 0;
    if (!MakeAddress(path, address, length))
        return nullptr;
    CFileDescriptor lock(LockName(path));
    if (lock.Get() < 0)
        return nullptr;
    // Holding the lock, any socket file there is a crashed registrant's.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return nullptr;
    // Close-on-exec matters: a program started by the registrant (the recorder
    // at exit) must not keep the name alive after the registrant has ended.
    CFileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.Get() < 0)
        return nullptr;
    if (::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), length) != 0)
        return nullptr;
    if (::listen(listener.Get(), kBacklog) != 0)
    {
        ::unlink(path.c_str());
        return nullptr;
    }
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0)
    {
        ::unlink(path.c_str());
        return nullptr;
    }
    return std::unique_ptr<InstanceRegistration>(new InstanceRegistration(
        listener.Release(), lock.Release(), wakeFd, path, window, std::move(onClose)));
}

InstanceRegistration::InstanceRegistration(int listenFd, int lockFd, int wakeFd, std::string path,
                                           HWND32 window, CloseHandler onClose)
    : m_listenFd(listenFd), m_lockFd(lockFd), m_wakeFd(wakeFd), m_path(std::move(path)), m_window(window),
      m_onClose(std::move(onClose))
{
    m_thread = std::thread([this] { Serve(); });
}

InstanceRegistration::~InstanceRegistration()
{
    Withdraw();
    if (m_thread.joinable())
        m_thread.join();
    CloseListener();
    ::close(m_wakeFd);
}

void InstanceRegistration::Withdraw()
{
    m_withdrawn = true;
    const std::uint64_t one = 1;
    while (::write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR)
    {
    }
}

void InstanceRegistration::CloseListener()
{
    if (m_listenFd < 0)
        return;
    // Once the listener is closed, connections are refused: the name is free.
    // Unlocked explicitly, since a forked child may share the lock; the lock
    // file goes first, while the lock still holds (see LockName).
    ::unlink(m_path.c_str());
    ::close(m_listenFd);
    m_listenFd = -1;
    ::unlink((m_path + ".lock").c_str());
    ::flock(m_lockFd, LOCK_UN);
    ::close(m_lockFd);
    m_lockFd = -1;
}

void InstanceRegistration::Serve()
{
    for (;;)
    {
        pollfd entries[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        const int ready = ::poll(entries, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || entries[1].revents || (entries[0].revents & (POLLERR | POLLNVAL)))
            break;
        if (!(entries[0].revents & POLLIN))
            continue;
        const int connection = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        ServeConnection(connection);
        ::close(connection);
        if (m_withdrawn)
            break;
    }
    CloseListener();
}

bool InstanceRegistration::ReadRequest(int connection, std::string& request)
{
    if (!Receive(connection, request, 0, kRequestTimeoutMs, m_wakeFd))
        return false;
    request.erase(request.find('\n'));
    return true;
}

void InstanceRegistration::ServeConnection(int connection)
{
    // Only programs of this user may look at or close the registered window.
    if (!PeerIsSameUser(connection))
        return;
    std::string request;
    if (!ReadRequest(connection, request))
        return;
    if (request == "query")
    {
        const unsigned char bytes[4] = {
            static_cast<unsigned char>(m_window), static_cast<unsigned char>(m_window >> 8),
            static_cast<unsigned char>(m_window >> 16), static_cast<unsigned char>(m_window >> 24)};
        SendAll(connection, std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
        return;
    }
    int code = 0;
    if (!ParseCloseRequest(request, code))
        return;
    // A requester that gave up waiting while we were busy no longer expects
    // its window to close; drop its request.
    pollfd entry{connection, POLLRDHUP, 0};
    if (::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)))
        return;
    const bool delivered = m_onClose && m_onClose(m_window, code);
    if (m_withdrawn)
        CloseListener();
    SendAll(connection, delivered ? "delivered\n" : "nowindow\n");
}

bool InstanceRegistration::IsRegistered(const std::string& blockName)
{
    CFileDescriptor fd;
    const Connection state = Connect(SocketPath(blockName), fd);
    return state == Connection::Connected || state == Connection::Busy;
}

bool InstanceRegistration::QueryWindow(const std::string& blockName, HWND32& window)
{
    CFileDescriptor fd;
    if (Connect(SocketPath(blockName), fd) != Connection::Connected)
        return false;
    std::string reply;
    if (!SendAll(fd.Get(), "query\n") || !Receive(fd.Get(), reply, 4, ReplyTimeoutMs()))
        return false;
    const auto byte = [&reply](int i) { return static_cast<HWND32>(static_cast<unsigned char>(reply[i])); };
    window = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    return true;
}

InstanceRegistration::CloseResult InstanceRegistration::RequestClose(const std::string& blockName, int code)
{
    CFileDescriptor fd;
    switch (Connect(SocketPath(blockName), fd))
    {
    case Connection::Absent:
        return CloseResult::NotRegistered;
    case Connection::Busy:
        return CloseResult::Busy;
    case Connection::Foreign:
        return CloseResult::Foreign;
    case Connection::Connected:
        break;
    }
    std::string reply;
    if (!SendAll(fd.Get(), "close " + std::to_string(code) + "\n") ||
        !Receive(fd.Get(), reply, 0, ReplyTimeoutMs()))
        return CloseResult::Unanswered;
    if (reply == "delivered\n")
        return CloseResult::Delivered;
    if (reply == "nowindow\n")
        return CloseResult::NoWindow;
    return CloseResult::Unanswered;
}
