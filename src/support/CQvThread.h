#pragma once
#include "platform/CManualResetEvent.h"
#include "platform/CPlatformThread.h"
#include <atomic>
#include <cstdint>
#include <string>

// Base of objects that own one background thread with a stop event.
// A derived class stops the thread in its own destructor (WaitForEnd): by the
// time this base destructor runs, the derived Run() no longer exists.
class CQvThread
{
public:
    explicit CQvThread(const char* name);
    virtual ~CQvThread();

    void Start(int priority); // 0 = normal
    virtual void WaitForEnd();
    virtual bool TestAndClearSignal();
    virtual bool IsRunning();
    virtual void RequestStop();

    // The identifier of the last thread started; 0 before the first start.
    std::uint32_t ThreadId() const { return m_threadId; }

protected:
    virtual unsigned Run() = 0;
    // Waits up to the given time for the stop event; true when stop was requested.
    bool WaitForStop(int milliseconds);

private:
    CQvThread(const CQvThread&) = delete;
    CQvThread& operator=(const CQvThread&) = delete;

    static unsigned ThreadProcedure(void* self);

    std::string m_name;
    std::uint32_t m_threadId = 0;
    CPlatformThread m_thread;
    CManualResetEvent m_stop{true};
    std::atomic<int> m_signal{0};
};
