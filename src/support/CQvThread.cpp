/*
 * Runs a derived class's Run on one background thread that can be started again later. The stop
 * event is the shared state: Start resets it, while RequestStop, WaitForEnd and the end of the
 * thread procedure set it. IsRunning only reports that event, so it turns false on a stop request
 * even while Run is still finishing.
 */
#include "support/CQvThread.h"

#include "platform/Threads.h"
#include "support/CQvLogger.h"
#include "support/Singleton.h"

CQvThread::CQvThread(const char* name) : m_name(name ? name : "") {}

CQvThread::~CQvThread()
{
    // Inside a destructor both calls reach this class's versions, not an override.
    RequestStop();
    WaitForEnd();
}

void CQvThread::Start(int priority)
{
    // An earlier thread is joined before the event is reset, since the reset would take back its
    // stop request.
    if (m_thread.IsValid())
        WaitForEnd();
    m_stop.Reset();
    if (!m_thread.Create(&CQvThread::ThreadProcedure, this))
    {
        // No thread exists, so IsRunning has to answer false again.
        m_stop.Set();
        return;
    }
    // Identifier and priority are in place before the body runs.
    m_threadId = m_thread.Id();
    m_thread.SetPriority(priority); // stays normal where raising is not permitted
    m_thread.Resume();
}

unsigned CQvThread::ThreadProcedure(void* self)
{
    CQvThread* thread = static_cast<CQvThread*>(self);
    const std::string name = thread->m_name;
    const std::uint32_t id = thread->m_threadId;
    Singleton<CQvLogger>::Instance()->Log("Thread: Entered thread:%s id:0x%04x.\n", name.c_str(), id);
    const unsigned result = thread->Run();
    Singleton<CQvLogger>::Instance()->Log("Thread: Exiting thread: %s id:0x%04x. result:%d\n", name.c_str(),
                                          id, static_cast<int>(result));
    // Makes IsRunning false also when Run returned by itself.
    thread->RequestStop();
    return result;
}

void CQvThread::WaitForEnd()
{
    const std::uint32_t caller = CurrentThreadId();
    Singleton<CQvLogger>::Instance()->Log("Thread: Thread 0x%04X is waiting for thread '%s' (0x%04X)\n",
                                          caller, m_name.c_str(), m_threadId);
    if (m_thread.IsValid())
    {
        RequestStop();
        // A thread cannot join itself; called from its own thread, this only requests the stop and
        // leaves the join to a later call.
        if (!m_thread.IsCurrent())
        {
            const std::uintptr_t handle = m_thread.HandleValue();
            if (!m_thread.Join())
                Singleton<CQvLogger>::Instance()->Log(
                    "Thread: Close handle failed, thread '%s' (0x%04X) handle:0x%X", m_name.c_str(),
                    m_threadId, static_cast<unsigned>(handle));
        }
    }
    Singleton<CQvLogger>::Instance()->Log("Thread: Thread 0x%04X is done waiting for thread '%s' (0x%04X)\n",
                                          caller, m_name.c_str(), m_threadId);
}

bool CQvThread::TestAndClearSignal()
{
    return m_signal.exchange(0) != 0;
}

bool CQvThread::IsRunning()
{
    return !m_stop.IsSet();
}

void CQvThread::RequestStop()
{
    m_stop.Set();
}

bool CQvThread::WaitForStop(int milliseconds)
{
    return m_stop.Wait(milliseconds);
}
