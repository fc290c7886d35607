#include "pages/CDTMFCheckDlg.h"

#include "platform/CPropertySheet.h"

CDTMFCheckDlg::CDTMFCheckDlg() : CPropertyPage(0, 0, 31, 32) {}

CDTMFCheckDlg::~CDTMFCheckDlg() = default;

bool CDTMFCheckDlg::OnSetActive()
{
    if (CPropertySheet* sheet = GetParent())
        sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return CPropertyPage::OnSetActive();
}
