#pragma once
#include "engine/CEngineNotifications.h"
#include "platform/WindowMessage.h"

// The engine notifications as window messages to the application's main
// window. The getter names the main window (null while there is none); it is
// asked on the user-interface thread when each message is delivered, so a
// window that closes meanwhile is never touched and the message is dropped.
class CEngineNotifier : public CEngineNotifications
{
public:
    explicit CEngineNotifier(WindowGetter mainWindow);
    ~CEngineNotifier() override;

    void PostEngineStatus(int port, int value) override;
    void PostCallState(int port, int state) override;
    void PostOffHook(int port, int offHook) override;
    void SendCallerId(int port, std::string text) override;
    void SendCallInfo7(int port, std::string text) override;
    void SendCallInfo8(int port, std::string text) override;
    void SendCallInfo9(int port, std::string text) override;
    void PostLinkStatus(int port, int word) override;
    void PostPhoneValue(int port, int value) override;
    void SendCallInfo12(int port, std::string text) override;

private:
    void Post(UINT message, int port, int value);
    void SendText(UINT message, int port, const std::string& text);

    WindowGetter m_mainWindow;
};
