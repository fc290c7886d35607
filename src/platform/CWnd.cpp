/*
 * Implements windows with handles, numbered controls, timers and messages on top of Qt widgets.
 * CreateHandle enters a window in a locked table, which FromHandle searches, and DestroyWindow or
 * the destructor takes it out again. Control operations go through GetDlgItem, which searches the
 * widget tree by the "controlId" property. Operations open to other threads compare the current
 * thread with the widget's own and queue a lambda when they differ, so widgets and the timer map
 * are changed on the window's thread. Qt's events come in through event and timerEvent, which pass
 * them to the virtual handlers.
 */
#include "platform/CWnd.h"
#include "platform/CDataExchange.h"
#include "platform/CWinApp.h"
#include "platform/MessageBox.h"
#include "platform/WindowMessage.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QThread>
#include <QTimerEvent>
#include <algorithm>
#include <mutex>
#include <queue>
#include <unordered_map>

namespace
{

// The process's window table: handle -> window. Handles count up and are
// never given out twice.
class HandleTable
{
public:
    HWND32 Add(CWnd* window)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Steps before use: the first handle is 0x00010004, the next 0x00010008.
        m_last += 4;
        m_windows[m_last] = window;
        return m_last;
    }
    void Remove(HWND32 handle)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_windows.erase(handle);
    }
    CWnd* Find(HWND32 handle)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto found = m_windows.find(handle);
        // The lock covers the lookup alone; the table does not own the windows or keep them alive.
        return found == m_windows.end() ? nullptr : found->second;
    }

private:
    std::mutex m_lock;
    HWND32 m_last = 0x00010000;
    std::unordered_map<HWND32, CWnd*> m_windows;
};

HandleTable& Handles()
{
    // Built on first use, which C++ makes safe against two threads arriving at once.
    static HandleTable table;
    return table;
}

QString ToQt(const std::string& text)
{
    return QString::fromStdString(text);
}

void SetControlText(QWidget* control, const QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
    else if (auto* line = qobject_cast<QLineEdit*>(control))
        line->setText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        plain->setPlainText(text);
    else if (auto* rich = qobject_cast<QTextEdit*>(control))
        rich->setPlainText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(control))
        group->setTitle(text);
    else if (auto* combo = qobject_cast<QComboBox*>(control))
    {
        // An editable combo box takes any text. Otherwise the text must match an entry: findText
        // gives -1 when none does, and that index clears the selection.
        if (combo->isEditable())
            combo->setEditText(text);
        else
            combo->setCurrentIndex(combo->findText(text));
    }
    else
        control->setWindowTitle(text);
}

QString ControlText(const QWidget* control)
{
    if (auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    if (auto* line = qobject_cast<const QLineEdit*>(control))
        return line->text();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(control))
        return plain->toPlainText();
    if (auto* rich = qobject_cast<const QTextEdit*>(control))
        return rich->toPlainText();
    if (auto* group = qobject_cast<const QGroupBox*>(control))
        return group->title();
    if (auto* combo = qobject_cast<const QComboBox*>(control))
        return combo->currentText();
    return control->windowTitle();
}

} // namespace

CWnd::CWnd(QWidget* parent) : QWidget(parent) {}

CWnd::~CWnd()
{
    // Windows in this one belong to their C++ owners (members, mostly), so
    // they are handed back instead of being deleted with this widget.
    std::queue<QObject*> pending;
    // The search goes through plain widgets as well, because a CWnd may sit inside a container. A
    // CWnd that is found leaves with its whole subtree, so it is not searched further.
    pending.push(this);
    while (!pending.empty())
    {
        QObject* current = pending.front();
        pending.pop();
        // A copy of the list, since setParent(nullptr) below removes entries from the live one.
        const QObjectList children = current->children();
        for (QObject* child : children)
        {
            if (auto* window = qobject_cast<CWnd*>(child))
                window->setParent(nullptr);
            else if (child->isWidgetType())
                pending.push(child);
        }
    }
    StopAllTimers();
    if (CWinApp* app = AfxGetApp())
    {
        CWnd* self = this;
        // Takes effect only when this window is the main window, so another main window stays
        // registered.
        app->m_pMainWnd.compare_exchange_strong(self, nullptr);
    }
    ReleaseHandle();
}

CWnd* CWnd::FromHandle(HWND32 handle)
{
    return handle ? Handles().Find(handle) : nullptr;
}

