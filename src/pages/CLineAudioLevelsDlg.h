#pragma once
#include "platform/CPropertyPage.h"

// Page 4: line audio levels.
class CLineAudioLevelsDlg : public CPropertyPage
{
    Q_OBJECT

public:
    CLineAudioLevelsDlg();
    ~CLineAudioLevelsDlg() override;

    bool OnSetActive() override;
};
