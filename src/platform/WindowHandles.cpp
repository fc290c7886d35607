/*
 * Supplies the main window's handle in storable form and carries a close request to the window
 * behind such a handle. The request moves to the interface thread first; the handle is resolved
 * and the pop-up chosen there.
 */
#include "platform/WindowHandles.h"
#include "platform/CWinApp.h"
#include "platform/CWnd.h"
#include "platform/InterfaceThread.h"
#include "platform/WindowMessage.h"

#include <QApplication>

namespace
{

// The window that a close request for target reaches: a modal dialog or
// message box above it, else the window itself.
QWidget* LastActivePopup(CWnd* target)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != target && modal != target->window())
        return modal;
    return target;
}

bool DeliverNow(HWND32 window, int code)
{
    CWnd* target = CWnd::FromHandle(window);
    if (!target)
        return false;
    QWidget* popup = LastActivePopup(target);
    // A CWnd receives the code as the message's wParam; another kind of widget, such as a plain Qt
    // dialog, is just closed and the code is dropped.
    if (auto* popupWindow = qobject_cast<CWnd*>(popup))
    {
        CWindowMessageEvent close(WM_CLOSE, static_cast<WPARAM>(code), 0);
        QCoreApplication::sendEvent(popupWindow, &close);
    }
    else
        popup->close();
    return true;
}

} // namespace

HWND32 MainWindowHandle()
{
    CWnd* window = AfxGetMainWnd();
    return window ? window->GetSafeHwnd() : 0;
}

bool DeliverCloseRequest(HWND32 window, int code)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || window == 0)
        return false;
    bool delivered = false;
    // The lambda writes to a local by reference, so this call has to block until it has run.
    CallOnInterfaceThread([&] { delivered = DeliverNow(window, code); });
    return delivered;
}
