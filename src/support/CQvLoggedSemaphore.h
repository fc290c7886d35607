#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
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

    // Test seam: the wait slice in milliseconds (30000 in the product).
    void SetWaitSliceForTesting(int milliseconds);

    static constexpr int WaitSliceMs = 30000;
};
