#pragma once
#include "platform/CPropertyPage.h"

#include <QFont>

// Page 9: the last page, on the watermark without the header. Finish here
// saves global.xml (or says why it cannot) and closes the wizard.
// User-interface thread only; the sheet owns the page, the page its fonts.
class CFinishDlg : public CPropertyPage
{
    Q_OBJECT

public:
    CFinishDlg();
    ~CFinishDlg() override;

    bool OnSetActive() override;
    LRESULT OnWizardBack() override;
    bool OnWizardFinish() override;

protected:
    bool OnInitDialog() override;

private:
    QFont m_titleFont;
    QFont m_textFont;
};
