#include "platform/CPropertyPage.h"
#include "platform/CPropertySheet.h"
#include "resources/StringResources.h"

#if __has_include("resources/DialogTemplate.h")
#include "resources/DialogTemplate.h"
#define CORVANE_HAS_DIALOG_TEMPLATES 1
#endif

CPropertyPage::CPropertyPage(UINT templateId, UINT captionId, UINT headerTitleId, UINT headerSubtitleId)
    : m_templateId(templateId), m_captionId(captionId), m_headerTitleId(headerTitleId),
      m_headerSubtitleId(headerSubtitleId)
{
    SetDialogBoundary(true);
}

CPropertyPage::~CPropertyPage() = default;

std::string CPropertyPage::GetHeaderTitle() const
{
    if (!m_headerTitle.empty() || m_headerTitleId == 0)
        return m_headerTitle;
    return LoadStringResource(m_headerTitleId);
}

std::string CPropertyPage::GetHeaderSubtitle() const
{
    if (!m_headerSubtitle.empty() || m_headerSubtitleId == 0)
        return m_headerSubtitle;
    return LoadStringResource(m_headerSubtitleId);
}

bool CPropertyPage::CreateControls()
{
    if (m_controlsBuilt)
        return true;
    m_controlsBuilt = true;
#ifdef CORVANE_HAS_DIALOG_TEMPLATES
    return CreateDialogControls(m_templateId, this);
#else
    return false;
#endif
}

bool CPropertyPage::CreatePageWindow(CPropertySheet* sheet)
{
    m_sheet = sheet;
    if (GetSafeHwnd() != 0)
        return true;
    CreateControls();
    CreateHandle();
    OnInitDialog();
    return true;
}

bool CPropertyPage::OnInitDialog() { return UpdateData(false); }

bool CPropertyPage::OnSetActive() { return true; }

bool CPropertyPage::OnKillActive() { return UpdateData(true); }

LRESULT CPropertyPage::OnWizardBack() { return 0; }

LRESULT CPropertyPage::OnWizardNext() { return 0; }

bool CPropertyPage::OnWizardFinish() { return true; }

bool CPropertyPage::OnQueryCancel() { return true; }

void CPropertyPage::OnCancel() {}
