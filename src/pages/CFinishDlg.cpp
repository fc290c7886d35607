#include "pages/CFinishDlg.h"

#include "platform/CPropertySheet.h"

CFinishDlg::CFinishDlg() : CPropertyPage(0)
{
    SetHideHeader(true);
}

CFinishDlg::~CFinishDlg() = default;

bool CFinishDlg::OnSetActive()
{
    if (CPropertySheet* sheet = GetParent())
        sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    return CPropertyPage::OnSetActive();
}
