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

    void Post(UINT message, int port, int value) override;
    void Send(UINT message, int port, std::string text) override;

private:
    WindowGetter m_mainWindow;
};