bool CWnd::IsWindow(HWND32 handle)
{
    return FromHandle(handle) != nullptr;
}

void CWnd::CreateHandle()
{
    if (m_handle.load() == 0)
        m_handle.store(Handles().Add(this));
}

void CWnd::ReleaseHandle()
{
    // The exchange hands the handle to one caller only: a second release reads 0 and leaves the
    // table alone.
    HWND32 handle = m_handle.exchange(0);
    if (handle)
        Handles().Remove(handle);
}

bool CWnd::DestroyWindow()
{
    if (m_handle.load() == 0)
        return false;
    // Children before their parents: the list is in pre-order.
    QList<CWnd*> children = findChildren<CWnd*>();
    std::reverse(children.begin(), children.end());
    // For a window A that holds B, the reversed list is B, A. B is destroyed first, and when A
    // then goes through its own children, B has no handle left and returns at once. A child
    // without a handle is passed over, but the windows inside it are in this list too.
    for (CWnd* child : children)
        child->DestroyWindow();
    // Runs while the handle and timers still exist, so the handler can use them; a timer it starts
    // here is stopped by the next step.
    OnDestroy();
    StopAllTimers();
    if (CWinApp* app = AfxGetApp())
    {
        CWnd* self = this;
        app->m_pMainWnd.compare_exchange_strong(self, nullptr);
    }
    ReleaseHandle();
    return true;
}

QWidget* CWnd::GetDlgItem(int id) const
{
    // Searches breadth first, so when an identifier occurs twice the control nearer to this window
    // wins.
    std::queue<const QObject*> pending;
    pending.push(this);
    while (!pending.empty())
    {
        const QObject* current = pending.front();
        pending.pop();
        for (QObject* child : current->children())
        {
            auto* widget = qobject_cast<QWidget*>(child);
            if (!widget)
                continue;
            QVariant value = widget->property("controlId");
            // The validity test matters for identifier 0: a widget without the property would also
            // convert to 0 and match.
            if (value.isValid() && value.toInt() == id)
                return widget;
            auto* window = qobject_cast<CWnd*>(widget);
            // A dialog inside this window can itself be found, but its contents are not searched.
            // The flag of the starting window is not looked at, so a page can still find its own
            // controls.
            if (!(window && window->m_dialogBoundary))
                pending.push(widget);
        }
    }
    return nullptr;
}

int CWnd::GetDlgCtrlID(const QWidget* control)
{
    if (!control)
        return 0;
    QVariant value = control->property("controlId");
    return value.isValid() ? value.toInt() : 0;
}

void CWnd::SetDlgItemText(int id, const std::string& text)
{
    QString value = ToQt(text);
    // The lambda owns a copy of the text and looks the control up when it runs, so the widget tree
    // is read on the window's thread. An identifier without a control is ignored.
    auto apply = [this, id, value]
    {
        if (QWidget* control = GetDlgItem(id))
            SetControlText(control, value);
    };
    if (QThread::currentThread() == thread())
        apply();
    else
        QMetaObject::invokeMethod(this, apply, Qt::QueuedConnection);
}

std::string CWnd::GetDlgItemText(int id) const
{
    QWidget* control = GetDlgItem(id);
    return control ? ControlText(control).toStdString() : std::string();
}

void CWnd::SetDlgItemInt(int id, int value)
{
    SetDlgItemText(id, std::to_string(value));
}

int CWnd::GetDlgItemInt(int id, bool* ok) const
{
    bool converted = false;
    QWidget* control = GetDlgItem(id);
    // The whole trimmed text must be a number: " 42 " gives 42, while "42 ms" and an empty text
    // give 0 with converted false.
    int value = control ? ControlText(control).trimmed().toInt(&converted) : 0;
    if (ok)
        *ok = converted;
    return converted ? value : 0;
}

void CWnd::CheckDlgButton(int id, int check)
{
    auto* button = GetDlgItemAs<QAbstractButton>(id);
    if (!button)
        return;
    auto* box = qobject_cast<QCheckBox*>(button);
    // Only a check box can show the indeterminate state; for a radio button 2 falls through to the
    // other branch and counts as checked.
    if (box && check == 2)
    {
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
    }
    else
        button->setChecked(check != 0);
}

int CWnd::IsDlgButtonChecked(int id) const
{
    auto* button = GetDlgItemAs<QAbstractButton>(id);
    if (!button)
        return 0;
    // Tested before isChecked, which also answers true for a partially checked box.
    if (auto* box = qobject_cast<QCheckBox*>(button); box && box->checkState() == Qt::PartiallyChecked)
        return 2;
    return button->isChecked() ? 1 : 0;
}

