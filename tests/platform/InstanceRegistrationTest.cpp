/*
 * Exercises InstanceRegistration through its static calls, through raw Unix socket clients and
 * from forked processes. A test registers a name with a window number and a close handler, then
 * asks for the window or sends close requests and compares both the result and what the handler
 * recorded. The fixture gives each test its own runtime folder through XDG_RUNTIME_DIR and its own
 * root, so the tests can share one name. Forked children inherit that environment, and pipes tell
 * the parent when a child's registration is up.
 */
#include "CTestRoot.h"
#include "WaitUntil.h"

#include "platform/InstanceRegistration.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using Result = InstanceRegistration::CloseResult;
using Clock = std::chrono::steady_clock;

const std::string kName = "test_CInstanceChecker_MMF";

// The cast cuts off fractions, so 199.9 ms counts as 199 and a lower bound of 200 needs the full
// time. The steady clock keeps changes of the system time out of the result.
long long MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Records the close requests that reached the registered program; can hold
// them to play a program that does not answer.
class CCloseRecorder
{
public:
    InstanceRegistration::CloseHandler Handler()
    {
        // The lambda keeps a pointer to this recorder, so the recorder must outlive the
        // registration that holds the handler.
        return [this](HWND32 window, int code)
        {
            std::unique_lock<std::mutex> lock(m_lock);
            // The call is recorded before the wait, so a request that is being held already shows
            // up in Calls().
            m_calls.emplace_back(window, code);
            m_changed.notify_all();
            // Waiting gives up the lock, so the test thread can still call Release(), SetAnswer()
            // and Calls() while the handler is stuck here. The answer is read only after the wait
            // and so reflects the latest SetAnswer().
            m_changed.wait(lock, [this] { return !m_holding; });
            return m_answer;
        };
    }
    void Hold()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_holding = true;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_holding = false;
        // Without this wake-up a held handler would not look at m_holding again.
        m_changed.notify_all();
    }
    void SetAnswer(bool answer)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_answer = answer;
    }
    std::vector<std::pair<HWND32, int>> Calls()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Returns a copy made under the lock, because the handler can add to the list from another
        // thread while the test compares it.
        return m_calls;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::pair<HWND32, int>> m_calls;
    bool m_holding = false;
    bool m_answer = true;
};

