#include "engine/CEngineNotifier.h"

#include <algorithm>
#include <cstring>

CEngineNotifier::CEngineNotifier(WindowGetter mainWindow) : m_mainWindow(std::move(mainWindow)) {}

CEngineNotifier::~CEngineNotifier() = default;

void CEngineNotifier::PostEngineStatus(int port, int value)
{
    Post(WM_ENGINE_STATUS, port, value);
}

void CEngineNotifier::PostCallState(int port, int state)
{
    Post(WM_ENGINE_CALL_STATE, port, state);
}

void CEngineNotifier::PostOffHook(int port, int offHook)
{
    Post(WM_ENGINE_OFF_HOOK, port, offHook);
}

void CEngineNotifier::SendCallerId(int port, std::string text)
{
    SendText(WM_ENGINE_CALLER_ID, port, text);
}

void CEngineNotifier::SendCallInfo7(int port, std::string text)
{
    SendText(WM_ENGINE_CALL_INFO_7, port, text);
}

void CEngineNotifier::SendCallInfo8(int port, std::string text)
{
    SendText(WM_ENGINE_CALL_INFO_8, port, text);
}

void CEngineNotifier::SendCallInfo9(int port, std::string text)
{
    SendText(WM_ENGINE_CALL_INFO_9, port, text);
}

void CEngineNotifier::PostLinkStatus(int port, int word)
{
    Post(WM_ENGINE_LINK_STATUS, port, word);
}

void CEngineNotifier::PostPhoneValue(int port, int value)
{
    Post(WM_ENGINE_PHONE_VALUE, port, value);
}

void CEngineNotifier::SendCallInfo12(int port, std::string text)
{
    SendText(WM_ENGINE_CALL_INFO_12, port, text);
}

void CEngineNotifier::Post(UINT message, int port, int value)
{
    // Negative values travel sign-extended, as a window message's wParam does.
    PostMessage(m_mainWindow, message, static_cast<WPARAM>(static_cast<LPARAM>(value)), port);
}

void CEngineNotifier::SendText(UINT message, int port, const std::string& text)
{
    char* buffer = new char[EngineTextBufferSize]();
    const std::size_t length = std::min<std::size_t>(text.size(), EngineTextBufferSize - 1);
    std::memcpy(buffer, text.data(), length);
    if (!TrySendMessage(m_mainWindow, message, reinterpret_cast<WPARAM>(buffer), port))
        delete[] buffer; // never reached a window, so it is still ours
}
