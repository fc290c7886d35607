#pragma once
#include "platform/CPropertyPage.h"

#include <QFont>

// Page 8: the digits the device recognises appear as they are dialled (the
// sheet puts them into the digits box); Clear empties the box. Changes no
// setting and sends nothing to the device. User-interface thread only; the
// sheet owns the page, the page its two fonts.
class CDTMFCheckDlg : public CPropertyPage
{
    Q_OBJECT

public:
    CDTMFCheckDlg();
    ~CDTMFCheckDlg() override;

    bool OnSetActive() override;
    LRESULT OnWizardBack() override;

protected:
    bool OnInitDialog() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    QFont m_textFont;
    QFont m_headingFont;
};