// A client socket that speaks to the registration directly.
class CRawClient
{
public:
    // Builds the address of the registration's socket for the current runtime folder and root. The
    // path has to fit in sun_path together with its closing null.
    static sockaddr_un Address(socklen_t& length)
    {
        const std::string path = InstanceRegistration::SocketPath(kName);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.data(), path.size());
        // Counts the header, the path and one null byte, which the zeroed structure already
        // supplies: with a 2-byte header, a path of 30 characters gives 33.
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
        return address;
    }
    CRawClient()
    {
        socklen_t length = 0;
        const sockaddr_un address = Address(length);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A constructor cannot use ASSERT, so a failed connection is kept for the test to query
        // through Connected().
        m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    }
    ~CRawClient() { ::close(m_fd); }
    bool Connected() const { return m_connected; }
    void Send(const std::string& text)
    {
        // MSG_NOSIGNAL turns a peer that has hung up into a failed send instead of a SIGPIPE that
        // would end the test program. A failed ASSERT leaves only this method, not the calling
        // test.
        ASSERT_EQ(::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
    }
    // Everything the peer sends until it closes the connection.
    std::string ReceiveAll()
    {
        std::string data;
        char buffer[64];
        pollfd entry{m_fd, POLLIN, 0};
        // Waits at most 5 seconds for each piece, so a peer that stays silent cannot hang the
        // test. A timeout returns what has arrived so far, just as a closed connection does.
        while (::poll(&entry, 1, 5000) > 0)
        {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            data.append(buffer, static_cast<std::size_t>(n));
        }
        return data;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

// A runtime folder of this test's own, as the session gives every user one.
class CRuntimeFolder
{
public:
    CRuntimeFolder()
    {
        // The old value is copied before setenv runs, since changing the environment may
        // invalidate the pointer from getenv.
        if (const char* previous = std::getenv("XDG_RUNTIME_DIR"))
            m_previous = previous;
        ::chmod(Path().c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", Path().c_str(), 1);
    }
    ~CRuntimeFolder()
    {
        // An unset variable has to become unset again, not empty, which is why the old value is
        // optional. This runs before m_dir is destroyed, so the variable no longer names the
        // folder when that is removed.
        if (m_previous)
            ::setenv("XDG_RUNTIME_DIR", m_previous->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    std::string Path() const { return m_dir.path().toStdString(); }

private:
    QTemporaryDir m_dir;
    std::optional<std::string> m_previous;
};

class InstanceRegistrationTest : public ::testing::Test
{
protected:
    // The timeout is set through a static method, so a short one set by one test would otherwise
    // carry over to the next in the same process.
    void TearDown() override { InstanceRegistration::SetReplyTimeoutForTesting(0); }

    CRuntimeFolder m_runtime;
    CTestRoot m_root;
    // Registrations are locals of the test bodies and are gone before this member is destroyed, so
    // their handlers do not outlive the recorder.
    CCloseRecorder m_closes;
};

TEST_F(InstanceRegistrationTest, ServesItsWindowAndCloseRequestsUntilDestroyed)
{
    auto registration = InstanceRegistration::Create(kName, 0x01020304, m_closes.Handler());
    ASSERT_TRUE(registration);
    EXPECT_TRUE(InstanceRegistration::IsRegistered(kName));
    EXPECT_FALSE(InstanceRegistration::Create(kName, 5, {})) << "the name is taken";

    HWND32 window = 0;
    ASSERT_TRUE(InstanceRegistration::QueryWindow(kName, window));
    EXPECT_EQ(window, 0x01020304u);
    CRawClient raw;
    raw.Send("query\n");
    // The window comes back as four raw bytes, lowest first: 0x01020304 arrives as 04 03 02 01,
    // with no line end after it.
    EXPECT_EQ(raw.ReceiveAll(), std::string("\x04\x03\x02\x01", 4)) << "little-endian on the wire";

    // The handler's return value decides the result: true gives Delivered, false gives NoWindow.
    // Negative codes must pass through unchanged.
    EXPECT_EQ(InstanceRegistration::RequestClose(kName, -7), Result::Delivered);
    m_closes.SetAnswer(false);
    EXPECT_EQ(InstanceRegistration::RequestClose(kName, 3), Result::NoWindow);
    // The second request is listed too: NoWindow still means that the handler ran.
    const std::vector<std::pair<HWND32, int>> expected = {{0x01020304, -7}, {0x01020304, 3}};
    EXPECT_EQ(m_closes.Calls(), expected);

    registration.reset();
    EXPECT_FALSE(InstanceRegistration::IsRegistered(kName));
    EXPECT_FALSE(InstanceRegistration::QueryWindow(kName, window));
    EXPECT_EQ(InstanceRegistration::RequestClose(kName, 0), Result::NotRegistered);
    EXPECT_TRUE(InstanceRegistration::Create(kName, 0, {})) << "the name is free again";
}

// A registration that ends in order leaves nothing in the runtime folder, and
// the name can be taken again at once, many times over.
TEST_F(InstanceRegistrationTest, LeavesNoFileBehindInTheRuntimeFolder)
{
    for (int round = 0; round < 3; ++round)
    {
        auto registration = InstanceRegistration::Create(kName, 1, {});
        ASSERT_TRUE(registration) << round;
        // Shows that a live registration does put something in the folder; otherwise finding it
        // empty afterwards would prove nothing.
        EXPECT_FALSE(std::filesystem::is_empty(m_runtime.Path()));
        EXPECT_FALSE(InstanceRegistration::Create(kName, 2, {})) << "the name is taken";
        registration.reset();
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(m_runtime.Path()))
            left.push_back(entry.path().filename().string());
        // Comparing names instead of a count makes a failure print which files stayed.
        EXPECT_EQ(std::vector<std::string>{}, left) << round;
    }
}

TEST_F(InstanceRegistrationTest, IgnoresMalformedRequests)
{
    auto registration = InstanceRegistration::Create(kName, 9, m_closes.Handler());
    ASSERT_TRUE(registration);
    // The number is missing, not numeric, followed by a second one or too large for a 32-bit int
    // (99999999999 against 2147483647); the others have a carriage return, the wrong case, an
    // unknown word or nothing at all.
    for (const char* request : {"close\n", "close \n", "close x\n", "close 1 2\n", "close 99999999999\n",
                                "close 1\r\n", "QUERY\n", "shutdown\n", "\n"})
    {
        CRawClient raw;
        ASSERT_TRUE(raw.Connected());
        raw.Send(request);
        EXPECT_EQ(raw.ReceiveAll(), "") << request;
    }
    EXPECT_TRUE(m_closes.Calls().empty());
    // A good request after the bad ones shows that the registration still serves.
    EXPECT_EQ(InstanceRegistration::RequestClose(kName, 1), Result::Delivered);
}

TEST_F(InstanceRegistrationTest, SilentClientDoesNotHoldOthersUp)
{
    auto registration = InstanceRegistration::Create(kName, 9, m_closes.Handler());
    ASSERT_TRUE(registration);
    // Connected but never sends a line, and stays open until the end of the test, so the request
    // below has to get through while this client is pending.
    CRawClient silent;
    ASSERT_TRUE(silent.Connected());
    const auto start = Clock::now();
    EXPECT_EQ(InstanceRegistration::RequestClose(kName, 1), Result::Delivered);
    EXPECT_LT(MillisecondsSince(start), 4000);
}

TEST_F(InstanceRegistrationTest, WaitForUnresponsiveProgramIsBoundedAndRequestsAreNotReplayed)
{
    InstanceRegistration::SetReplyTimeoutForTesting(200);
    auto registration = InstanceRegistration::Create(kName, 9, m_closes.Handler());
    ASSERT_TRUE(registration);
    // From here on the first request stays inside the handler, so the ones after it can only
    // queue.
    m_closes.Hold();

    auto start = Clock::now();
    EXPECT_EQ(InstanceRegistration::RequestClose(kName, 1), Result::Unanswered);
    EXPECT_GE(MillisecondsSince(start), 200);
    EXPECT_LT(MillisecondsSince(start), 2000);

    // Later requests queue up to a small limit and are then turned away at once.
    start = Clock::now();
    std::vector<Result> results;
    for (int i = 0; i < 10; ++i)
        results.push_back(InstanceRegistration::RequestClose(kName, 2));
    // Ten full waits of 200 ms would take 2000 ms, which is exactly the limit, so this passes only
    // if some requests return without waiting.
    EXPECT_LT(MillisecondsSince(start), 5 * 200 + 1000);
    EXPECT_EQ(results.back(), Result::Busy);
    EXPECT_TRUE(InstanceRegistration::IsRegistered(kName));

    // Back to life: the requests whose senders gave up are dropped.
    m_closes.Release();
    // Starting from Busy and retrying while it is Busy gives the queue time to empty after the
    // release; any other result ends the wait and is checked below.
    Result fresh = Result::Busy;
    TestWait::WaitUntil(
        [&]
        {
            fresh = InstanceRegistration::RequestClose(kName, 3);
            return fresh != Result::Busy;
        });
    EXPECT_EQ(fresh, Result::Delivered);
    // Code 1 was recorded before it was held. No request with code 2 may appear, and code 3
    // appears once however often it was turned away as Busy.
    const std::vector<std::pair<HWND32, int>> expected = {{9, 1}, {9, 3}};
    EXPECT_EQ(m_closes.Calls(), expected);
}

TEST_F(InstanceRegistrationTest, WithdrawFromTheHandlerReleasesTheNameBeforeAnswering)
{
    // Declared before Create because the handler captures it by reference and uses it when a
    // request arrives, by which time it has been assigned.
    std::unique_ptr<InstanceRegistration> registration;
    registration = InstanceRegistration::Create(kName, 9,
                                                [&registration](HWND32, int)
                                                {
                                                    registration->Withdraw();
                                                    return true;
                                                });
    ASSERT_TRUE(registration);
    EXPECT_EQ(InstanceRegistration::RequestClose(kName, 0), Result::Delivered);
    // Checked without any waiting, so the name must already be free when the requester gets its
    // answer, although the withdrawn object still exists.
    EXPECT_FALSE(InstanceRegistration::IsRegistered(kName));
    EXPECT_TRUE(InstanceRegistration::Create(kName, 0, {}));
}

TEST_F(InstanceRegistrationTest, NamesBelongToOneUserAndOneRelocationRoot)
{
    // Finding the prefix at position 0 means that the path starts with it.
    EXPECT_EQ(InstanceRegistration::SocketPath(kName).rfind(m_runtime.Path() + "/corvane-", 0), 0u);
    auto first = InstanceRegistration::Create(kName, 1, {});
    ASSERT_TRUE(first);
    {
        CTestRoot other;
        // The first registration is still alive, but under the other root the same name leads
        // elsewhere. At the end of this block the second registration goes before its root, and
        // the last query finds window 1 again.
        EXPECT_FALSE(InstanceRegistration::IsRegistered(kName));
        auto second = InstanceRegistration::Create(kName, 2, {});
        ASSERT_TRUE(second);
        HWND32 window = 0;
        ASSERT_TRUE(InstanceRegistration::QueryWindow(kName, window));
        EXPECT_EQ(window, 2u);
    }
    HWND32 window = 0;
    ASSERT_TRUE(InstanceRegistration::QueryWindow(kName, window));
    EXPECT_EQ(window, 1u);
}

// A runtime folder that others can enter, or that is not the user's, could
// let another user take the name: no registration there.
TEST_F(InstanceRegistrationTest, NoRegistrationInARuntimeFolderOthersCanEnter)
{
    // Mode 0711 lets others pass through the folder without listing it, and that alone is enough
    // for a refusal.
    ASSERT_EQ(::chmod(m_runtime.Path().c_str(), 0711), 0);
    EXPECT_EQ(InstanceRegistration::SocketPath(kName), "");
    EXPECT_FALSE(InstanceRegistration::Create(kName, 1, {}));
    EXPECT_FALSE(InstanceRegistration::IsRegistered(kName));
    ASSERT_EQ(::chmod(m_runtime.Path().c_str(), 0700), 0);
    // The same name works once the mode is back, so the refusal is not remembered.
    EXPECT_TRUE(InstanceRegistration::Create(kName, 1, {}));
}

// A registrant killed with SIGKILL withdraws nothing: its socket file and the
// lock file stay behind, and still the name counts as free and the next
// registration takes it.
TEST_F(InstanceRegistrationTest, AKilledRegistrantNeverBlocksTheNextOne)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::close(ready[0]);
        auto registration = InstanceRegistration::Create(kName, 7, {});
        const char byte = registration ? 1 : 0;
        [[maybe_unused]] const ssize_t written = ::write(ready[1], &byte, 1);
        // The child never leaves this loop, so its registration is not destroyed and only the kill
        // ends it. The loop is needed because pause returns after a handled signal.
        for (;;)
            ::pause();
    }
    ASSERT_GT(pid, 0);
    ::close(ready[1]);
    char byte = 0;
    // Blocks until the child has tried to register. As the parent has closed its own write end, a
    // child that dies early gives a read of 0 instead of a hang.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(byte, 1);
    HWND32 window = 0;
    ASSERT_TRUE(InstanceRegistration::QueryWindow(kName, window));
    EXPECT_EQ(window, 7u);
    EXPECT_FALSE(InstanceRegistration::Create(kName, 8, {})) << "the name is taken while it lives";

    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    // Waiting for the child makes sure the process has ended before the name is checked.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    struct stat info = {};
    // Proves that the stale socket file is really there, so the checks below do not pass merely
    // because the folder is empty.
    ASSERT_EQ(::lstat(InstanceRegistration::SocketPath(kName).c_str(), &info), 0) << "left behind";
    EXPECT_FALSE(InstanceRegistration::IsRegistered(kName));
    EXPECT_EQ(InstanceRegistration::RequestClose(kName, 0), Result::NotRegistered);

    auto next = InstanceRegistration::Create(kName, 8, m_closes.Handler());
    ASSERT_TRUE(next);
    ASSERT_TRUE(InstanceRegistration::QueryWindow(kName, window));
    EXPECT_EQ(window, 8u);
    EXPECT_EQ(InstanceRegistration::RequestClose(kName, 2), Result::Delivered);
    next.reset();
    EXPECT_NE(::lstat(InstanceRegistration::SocketPath(kName).c_str(), &info), 0) << "withdrawn cleanly";
}

// Runs `child` in a forked process under the unprivileged user "nobody".
// The child reports through its exit code.
pid_t ForkAsNobody(int (*child)(int), int pipeFd)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // The group has to change first, since without root's user id the process may no longer
        // change it. Leaving through _exit keeps the child from running the parent's exit handlers
        // and the remaining tests; 99 means the switch failed.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(99);
        ::_exit(child(pipeFd));
    }
    return pid;
}

