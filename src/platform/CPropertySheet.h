#pragma once
#include "platform/CWnd.h"
#include "platform/DialogIds.h"
#include <QPointer>
#include <string>
#include <vector>

class CPropertyPage;
class CWizardHeader;
class QEventLoop;
class QLabel;
class QPushButton;
class QStackedWidget;

// Wizard buttons (SetWizardButtons): Back and Next enabled as flagged;
// Finish replaces Next; the disabled Finish is shown alone in Next's place.
constexpr DWORD PSWIZB_BACK = 0x1;
constexpr DWORD PSWIZB_NEXT = 0x2;
constexpr DWORD PSWIZB_FINISH = 0x4;
constexpr DWORD PSWIZB_DISABLEDFINISH = 0x8;

// Command and control identifiers of the sheet's buttons; Cancel is
// IDCANCEL (2) and Help IDHELP (9).
constexpr int ID_WIZBACK = 0x3023;
constexpr int ID_WIZNEXT = 0x3024;
constexpr int ID_WIZFINISH = 0x3025;

// Buttons of PressButton.
constexpr int PSBTN_BACK = 0;
constexpr int PSBTN_NEXT = 1;
constexpr int PSBTN_FINISH = 2;
constexpr int PSBTN_CANCEL = 5;
constexpr int PSBTN_HELP = 6;

// A property sheet in wizard mode, second-generation style: interior pages
// below a white header band (the page's title and subtitle, the header
// bitmap at the right, an etched line), exterior pages on white with the
// watermark at their left. Pages are added in order and addressed by index;
// the sheet does not own them.
//
// Page geometry: an exterior page covers the whole area above the buttons,
// with the watermark (164 x 314) behind its left part, so its controls sit
// right of x = 164. An interior page lies below the header, indented by a
// small margin. The sheet is as large as its largest page needs (a page is
// at least its minimum size, else the box around its controls; at least the
// usual wizard size) and keeps that size.
//
// Every button click reaches OnCommand with the button's identifier and
// BN_CLICKED (0); the standard handling there performs the wizard step.
// Closing the window counts as Cancel.
class CPropertySheet : public CWnd
{
    Q_OBJECT

public:
    explicit CPropertySheet(const std::string& caption, CWnd* parent = nullptr, UINT selectPage = 0);
    ~CPropertySheet() override;

    void AddPage(CPropertyPage* page);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;
    // -1 when the page is not in this sheet.
    int GetPageIndex(const CPropertyPage* page) const;
    CPropertyPage* GetActivePage() const;
    // -1 before a page is shown.
    int GetActiveIndex() const { return m_active; }

    // Makes the page active: the active page's OnKillActive (false keeps
    // it), then the new page's OnSetActive. Making the active page active
    // again changes nothing. Before the sheet is shown it only chooses the
    // first page.
    bool SetActivePage(int index);
    bool SetActivePage(CPropertyPage* page);

    void SetWizardButtons(DWORD flags);
    DWORD GetWizardButtons() const { return m_buttons; }

    // The second-generation style's bitmaps (resource identifiers).
    void SetHeaderBitmap(UINT bitmapId) { m_headerBitmapId = bitmapId; }
    void SetWatermarkBitmap(UINT bitmapId) { m_watermarkBitmapId = bitmapId; }
    // Shows the Help button (the sheet declares help).
    void SetHelp(bool shown);

    std::string GetTitle() const { return m_caption; }

    // Shows the sheet modally and returns ID_WIZFINISH or IDCANCEL once it
    // closes; its windows and its pages' windows are destroyed then. -1 when
    // it is shown already or has no page.
    int DoModal();
    // Ends the modal display with that result.
    void EndDialog(int result);
    // As if the user clicked the button; false when it is not available.
    bool PressButton(int button);

protected:
    // After the sheet's window exists: shows the first page. Derived sheets
    // call the base first.
    virtual bool OnInitDialog();
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    enum class Step
    {
        Back,
        Next
    };
    void BuildFrame();
    // Next, or Finish while it shows in Next's place.
    QPushButton* DefaultButton() const;
    void FocusFirstControl();
    void UpdateButtons();
    void UpdateFrame();
    void UpdateBitmaps();
    void SizeToPages();
    void WizardStep(Step step);
    void WizardFinish();
    void WizardCancel();
    // Switches to the page; false when the old page refused to go or no
    // page in that direction accepted.
    bool ChangePage(int index, int direction);
    bool ActivateNew(int index);
    int IndexOfTemplate(UINT templateId) const;

    std::string m_caption;
    std::vector<QPointer<CPropertyPage>> m_pages;
    int m_active = -1;
    UINT m_startPage;
    DWORD m_buttons = PSWIZB_BACK | PSWIZB_NEXT;
    UINT m_headerBitmapId = 0;
    UINT m_watermarkBitmapId = 0;
    bool m_shown = false;
    bool m_ended = false;
    bool m_changing = false; // inside a page's OnSetActive or OnKillActive
    bool m_screenWatched = false;
    int m_result = 0;
    qreal m_bitmapRatio = 0;
    QEventLoop* m_loop = nullptr;

    QWidget* m_content = nullptr;
    CWizardHeader* m_header = nullptr;
    QWidget* m_headerLine = nullptr;
    QWidget* m_body = nullptr;
    QLabel* m_watermark = nullptr;
    QStackedWidget* m_stack = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_finish = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_help = nullptr;
};
