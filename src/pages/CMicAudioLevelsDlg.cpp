/*
 * Prepares the engine for adjusting the handset's microphone gain, using the stored trigger, idle
 * and gain settings. SetUpEngine sends the whole set, SendGain a single new gain, and both go
 * straight to the shared engine.
 */
#include "pages/CMicAudioLevelsDlg.h"

#include "config/CMySettings.h"
#include "engine/MultiDNREngine.h"
#include "pages/PageOrder.h"
#include "platform/CPropertySheet.h"
#include "support/Singleton.h"

#include <algorithm>

namespace
{

constexpr int kLowestThreshold = 3;
constexpr int kHighestThreshold = 30;

int DeviceThreshold(int threshold)
{
    // Brings a stored threshold into 3 to 30: the line page's 79 becomes 30, 0 becomes 3, and 12
    // stays 12. The setting itself is left unchanged.
    return std::clamp(threshold, kLowestThreshold, kHighestThreshold);
}

} // namespace

CMicAudioLevelsDlg::CMicAudioLevelsDlg() : CAudioLevelsPage(kMicLevelPage) {}

CMicAudioLevelsDlg::~CMicAudioLevelsDlg()
{
    StopWorker();
}

void CMicAudioLevelsDlg::SetUpEngine()
{
    const std::shared_ptr<CMySettings> settings = Singleton<CMySettings>::Instance();
    CMultiDNREngine* engine = CMultiDNREngine::Instance();
    // The line page leaves 79 in the thresholds, which the device does not take.
    engine->SetMicTrigger(settings->GetMicTriggerOn(), DeviceThreshold(settings->GetMicStartThreshold()));
    engine->SetEarTrigger(settings->GetEarTriggerOn(), DeviceThreshold(settings->GetEarStartThreshold()));
    engine->SetIdle(settings->GetIdleTimeout(), settings->GetIdleValue());
    engine->ControlAGC(0);
    engine->SetEarGain(0);
    engine->SetMicGain(settings->GetMicGain());
}

void CMicAudioLevelsDlg::SendGain(int gain)
{
    CMultiDNREngine* engine = CMultiDNREngine::Instance();
    // The ear gain is held at 0 with each change, as in SetUpEngine, so the microphone is the one
    // side with gain here.
    engine->SetEarGain(0);
    engine->SetMicGain(gain);
}

LRESULT CMicAudioLevelsDlg::OnWizardBack()
{
    // Back from here skips the line page, which has nothing to do in handset mode.
    if (InMode())
        if (CPropertySheet* sheet = GetParent())
            sheet->SetActivePage(PhonePage);
    return CAudioLevelsPage::OnWizardBack();
}
