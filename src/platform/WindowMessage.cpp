#include "platform/WindowMessage.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace
{

bool IsMessageValue(UINT message)
{
    return message >= static_cast<UINT>(QEvent::User) && message <= static_cast<UINT>(QEvent::MaxUser);
}

// Every cross-thread send waits on this one lock and condition; sends are rare
// enough (text notifications) that one condition for all of them is cheap.
struct SendState
{
    std::mutex mutex;
    std::condition_variable changed;
    int releases = 0;
};

SendState& State()
{
    static SendState state;
    return state;
}

enum class Phase
{
    Queued,
    Running,
    Handled,
    Dropped
};

struct PendingSend
{
    Phase phase = Phase::Queued;
    LRESULT result = 0;
};

LRESULT Deliver(QObject* target, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWindowMessageEvent event(message, wParam, lParam);
    QCoreApplication::sendEvent(target, &event);
    return event.Result();
}

// Lives inside the queued call. Qt destroys the call after running it, or
// unrun when its context object is destroyed first; either way the sender is
// woken, so no sender outlives the window it waits for.
class QueuedSend
{
public:
    QueuedSend(std::shared_ptr<PendingSend> pending, WindowGetter window, UINT message, WPARAM wParam,
               LPARAM lParam)
        : m_pending(std::move(pending)), m_window(std::move(window)), m_message(message), m_wParam(wParam),
          m_lParam(lParam)
    {
    }

    ~QueuedSend() { Finish(Phase::Dropped, 0); }

    QueuedSend(const QueuedSend&) = delete;
    QueuedSend& operator=(const QueuedSend&) = delete;

    void Run()
    {
        {
            std::lock_guard lock(State().mutex);
            if (m_pending->phase != Phase::Queued)
                return; // released while queued: the sender has taken its message back
            m_pending->phase = Phase::Running;
        }
        QObject* target = m_window();
        if (!target)
        {
            Finish(Phase::Dropped, 0);
            return;
        }
        Finish(Phase::Handled, Deliver(target, m_message, m_wParam, m_lParam));
    }

private:
    void Finish(Phase phase, LRESULT result)
    {
        SendState& state = State();
        {
            std::lock_guard lock(state.mutex);
            if (m_pending->phase == Phase::Handled || m_pending->phase == Phase::Dropped)
                return;
            m_pending->phase = phase;
            m_pending->result = result;
        }
        state.changed.notify_all();
    }

    std::shared_ptr<PendingSend> m_pending;
    WindowGetter m_window;
    UINT m_message;
    WPARAM m_wParam;
    LPARAM m_lParam;
};

bool SendAcross(QObject* context, WindowGetter window, UINT message, WPARAM wParam, LPARAM lParam,
                LRESULT* result)
{
    SendState& state = State();
    {
        std::lock_guard lock(state.mutex);
        if (state.releases > 0)
            return false;
    }

    auto pending = std::make_shared<PendingSend>();
    auto call = std::make_shared<QueuedSend>(pending, std::move(window), message, wParam, lParam);
    QMetaObject::invokeMethod(context, [call] { call->Run(); }, Qt::QueuedConnection);
    call.reset(); // the queued call holds the only reference now

    std::unique_lock lock(state.mutex);
    state.changed.wait(lock, [&] {
        return pending->phase == Phase::Handled || pending->phase == Phase::Dropped ||
               (state.releases > 0 && pending->phase == Phase::Queued);
    });
    if (pending->phase == Phase::Queued)
        pending->phase = Phase::Dropped; // released: the queued call will skip it
    if (pending->phase != Phase::Handled)
        return false;
    if (result)
        *result = pending->result;
    return true;
}

} // namespace

CWindowMessageEvent::CWindowMessageEvent(UINT message, WPARAM wParam, LPARAM lParam)
    : QEvent(static_cast<QEvent::Type>(message)), m_message(message), m_wParam(wParam), m_lParam(lParam)
{
}

CWindowMessageEvent::~CWindowMessageEvent() = default;

bool PostMessage(QObject* target, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!target || !IsMessageValue(message))
        return false;
    QCoreApplication::postEvent(target, new CWindowMessageEvent(message, wParam, lParam));
    return true;
}

LRESULT SendMessage(QObject* target, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    TrySendMessage(target, message, wParam, lParam, &result);
    return result;
}

bool TrySendMessage(QObject* target, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (result)
        *result = 0;
    if (!target || !IsMessageValue(message))
        return false;
    if (QThread::currentThread() == target->thread())
    {
        LRESULT handled = Deliver(target, message, wParam, lParam);
        if (result)
            *result = handled;
        return true;
    }
    return SendAcross(target, [target] { return target; }, message, wParam, lParam, result);
}

bool PostMessage(const WindowGetter& window, UINT message, WPARAM wParam, LPARAM lParam)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !window || !IsMessageValue(message))
        return false;
    return QMetaObject::invokeMethod(
        app,
        [window, message, wParam, lParam] {
            if (QObject* target = window())
                Deliver(target, message, wParam, lParam);
        },
        Qt::QueuedConnection);
}

bool TrySendMessage(const WindowGetter& window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (result)
        *result = 0;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !window || !IsMessageValue(message))
        return false;
    if (QThread::currentThread() == app->thread())
    {
        QObject* target = window();
        if (!target)
            return false;
        LRESULT handled = Deliver(target, message, wParam, lParam);
        if (result)
            *result = handled;
        return true;
    }
    return SendAcross(app, window, message, wParam, lParam, result);
}

void BeginReleasingSentMessages()
{
    SendState& state = State();
    {
        std::lock_guard lock(state.mutex);
        ++state.releases;
    }
    state.changed.notify_all();
}

void EndReleasingSentMessages()
{
    std::lock_guard lock(State().mutex);
    if (State().releases > 0)
        --State().releases;
}
