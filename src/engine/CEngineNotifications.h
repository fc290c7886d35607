#pragma once
#include "platform/WinTypes.h"

#include <string>

// Engine notification messages to the application's main window; lParam
// carries the device port.
constexpr UINT WM_ENGINE_STATUS = 0x83E8;       // posted, wParam = status value
constexpr UINT WM_ENGINE_CALL_STATE = 0x83E9;   // posted, wParam = call state
constexpr UINT WM_ENGINE_OFF_HOOK = 0x83EA;     // posted, wParam = 1 off hook, 0 on hook
constexpr UINT WM_ENGINE_CALLER_ID = 0x83EB;    // sent, wParam = text buffer
constexpr UINT WM_ENGINE_CALL_INFO_7 = 0x83EC;  // sent, wParam = text buffer
constexpr UINT WM_ENGINE_CALL_INFO_8 = 0x83ED;  // sent, wParam = text buffer
constexpr UINT WM_ENGINE_CALL_INFO_9 = 0x83EE;  // sent, wParam = text buffer
constexpr UINT WM_ENGINE_LINK_STATUS = 0x83EF;  // posted, wParam = link status word
constexpr UINT WM_ENGINE_PHONE_VALUE = 0x83F0;  // posted, wParam = value
constexpr UINT WM_ENGINE_CALL_INFO_12 = 0x83F1; // sent, wParam = text buffer

// A text buffer is a char array of this size allocated with new[], holding at
// most EngineTextBufferSize - 1 bytes of text and a NUL. The receiver of a
// handled message owns it and releases it with delete[]; a message that was
// not handled is released by its sender.
constexpr int EngineTextBufferSize = 100;

// Where the engine wrapper delivers its events; the application object
// implements it on top of messages to its main window. Called on the engine's
// callback thread. The text operations must deliver through the window message
// layer's sends (TrySendMessage): the wrapper releases those waits while it
// tears the engine down, and a send of another kind could deadlock there.
class CEngineNotifications
{
public:
    virtual ~CEngineNotifications() = default;

    virtual void PostEngineStatus(int port, int value) = 0;
    virtual void PostCallState(int port, int state) = 0;
    virtual void PostOffHook(int port, int offHook) = 0;
    virtual void SendCallerId(int port, std::string text) = 0;
    virtual void SendCallInfo7(int port, std::string text) = 0;
    virtual void SendCallInfo8(int port, std::string text) = 0;
    virtual void SendCallInfo9(int port, std::string text) = 0;
    virtual void PostLinkStatus(int port, int word) = 0;
    virtual void PostPhoneValue(int port, int value) = 0;
    virtual void SendCallInfo12(int port, std::string text) = 0;
};
