/*
 * Checks that a program can register under a name, that callers can read its window or ask it to
 * close, and that the name becomes free again. The static calls play the second program and reach
 * the registration through a local socket; CRawClient sends hand-written requests, and forked
 * children act as another user. CCloseRecorder is the registered program's handler and keeps the
 * requests. It can be held while the caller's wait runs out, so handler and caller run on
 * different threads and its state is locked.
 */
#include "CTestRoot.h"

#include "platform/InstanceRegistration.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using Result = InstanceRegistration::CloseResult;
using Clock = std::chrono::steady_clock;

const std::string kName = "test_CInstanceChecker_MMF";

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
        // The handler keeps a pointer to the recorder, so the recorder must outlive the
        // registration. Here it is a fixture member and the registrations are locals of the tests,
        // which are destroyed first.
        return [this](HWND32 window, int code)
        {
            std::unique_lock<std::mutex> lock(m_lock);
            // Recorded before the wait, so a request that is being held already shows up in Calls.
            m_calls.emplace_back(window, code);
            m_changed.notify_all();
            // Waiting gives up the lock, without which Release could never get in. The answer is
            // read afterwards, so SetAnswer still takes effect on a held request.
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
    // Builds an address in Linux's abstract namespace, where the path starts with a zero byte and
    // no file is created. The length must count exactly the bytes in use, as trailing zeros would
    // be part of the name: a name of 20 bytes gives 2 + 1 + 20 = 23.
    static sockaddr_un Address(socklen_t& length)
    {
        const std::string name = InstanceRegistration::SocketName(kName);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Starts at index 1; the zero byte in front comes from the empty initialiser.
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        return address;
    }
    CRawClient()
    {
        socklen_t length = 0;
        const sockaddr_un address = Address(length);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    }
    ~CRawClient() { ::close(m_fd); }
    bool Connected() const { return m_connected; }
    void Send(const std::string& text)
    {
        // MSG_NOSIGNAL makes a send to a closed connection fail with an error; otherwise SIGPIPE
        // would end the test process.
        ASSERT_EQ(::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
    }
    // Everything the peer sends until it closes the connection.
    std::string ReceiveAll()
    {
        std::string data;
        char buffer[64];
        pollfd entry{m_fd, POLLIN, 0};
        // The 5 seconds apply to each wait and not to the whole exchange. When they run out, what
        // has arrived so far is returned, just as after a close or an error.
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

class InstanceRegistrationTest : public ::testing::Test
{
protected:
    // The timeout is a static setting, so the 200 ms chosen by one test would otherwise carry over
    // into the next.
    void TearDown() override { InstanceRegistration::SetReplyTimeoutForTesting(0); }

    CTestRoot m_root;
    CCloseRecorder m_closes;
};

TEST_F(InstanceRegistrationTest, ServesItsWindowAndCloseRequestsUntilDestroyed)
{
    auto registration = InstanceRegistration::Create(kName, 0x01020304, m_closes.Handler());
    ASSERT_TRUE(registration);
    EXPECT_TRUE(InstanceRegistration::IsRegistered(kName));
    // A second registration fails even within the same process, and the first one goes on
    // answering.
    EXPECT_FALSE(InstanceRegistration::Create(kName, 5, {})) << "the name is taken";

    HWND32 window = 0;
    ASSERT_TRUE(InstanceRegistration::QueryWindow(kName, window));
    EXPECT_EQ(window, 0x01020304u);
    CRawClient raw;
    raw.Send("query\n");
    // The window 0x01020304 travels as exactly four bytes, lowest first: 04 03 02 01, with no
    // terminator or line end.
    EXPECT_EQ(raw.ReceiveAll(), std::string("\x04\x03\x02\x01", 4)) << "little-endian on the wire";

    EXPECT_EQ(InstanceRegistration::RequestClose(kName, -7), Result::Delivered);
    m_closes.SetAnswer(false);
    // The handler runs in both cases, and its return value decides: true becomes Delivered, false
    // becomes NoWindow. That is why both codes, -7 and 3, are expected in the list.
    EXPECT_EQ(InstanceRegistration::RequestClose(kName, 3), Result::NoWindow);
    const std::vector<std::pair<HWND32, int>> expected = {{0x01020304, -7}, {0x01020304, 3}};
    EXPECT_EQ(m_closes.Calls(), expected);

    registration.reset();
    EXPECT_FALSE(InstanceRegistration::IsRegistered(kName));
    EXPECT_FALSE(InstanceRegistration::QueryWindow(kName, window));
    EXPECT_EQ(InstanceRegistration::RequestClose(kName, 0), Result::NotRegistered);
    EXPECT_TRUE(InstanceRegistration::Create(kName, 0, {})) << "the name is free again";
}

TEST_F(InstanceRegistrationTest, IgnoresMalformedRequests)
{
    auto registration = InstanceRegistration::Create(kName, 9, m_closes.Handler());
    ASSERT_TRUE(registration);
    // These cover a missing number, text in place of a number, a second argument, a number too
    // large for 32 bits, a carriage return, wrong case, an unknown word and an empty line.
    for (const char* request : {"close\n", "close \n", "close x\n", "close 1 2\n", "close 99999999999\n",
                                "close 1\r\n", "QUERY\n", "shutdown\n", "\n"})
    {
        CRawClient raw;
        ASSERT_TRUE(raw.Connected());
        raw.Send(request);
        EXPECT_EQ(raw.ReceiveAll(), "") << request;
    }
    EXPECT_TRUE(m_closes.Calls().empty());
    // After the refused requests the registration must still serve a proper one.
    EXPECT_EQ(InstanceRegistration::RequestClose(kName, 1), Result::Delivered);
}

TEST_F(InstanceRegistrationTest, SilentClientDoesNotHoldOthersUp)
{
    auto registration = InstanceRegistration::Create(kName, 9, m_closes.Handler());
    ASSERT_TRUE(registration);
    // Connects but sends nothing, so the server has an open request that never completes while the
    // next client asks.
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
    // The first request reaches the handler and stays there, so the ones behind it cannot be
    // handled until Release.
    m_closes.Hold();

    auto start = Clock::now();
    EXPECT_EQ(InstanceRegistration::RequestClose(kName, 1), Result::Unanswered);
    // The lower limit shows that the caller really waited its 200 ms, the upper one that it did
    // not wait for the handler.
    EXPECT_GE(MillisecondsSince(start), 200);
    EXPECT_LT(MillisecondsSince(start), 2000);

    // Later requests queue up to a small limit and are then turned away at once.
    start = Clock::now();
    std::vector<Result> results;
    for (int i = 0; i < 10; ++i)
        results.push_back(InstanceRegistration::RequestClose(kName, 2));
    // Ten requests that each waited 200 ms would need 2000 ms, which is just this limit. Passing
    // therefore means that some were turned away without waiting.
    EXPECT_LT(MillisecondsSince(start), 5 * 200 + 1000);
    EXPECT_EQ(results.back(), Result::Busy);
    EXPECT_TRUE(InstanceRegistration::IsRegistered(kName));

    // Back to life: the requests whose senders gave up are dropped.
    m_closes.Release();
    Result fresh = Result::Busy;
    // Right after the release the queue may still be full, so Busy is tried again for up to 5
    // seconds. fresh starts as Busy only to enter the loop.
    for (start = Clock::now(); fresh == Result::Busy && MillisecondsSince(start) < 5000;)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        fresh = InstanceRegistration::RequestClose(kName, 3);
    }
    EXPECT_EQ(fresh, Result::Delivered);
    // Code 1 was already in the handler when its sender gave up. The requests with code 2 were
    // still queued and must not appear, or a program would close on a request nobody waits for any
    // more.
    const std::vector<std::pair<HWND32, int>> expected = {{9, 1}, {9, 3}};
    EXPECT_EQ(m_closes.Calls(), expected);
}

TEST_F(InstanceRegistrationTest, WithdrawFromTheHandlerReleasesTheNameBeforeAnswering)
{
    // Declared before Create is called, because the handler captures the variable by reference and
    // needs the pointer that the assignment stores in it.
    std::unique_ptr<InstanceRegistration> registration;
    registration = InstanceRegistration::Create(kName, 9,
                                                [&registration](HWND32, int)
                                                {
                                                    registration->Withdraw();
                                                    return true;
                                                });
    ASSERT_TRUE(registration);
    EXPECT_EQ(InstanceRegistration::RequestClose(kName, 0), Result::Delivered);
    // The object still exists at this point, so it is Withdraw and not the destructor that has
    // freed the name.
    EXPECT_FALSE(InstanceRegistration::IsRegistered(kName));
    EXPECT_TRUE(InstanceRegistration::Create(kName, 0, {}));
}

TEST_F(InstanceRegistrationTest, NamesBelongToOneUserAndOneRelocationRoot)
{
    // rfind with position 0 tests for a prefix: the name has to start with "corvane-", the
    // effective user id and a dash.
    EXPECT_EQ(InstanceRegistration::SocketName(kName).rfind("corvane-" + std::to_string(geteuid()) + "-", 0),
              0u);
    auto first = InstanceRegistration::Create(kName, 1, {});
    ASSERT_TRUE(first);
    {
        // While this second root exists, the same name leads to a different registration. At the
        // end of the block second is destroyed before other, and the lookup after it finds the
        // first registration again.
        CTestRoot other;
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

// Runs `child` in a forked process under the unprivileged user "nobody".
// The child reports through its exit code.
pid_t ForkAsNobody(int (*child)(int), int pipeFd)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // The group goes first, since a process that has given up its root user id may no longer
        // change its group. Leaving through _exit keeps the child from running the parent's exit
        // handlers and the rest of the tests.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(99);
        ::_exit(child(pipeFd));
    }
    return pid;
}

int ExitCodeOf(pid_t pid)
{
    // -1 stands for a failed wait or a child ended by a signal, so a crash cannot pass for one of
    // the child's own codes, which are not negative.
    int status = 0;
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
    // Static because the child function is passed as a plain function pointer, which a lambda with
    // captures cannot become. The fork copies the values, so they must be filled in before it.
    static sockaddr_un address;
    static socklen_t addressLength;
    address = CRawClient::Address(length);
    addressLength = length;

    // Exit code: 0 connected and got nothing back, 1 got an answer, 2 no connection.
    const pid_t pid = ForkAsNobody(
        [](int) -> int
        {
            for (const char* request : {"close 1\n", "query\n"})
            {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), addressLength) != 0)
                    return 2;
                // The registrant may already have hung up: then the send fails.
                [[maybe_unused]] const ssize_t sent = ::send(fd, request, std::strlen(request), MSG_NOSIGNAL);
                pollfd entry{fd, POLLIN, 0};
                char byte;
                // Only a received byte counts as an answer. A closed connection gives 0 and a
                // reset gives -1, and both mean that the request was turned down.
                if (::poll(&entry, 1, 5000) > 0 && ::recv(fd, &byte, 1, 0) > 0)
                    return 1;
                ::close(fd);
            }
            return 0;
        },
        -1);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ExitCodeOf(pid), 0);
    EXPECT_TRUE(m_closes.Calls().empty());
    // The owner's own request still gets through, so the refusal depends on the user and has not
    // stopped the service.
    EXPECT_EQ(InstanceRegistration::RequestClose(kName, 4), Result::Delivered);
}

