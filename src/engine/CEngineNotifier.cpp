#include "engine/CEngineNotifier.h"

#include <algorithm>
#include <cstring>

CEngineNotifier::CEngineNotifier(WindowGetter mainWindow) : m_mainWindow(std::move(mainWindow)) {}

CEngineNotifier::~CEngineNotifier() = default;

void CEngineNotifier::Post(UINT message, int port, int value)
{
    // Negative values travel sign-extended, as a window message's wParam does.
    PostMessage(m_mainWindow, message, static_cast<WPARAM>(static_cast<LPARAM>(value)), port);
}

void CEngineNotifier::Send(UINT message, int port, std::string text)
{
    char* buffer = new char[kEngineTextBufferSize]();
    const std::size_t length = std::min<std::size_t>(text.size(), kEngineTextBufferSize - 1);
    std::memcpy(buffer, text.data(), length);
    if (!TrySendMessage(m_mainWindow, message, reinterpret_cast<WPARAM>(buffer), port))
        delete[] buffer; // never reached a window, so it is still ours
}
