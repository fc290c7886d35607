/*
 * A self-pipe carries the signal out of the handler: the handler writes a byte, the event loop
 * sees the read end become readable, and Drain empties the pipe and runs the callback there. The
 * pipe ends and the saved dispositions are globals, and a non-negative g_readFd marks them as
 * taken. Setting up goes pipe, notifier, handlers, and the destructor undoes it in the reverse
 * order.
 */
#include "app/CTerminationSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace
{

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

// A signal handler can only reach a plain global; it writes one byte to the
// pipe that the user-interface thread watches (write is async-signal-safe).
volatile sig_atomic_t g_writeFd = -1;
int g_readFd = -1;
std::array<struct sigaction, kSignals.size()> g_previous{};

extern "C" void OnTerminationSignal(int)
{
    // write may change errno, and the interrupted code may be just about to read its own value.
    const int savedErrno = errno;
    const char byte = 1;
    if (g_writeFd >= 0) [[maybe_unused]]
        ssize_t ignored = ::write(g_writeFd, &byte, 1);
    errno = savedErrno;
}

} // namespace

CTerminationSignals::CTerminationSignals(std::function<void()> onRequest) : m_onRequest(std::move(onRequest))
{
    if (g_readFd >= 0)
        return; // another instance holds the signals
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_readFd = fds[0];
    g_writeFd = fds[1];
    m_notifier = new QSocketNotifier(g_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { Drain(); });

    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        sigaction(kSignals[i], &action, &g_previous[i]);
    m_installed = true;
}

CTerminationSignals::~CTerminationSignals()
{
    if (!m_installed)
        return;
    // Handlers go back first, so that a signal arriving from here on no longer leads to the pipe
    // that is about to close.
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        sigaction(kSignals[i], &g_previous[i], nullptr);
    delete m_notifier;
    const int writeFd = g_writeFd;
    g_writeFd = -1;
    ::close(writeFd);
    ::close(g_readFd);
    g_readFd = -1;
}

void CTerminationSignals::Drain()
{
    char bytes[64];
    bool requested = false;
    // The pipe is non-blocking, so the loop ends when it is empty instead of waiting. Several
    // signals that piled up give a single request.
    while (::read(g_readFd, bytes, sizeof bytes) > 0)
        requested = true;
    if (requested && m_onRequest)
        m_onRequest();
}
