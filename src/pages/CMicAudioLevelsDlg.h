#pragma once
#include "pages/CDeviceStatusPage.h"

// Page 5: mic audio levels.
class CMicAudioLevelsDlg : public CDeviceStatusPage
{
    Q_OBJECT

public:
    CMicAudioLevelsDlg();
    ~CMicAudioLevelsDlg() override;

    bool OnSetActive() override;
};
