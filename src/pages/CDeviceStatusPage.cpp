#include "pages/CDeviceStatusPage.h"

#include "platform/CPropertySheet.h"
#include "platform/MessageBox.h"
#include "resources/StringResources.h"

namespace
{
constexpr unsigned IDS_NOT_PLUGGED_IN = 64;
}

CDeviceStatusPage::~CDeviceStatusPage() = default;

void CDeviceStatusPage::OnDeviceStatus(int, int status)
{
    CPropertySheet* sheet = GetParent();
    if (!sheet)
        return;
    if (status == 0)
    {
        sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
        return;
    }
    sheet->SetWizardButtons(PSWIZB_DISABLEDFINISH);
    if (status < 0)
        MessageBox(LoadStringResource(IDS_NOT_PLUGGED_IN), {}, MB_OK | MB_ICONEXCLAMATION);
}
