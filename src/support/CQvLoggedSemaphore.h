#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <semaphore.h>
#include <string>

// A non-reentrant lock that remembers its holder and logs long waits and
// releases from a foreign thread.
class CQvLoggedSemaphore
{
public:
    CQvLoggedSemaphore(const char* name, bool systemWide = false);
    virtual ~CQvLoggedSemaphore();

    void Lock(const char* location, int line);
    void Unlock(const char* location, int line);

    // Holds the lock from construction to the end of its scope; the two
    // line tags name the lock and the unlock in the diagnostics.
    class Hold
    {
    public:
        Hold(CQvLoggedSemaphore& lock, const char* location, int lockLine, int unlockLine)
            : m_lock(lock), m_location(location), m_unlockLine(unlockLine)
        {
            m_lock.Lock(m_location, lockLine);
        }
        ~Hold() { m_lock.Unlock(m_location, m_unlockLine); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        CQvLoggedSemaphore& m_lock;
        const char* m_location;
        int m_unlockLine;
    };

    // Test seam: the wait slice in milliseconds (30000 in the product).
    void SetWaitSliceForTesting(int milliseconds);

    static constexpr int kWaitSliceMs = 30000;
    // Pause after a wait that failed outright, so a lasting failure cannot flood the log.
    static constexpr int kFailurePauseMs = 1000;

private:
    bool WaitOnce(const char* location, int line, int& failure);
    void TakeOwnership(const char* location, int line);

    std::string m_name;
    int m_waitSliceMs = kWaitSliceMs;
    std::mutex m_mutex; // guards the fields below, never held while waiting for the lock
    std::condition_variable m_released;
    bool m_held = false;
    std::uint32_t m_ownerThread = 0;
    std::string m_ownerLocation;
    int m_ownerLine = 0;
    sem_t* m_systemSemaphore = nullptr; // the shared count when registered system-wide
};
