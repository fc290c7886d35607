#pragma once
#include "platform/CWnd.h"
#include <optional>
#include <string>
#include <vector>

class CPropertySheet;

// A page of a wizard sheet. Its controls come from the dialog template
// (CreateDialogControls); its window is created the first time the sheet
// shows it, and OnInitDialog runs then, once per window. A click on a
// template's button (push button, check box, radio button) reaches
// OnCommand with the button's identifier and BN_CLICKED.
//
// The sheet asks the page in this order:
//   Next:   OnWizardNext, then OnKillActive, then the new page's OnSetActive
//   Back:   OnWizardBack, then OnKillActive, then the new page's OnSetActive
//   Finish: OnWizardFinish (OnKillActive is not called)
//   Cancel: OnQueryCancel of the active page, then OnCancel of every page
//           whose window exists
class CPropertyPage : public CWnd
{
    Q_OBJECT

public:
    // Title and subtitle are string identifiers shown in the sheet's header
    // (0: the template's own, if it names them); the caption identifier is
    // kept for the caller's sake.
    explicit CPropertyPage(UINT templateId, UINT captionId = 0, UINT headerTitleId = 0,
                           UINT headerSubtitleId = 0);
    ~CPropertyPage() override;

    // The sheet that holds the page; null before it is added to one.
    CPropertySheet* GetParent() const { return m_sheet; }

    UINT GetTemplateId() const { return m_templateId; }
    UINT GetCaptionId() const { return m_captionId; }
    std::string GetHeaderTitle() const;
    std::string GetHeaderSubtitle() const;
    // Texts instead of string identifiers.
    void SetHeaderTitle(const std::string& title) { m_headerTitle = title; }
    void SetHeaderSubtitle(const std::string& subtitle) { m_headerSubtitle = subtitle; }

    // An exterior page: no header, the watermark at its left, white behind
    // it. Unless set, the template decides.
    void SetHideHeader(bool hide) { m_hideHeader = hide; }
    bool IsHeaderHidden() const;

    // Whether the page declares help: the sheet's Help button is enabled
    // while it is active.
    void SetHasHelp(bool hasHelp) { m_hasHelp = hasHelp; }
    bool HasHelp() const { return m_hasHelp; }

    // The page's controls from its template (template 0: none, the page
    // makes its own in OnInitDialog); built once (the sheet builds
    // them before it is shown, to know the pages' sizes). False when the
    // template is unknown.
    bool CreateControls();

    // The controls Tab stops at, in the order of the page's layout.
    std::vector<QWidget*> TabStops() const;
    // The first of them that takes input (not a command button, not a
    // read-only text), or null: where the focus starts on the page.
    QWidget* FirstInputControl() const;

    // Activation; false refuses (the sheet goes on to the next page in the
    // direction it was moving, or stays). The default answers true.
    virtual bool OnSetActive();
    // Deactivation; false keeps the page. The default copies the controls
    // into the members (UpdateData(true)) and answers its result.
    virtual bool OnKillActive();
    // The page to show instead of the default step: 0 the default step
    // (counted from the page active when the handler returns), -1 stay,
    // otherwise the template identifier of the page to show.
    virtual LRESULT OnWizardBack();
    virtual LRESULT OnWizardNext();
    // False keeps the wizard open.
    virtual bool OnWizardFinish();
    virtual bool OnQueryCancel();
    virtual void OnCancel();

protected:
    // Called once the window exists and its controls are there; the default
    // copies the members into the controls (UpdateData(false)).
    virtual bool OnInitDialog();
    // Called once, soon after the page's window was first painted: for work
    // that need not hold up the window's first appearance. User-interface
    // thread; the default does nothing.
    virtual void OnFirstPaint();

    bool event(QEvent* event) override;

private:
    friend class CPropertySheet;
    // Called by the sheet: creates the window when needed.
    bool CreatePageWindow(CPropertySheet* sheet);
    void SetSheet(CPropertySheet* sheet) { m_sheet = sheet; }

    UINT m_templateId;
    UINT m_captionId;
    UINT m_headerTitleId;
    UINT m_headerSubtitleId;
    std::string m_headerTitle;
    std::string m_headerSubtitle;
    struct TemplateFacts
    {
        bool exterior = false;
        UINT title = 0;
        UINT subtitle = 0;
    };
    const TemplateFacts& Facts() const;

    std::optional<bool> m_hideHeader;
    mutable std::optional<TemplateFacts> m_facts;
    bool m_hasHelp = false;
    bool m_controlsBuilt = false;
    bool m_controlsMade = false;
    bool m_painted = false;
    CPropertySheet* m_sheet = nullptr;
};
