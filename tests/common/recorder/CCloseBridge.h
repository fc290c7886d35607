#pragma once
#include <QObject>

#include <condition_variable>
#include <deque>
#include <mutex>

class QSocketNotifier;
class CStandInWindow;

// Carries close requests from the registration's serving thread to the window
// on the user-interface thread and waits for the outcome. The hand-over uses
// only a standard mutex and a pipe, so the thread sanitizer can follow it.
class CCloseBridge : public QObject
{
    Q_OBJECT
public:
    explicit CCloseBridge(CStandInWindow& window);
    ~CCloseBridge() override;

    // Any thread but the user-interface thread.
    bool Deliver(int code);

    // User-interface thread, after its event loop has ended: refuses new
    // requests and handles those already queued, so no caller waits forever.
    void Shut();

private:
    struct Request
    {
        int code = 0;
        bool done = false;
        bool result = false;
    };

    void HandlePending();

    CStandInWindow& m_window;
    std::mutex m_lock;
    std::condition_variable m_handled;
    std::deque<Request*> m_pending;
    bool m_open = true;
    int m_wake[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
};
