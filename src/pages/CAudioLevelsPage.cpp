/*
 * Runs a level page whose controls, texts and mode come from its traits: a gain slider, a boost
 * box, a meter and, on some pages, a monitor button. In its mode, OnSetActive loads the settings,
 * sets up the engine and starts a worker; Run then switches audio on and feeds the meter until
 * told to stop. OnKillActive ends the worker and stores the gain. Outside its mode the page leaves
 * the engine setup and the worker alone. The worker uses the page's members, so StopWorker must
 * finish before the window or the object goes.
 */
#include "pages/CAudioLevelsPage.h"
#include "resources/ids/CommonStrings.h"

#include "config/CMySettings.h"
#include "controls/CReplayOut.h"
#include "engine/MultiDNREngine.h"
#include "pages/CWizardAppServices.h"
#include "pages/DialogText.h"
#include "platform/CDataExchange.h"
#include "platform/CPropertySheet.h"
#include "platform/CWaitCursor.h"
#include "platform/CommonControls.h"
#include "resources/Fonts.h"
#include "resources/StringResources.h"
#include "support/CQvLogger.h"
#include "support/Singleton.h"

#include <QSlider>
#include <algorithm>
#include <cstdlib>

namespace
{

constexpr int kMonitorButton = 1053;

std::shared_ptr<CMySettings> Settings()
{
    return Singleton<CMySettings>::Instance();
}

void LogPage(const char* className, const char* handler)
{
    // The setting governs the handler line only; the engine information is requested either way.
    if (Settings()->GetEnableLogging())
        Singleton<CQvLogger>::Instance()->Log("%s::%s()\n", className, handler);
    if (CWizardAppServices* app = CWizardAppServices::Get())
        app->LogEngineInfo();
}

} // namespace

CAudioLevelsPage::CAudioLevelsPage(const LevelPageTraits& traits)
    : CDeviceStatusPage(traits.templateId, 0, traits.titleId, traits.subtitleId),
      CQvThread(traits.threadName), m_traits(traits)
{
}

CAudioLevelsPage::~CAudioLevelsPage()
{
    // Covers a page destroyed with its worker still running; after an earlier stop this does
    // nothing.
    StopWorker();
}

bool CAudioLevelsPage::InMode() const
{
    return Settings()->GetTelephoneLine() == m_traits.mode;
}

bool CAudioLevelsPage::OnInitDialog()
{
    CDeviceStatusPage::OnInitDialog();
    m_textFont = MakeFont("Arial", 10);
    for (const ControlText& text : m_traits.texts)
        SetDlgItemFontAndText(*this, text.control, m_textFont, text.text);
    return true;
}

void CAudioLevelsPage::DoDataExchange(CDataExchange* dx)
{
    DDX_Slider(dx, m_traits.sliderId, m_sliderPosition);
    DDX_Check(dx, m_traits.boostId, m_boost);
}

bool CAudioLevelsPage::OnSetActive()
{
    if (CPropertySheet* sheet = GetParent())
        sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    if (!InMode())
        return CDeviceStatusPage::OnSetActive();

    const std::shared_ptr<CMySettings> settings = Settings();
    LogPage(m_traits.className, "OnSetActive");

    m_peak = 0;
    // The range comes before UpdateData, because a QSlider clamps its value to the range in force.
    if (auto* slider = GetDlgItemAs<QSlider>(m_traits.sliderId))
        slider->setRange(0, m_traits.sliderMax);
    const int gain = m_traits.micGain ? settings->GetMicGain() : settings->GetEarGain();
    // Position and gain run in opposite directions: position 0 is kMaxGain, and position 3 is
    // kMaxGain - 3. OnVScroll and OnKillActive turn it back the same way.
    m_sliderPosition = kMaxGain - gain;
    // A stored gain above kMaxGain would give a negative position.
    if (m_traits.limitAtTop)
        m_sliderPosition = std::max(0, m_sliderPosition);

    CMultiDNREngine* engine = CMultiDNREngine::Instance();
    {
        // Up to six setters of 500 ms each hold this thread.
        CWaitCursor wait;
        SetUpEngine();
    }

    m_boost = settings->GetAudioBoost();
    engine->SetLevelBoost(m_boost);

    UpdateData(false);
    // Forgets the position sent on an earlier visit, so that choosing it again sends its gain once
    // more.
    m_lastSentPosition = kNoPosition;
    if (m_traits.monitor)
        m_monitorOn = 0;

    m_meter.SubclassDlgItem(m_traits.meterId, this);
    // Run reads this pointer, so it is set before Start. The worker also starts after SetUpEngine,
    // which keeps its audio calls out of the setup.
    m_engine = engine;
    m_workerStarted = true;
    Start(0);
    return CDeviceStatusPage::OnSetActive();
}

