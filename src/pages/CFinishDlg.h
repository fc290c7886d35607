#pragma once
#include "platform/CPropertyPage.h"

// Page 9: the last page, on the watermark without the header.
class CFinishDlg : public CPropertyPage
{
    Q_OBJECT

public:
    CFinishDlg();
    ~CFinishDlg() override;

    bool OnSetActive() override;
};
