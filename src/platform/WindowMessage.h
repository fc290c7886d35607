#pragma once
#include "platform/WinTypes.h"
#include <QEvent>

class QObject;

// A window message carried as a Qt event whose type is the message value.
// Receivers handle it in event() and store their result with SetResult().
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
