#pragma once
#include "platform/WinTypes.h"

#include <string>
#include <utility>

// The engine's notifications, declared once: operation, message, its value.
// POST entries carry a number in wParam and are posted; SEND entries carry a
// text buffer in wParam and are sent. lParam always carries the device port.
// A new notification is one line here and its handler in the wizard sheet.
#define CORVANE_ENGINE_NOTIFICATIONS(POST, SEND)                                                             \
    POST(PostEngineStatus, WM_ENGINE_STATUS, 0x83E8)  /* status value */                                     \
    POST(PostCallState, WM_ENGINE_CALL_STATE, 0x83E9) /* call state */                                       \
    POST(PostOffHook, WM_ENGINE_OFF_HOOK, 0x83EA)     /* 1 off hook, 0 on hook */                            \
    SEND(SendCallerId, WM_ENGINE_CALLER_ID, 0x83EB)                                                          \
    SEND(SendCallInfo7, WM_ENGINE_CALL_INFO_7, 0x83EC)                                                       \
    SEND(SendCallInfo8, WM_ENGINE_CALL_INFO_8, 0x83ED)                                                       \
    SEND(SendCallInfo9, WM_ENGINE_CALL_INFO_9, 0x83EE)                                                       \
    POST(PostLinkStatus, WM_ENGINE_LINK_STATUS, 0x83EF) /* link status word */                               \
    POST(PostPhoneValue, WM_ENGINE_PHONE_VALUE, 0x83F0) /* value */                                          \
    SEND(SendCallInfo12, WM_ENGINE_CALL_INFO_12, 0x83F1)

#define CORVANE_ENGINE_MESSAGE(operation, message, id) constexpr UINT message = id;
CORVANE_ENGINE_NOTIFICATIONS(CORVANE_ENGINE_MESSAGE, CORVANE_ENGINE_MESSAGE)
#undef CORVANE_ENGINE_MESSAGE

// A text buffer is a char array of this size allocated with new[], holding at
// most kEngineTextBufferSize - 1 bytes of text and a NUL. The receiver of a
// handled message owns it and releases it with delete[]; a message that was
// not handled is released by its sender.
constexpr int kEngineTextBufferSize = 100;

// Where the engine wrapper delivers its events; the application object
// implements it on top of messages to its main window. Called on the engine's
// callback thread. Each operation is one Post or Send of its message; an
// implementation supplies those two. Send must deliver through the window
// message layer's sends (TrySendMessage): the wrapper releases those waits
// while it tears the engine down, and a send of another kind could deadlock
// there.
class CEngineNotifications
{
public:
    virtual ~CEngineNotifications() = default;

#define CORVANE_ENGINE_POST(operation, message, id)                                                          \
    void operation(int port, int value)                                                                      \
    {                                                                                                        \
        Post(message, port, value);                                                                          \
    }
#define CORVANE_ENGINE_SEND(operation, message, id)                                                          \
    void operation(int port, std::string text)                                                               \
    {                                                                                                        \
        Send(message, port, std::move(text));                                                                \
    }
    CORVANE_ENGINE_NOTIFICATIONS(CORVANE_ENGINE_POST, CORVANE_ENGINE_SEND)
#undef CORVANE_ENGINE_POST
#undef CORVANE_ENGINE_SEND

protected:
    virtual void Post(UINT message, int port, int value) = 0;
    virtual void Send(UINT message, int port, std::string text) = 0;
};
