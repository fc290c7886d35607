#include "pages/CLineAudioLevelsDlg.h"

#include "platform/CPropertySheet.h"

CLineAudioLevelsDlg::CLineAudioLevelsDlg() : CPropertyPage(0, 0, 49, 50) {}

CLineAudioLevelsDlg::~CLineAudioLevelsDlg() = default;

bool CLineAudioLevelsDlg::OnSetActive()
{
    if (CPropertySheet* sheet = GetParent())
        sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return CPropertyPage::OnSetActive();
}
