#include "pages/CMicAudioLevelsDlg.h"

#include "platform/CPropertySheet.h"

CMicAudioLevelsDlg::CMicAudioLevelsDlg() : CDeviceStatusPage(0, 0, 38, 39) {}

CMicAudioLevelsDlg::~CMicAudioLevelsDlg() = default;

bool CMicAudioLevelsDlg::OnSetActive()
{
    if (CPropertySheet* sheet = GetParent())
        sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return CDeviceStatusPage::OnSetActive();
}
