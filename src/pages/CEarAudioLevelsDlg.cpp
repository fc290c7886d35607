/*
 * Supplies the earpiece page's engine calls, sending the ear gain together with a mic gain of 0.
 */
#include "pages/CEarAudioLevelsDlg.h"

#include "config/CMySettings.h"
#include "engine/MultiDNREngine.h"
#include "support/Singleton.h"

CEarAudioLevelsDlg::CEarAudioLevelsDlg() : CAudioLevelsPage(kEarLevelPage) {}

CEarAudioLevelsDlg::~CEarAudioLevelsDlg()
{
    // Must happen here, while this class's overrides still exist for the running worker.
    StopWorker();
}

void CEarAudioLevelsDlg::SetUpEngine()
{
    const std::shared_ptr<CMySettings> settings = Singleton<CMySettings>::Instance();
    CMultiDNREngine* engine = CMultiDNREngine::Instance();
    engine->SetEarGain(settings->GetEarGain());
    engine->SetMicGain(0);
}

void CEarAudioLevelsDlg::SendGain(int gain)
{
    CMultiDNREngine* engine = CMultiDNREngine::Instance();
    engine->SetEarGain(gain);
    engine->SetMicGain(0);
}
