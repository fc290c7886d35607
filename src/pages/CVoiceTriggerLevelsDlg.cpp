#include "pages/CVoiceTriggerLevelsDlg.h"

#include "platform/CPropertySheet.h"

CVoiceTriggerLevelsDlg::CVoiceTriggerLevelsDlg() : CDeviceStatusPage(0, 0, 26, 27) {}

CVoiceTriggerLevelsDlg::~CVoiceTriggerLevelsDlg() = default;

bool CVoiceTriggerLevelsDlg::OnSetActive()
{
    if (CPropertySheet* sheet = GetParent())
        sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return CDeviceStatusPage::OnSetActive();
}

void CVoiceTriggerLevelsDlg::Recording(int, int) {}
