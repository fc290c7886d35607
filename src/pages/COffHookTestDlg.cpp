#include "pages/COffHookTestDlg.h"

#include "platform/CPropertySheet.h"

COffHookTestDlg::COffHookTestDlg() : CDeviceStatusPage(0, 0, 23, 24) {}

COffHookTestDlg::~COffHookTestDlg() = default;

bool COffHookTestDlg::OnSetActive()
{
    if (CPropertySheet* sheet = GetParent())
        sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return CDeviceStatusPage::OnSetActive();
}

void COffHookTestDlg::OnCallState(int, int) {}
void COffHookTestDlg::OnCallInfo7(int, const std::string&) {}
void COffHookTestDlg::OnCallInfo8(int, const std::string&) {}
void COffHookTestDlg::OnCallInfo9(int, const std::string&) {}
void COffHookTestDlg::OnCallInfo12(int, const std::string&) {}
void COffHookTestDlg::OnPhoneValue(int, int) {}
