#pragma once
#include "platform/WinTypes.h"
#include <QEvent>
#include <functional>

class QObject;

// A window message carried as a Qt event whose type is the message value.
// Receivers handle it in event() and store their result with SetResult().
// Message values must lie in Qt's user event range (QEvent::User to
// QEvent::MaxUser), which holds the WM_USER and WM_APP ranges; others are
// refused so that they never pass for one of Qt's own events. An event made
// directly for another value (WM_CLOSE) gets a registered type of its own.
class CWindowMessageEvent : public QEvent
{
public:
    CWindowMessageEvent(UINT message, WPARAM wParam, LPARAM lParam);
    ~CWindowMessageEvent() override;

    UINT Message() const { return m_message; }
    WPARAM WParam() const { return m_wParam; }
    LPARAM LParam() const { return m_lParam; }
    void SetResult(LRESULT result) { m_result = result; }
    LRESULT Result() const { return m_result; }

private:
    UINT m_message;
    WPARAM m_wParam;
    LPARAM m_lParam;
    LRESULT m_result = 0;
};

// Queues the message to the target's thread; false when there is no target.
bool PostMessage(QObject* target, UINT message, WPARAM wParam, LPARAM lParam);

// Delivers the message on the target's thread and waits until it has been
// handled; runs it directly when the caller already is that thread.
LRESULT SendMessage(QObject* target, UINT message, WPARAM wParam, LPARAM lParam);

// As SendMessage, but tells whether the receiver really handled the message.
// False when there is no target, the target was destroyed before handling it,
// or the wait was released (see BeginReleasingSentMessages). A sender that
// hands over ownership of a buffer with the message frees it itself on false.
bool TrySendMessage(QObject* target, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result = nullptr);

// Finds the receiving window on the user-interface thread (the thread of the
// application object) at the moment of delivery, never on the sender's thread.
// Returning null drops the message. This lets a worker thread address "the
// main window" without touching a window that may be going away meanwhile.
using WindowGetter = std::function<QObject*()>;

// Queued to the user-interface thread, delivered to whatever window the getter
// names then; false when there is no application object.
bool PostMessage(const WindowGetter& window, UINT message, WPARAM wParam, LPARAM lParam);

// Delivered on the user-interface thread to the window the getter names then,
// waiting until it was handled; runs directly on that thread. False when the
// getter named no window, there is no application object, or the wait was
// released.
bool TrySendMessage(const WindowGetter& window, UINT message, WPARAM wParam, LPARAM lParam,
                    LRESULT* result = nullptr);

// While at least one release is in force, every sender that waits for another
// thread to handle its message returns at once unhandled, and so do new sends
// across threads; the released messages are never delivered. Used around a
// teardown in which the user-interface thread waits for a thread that may be
// blocked in a send to it. Calls nest; each Begin needs one End.
void BeginReleasingSentMessages();
void EndReleasingSentMessages();

// Readies delivery to the user-interface thread through a queue of this
// layer: what crosses threads then passes only through locks the layer owns,
// which thread checkers can follow, rather than through Qt's event queue.
// Call on the user-interface thread once the application object exists; the
// engine wrapper does so when it is created. Until then messages travel as
// Qt events, which behaves the same. Either way messages are delivered by the
// event loop (exec, processEvents), not by QCoreApplication::sendPostedEvents.
void PrepareWindowMessages();

// Senders waiting right now for another thread to handle their message.
int WaitingSenderCount();
