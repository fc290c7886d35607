#pragma once
#include <mutex>

class CStandInWindow;

// Carries close requests from the registration's serving thread to the window
// on the user-interface thread and waits for the outcome.
class CCloseBridge
{
public:
    explicit CCloseBridge(CStandInWindow& window);

    // Any thread but the user-interface thread.
    bool Deliver(int code);

    // User-interface thread, after its event loop has ended: refuses new
    // requests and runs those already queued, so no caller waits forever.
    void Shut();

private:
    CStandInWindow& m_window;
    std::mutex m_lock;
    bool m_open = true;
};
