/*
 * Turns each device status into the wizard's buttons, with a message when the device is absent.
 */
#include "pages/CDeviceStatusPage.h"
#include "resources/ids/CommonStrings.h"

#include "platform/CPropertySheet.h"
#include "platform/MessageBox.h"
#include "resources/StringResources.h"

namespace
{
using CommonStrings::IDS_NOT_PLUGGED_IN;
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
    // The buttons change before the message opens, so the wizard is already held while the message
    // waits.
    sheet->SetWizardButtons(PSWIZB_DISABLEDFINISH);
    if (status < 0)
        MessageBox(LoadStringResource(IDS_NOT_PLUGGED_IN), {}, MB_OK | MB_ICONEXCLAMATION);
}
