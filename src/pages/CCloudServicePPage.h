#pragma once
#include "platform/CPropertyPage.h"

#include <QFont>
#include <cstdint>
#include <string>

// Page 3: cloud backup of the recordings. A finishing page: it offers Back and
// Finish when it is first shown. Finish validates the entries, runs the
// Finish handlers of pages 0 to 2 (the phone page writes its phones then) and
// saves the cloud settings; a save that fails is told and keeps the wizard
// open, with the entries as they were.
//
// Thread use: the user-interface thread only. Ownership: owned by the sheet;
// the cloud settings are the process-wide single object.
class CCloudServicePPage : public CPropertyPage
{
    Q_OBJECT

public:
    CCloudServicePPage();
    ~CCloudServicePPage() override;

    bool OnWizardFinish() override;

    // The members bound to the controls.
    int m_backupEnabled = 0;
    std::string m_siteCode;
    int m_uploadIncoming = 0;
    int m_uploadOutgoing = 0;
    int m_useProxy = 0;
    int m_useOwnProxy = 0; // 0: the system's proxy settings, 1: the ones below
    std::uint32_t m_proxyAddress = 0;
    std::uint16_t m_proxyPort = 0;
    std::string m_proxyUserName;
    std::string m_proxyPassword;

protected:
    bool OnInitDialog() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    void ApplyEnableRule();
    void FocusPasswordOrItsSwitch();
    bool SaveSettings();

    QFont m_font;
};
