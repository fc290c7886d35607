#pragma once
#include <condition_variable>
#include <mutex>

// An event that stays set until it is reset; waiters wake when it is set.
class CManualResetEvent
{
public:
    explicit CManualResetEvent(bool initiallySet);
    ~CManualResetEvent();

    CManualResetEvent(const CManualResetEvent&) = delete;
    CManualResetEvent& operator=(const CManualResetEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // Waits up to the given time (negative = no limit); true when the event is set.
    bool Wait(int milliseconds) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_set;
};