void CAudioLevelsPage::OnVScroll(UINT code, UINT, QWidget* slider)
{
    // Acts only when a drag ends. Engine setters hold this thread for their pacing time, so
    // sending at every step would stall the slider.
    if (code != TB_ENDTRACK || !slider || GetDlgCtrlID(slider) != m_traits.sliderId)
        return;
    auto* bar = qobject_cast<QSlider*>(slider);
    if (!bar)
        return;
    m_sliderPosition = bar->value();
    // Ending a drag where the last one ended sends nothing.
    if (m_sliderPosition == m_lastSentPosition)
        return;
    m_lastSentPosition = m_sliderPosition;
    CWaitCursor wait;
    SendGain(kMaxGain - m_sliderPosition);
}

bool CAudioLevelsPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && static_cast<int>(LOWORD(wParam)) == m_traits.boostId)
    {
        m_boost = IsDlgButtonChecked(m_traits.boostId);
        // The boost is stored and applied at once, whereas the gain is stored only when the page
        // is left.
        Settings()->SetAudioBoost(m_boost);
        CMultiDNREngine::Instance()->SetLevelBoost(m_boost);
        return true;
    }
    return CDeviceStatusPage::OnCommand(wParam, lParam);
}

bool CAudioLevelsPage::OnKillActive()
{
    // The button works in either mode: out of mode, a monitor started here
    // goes off with its button, so that the two never disagree.
    if (m_traits.monitor && m_monitorOn && !InMode())
        CloseMonitor();
    if (m_traits.monitor)
        m_monitorOn = 0;
    m_peak = 0;
    if (InMode())
    {
        if (m_traits.monitor)
            CloseMonitor();
        // Returns only after Run has switched the audio off, so the next page does not start while
        // this worker still uses the engine.
        StopWorker();
        const int gain = kMaxGain - m_sliderPosition;
        if (m_traits.micGain)
            Settings()->SetMicGain(gain);
        else
            Settings()->SetEarGain(gain);
        LogPage(m_traits.className, "OnKillActive");
    }
    return CDeviceStatusPage::OnKillActive();
}

void CAudioLevelsPage::CloseMonitor()
{
    // The flag, the output and the button text change together here and in ToggleMonitor; the flag
    // alone decides what the next click does.
    m_monitorOn = 0;
    CReplayOut::Instance()->Close();
    SetDlgItemText(kMonitorButton, LoadStringResource(CommonStrings::IDS_MONITOR_OPEN));
}

void CAudioLevelsPage::ToggleMonitor()
{
    if (m_monitorOn)
    {
        CloseMonitor();
        return;
    }
    m_monitorOn = 1;
    CReplayOut* output = CReplayOut::Instance();
    output->Open();
    output->Start();
    SetDlgItemText(kMonitorButton, LoadStringResource(CommonStrings::IDS_MONITOR_CLOSE));
}

void CAudioLevelsPage::OnDestroy()
{
    // The controls go with the window: the worker must be gone first.
    StopWorker();
    CDeviceStatusPage::OnDestroy();
}

void CAudioLevelsPage::StopWorker()
{
    // Makes repeated calls harmless: leaving the page, destroying the window and the destructor
    // all come here, and only the first call after a start waits.
    if (!m_workerStarted)
        return;
    m_workerStarted = false;
    RequestStop();
    WaitForEnd();
}

// Largest magnitude below full scale; samples at 32767 or beyond are passed over, so {-1200, 300,
// 32767} gives 1200. No samples give 0.
int CAudioLevelsPage::PeakOf(const short* samples, int count)
{
    int peak = 0;
    for (int i = 0; i < count; ++i)
    {
        const int magnitude = std::abs(static_cast<int>(samples[i]));
        if (magnitude < 32767)
            peak = std::max(peak, magnitude);
    }
    return peak;
}

unsigned CAudioLevelsPage::Run()
{
    // Only non-virtual calls on this object: the worker may still be
    // finishing while a destructor further down has begun.
    CMultiDNREngine* engine = m_engine;
    engine->EnableAudio(1);
    short samples[CMultiDNREngine::kLevelRingSize];
    // A wait of 0 only tests for a stop request, so a stop made before the first pass skips the
    // loop.
    while (!WaitForStop(0))
    {
        m_peak = 0;
        const int count = engine->GetLevels(samples);
        m_peak = PeakOf(samples, count);
        // The meter is touched only while the page has a window.
        if (GetSafeHwnd() != 0)
            m_meter.SetLevel(m_peak);
        // Serves as the pause between readings and ends early on a stop request, so StopWorker
        // need not sit out the full interval.
        if (WaitForStop(kWorkerPauseMs))
            break;
    }
    // Both ways out of the loop pass here, so audio switched on by this worker is switched off
    // again.
    engine->EnableAudio(0);
    return 0;
}
