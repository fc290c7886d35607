#pragma once
#include "pages/CDeviceStatusPage.h"

// Page 7: voice trigger thresholds.
class CVoiceTriggerLevelsDlg : public CDeviceStatusPage
{
    Q_OBJECT

public:
    CVoiceTriggerLevelsDlg();
    ~CVoiceTriggerLevelsDlg() override;

    bool OnSetActive() override;

    // The recording indicator: on while the handset is off hook.
    void Recording(int port, int on);
};
