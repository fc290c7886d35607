/*
 * Queues a close code to the window's thread and blocks the caller on a future until HandleClose
 * has answered there.
 */
#include "CCloseBridge.h"

#include "CStandInWindow.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <future>
#include <memory>

CCloseBridge::CCloseBridge(CStandInWindow& window) : m_window(window) {}

bool CCloseBridge::Deliver(int code)
{
    auto outcome = std::make_shared<std::promise<bool>>();
    std::future<bool> result = outcome->get_future();
    {
        // Checking and posting under one lock means a request is either queued before Shut clears
        // m_open, and so run by its sendPostedEvents, or refused.
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_open)
            return false;
        QMetaObject::invokeMethod(
            &m_window, [this, outcome, code] { outcome->set_value(m_window.HandleClose(code)); },
            Qt::QueuedConnection);
    }
    try
    {
        return result.get();
    }
    catch (const std::future_error&)
    {
        return false; // the request was dropped with the window
    }
}

void CCloseBridge::Shut()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_open = false;
    }
    QCoreApplication::sendPostedEvents();
}
