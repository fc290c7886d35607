#pragma once
#include "pages/CAudioLevelsPage.h"

// Page 4: the telephone line's gain and level, in line mode, with the line
// audio on the PC speakers on request. Threads and ownership as
// CAudioLevelsPage; final, so its destructor is the one that stops the worker.
class CLineAudioLevelsDlg final : public CAudioLevelsPage
{
    Q_OBJECT

public:
    CLineAudioLevelsDlg();
    ~CLineAudioLevelsDlg() override;

    LRESULT OnWizardNext() override;

protected:
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    void SetUpEngine() override;
    void SendGain(int gain) override;
};
