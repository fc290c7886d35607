#pragma once
#include "pages/CCloudServicePPage.h"
#include "pages/CDTMFCheckDlg.h"
#include "pages/CEarAudioLevelsDlg.h"
#include "pages/CFinishDlg.h"
#include "pages/CIntroDlg.h"
#include "pages/CLineAudioLevelsDlg.h"
#include "pages/CMicAudioLevelsDlg.h"
#include "pages/CModeDlg.h"
#include "pages/COffHookTestDlg.h"
#include "pages/CVoiceTriggerLevelsDlg.h"
#include "pages/PageOrder.h"
#include "platform/CPropertySheet.h"

#include <string>

// The wizard window: the ten pages in their fixed order, the manual behind
// Help, and the engine's notifications passed on to the page that shows.
class CWizardSheet : public CPropertySheet
{
    Q_OBJECT

public:
    static constexpr UINT kHeaderBitmap = 130;
    static constexpr UINT kWatermarkBitmap = 131;
    static constexpr const char* kManualFileName = "Corvane_Manual.pdf";
    // The control of the dialled digits page that shows the caller ID.
    static constexpr int kCallerIdControl = 1034;

    CWizardSheet(const std::string& caption, CWnd* parent = nullptr, UINT selectPage = 0);
    ~CWizardSheet() override;

    CIntroDlg& GetIntroPage() { return m_intro; }
    CModeDlg& GetModePage() { return m_mode; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnHelp();

    void OnEngineStatus(int port, int status);
    void OnCallState(int port, int state);
    void OnOffHook(int port, int offHook);
    void OnCallerId(int port, const std::string& text);
    void OnCallInfo(UINT message, int port, const std::string& text);
    void OnLinkStatus(int port, int word);
    void OnPhoneValue(int port, int value);

    CIntroDlg m_intro;
    CModeDlg m_mode;
    COffHookTestDlg m_phones;
    CCloudServicePPage m_cloud;
    CLineAudioLevelsDlg m_lineLevels;
    CMicAudioLevelsDlg m_micLevels;
    CEarAudioLevelsDlg m_earLevels;
    CVoiceTriggerLevelsDlg m_voiceTrigger;
    CDTMFCheckDlg m_dialledDigits;
    CFinishDlg m_finish;
};
