#pragma once
#include "pages/CAudioLevelsPage.h"

// Page 5: the handset mouthpiece's gain and level, in handset mode. Threads
// and ownership as CAudioLevelsPage; final, so its destructor is the one that
// stops the worker.
class CMicAudioLevelsDlg final : public CAudioLevelsPage
{
    Q_OBJECT

public:
    CMicAudioLevelsDlg();
    ~CMicAudioLevelsDlg() override;

    LRESULT OnWizardBack() override;

protected:
    void SetUpEngine() override;
    void SendGain(int gain) override;
};
