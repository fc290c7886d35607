#pragma once
#include "pages/CAudioLevelsPage.h"

// Page 6: the handset earpiece's gain and level, in handset mode. Threads and
// ownership as CAudioLevelsPage; final, so its destructor is the one that
// stops the worker.
class CEarAudioLevelsDlg final : public CAudioLevelsPage
{
    Q_OBJECT

public:
    CEarAudioLevelsDlg();
    ~CEarAudioLevelsDlg() override;

protected:
    void SetUpEngine() override;
    void SendGain(int gain) override;
};
