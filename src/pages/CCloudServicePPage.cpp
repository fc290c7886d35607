#include "pages/CCloudServicePPage.h"

#include "platform/CPropertySheet.h"

CCloudServicePPage::CCloudServicePPage() : CPropertyPage(0, 0, 96, 97) {}

CCloudServicePPage::~CCloudServicePPage() = default;

bool CCloudServicePPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    if (CPropertySheet* sheet = GetParent())
        sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    return true;
}
