#pragma once
#include "platform/CPropertyPage.h"

// Page 8: dialled digits check.
class CDTMFCheckDlg : public CPropertyPage
{
    Q_OBJECT

public:
    CDTMFCheckDlg();
    ~CDTMFCheckDlg() override;

    bool OnSetActive() override;
};
