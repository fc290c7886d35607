#include "pages/CEarAudioLevelsDlg.h"

#include "platform/CPropertySheet.h"

CEarAudioLevelsDlg::CEarAudioLevelsDlg() : CDeviceStatusPage(0, 0, 45, 46) {}

CEarAudioLevelsDlg::~CEarAudioLevelsDlg() = default;

bool CEarAudioLevelsDlg::OnSetActive()
{
    if (CPropertySheet* sheet = GetParent())
        sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return CDeviceStatusPage::OnSetActive();
}
