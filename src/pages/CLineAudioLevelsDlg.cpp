/*
 * Prepares the engine and the stored settings for recording a telephone line on one channel and
 * passes gain changes on to the engine. SetUpEngine and SendGain fill in hooks of
 * CAudioLevelsPage, while IDC_MONITOR clicks go to ToggleMonitor.
 */
#include "pages/CLineAudioLevelsDlg.h"
#include "resources/ids/LineLevelsTemplate.h"

#include "config/CMySettings.h"
#include "engine/MultiDNREngine.h"
#include "pages/PageOrder.h"
#include "platform/CPropertySheet.h"
#include "support/Singleton.h"

namespace
{

using namespace LineLevelsTemplate;

} // namespace

CLineAudioLevelsDlg::CLineAudioLevelsDlg() : CAudioLevelsPage(kLineLevelPage) {}

CLineAudioLevelsDlg::~CLineAudioLevelsDlg()
{
    StopWorker();
}

void CLineAudioLevelsDlg::SetUpEngine()
{
    const std::shared_ptr<CMySettings> settings = Singleton<CMySettings>::Instance();
    CMultiDNREngine* engine = CMultiDNREngine::Instance();
    // Line mode records on one channel: no voice trigger, no idle detection.
    engine->SetIdle(20, 0);
    engine->SetMicTrigger(0, 79);
    engine->SetEarTrigger(0, 79);
    // The line gain shares the ear gain's setting; no separate line value is read here.
    engine->SetLineGain(settings->GetEarGain());
    engine->ControlAGC(1);
    // The settings receive the same idle and trigger values as the engine, so a page that reads
    // them later starts from line mode's numbers, 79 included.
    settings->SetIdleValue(0);
    settings->SetIdleTimeout(20);
    settings->SetMicStartThreshold(79);
    settings->SetEarStartThreshold(79);
    settings->SetEarTriggerOn(0);
    settings->SetMicTriggerOn(0);
}

void CLineAudioLevelsDlg::SendGain(int gain)
{
    CMultiDNREngine::Instance()->SetLineGain(gain);
}

bool CLineAudioLevelsDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_MONITOR)
    {
        ToggleMonitor();
        return true;
    }
    return CAudioLevelsPage::OnCommand(wParam, lParam);
}

LRESULT CLineAudioLevelsDlg::OnWizardNext()
{
    // The handset pages have nothing to do in line mode.
    if (InMode())
        if (CPropertySheet* sheet = GetParent())
            sheet->SetActivePage(EarLevelPage);
    return CAudioLevelsPage::OnWizardNext();
}