void CWnd::CheckRadioButton(int firstId, int lastId, int checkId)
{
    // Identifiers without a button are skipped, and a checkId outside the range leaves every
    // button in it clear.
    for (int id = firstId; id <= lastId; ++id)
    {
        auto* button = GetDlgItemAs<QAbstractButton>(id);
        if (!button)
            continue;
        // Auto-exclusive buttons refuse to be cleared one by one.
        bool exclusive = button->autoExclusive();
        button->setAutoExclusive(false);
        button->setChecked(id == checkId);
        button->setAutoExclusive(exclusive);
    }
}

void CWnd::ShowDlgItem(int id, int showCommand)
{
    if (QWidget* control = GetDlgItem(id))
    {
        if (auto* window = qobject_cast<CWnd*>(control))
            window->ShowWindow(showCommand);
        else
            control->setVisible(showCommand != SW_HIDE);
    }
}

void CWnd::EnableDlgItem(int id, bool enable)
{
    if (QWidget* control = GetDlgItem(id))
        control->setEnabled(enable);
}

void CWnd::SetDlgItemFont(int id, const QFont& font)
{
    if (QWidget* control = GetDlgItem(id))
        control->setFont(font);
}

void CWnd::SetWindowText(const std::string& text)
{
    QString value = ToQt(text);
    if (QThread::currentThread() == thread())
        setWindowTitle(value);
    else
        QMetaObject::invokeMethod(
            this, [this, value] { setWindowTitle(value); }, Qt::QueuedConnection);
}

std::string CWnd::GetWindowText() const
{
    return windowTitle().toStdString();
}

bool CWnd::ShowWindow(int showCommand)
{
    // isHidden tells the widget's own state, so a window shown inside a hidden parent still counts
    // as visible.
    bool wasVisible = !isHidden();
    bool show = showCommand != SW_HIDE;
    if (QThread::currentThread() == thread())
        setVisible(show);
    else
        QMetaObject::invokeMethod(
            this, [this, show] { setVisible(show); }, Qt::QueuedConnection);
    return wasVisible;
}

bool CWnd::EnableWindow(bool enable)
{
    // Read before the change. isEnabled includes the parents, so a window in a disabled parent
    // counts as disabled.
    bool wasDisabled = !isEnabled();
    if (QThread::currentThread() == thread())
        setEnabled(enable);
    else
        QMetaObject::invokeMethod(
            this, [this, enable] { setEnabled(enable); }, Qt::QueuedConnection);
    return wasDisabled;
}

void CWnd::Invalidate(bool)
{
    if (QThread::currentThread() == thread())
        update();
    else
        QMetaObject::invokeMethod(
            this, [this] { update(); }, Qt::QueuedConnection);
}

UINT CWnd::SetTimer(UINT id, UINT elapse)
{
    if (m_handle.load() == 0)
        return 0;
    if (QThread::currentThread() == thread())
    {
        StartTimerNow(id, elapse);
        // The entry is missing when Qt could not start the timer, and the answer is then 0.
        return m_timers.count(id) ? id : 0;
    }
    QMetaObject::invokeMethod(
        this, [this, id, elapse] { StartTimerNow(id, elapse); }, Qt::QueuedConnection);
    // Given before the queued start has run, so here the identifier only says that the request was
    // queued.
    return id;
}

bool CWnd::KillTimer(UINT id)
{
    if (QThread::currentThread() == thread())
    {
        bool running = m_timers.count(id) != 0;
        StopTimerNow(id);
        return running;
    }
    QMetaObject::invokeMethod(
        this, [this, id] { StopTimerNow(id); }, Qt::QueuedConnection);
    // The timer map belongs to the window's thread and is not read from here; the answer tells
    // whether the window has a handle.
    return m_handle.load() != 0;
}

UINT CWnd::GetTimerElapse(UINT id) const
{
    auto found = m_timers.find(id);
    return found == m_timers.end() ? 0 : found->second.elapse;
}

