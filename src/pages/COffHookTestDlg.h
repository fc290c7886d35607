#pragma once
#include "pages/CDeviceStatusPage.h"
#include <string>

// Page 2: identification of the phones to record.
class COffHookTestDlg : public CDeviceStatusPage
{
    Q_OBJECT

public:
    COffHookTestDlg();
    ~COffHookTestDlg() override;

    bool OnSetActive() override;

    void OnCallState(int port, int state);
    void OnCallInfo7(int port, const std::string& text);
    void OnCallInfo8(int port, const std::string& text);
    void OnCallInfo9(int port, const std::string& text);
    void OnCallInfo12(int port, const std::string& text);
    void OnPhoneValue(int port, int value);
};
