#include "CEngineDevice.h"

#include "CEnginePort.h"

void CEngineDevice::SetCallback(Callback callback)
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_callback = callback;
    m_wake.notify_all();
    if (!callback && !OnCallbackThread())
    {
        // No callback may follow: wait for the one that runs now.
        const std::uint64_t running = m_callbacksStarted;
        m_changed.wait(lock, [&] { return m_callbacksEnded >= running; });
    }
}

int CEngineDevice::CallbackCount()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_callbackCount;
}

void CEngineDevice::Call(std::unique_lock<std::mutex>& lock, Callback callback, int port, int event,
                         int value)
{
    ++m_callbacksStarted;
    ++m_callbackCount;
    lock.unlock();
    callback(port, event, value);
    lock.lock();
    ++m_callbacksEnded;
    m_changed.notify_all();
}

bool CEngineDevice::HasPort(int port)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return FindPort(port) != nullptr;
}

int CEngineDevice::CallState(int port)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const CEnginePort* found = FindPort(port);
    return found ? found->callState : 0;
}

std::string CEngineDevice::CallerId(int port)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const CEnginePort* found = FindPort(port);
    return found ? found->callerId : std::string();
}

std::string CEngineDevice::CallInfo(int port, int item)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return CEnginePort::CallInfo(FindPort(port), item, m_link);
}

int CEngineDevice::AudioData(int port, int length, char* buffer)
{
    std::lock_guard<std::mutex> guard(m_lock);
    CEnginePort* found = FindPort(port);
    return found ? found->AudioData(length, buffer) : 0;
}
