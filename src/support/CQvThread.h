#pragma once
#include <string>

// Base of objects that own one background thread with a stop event.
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

protected:
    virtual unsigned Run() = 0;
    // Waits up to the given time for the stop event; true when stop was requested.
    bool WaitForStop(int milliseconds);
};