int ExitCodeOf(pid_t pid)
{
    int status = 0;
    // A child ended by a signal gives -1, which no exit code can equal.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST_F(InstanceRegistrationTest, RequestsFromAnotherUserAreRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    auto registration = InstanceRegistration::Create(kName, 9, m_closes.Handler());
    ASSERT_TRUE(registration);
    socklen_t length = 0;
    // Static, because the child's function is passed as a plain function pointer and its lambda
    // therefore cannot capture locals. The values are filled in before the fork, so the child has
    // them too.
    static sockaddr_un address;
    static socklen_t addressLength;
    address = CRawClient::Address(length);
    addressLength = length;

    // Exit code: 0 connected and got nothing back, 1 got an answer, 2 no connection.
    const pid_t pid = ForkAsNobody(
        [](int) -> int
        {
            int result = 0;
            for (const char* request : {"close 1\n", "query\n"})
            {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), addressLength) != 0)
                {
                    result = 2;
                    continue;
                }
                // The registrant may already have hung up: then the send fails.
                [[maybe_unused]] const ssize_t sent = ::send(fd, request, std::strlen(request), MSG_NOSIGNAL);
                pollfd entry{fd, POLLIN, 0};
                char byte;
                // A poll that succeeds with nothing to receive means the registrant hung up, which
                // counts as no answer.
                if (::poll(&entry, 1, 5000) > 0 && ::recv(fd, &byte, 1, 0) > 0)
                    return 1;
                ::close(fd);
            }
            return result;
        },
        -1);
    ASSERT_GT(pid, 0);
    // The user's runtime folder keeps the other user from even connecting.
    EXPECT_EQ(ExitCodeOf(pid), 2);
    EXPECT_TRUE(m_closes.Calls().empty());
    EXPECT_EQ(InstanceRegistration::RequestClose(kName, 4), Result::Delivered);
}