void CWnd::StartTimerNow(UINT id, UINT elapse)
{
    // Checked again because a queued start can arrive after the window was destroyed.
    if (m_handle.load() == 0)
        return;
    // Without this the replaced Qt timer would keep ticking with no entry left to stop it by.
    StopTimerNow(id);
    int qtTimer = startTimer(static_cast<int>(std::max<UINT>(elapse, 10)), Qt::PreciseTimer);
    // Stores the period as asked for: a request for 3 ms runs at 10 ms, but GetTimerElapse reports
    // 3.
    if (qtTimer != 0)
        m_timers[id] = Timer{qtTimer, elapse};
}

void CWnd::StopTimerNow(UINT id)
{
    auto found = m_timers.find(id);
    if (found == m_timers.end())
        return;
    // Must come before the erase, which ends the entry that holds Qt's timer number.
    killTimer(found->second.qtTimer);
    m_timers.erase(found);
}

void CWnd::StopAllTimers()
{
    for (const auto& [id, timer] : m_timers)
        killTimer(timer.qtTimer);
    m_timers.clear();
}

int CWnd::MessageBox(const std::string& text, const std::string& caption, UINT type)
{
    return ::MessageBox(this, text, caption, type);
}

bool CWnd::UpdateData(bool saveAndValidate)
{
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    // DoDataExchange returns nothing; a failed check is recorded in the exchange object and read
    // from there.
    return !exchange.Failed();
}

LRESULT CWnd::SendNotify(QWidget* control, NMHDR& header)
{
    if (!control)
        return 0;
    header.idFrom = static_cast<UINT>(GetDlgCtrlID(control));
    if (auto* self = qobject_cast<CWnd*>(control))
        header.hwndFrom = self->GetSafeHwnd();
    // Starts at the parent, so a control that is itself a CWnd does not receive its own
    // notification.
    for (QWidget* owner = control->parentWidget(); owner; owner = owner->parentWidget())
    {
        if (auto* window = qobject_cast<CWnd*>(owner))
        {
            LRESULT result = 0;
            // The handler's true or false is not used: the search ends at the nearest window
            // either way, and result stays 0 unless the handler sets it.
            window->OnNotify(header.idFrom, reinterpret_cast<LPARAM>(&header), &result);
            return result;
        }
    }
    return 0;
}

void CWnd::SendScroll(QWidget* slider, UINT code, UINT position)
{
    if (!slider)
        return;
    const auto* bar = qobject_cast<QAbstractSlider*>(slider);
    // A widget that is not a QAbstractSlider counts as horizontal.
    const bool vertical = bar && bar->orientation() == Qt::Vertical;
    for (QWidget* owner = slider->parentWidget(); owner; owner = owner->parentWidget())
    {
        if (auto* window = qobject_cast<CWnd*>(owner))
        {
            if (vertical)
                window->OnVScroll(code, position, slider);
            else
                window->OnHScroll(code, position, slider);
            return;
        }
    }
}

void CWnd::OnVScroll(UINT, UINT, QWidget*) {}

void CWnd::OnHScroll(UINT, UINT, QWidget*) {}

bool CWnd::OnNotify(WPARAM, LPARAM, LRESULT*)
{
    return false;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM, LPARAM)
{
    if (message == WM_CLOSE)
        close();
    return 0;
}

void CWnd::TickTimerForTesting(UINT id)
{
    // The identifier need not belong to a running timer; only a missing handle stops the tick.
    if (m_handle.load() != 0)
        OnTimer(id);
}

bool CWnd::OnCommand(WPARAM, LPARAM)
{
    return false;
}

void CWnd::OnTimer(UINT) {}

void CWnd::OnDestroy() {}

void CWnd::DoDataExchange(CDataExchange*) {}

bool CWnd::event(QEvent* event)
{
    // Window messages may carry any number as their type, also one that Qt
    // uses itself, so they are recognised by their class first.
    if (auto* message = dynamic_cast<CWindowMessageEvent*>(event))
    {
        message->SetResult(WindowProc(message->Message(), message->WParam(), message->LParam()));
        return true;
    }
    return QWidget::event(event);
}

void CWnd::timerEvent(QTimerEvent* event)
{
    for (const auto& [id, timer] : m_timers)
    {
        if (timer.qtTimer == event->timerId())
        {
            // Copied because OnTimer may stop or restart this timer, which erases the entry that
            // id refers to. For the same reason the loop returns right after the call instead of
            // going on through a changed map.
            UINT ours = id;
            if (m_handle.load() != 0)
                OnTimer(ours);
            return;
        }
    }
    // Timers missing from the map, such as those started directly with Qt's startTimer, get the
    // normal widget handling.
    QWidget::timerEvent(event);
}
