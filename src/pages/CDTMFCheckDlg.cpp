/*
 * Shows a page with a digits box that can be cleared, and picks the way Back leads. Fonts and
 * fixed texts are set once at initialisation, the wizard buttons at each activation. The page
 * keeps no copy of the digits; the box itself is the only place it touches.
 */
#include "pages/CDTMFCheckDlg.h"
#include "resources/ids/CommonStrings.h"
#include "resources/ids/DialledDigitsTemplate.h"

#include "config/CMySettings.h"
#include "pages/DialogText.h"
#include "pages/PageOrder.h"
#include "platform/CPropertySheet.h"
#include "resources/DialogTemplate.h"
#include "resources/Fonts.h"
#include "support/Singleton.h"

namespace
{

using namespace DialledDigitsTemplate;

// The GetTelephoneLine() value for which Back takes the other route.
constexpr int kLineMode = 1;

} // namespace

CDTMFCheckDlg::CDTMFCheckDlg() : CPropertyPage(IDD_DTMF_CHECK, 0, IDS_TITLE, IDS_SUBTITLE) {}

CDTMFCheckDlg::~CDTMFCheckDlg() = default;

bool CDTMFCheckDlg::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_textFont = MakeFont("Arial", 10);
    SetDlgItemFontAndText(*this, IDC_INSTRUCTION, m_textFont, IDS_INSTRUCTION);
    m_headingFont = MakeFont("Arial Bold", 13);
    SetDlgItemFontAndText(*this, IDC_HEADING, m_headingFont, CommonStrings::IDS_INSTRUCTIONS);
    return true;
}

bool CDTMFCheckDlg::OnSetActive()
{
    if (CPropertySheet* sheet = GetParent())
        sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    UpdateData(false);
    return CPropertyPage::OnSetActive();
}

bool CDTMFCheckDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_CLEAR)
    {
        // Emptying the control is all there is to do, as no member mirrors it.
        SetDlgItemText(IDC_DIGITS, std::string());
        return true;
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

LRESULT CDTMFCheckDlg::OnWizardBack()
{
    // In line mode Back skips the handset pages.
    if (Singleton<CMySettings>::Instance()->GetTelephoneLine() == kLineMode)
        if (CPropertySheet* sheet = GetParent())
            sheet->SetActivePage(LineLevelPage);
    // The base handler runs in both modes, and its result is what the sheet receives.
    return CPropertyPage::OnWizardBack();
}
