#pragma once
#include "platform/ShowCommands.h"
#include "platform/WinTypes.h"
#include <QWidget>
#include <atomic>
#include <map>
#include <string>

class CDataExchange;
class QFont;

// Packs and unpacks the command word of OnCommand: the control or command
// identifier in the low half, the notification code in the high half.
constexpr WPARAM MAKEWPARAM(unsigned low, unsigned high)
{
    return static_cast<WPARAM>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}
constexpr unsigned LOWORD(WPARAM value)
{
    return static_cast<unsigned>(value & 0xFFFFu);
}
constexpr unsigned HIWORD(WPARAM value)
{
    return static_cast<unsigned>((value >> 16) & 0xFFFFu);
}

constexpr unsigned BN_CLICKED = 0;
constexpr unsigned CBN_SELCHANGE = 1;
constexpr UINT WM_CLOSE = 0x0010;

// A window: a widget that, once its window exists, has a handle that is
// unique in the process and never reused. Children made from a dialog
// template are plain Qt widgets that carry the int property "controlId";
// the *DlgItem* operations find them by that identifier.
//
// The header of a notification from a control to the window that holds
// it (OnNotify); control-specific notifications start with it.
struct NMHDR
{
    HWND32 hwndFrom = 0; // the control's handle when it is a window, else 0
    UINT idFrom = 0;     // the control identifier
    UINT code = 0;       // what happened
};

// Window messages (CWindowMessageEvent, see WindowMessage.h) reach the
// virtual WindowProc, whose result is handed back to the sender. Window
// timers are kept by identifier and call OnTimer on the user-interface
// thread.
//
// Ownership: a CWnd belongs to its C++ owner (usually a member of another
// window). A parent window never deletes a CWnd inside it: when the parent
// goes first it hands the CWnd back (it becomes parentless and hidden).
//
// Thread use: GetSafeHwnd, Invalidate, SetTimer, KillTimer, ShowWindow,
// EnableWindow, SetWindowText and SetDlgItemText may be called from any
// thread; from another thread they are queued to the window's thread and
// return at once. Everything else belongs to the user-interface thread.
class CWnd : public QWidget
{
    Q_OBJECT

public:
    explicit CWnd(QWidget* parent = nullptr);
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // 0 until the window is created and again once it is destroyed.
    HWND32 GetSafeHwnd() const { return m_handle.load(); }
    // The window with that handle, or null.
    static CWnd* FromHandle(HWND32 handle);
    // Whether a window with that handle exists.
    static bool IsWindow(HWND32 handle);

    // Destroys the window (not the object): its child windows first, each
    // gets OnDestroy, loses its timers and its handle. The widgets stay.
    bool DestroyWindow();

    // Child controls by identifier (searching nested containers, but not
    // into other dialogs such as the pages of a sheet); null when none.
    QWidget* GetDlgItem(int id) const;
    template <class T> T* GetDlgItemAs(int id) const { return qobject_cast<T*>(GetDlgItem(id)); }
    // The identifier of a control; 0 when it has none.
    static int GetDlgCtrlID(const QWidget* control);

    // Text of a control: labels, buttons, line and text edits, group boxes
    // and the current text of combo boxes.
    void SetDlgItemText(int id, const std::string& text);
    std::string GetDlgItemText(int id) const;
    void SetDlgItemInt(int id, int value);
    // The control's text as a decimal number; 0 (and *ok false) when it is none.
    int GetDlgItemInt(int id, bool* ok = nullptr) const;
    // Check state of a check box or radio button: 0 clear, 1 checked, 2 indeterminate.
    void CheckDlgButton(int id, int check);
    int IsDlgButtonChecked(int id) const;
    // Checks one radio button of the identifiers first ... last and clears the others.
    void CheckRadioButton(int firstId, int lastId, int checkId);
    void ShowDlgItem(int id, int showCommand);
    void EnableDlgItem(int id, bool enable);
    // The control keeps its own copy of the font, so the font stays valid
    // for as long as the control exists.
    void SetDlgItemFont(int id, const QFont& font);

    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    // Returns whether the window was visible before.
    bool ShowWindow(int showCommand);
    // Returns whether the window was disabled before.
    bool EnableWindow(bool enable);
    // Requests a repaint; erasing the background is what every repaint does.
    void Invalidate(bool erase = true);

    // Starts or restarts the timer with that identifier; elapse below 10 ms
    // counts as 10 ms. Returns the identifier, or 0 when there is no window.
    UINT SetTimer(UINT id, UINT elapse);
    // Stops the timer; false when no such timer ran.
    bool KillTimer(UINT id);
    // The period of a running timer in ms (as asked for); 0 when it does
    // not run. User-interface thread.
    UINT GetTimerElapse(UINT id) const;
    // Test seam: one tick of the timer with that identifier, now (OnTimer),
    // so that tests need not wait for the timer's period.
    void TickTimerForTesting(UINT id);

    // Shows a message box owned by this window (MessageBox.h).
    int MessageBox(const std::string& text, const std::string& caption = {}, UINT type = 0);

    // Copies members to controls (false) or controls to members (true) with
    // validation (CDataExchange.h); false when a check failed.
    bool UpdateData(bool saveAndValidate = true);

    // Hands a notification from `control` to the nearest window that holds
    // it (its OnNotify); fills in idFrom from the control. Returns the
    // result the handler set (0 when none handled it). User-interface thread.
    static LRESULT SendNotify(QWidget* control, NMHDR& header);
    // Hands a slider's scroll code (CommonControls.h) and position to the
    // nearest window that holds it: OnVScroll for a vertical slider,
    // OnHScroll otherwise. User-interface thread.
    static void SendScroll(QWidget* slider, UINT code, UINT position);

    // Makes the window exist: gives it its handle (a no-op when it has
    // one). Sheets, pages and static controls do this themselves.
    void CreateHandle();

protected:
    // A window message; the result goes back to the sender. The default
    // closes the window on WM_CLOSE and answers 0 to everything else.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // A command (button click); true when handled.
    virtual bool OnCommand(WPARAM wParam, LPARAM lParam);
    // A notification from a control (SendNotify): wParam is the control
    // identifier, lParam points to the NMHDR. True when handled; *result
    // is handed back to the control.
    virtual bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual void OnTimer(UINT id);
    // Scroll notifications of a slider in this window (SendScroll).
    virtual void OnVScroll(UINT code, UINT position, QWidget* slider);
    virtual void OnHScroll(UINT code, UINT position, QWidget* slider);
    // The window is being destroyed; its controls are still there.
    virtual void OnDestroy();
    // Binds members to controls with the DDX_ functions; the default binds none.
    virtual void DoDataExchange(CDataExchange* dx);

    // A dialog (a page) is the boundary of GetDlgItem's search from above.
    void SetDialogBoundary(bool boundary) { m_dialogBoundary = boundary; }

    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void StartTimerNow(UINT id, UINT elapse);
    void StopTimerNow(UINT id);
    void StopAllTimers();
    void ReleaseHandle();

    std::atomic<HWND32> m_handle{0};
    struct Timer
    {
        int qtTimer = 0;
        UINT elapse = 0;
    };
    std::map<UINT, Timer> m_timers; // by our identifier
    bool m_dialogBoundary = false;
};
