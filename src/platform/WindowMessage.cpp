#include "platform/WindowMessage.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <atomic>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace
{

bool IsMessageValue(UINT message)
{
    return message >= static_cast<UINT>(QEvent::User) && message <= static_cast<UINT>(QEvent::MaxUser);
}

bool OnApplicationThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

LRESULT Deliver(QObject* target, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWindowMessageEvent event(message, wParam, lParam);
    QCoreApplication::sendEvent(target, &event);
    return event.Result();
}

// The user-interface thread's delivery queue: other threads append under a
// lock and wake the thread through a pipe that a socket notifier watches.
// One wake-up byte stands for any number of items: only the sender that finds
// no wake-up pending writes, and it writes after releasing the lock, so
// senders never wait on each other's system calls. The user-interface thread
// takes everything queued in one go. Items run one at a time, so a handler
// that opens a nested event loop keeps the order of the rest.
class MessagePump
{
public:
    static MessagePump& Instance()
    {
        static MessagePump pump;
        return pump;
    }

    // User-interface thread only.
    void Attach()
    {
        if (m_notifier || !OnApplicationThread())
            return;
        // The pipe is made once and stays open for the life of the process: a
        // sender may still write to it after a detach, which must never reach
        // a descriptor that was closed and reused meanwhile.
        if (m_readFd < 0)
        {
            int fds[2];
            if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
                return;
            m_readFd = fds[0];
            std::lock_guard lock(m_mutex);
            m_writeFd = fds[1];
        }
        m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, [this] { RunQueued(); });
        {
            std::lock_guard lock(m_mutex);
            m_attached = true;
            // Whatever an earlier attachment left in the pipe is drained by
            // the first run; one more byte makes sure that run happens.
            m_wakePending = false;
        }
        qAddPostRoutine(&MessagePump::DetachAtExit);
    }

    // Any thread; false when the pump is not attached.
    bool Enqueue(std::function<void()> item)
    {
        int wakeFd = -1;
        {
            std::lock_guard lock(m_mutex);
            if (!m_attached)
                return false;
            m_items.push_back(std::move(item));
            if (!m_wakePending)
            {
                m_wakePending = true;
                wakeFd = m_writeFd;
            }
        }
        if (wakeFd >= 0)
        {
            const char wake = 1;
            // A full pipe already holds a wake-up; nothing is lost.
            [[maybe_unused]] ssize_t written = ::write(wakeFd, &wake, 1);
        }
        return true;
    }

private:
    static void DetachAtExit() { Instance().Detach(); }

    void Detach()
    {
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(m_mutex);
            m_attached = false;
            dropped.swap(m_items);
        }
        dropped.insert(dropped.begin(), std::make_move_iterator(m_batch.begin()),
                       std::make_move_iterator(m_batch.end()));
        m_batch.clear();
        delete m_notifier;
        m_notifier = nullptr;
        // Destroying the items releases their senders.
    }

    void RunQueued()
    {
        // Drain before taking the items: a wake-up written after this belongs
        // to items this run may not see, and starts another run. One read is
        // enough: the notifier fires again while bytes are left.
        char drain[256];
        [[maybe_unused]] ssize_t drained = ::read(m_readFd, drain, sizeof drain);
        for (;;)
        {
            if (m_batch.empty())
            {
                std::lock_guard lock(m_mutex);
                m_wakePending = false;
                if (m_items.empty())
                    return;
                m_batch.swap(m_items);
            }
            // A nested event loop inside item() may run the rest of the batch.
            std::function<void()> item = std::move(m_batch.front());
            m_batch.pop_front();
            item();
        }
    }

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_items;
    bool m_attached = false;
    bool m_wakePending = false; // a wake-up byte is on its way or in the pipe
    int m_writeFd = -1;
    int m_readFd = -1;                         // user-interface thread only
    std::deque<std::function<void()>> m_batch; // user-interface thread only
    QSocketNotifier* m_notifier = nullptr;     // user-interface thread only
};

struct PendingSend;

// The outcome of every cross-thread send is decided under this one lock. Each
// waiting sender sleeps on a flag of its own, so that waking it takes one
// system call and it finds the lock free when it wakes.
struct SendState
{
    std::mutex mutex;
    std::vector<PendingSend*> waiting; // senders waiting now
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
    Phase phase = Phase::Queued; // under the state's lock
    LRESULT result = 0;          // under the state's lock
    std::atomic<bool> news{false};

    // After changing what the sender waits for, under the lock or after it.
    void Wake()
    {
        news.store(true, std::memory_order_release);
        news.notify_one();
    }
};

// Lives inside the queued item. The item is destroyed after it ran, or unrun
// when its queue goes away first; either way the sender is woken, so no
// sender outlives the queue or the window it waits for.
class QueuedSend
{
public:
    QueuedSend(std::shared_ptr<PendingSend> pending, WindowGetter window, UINT message, WPARAM wParam,
               LPARAM lParam)
        : m_pending(std::move(pending)), m_window(std::move(window)), m_message(message), m_wParam(wParam),
          m_lParam(lParam)
    {
    }

    ~QueuedSend()
    {
        if (!m_ran)
            Finish(Phase::Dropped, 0);
    }

    QueuedSend(const QueuedSend&) = delete;
    QueuedSend& operator=(const QueuedSend&) = delete;

