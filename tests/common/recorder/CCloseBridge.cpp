/*
 * Passes a close request to the thread that runs the bridge's Qt events and brings the answer
 * back. Deliver queues the request, writes a byte to a pipe and blocks; the notifier then runs
 * HandlePending, which asks the window and wakes the caller.
 */
#include "CCloseBridge.h"

#include "CStandInWindow.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

CCloseBridge::CCloseBridge(CStandInWindow& window) : m_window(window)
{
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(m_wake[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CCloseBridge::HandlePending);
}

CCloseBridge::~CCloseBridge()
{
    delete m_notifier;
    for (int fd : m_wake)
        if (fd >= 0)
            ::close(fd);
}

bool CCloseBridge::Deliver(int code)
{
    // The queue holds a pointer to this local, so Deliver must not return before done is set.
    Request request;
    request.code = code;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_open || m_wake[1] < 0)
            return false;
        m_pending.push_back(&request);
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &byte, 1);
    std::unique_lock<std::mutex> lock(m_lock);
    m_handled.wait(lock, [&request] { return request.done; });
    return request.result;
}

void CCloseBridge::Shut()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Clearing the flag before the last drain lets no later request slip into the queue and
        // wait unanswered.
        m_open = false;
    }
    HandlePending();
}

void CCloseBridge::HandlePending()
{
    char buffer[64];
    while (::read(m_wake[0], buffer, sizeof buffer) > 0)
    {
    }
    for (;;)
    {
        Request* request = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_pending.empty())
                return;
            request = m_pending.front();
            m_pending.pop_front();
        }
        // Runs without m_lock, so other threads can queue requests meanwhile.
        const bool result = m_window.HandleClose(request->code);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            request->result = result;
            request->done = true;
        }
        m_handled.notify_all();
    }
}
