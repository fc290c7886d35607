/*
 * Builds a wizard page's controls from its dialog template, turns their Qt signals into
 * Windows-style commands and notifications, and gives the default answers to the sheet's
 * questions. CreatePageWindow makes the controls, then the window, then runs OnInitDialog, which
 * copies members into controls; OnKillActive copies them back. Header texts and the exterior look
 * come from explicit settings first, otherwise from template facts read on first use.
 */
#include "platform/CPropertyPage.h"
#include "platform/CListCtrl.h"
#include "platform/CPropertySheet.h"
#include "platform/CSliderNotifier.h"
#include "platform/CommonControls.h"
#include "platform/WindowMessage.h"
#include "resources/CSpinButton.h"
#include "resources/DialogTemplate.h"
#include "resources/StringResources.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace
{

// Posted by a page to itself from its first paint; the platform's own value.
constexpr UINT WM_PAGE_FIRST_PAINT = 0x7FF0;

} // namespace

CPropertyPage::CPropertyPage(UINT templateId, UINT captionId, UINT headerTitleId, UINT headerSubtitleId)
    : m_templateId(templateId), m_captionId(captionId), m_headerTitleId(headerTitleId),
      m_headerSubtitleId(headerSubtitleId)
{
    SetDialogBoundary(true);
}

CPropertyPage::~CPropertyPage() = default;

const CPropertyPage::TemplateFacts& CPropertyPage::Facts() const
{
    // A failed lookup is cached too: template 0 or an unknown one leaves the defaults, an interior
    // page without titles, and is not looked up again.
    if (!m_facts)
    {
        TemplateFacts facts;
        CDialogTemplateInfo info;
        if (m_templateId != 0 && GetDialogTemplateInfo(m_templateId, info))
            facts = TemplateFacts{info.exterior, info.titleString, info.subtitleString};
        m_facts = facts;
    }
    return *m_facts;
}

bool CPropertyPage::IsHeaderHidden() const
{
    // The optional tells an explicit false from no setting, so SetHideHeader(false) overrides an
    // exterior template.
    return m_hideHeader ? *m_hideHeader : Facts().exterior;
}

std::string CPropertyPage::GetHeaderTitle() const
{
    if (!m_headerTitle.empty())
        return m_headerTitle;
    // The constructor's identifier comes before the template's; with both 0 the title is empty.
    // Setting an empty text also falls back to this choice.
    UINT id = m_headerTitleId ? m_headerTitleId : Facts().title;
    return id ? LoadStringResource(id) : std::string();
}

std::string CPropertyPage::GetHeaderSubtitle() const
{
    if (!m_headerSubtitle.empty())
        return m_headerSubtitle;
    UINT id = m_headerSubtitleId ? m_headerSubtitleId : Facts().subtitle;
    return id ? LoadStringResource(id) : std::string();
}

bool CPropertyPage::CreateControls()
{
    if (m_controlsBuilt)
        return m_controlsMade;
    // Set before building, so a later call repeats the first result, even a failure, rather than
    // adding a second set of controls.
    m_controlsBuilt = true;
    // A page without a template makes its controls itself.
    // The template's list views are the platform's virtual report lists.
    const auto factory = [](const CDialogTemplate::Control& control, QWidget* parent) -> QWidget*
    { return control.kind == "list" ? new CListCtrl(parent) : nullptr; };
    m_controlsMade = m_templateId != 0 && CreateDialogControls(m_templateId, this, factory);
    // This wires the buttons that exist now; those a page makes later in OnInitDialog need their
    // own connections.
    for (QAbstractButton* button : findChildren<QAbstractButton*>())
    {
        int id = GetDlgCtrlID(button);
        if (id > 0)
            connect(button, &QAbstractButton::clicked, this,
                    [this, id] { OnCommand(MAKEWPARAM(static_cast<unsigned>(id), BN_CLICKED), 0); });
    }
    for (QAbstractSlider* slider : findChildren<QAbstractSlider*>())
        CSliderNotifier::Attach(slider);
    // An arrow of an up-down control asks the page for a step.
    for (CSpinButton* spin : findChildren<CSpinButton*>())
    {
        connect(spin, &CSpinButton::Step, this,
                [spin](int delta)
                {
                    NMUPDOWN change;
                    change.hdr.code = UDN_DELTAPOS;
                    change.iDelta = delta;
                    CWnd::SendNotify(spin, change.hdr);
                });
    }
    // A selection the user makes in a drop-down list.
    for (QComboBox* combo : findChildren<QComboBox*>())
    {
        int id = GetDlgCtrlID(combo);
        // QComboBox::activated is not emitted when code changes the index, so filling the list
        // from the members raises no CBN_SELCHANGE.
        if (id > 0)
            connect(combo, &QComboBox::activated, this,
                    [this, id] { OnCommand(MAKEWPARAM(static_cast<unsigned>(id), CBN_SELCHANGE), 0); });
    }
    return m_controlsMade;
}

std::vector<QWidget*> CPropertyPage::TabStops() const
{
    return DialogTabStops(this);
}

QWidget* CPropertyPage::FirstInputControl() const
{
    for (QWidget* control : TabStops())
    {
        // isVisibleTo asks whether the control would show once the page does, so the search also
        // works while the page is still hidden.
        if (!control->isVisibleTo(this) || !control->isEnabled())
            continue;
        // Check boxes and radio buttons are not QPushButtons and so stay eligible, as does a
        // checkable push button.
        if (auto* button = qobject_cast<QPushButton*>(control); button && !button->isCheckable())
            continue;
        if (auto* edit = qobject_cast<QLineEdit*>(control); edit && edit->isReadOnly())
            continue;
        return control;
    }
    return nullptr;
}

bool CPropertyPage::CreatePageWindow(CPropertySheet* sheet)
{
    m_sheet = sheet;
    // Coming back to a page that has its window keeps its controls and their contents, and
    // OnInitDialog does not run again.
    if (GetSafeHwnd() != 0)
        return true;
    CreateControls();
    CreateHandle();
    OnInitDialog();
    return true;
}

bool CPropertyPage::OnInitDialog()
{
    return UpdateData(false);
}

bool CPropertyPage::OnSetActive()
{
    return true;
}

bool CPropertyPage::OnKillActive()
{
    return UpdateData(true);
}

LRESULT CPropertyPage::OnWizardBack()
{
    return 0;
}

LRESULT CPropertyPage::OnWizardNext()
{
    return 0;
}

bool CPropertyPage::OnWizardFinish()
{
    return true;
}

bool CPropertyPage::OnQueryCancel()
{
    return true;
}

void CPropertyPage::OnCancel() {}

void CPropertyPage::OnFirstPaint() {}

bool CPropertyPage::event(QEvent* event)
{
    if (event->type() == QEvent::Paint && !m_painted)
    {
        // Handled once the event loop runs again, after the window has been
        // drawn and shown.
        m_painted = true;
        PostMessage(this, WM_PAGE_FIRST_PAINT, 0, 0);
    }
    else if (auto* message = dynamic_cast<CWindowMessageEvent*>(event);
             message && message->Message() == WM_PAGE_FIRST_PAINT)
    {
        // The window can be gone by the time the posted message arrives. OnFirstPaint is then
        // skipped for good, since m_painted stays set.
        if (GetSafeHwnd() != 0)
            OnFirstPaint();
        return true;
    }
    return CWnd::event(event);
}