    void Run()
    {
        // The sender learns the outcome below; the destructor need not take
        // the lock again while the woken sender holds it.
        m_ran = true;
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
        {
            std::lock_guard lock(State().mutex);
            if (m_pending->phase == Phase::Handled || m_pending->phase == Phase::Dropped)
                return;
            m_pending->phase = phase;
            m_pending->result = result;
        }
        m_pending->Wake();
    }

    std::shared_ptr<PendingSend> m_pending;
    WindowGetter m_window;
    UINT m_message;
    WPARAM m_wParam;
    LPARAM m_lParam;
    bool m_ran = false; // the receiving thread only
};

// Queues the send to the context's thread (through the pump when that is the
// user-interface thread) and waits for its outcome.
bool SendAcross(QObject* context, WindowGetter window, UINT message, WPARAM wParam, LPARAM lParam,
                LRESULT* result)
{
    SendState& state = State();
    auto pending = std::make_shared<PendingSend>();
    {
        std::lock_guard lock(state.mutex);
        if (state.releases > 0)
            return false;
        state.waiting.push_back(pending.get());
    }

    auto call = std::make_shared<QueuedSend>(pending, std::move(window), message, wParam, lParam);
    QCoreApplication* app = QCoreApplication::instance();
    const bool toApplication = app && context->thread() == app->thread();
    if (!toApplication || !MessagePump::Instance().Enqueue([call] { call->Run(); }))
        QMetaObject::invokeMethod(
            context, [call] { call->Run(); }, Qt::QueuedConnection);
    call.reset(); // the queued item holds the only reference now

    for (;;)
    {
        pending->news.wait(false, std::memory_order_acquire);
        std::lock_guard lock(state.mutex);
        if (state.releases > 0 && pending->phase == Phase::Queued)
            pending->phase = Phase::Dropped; // released: the queued item will skip it
        if (pending->phase == Phase::Handled || pending->phase == Phase::Dropped)
        {
            std::erase(state.waiting, pending.get());
            if (pending->phase != Phase::Handled)
                return false;
            if (result)
                *result = pending->result;
            return true;
        }
        // Released while the receiver handles it: that one is awaited. News
        // from now on comes under this lock or after it.
        pending->news.store(false, std::memory_order_relaxed);
    }
}

WindowGetter Guarded(QObject* target)
{
    return [guard = QPointer<QObject>(target)] { return guard.data(); };
}

// Messages outside the user range (WM_CLOSE, which a close request delivers
// directly) share one registered type, so that no event filter takes them for
// one of Qt's own events (WM_CLOSE's value is QEvent::Destroy's).
QEvent::Type EventTypeOf(UINT message)
{
    if (IsMessageValue(message))
        return static_cast<QEvent::Type>(message);
    static const QEvent::Type systemMessage = static_cast<QEvent::Type>(QEvent::registerEventType());
    return systemMessage;
}

} // namespace

CWindowMessageEvent::CWindowMessageEvent(UINT message, WPARAM wParam, LPARAM lParam)
    : QEvent(EventTypeOf(message)), m_message(message), m_wParam(wParam), m_lParam(lParam)
{
}

CWindowMessageEvent::~CWindowMessageEvent() = default;

bool PostMessage(QObject* target, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!target || !IsMessageValue(message))
        return false;
    QCoreApplication* app = QCoreApplication::instance();
    if (app && target->thread() == app->thread())
    {
        if (OnApplicationThread())
            MessagePump::Instance().Attach();
        WindowGetter window = Guarded(target);
        if (MessagePump::Instance().Enqueue(
                [window, message, wParam, lParam]
                {
                    if (QObject* receiver = window())
                        Deliver(receiver, message, wParam, lParam);
                }))
            return true;
    }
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
        const LRESULT handled = Deliver(target, message, wParam, lParam);
        if (result)
            *result = handled;
        return true;
    }
    return SendAcross(target, Guarded(target), message, wParam, lParam, result);
}

bool PostMessage(const WindowGetter& window, UINT message, WPARAM wParam, LPARAM lParam)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !window || !IsMessageValue(message))
        return false;
    if (OnApplicationThread())
        MessagePump::Instance().Attach();
    auto item = [window, message, wParam, lParam]
    {
        if (QObject* target = window())
            Deliver(target, message, wParam, lParam);
    };
    if (MessagePump::Instance().Enqueue(item))
        return true;
    return QMetaObject::invokeMethod(app, item, Qt::QueuedConnection);
}

bool TrySendMessage(const WindowGetter& window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (result)
        *result = 0;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !window || !IsMessageValue(message))
        return false;
    if (OnApplicationThread())
    {
        QObject* target = window();
        if (!target)
            return false;
        const LRESULT handled = Deliver(target, message, wParam, lParam);
        if (result)
            *result = handled;
        return true;
    }
    return SendAcross(app, window, message, wParam, lParam, result);
}

void BeginReleasingSentMessages()
{
    SendState& state = State();
    std::lock_guard lock(state.mutex);
    ++state.releases;
    for (PendingSend* pending : state.waiting)
        pending->Wake();
}

void EndReleasingSentMessages()
{
    std::lock_guard lock(State().mutex);
    if (State().releases > 0)
        --State().releases;
}

void PrepareWindowMessages()
{
    MessagePump::Instance().Attach();
}

int WaitingSenderCount()
{
    std::lock_guard lock(State().mutex);
    return static_cast<int>(State().waiting.size());
}
