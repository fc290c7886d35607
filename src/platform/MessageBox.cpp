/*
 * Shows modal message boxes through Qt and translates between the MB_ and ID constants and Qt's
 * buttons and icons. A request is built first, with the default caption filled in. An installed
 * handler then answers it on the calling thread; without one, ShowNow runs on the interface
 * thread. The handler slot is shared between threads and guarded by its own mutex.
 */
#include "platform/MessageBox.h"
#include "platform/CWinApp.h"
#include "platform/CWnd.h"
#include "platform/InterfaceThread.h"
#include "resources/StringResources.h"

#include <QApplication>
#include <QMessageBox>
#include <mutex>

namespace
{

struct HandlerSlot
{
    std::mutex lock;
    MessageBoxHandler handler;
};

HandlerSlot& Slot()
{
    static HandlerSlot slot;
    return slot;
}

QMessageBox::StandardButtons ButtonsFor(UINT type)
{
    switch (type & MB_TYPEMASK)
    {
    case MB_OKCANCEL:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_YESNOCANCEL:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO:
        return QMessageBox::Yes | QMessageBox::No;
    default:
        return QMessageBox::Ok;
    }
}

QMessageBox::Icon IconFor(UINT type)
{
    // The icon bits hold one number, not separate flags: 0x30 is the exclamation icon, not error
    // plus question, so they are compared as a whole.
    switch (type & MB_ICONMASK)
    {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

int ResultFor(int button)
{
    switch (button)
    {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        return IDCANCEL;
    }
}

int ShowNow(QWidget* owner, const MessageBoxRequest& request)
{
    QMessageBox box(IconFor(request.type), QString::fromStdString(request.caption),
                    QString::fromStdString(request.text), ButtonsFor(request.type), owner);
    box.setTextFormat(Qt::PlainText);
    QMessageBox::StandardButtons buttons = ButtonsFor(request.type);
    // Each button set without Yes contains Ok, so the default button is always one that the box
    // has.
    box.setDefaultButton(buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok);
    if (buttons.testFlag(QMessageBox::Cancel))
        box.setEscapeButton(QMessageBox::Cancel);
    return ResultFor(box.exec());
}

} // namespace

std::string DefaultMessageBoxCaption()
{
    CWinApp* app = AfxGetApp();
    std::string name = app ? app->GetAppName() : std::string();
    return name.empty() ? LoadStringResource(62) : name;
}

int MessageBox(QWidget* owner, const std::string& text, const std::string& caption, UINT type)
{
    MessageBoxRequest request{text, caption.empty() ? DefaultMessageBoxCaption() : caption, type,
                              owner != nullptr};
    MessageBoxHandler handler;
    {
        // The handler is copied under the lock and called after its release, so it may itself show
        // a box or install another handler without deadlocking.
        std::lock_guard<std::mutex> guard(Slot().lock);
        handler = Slot().handler;
    }
    if (handler)
        return handler(request);

    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return 0;
    // Stays 0 when the application goes away before the box is shown. The lambda can write to it
    // by reference because CallOnInterfaceThread waits.
    int result = 0;
    CallOnInterfaceThread([&] { result = ShowNow(owner, request); });
    return result;
}

int AfxMessageBox(const std::string& text, UINT type)
{
    return MessageBox(AfxGetMainWnd(), text, DefaultMessageBoxCaption(), type);
}

MessageBoxHandler SetMessageBoxHandlerForTesting(MessageBoxHandler handler)
{
    std::lock_guard<std::mutex> guard(Slot().lock);
    MessageBoxHandler previous = std::move(Slot().handler);
    Slot().handler = std::move(handler);
    return previous;
}
