#include "platform/CManualResetEvent.h"

#include <chrono>

CManualResetEvent::CManualResetEvent(bool initiallySet) : m_set(initiallySet) {}

CManualResetEvent::~CManualResetEvent() = default;

void CManualResetEvent::Set()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_set = true;
    }
    m_changed.notify_all();
}

void CManualResetEvent::Reset()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_set = false;
}

bool CManualResetEvent::IsSet() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_set;
}

bool CManualResetEvent::Wait(int milliseconds) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (milliseconds < 0)
    {
        m_changed.wait(lock, [this] { return m_set; });
        return true;
    }
    // A poll: a timed wait that has already expired would still sleep in
    // the kernel for the timer's slack.
    if (milliseconds == 0)
        return m_set;
    return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_set; });
}
