/*
 * A lock built on a named POSIX semaphore when system-wide, else on a condition variable and
 * m_held. Lock repeats WaitOnce until it succeeds, logging the recorded holder after each time-out
 * and pausing after each failure. Unlock clears the holder record under m_mutex and only then lets
 * the next waiter in.
 */
#include "support/CQvLoggedSemaphore.h"

#include "platform/Threads.h"
#include "support/CQvLogger.h"
#include "support/Singleton.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <system_error>
#include <thread>

namespace
{

// The file-name part of a location label. Labels may carry either separator.
std::string FileNamePart(const std::string& label)
{
    const std::string::size_type last = label.find_last_of("\\/");
    return last == std::string::npos ? label : label.substr(last + 1);
}

std::string Text(const char* text)
{
    return text ? std::string(text) : std::string();
}

// A semaphore name begins with a slash and may hold no other, so "a/b" becomes "/corvane.a_b". The
// cut to 250 characters keeps within the Linux name limit; names that agree in their first 241
// characters share one semaphore.
std::string SystemName(const std::string& name)
{
    std::string result = "/corvane.";
    for (char c : name)
        result += c == '/' ? '_' : c;
    return result.substr(0, 250);
}

} // namespace

CQvLoggedSemaphore::CQvLoggedSemaphore(const char* name, bool systemWide) : m_name(Text(name))
{
    if (systemWide)
    {
        // The initial count of 1, meaning free, applies only when this call creates the semaphore;
        // an existing one keeps its count. If opening fails the pointer stays null and the lock
        // works inside this object only.
        sem_t* semaphore = ::sem_open(SystemName(m_name).c_str(), O_CREAT, 0600, 1);
        if (semaphore != SEM_FAILED)
            m_systemSemaphore = semaphore;
    }
}

CQvLoggedSemaphore::~CQvLoggedSemaphore()
{
    // Ends this object's use only; the named semaphore stays in the system with its count.
    if (m_systemSemaphore)
        ::sem_close(m_systemSemaphore);
}

void CQvLoggedSemaphore::SetWaitSliceForTesting(int milliseconds)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_waitSliceMs = milliseconds > 0 ? milliseconds : 1;
}

// The caller must hold m_mutex, as both branches of WaitOnce do.
void CQvLoggedSemaphore::TakeOwnership(const char* location, int line)
{
    m_held = true;
    m_ownerThread = CurrentThreadId();
    m_ownerLocation = Text(location);
    m_ownerLine = line;
}

// One wait slice; true when the lock was obtained and now belongs to the
// caller. On a failed wait, failure holds the wait result (0 for a time-out).
bool CQvLoggedSemaphore::WaitOnce(const char* location, int line, int& failure)
{
    failure = 0;
    if (m_systemSemaphore)
    {
        int slice;
        {
            // Copied out so that m_mutex is free during the wait; Unlock needs it to release the
            // lock.
            std::lock_guard<std::mutex> guard(m_mutex);
            slice = m_waitSliceMs;
        }
        timespec deadline{};
        ::clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += slice / 1000;
        deadline.tv_nsec += static_cast<long>(slice % 1000) * 1000000L;
        // sem_timedwait takes an absolute time and rejects nanoseconds of a full second or more. A
        // 1500 ms slice begun at 0.7 s gives 1200000000 ns, which becomes one more second and
        // 200000000 ns.
        if (deadline.tv_nsec >= 1000000000L)
        {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        int result;
        // A signal may interrupt the wait. The deadline is absolute, so starting again does not
        // lengthen the slice.
        do
            result = ::sem_timedwait(m_systemSemaphore, &deadline);
        while (result != 0 && errno == EINTR);
        if (result == 0)
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            TakeOwnership(location, line);
            return true;
        }
        if (errno != ETIMEDOUT)
            failure = -1;
        return false;
    }

    try
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Gives up m_mutex while sleeping and tests m_held first, so a free lock is taken at once
        // and a spurious wake-up is not mistaken for a release.
        if (!m_released.wait_for(lock, std::chrono::milliseconds(m_waitSliceMs), [this] { return !m_held; }))
            return false;
        TakeOwnership(location, line);
        return true;
    }
    catch (const std::system_error& error)
    {
        // Never 0, which Lock would read as a time-out.
        failure = error.code().value() ? -error.code().value() : -1;
        return false;
    }
}

void CQvLoggedSemaphore::Lock(const char* location, int line)
{
    const std::string site = FileNamePart(Text(location));
    for (;;)
    {
        int failure = 0;
        if (WaitOnce(location, line, failure))
            return;
        if (failure != 0)
        {
            Singleton<CQvLogger>::Instance()->Log(
                "Error <%d> from WaitForSingleObject() for semaphore <%s> - from [%s(%d)]", failure,
                m_name.c_str(), site.c_str(), line);
            std::this_thread::sleep_for(std::chrono::milliseconds(kFailurePauseMs));
            continue;
        }
        std::uint32_t owner;
        std::string ownerSite;
        int ownerLine;
        {
            // Copied under the mutex so that logging runs without it. The record covers this
            // object only: while another process has a system-wide lock, the thread is logged as
            // 0.
            std::lock_guard<std::mutex> guard(m_mutex);
            owner = m_ownerThread;
            ownerSite = FileNamePart(m_ownerLocation);
            ownerLine = m_ownerLine;
        }
        Singleton<CQvLogger>::Instance()->Log(
            "Semaphore <%s> timeout from [%s(%d)] as thread %X [%s(%d)] has it", m_name.c_str(), site.c_str(),
            line, owner, ownerSite.c_str(), ownerLine);
    }
}

void CQvLoggedSemaphore::Unlock(const char* location, int line)
{
    bool wasHeld;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // A release from another thread is logged but still carried out.
        if (CurrentThreadId() != m_ownerThread)
        {
            Singleton<CQvLogger>::Instance()->Log(
                "Unlocking semaphore <%s> from [%s(%d)], locked by thread %X [%s(%d)]", m_name.c_str(),
                FileNamePart(Text(location)).c_str(), line, m_ownerThread,
                FileNamePart(m_ownerLocation).c_str(), m_ownerLine);
        }
        m_ownerThread = 0;
        m_ownerLocation.clear();
        m_ownerLine = 0;
        wasHeld = m_held;
        m_held = false;
    }
    // Releasing a free lock changes nothing: the count never goes above one.
    if (!wasHeld)
        return;
    // Posted after the holder record was cleared; in the other order the next holder's fresh
    // record could be wiped.
    if (m_systemSemaphore)
        ::sem_post(m_systemSemaphore);
    else
        m_released.notify_one();
}
