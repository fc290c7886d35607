/*
 * Shows the closing texts and, on Finish, saves the global settings if that is possible. The test,
 * the save and the follow-up logging run in that order within OnWizardFinish. When saving is not
 * possible the user is told and the wizard ends all the same.
 */
#include "pages/CFinishDlg.h"
#include "resources/ids/FinishTemplate.h"

#include "config/CMySettings.h"
#include "pages/CWizardAppServices.h"
#include "pages/DialogText.h"
#include "pages/PageOrder.h"
#include "platform/CPropertySheet.h"
#include "platform/MessageBox.h"
#include "resources/DialogTemplate.h"
#include "resources/Fonts.h"
#include "resources/StringResources.h"
#include "support/CQvLogger.h"
#include "support/Singleton.h"

namespace
{

using namespace FinishTemplate;

// The GetTelephoneLine() value for which Back is redirected.
constexpr int kHandsetMode = 0;

} // namespace

CFinishDlg::CFinishDlg() : CPropertyPage(IDD_FINISH)
{
    SetHideHeader(true);
}

CFinishDlg::~CFinishDlg() = default;

bool CFinishDlg::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_titleFont = MakeFont("Times New Roman", 23);
    SetDlgItemFontAndText(*this, IDC_TITLE, m_titleFont, IDS_TITLE);
    m_textFont = MakeFont("Arial", 10);
    SetDlgItemFontAndText(*this, IDC_SAVE_TEXT, m_textFont, IDS_SAVE_TEXT);
    SetDlgItemFontAndText(*this, IDC_RETURN_TEXT, m_textFont, IDS_RETURN_TEXT);
    return true;
}

bool CFinishDlg::OnSetActive()
{
    if (CPropertySheet* sheet = GetParent())
        sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    return CPropertyPage::OnSetActive();
}

LRESULT CFinishDlg::OnWizardBack()
{
    // In handset mode Back passes over the voice trigger page's own stop.
    if (Singleton<CMySettings>::Instance()->GetTelephoneLine() == kHandsetMode)
        if (CPropertySheet* sheet = GetParent())
            sheet->SetActivePage(VoiceTriggerPage);
    // Called after the redirection too, so the base handler decides the result in every mode.
    return CPropertyPage::OnWizardBack();
}

bool CFinishDlg::OnWizardFinish()
{
    const std::shared_ptr<CMySettings> settings = Singleton<CMySettings>::Instance();
    // Asked before the save, so a refusal is reported without SaveGlobal being tried.
    if (settings->CanSave())
    {
        settings->SaveGlobal();
        if (settings->GetEnableLogging())
            Singleton<CQvLogger>::Instance()->Log("CFinishDlg::OnSetActive()\n");
        // The application services may be absent; the engine details are then left out and the
        // save still counts.
        if (CWizardAppServices* app = CWizardAppServices::Get())
            app->LogEngineInfo();
    }
    else
        MessageBox(LoadStringResource(IDS_SAVE_FAILED), {}, MB_OK);
    // The wizard closes either way.
    return true;
}
