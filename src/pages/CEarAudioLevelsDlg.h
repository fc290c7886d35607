#pragma once
#include "pages/CDeviceStatusPage.h"

// Page 6: ear audio levels.
class CEarAudioLevelsDlg : public CDeviceStatusPage
{
    Q_OBJECT

public:
    CEarAudioLevelsDlg();
    ~CEarAudioLevelsDlg() override;

    bool OnSetActive() override;
};