// Another local user can neither take the name first nor hold it: in our
// runtime folder it gets no registration, and its own registration, in its
// own runtime folder, is a different name.
TEST_F(InstanceRegistrationTest, AnotherUserCannotTakeTheName)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    static sockaddr_un address;
    static socklen_t addressLength;
    address = CRawClient::Address(addressLength);
    static std::string ownFolder;
    ownFolder = m_root.Path() + "/nobody-runtime";
    // The other user must be able to pass through the test root to reach its own folder inside it,
    // which it owns with mode 0700.
    ASSERT_EQ(::chmod(m_root.Path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(ownFolder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(ownFolder.c_str(), 65534, 65534), 0);
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    static int readyFd;
    static int releaseWriteFd;
    readyFd = ready[1];
    releaseWriteFd = release[1];
    // Exit code: 0 as expected, 2 it took our name, 3 no registration of its own.
    const pid_t pid = ForkAsNobody(
        [](int releaseFd) -> int
        {
            ::close(releaseWriteFd); // so the read below ends when the parent closes its end
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            // Tries the name in both ways, first by binding the socket address directly and then
            // through Create, while the environment still names our folder.
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), addressLength) == 0)
                return 2;
            if (InstanceRegistration::Create(kName, 66, {}))
                return 2;
            ::setenv("XDG_RUNTIME_DIR", ownFolder.c_str(), 1);
            auto own = InstanceRegistration::Create(kName, 66, {});
            if (!own)
                return 3;
            // Tells the parent that the other user's registration is up, so the parent's checks
            // run while both exist.
            const char byte = 1;
            if (::write(readyFd, &byte, 1) != 1)
                return 3;
            char ignored;
            [[maybe_unused]] const ssize_t n = ::read(releaseFd, &ignored, 1); // until the parent closes it
            return 0;
        },
        release[0]);
    ASSERT_GT(pid, 0);
    ::close(ready[1]);
    ::close(release[0]);
    char byte = 0;
    // Kept for later instead of asserted here, because leaving the test now would skip closing the
    // pipe the child waits on and collecting the child. The checks that follow use EXPECT for the
    // same reason.
    const bool childReady = ::read(ready[0], &byte, 1) == 1;

    // The child holds a registration under the same name at this moment, yet for this user the
    // name is free.
    EXPECT_FALSE(InstanceRegistration::IsRegistered(kName));
    auto ours = InstanceRegistration::Create(kName, 1, m_closes.Handler());
    EXPECT_TRUE(ours);
    HWND32 window = 0;
    EXPECT_TRUE(InstanceRegistration::QueryWindow(kName, window));
    EXPECT_EQ(window, 1u);
    EXPECT_EQ(InstanceRegistration::RequestClose(kName, 0), Result::Delivered);

    ::close(release[1]);
    ::close(ready[0]);
    EXPECT_EQ(ExitCodeOf(pid), 0);
    EXPECT_TRUE(childReady);
}

} // namespace