TEST_F(InstanceRegistrationTest, NameHeldByAnotherUserIsNotTrusted)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    static sockaddr_un address;
    static socklen_t addressLength;
    address = CRawClient::Address(addressLength);
    // Two pipes keep the processes in step: through ready the child reports that it is listening,
    // and release keeps it alive until the parent closes its end.
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    static int readyFd;
    static int releaseWriteFd;
    readyFd = ready[1];
    releaseWriteFd = release[1];
    const pid_t pid = ForkAsNobody(
        [](int releaseFd) -> int
        {
            ::close(releaseWriteFd); // so the read below ends when the parent closes its end
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            // Takes the very address that the registration would use, so the calls in the parent
            // meet a live listener owned by another user.
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), addressLength) != 0 ||
                ::listen(fd, 4) != 0)
                return 2;
            const char byte = 1;
            if (::write(readyFd, &byte, 1) != 1)
                return 2;
            char ignored;
            [[maybe_unused]] const ssize_t n = ::read(releaseFd, &ignored, 1); // until the parent closes it
            return 0;
        },
        release[0]);
    ASSERT_GT(pid, 0);
    ::close(ready[1]);
    ::close(release[0]);
    char byte = 0;
    // Blocks until the child is listening. The parent has closed its own write end, so a child
    // that failed earlier makes this read return 0 instead of hanging.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);

    EXPECT_FALSE(InstanceRegistration::IsRegistered(kName));
    HWND32 window = 0;
    EXPECT_FALSE(InstanceRegistration::QueryWindow(kName, window));
    // Foreign keeps this case apart from NotRegistered: somebody listens under the name, but it is
    // not this user.
    EXPECT_EQ(InstanceRegistration::RequestClose(kName, 0), Result::Foreign);
    // Registering fails too, since the other process still holds the address.
    EXPECT_FALSE(InstanceRegistration::Create(kName, 1, {}));

    ::close(release[1]);
    ::close(ready[0]);
    // Works only after release[1] is closed, because the child's read ends at that point and lets
    // it exit with 0.
    EXPECT_EQ(ExitCodeOf(pid), 0);
}

} // namespace
