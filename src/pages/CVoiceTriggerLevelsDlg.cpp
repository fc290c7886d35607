/*
 * Lets the user tune voice triggers and idle detection in handset mode while watching their effect
 * live. OnSetActive loads the settings, sends them to the engine and starts the worker, whose Run
 * polls the engine and leaves the level and detection flags in shared members. OnTimer, on the
 * timer that Run sets, shows those values and counts the idle time. Spin controls and check boxes
 * send their changes at once, and OnKillActive stops the worker before it stores the settings. In
 * other modes OnSetActive starts no worker and OnKillActive stores nothing.
 */
#include "pages/CVoiceTriggerLevelsDlg.h"
#include "resources/ids/CommonStrings.h"
#include "resources/ids/VoiceTriggerTemplate.h"

#include "config/CMySettings.h"
#include "engine/MultiDNREngine.h"
#include "pages/CWizardAppServices.h"
#include "pages/DialogText.h"
#include "pages/PageOrder.h"
#include "platform/CDataExchange.h"
#include "platform/CPropertySheet.h"
#include "platform/CWaitCursor.h"
#include "platform/CommonControls.h"
#include "resources/DialogTemplate.h"
#include "resources/Fonts.h"
#include "support/CQvLogger.h"
#include "support/Singleton.h"

#include <algorithm>

namespace
{

using namespace VoiceTriggerTemplate;

constexpr int kHandsetMode = 0;
constexpr int kLedInterval = 500;

std::shared_ptr<CMySettings> Settings()
{
    return Singleton<CMySettings>::Instance();
}

bool InHandsetMode()
{
    return Settings()->GetTelephoneLine() == kHandsetMode;
}

void LogPage(const char* handler)
{
    if (Settings()->GetEnableLogging())
        Singleton<CQvLogger>::Instance()->Log("CVoiceTriggerLevelsDlg::%s()\n", handler);
    if (CWizardAppServices* app = CWizardAppServices::Get())
        app->LogEngineInfo();
}

int Round(double value)
{
    // Rounds to the nearest whole number for values from 0 up, since the cast cuts off the
    // fraction: 45.5 becomes 46.
    return static_cast<int>(value + 0.5);
}

// A spin control, the field it steps and how.
struct SpinRule
{
    int spin;
    int step;
    int lowest;
    int highest;
};

// OnNotify picks the field and the engine call by spin id, and its default branches stand for
// IDC_MIC_START_SPIN. A new rule therefore needs its own case in both switches, or it would step
// the microphone threshold.
const SpinRule kSpinRules[] = {
    {IDC_IDLE_TIMEOUT_SPIN, 1, 1, 20},
    {IDC_IDLE_THRESHOLD_SPIN, 1, 0, 100},
    {IDC_EAR_START_SPIN, 3, 0, 100},
    {IDC_MIC_START_SPIN, 3, 0, 100},
};

} // namespace

CVoiceTriggerLevelsDlg::CVoiceTriggerLevelsDlg()
    : CDeviceStatusPage(IDD_VOICE_TRIGGER, 0, IDS_TITLE, IDS_SUBTITLE), CQvThread("Voice Trigger Dialog")
{
}

CVoiceTriggerLevelsDlg::~CVoiceTriggerLevelsDlg()
{
    // The worker uses this object's members, so it must have ended before they are destroyed.
    StopWorker();
}

int CVoiceTriggerLevelsDlg::LevelToPercent(int level)
{
    // Level 91 is 100 percent. Rounding can shift a value on its way through PercentToLevel and
    // back: 50 percent is stored as 46, which reads as 51.
    return Round(level / 91.0 * 100.0);
}

int CVoiceTriggerLevelsDlg::PercentToLevel(int percent)
{
    return Round(percent / 100.0 * 91.0);
}

int CVoiceTriggerLevelsDlg::PercentToThreshold(int percent)
{
    // The scale is reversed: a higher percentage gives a lower threshold. 0 percent gives 30, 100
    // gives 3, and 50 gives 14 + 3 = 17.
    return Round((100 - percent) / 100.0 * 27.0) + 3;
}

int CVoiceTriggerLevelsDlg::ThresholdToPercent(int threshold)
{
    // The line page stores 79, which is outside the scale; limited to 30 it shows as 0 percent
    // instead of a negative number.
    const int limited = std::clamp(threshold, 3, 30);
    return Round((30 - limited) / 27.0 * 100.0);
}

bool CVoiceTriggerLevelsDlg::OnInitDialog()
{
    CDeviceStatusPage::OnInitDialog();
    m_textFont = MakeFont("Arial", 10);
    SetDlgItemFontAndText(*this, IDC_ON_HOOK_TEXT, m_textFont, IDS_ON_HOOK_TEXT);
    SetDlgItemFontAndText(*this, IDC_OFF_HOOK_TEXT, m_textFont, IDS_OFF_HOOK_TEXT);
    SetDlgItemFontAndText(*this, IDC_CALL_TEXT, m_textFont, IDS_CALL_TEXT);
    m_headingFont = MakeFont("Arial Bold", 13);
    SetDlgItemFontAndText(*this, IDC_HEADING, m_headingFont, CommonStrings::IDS_INSTRUCTIONS);
    m_led.Attach(this, IDC_LED, CDynamicLED::Red, CDynamicLED::Round, kLedInterval);
    return true;
}

void CVoiceTriggerLevelsDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Check(dx, IDC_EAR_TRIGGER, m_earTriggerOn);
    DDX_Check(dx, IDC_MIC_TRIGGER, m_micTriggerOn);
    // The thresholds are exchanged as percentages, the idle timeout in seconds.
    DDX_Text(dx, IDC_IDLE_THRESHOLD, m_idleThresholdPercent);
    DDX_Text(dx, IDC_IDLE_TIMEOUT, m_idleTimeout);
    DDX_Text(dx, IDC_MIC_START, m_micStartPercent);
    DDX_Text(dx, IDC_EAR_START, m_earStartPercent);
    // The worker owns the level; the box only shows it.
    if (!dx->IsSaving())
    {
        int level = m_outputLevelPercent.load();
        DDX_Text(dx, IDC_OUTPUT_LEVEL, level);
    }
}

bool CVoiceTriggerLevelsDlg::OnSetActive()
{
    if (CPropertySheet* sheet = GetParent())
        sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    if (!InHandsetMode())
        return CDeviceStatusPage::OnSetActive();

    LogPage("OnSetActive");
    const std::shared_ptr<CMySettings> settings = Settings();
    m_earTriggerOn = settings->GetEarTriggerOn();
    m_micTriggerOn = settings->GetMicTriggerOn();
    m_micStartPercent = ThresholdToPercent(settings->GetMicStartThreshold());
    m_earStartPercent = ThresholdToPercent(settings->GetEarStartThreshold());
    m_idleThresholdPercent = LevelToPercent(settings->GetIdleThreshold());
    m_idleTimeout = settings->GetIdleTimeout();

    CMultiDNREngine* engine = CMultiDNREngine::Instance();
    {
        // Five setters of 500 ms each hold this thread.
        CWaitCursor wait;
        // Sending the threshold by way of the percentage keeps it within 3 to 30: a stored 79
        // shows as 0 percent and goes out as 30.
        engine->SetMicTrigger(m_micTriggerOn, PercentToThreshold(m_micStartPercent));
        engine->SetEarTrigger(m_earTriggerOn, PercentToThreshold(m_earStartPercent));
        engine->SetIdle(m_idleTimeout, settings->GetIdleValue());
        engine->SetMicGain(settings->GetMicGain());
        engine->SetEarGain(settings->GetEarGain());
    }
    Recording(settings->GetCurrentPort(), engine->IsOffHook());

    UpdateData(false);
    // Run reads m_engine, so it is set before the worker starts. The flag tells StopWorker that
    // there is a thread to wait for.
    m_engine = engine;
    m_workerStarted = true;
    Start(0);
    return CDeviceStatusPage::OnSetActive();
}

bool CVoiceTriggerLevelsDlg::OnKillActive()
{
    if (InHandsetMode())
    {
        // Waiting for the worker here means that its closing EnableAudio(0) has been sent before
        // the page is left.
        StopWorker();
        const std::shared_ptr<CMySettings> settings = Settings();
        settings->SetEarTriggerOn(m_earTriggerOn);
        settings->SetMicTriggerOn(m_micTriggerOn);
        // Percentages go back to the units of the settings, the reverse of what OnSetActive did.
        settings->SetMicStartThreshold(PercentToThreshold(m_micStartPercent));
        settings->SetEarStartThreshold(PercentToThreshold(m_earStartPercent));
        settings->SetIdleThreshold(PercentToLevel(m_idleThresholdPercent));
        settings->SetIdleTimeout(m_idleTimeout);
        LogPage("OnKillActive");
    }
    return CDeviceStatusPage::OnKillActive();
}

LRESULT CVoiceTriggerLevelsDlg::OnWizardNext()
{
    if (InHandsetMode())
        if (CPropertySheet* sheet = GetParent())
            sheet->SetActivePage(VoiceTriggerPage);
    return CDeviceStatusPage::OnWizardNext();
}

// The engine takes switch and threshold in one call, so a change to either sends both. Callers run
// UpdateData(true) first to bring the members up to date.
void CVoiceTriggerLevelsDlg::SendMicTrigger()
{
    CWaitCursor wait;
    CMultiDNREngine::Instance()->SetMicTrigger(m_micTriggerOn, PercentToThreshold(m_micStartPercent));
}

void CVoiceTriggerLevelsDlg::SendEarTrigger()
{
    CWaitCursor wait;
    CMultiDNREngine::Instance()->SetEarTrigger(m_earTriggerOn, PercentToThreshold(m_earStartPercent));
}

bool CVoiceTriggerLevelsDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (!header || header->code != UDN_DELTAPOS)
        return CDeviceStatusPage::OnNotify(wParam, lParam, result);
    const SpinRule* rule = nullptr;
    for (const SpinRule& candidate : kSpinRules)
        if (candidate.spin == static_cast<int>(wParam))
            rule = &candidate;
    if (!rule)
        return CDeviceStatusPage::OnNotify(wParam, lParam, result);

    const auto* change = reinterpret_cast<const NMUPDOWN*>(lParam);
    // Reads the controls first, so the step starts from what the user sees, typed numbers
    // included, and the later UpdateData(false) does not overwrite other fields with old values.
    UpdateData(true);
    int* field = nullptr;
    switch (rule->spin)
    {
    case IDC_IDLE_TIMEOUT_SPIN:
        field = &m_idleTimeout;
        break;
    case IDC_IDLE_THRESHOLD_SPIN:
        field = &m_idleThresholdPercent;
        break;
    case IDC_EAR_START_SPIN:
        field = &m_earStartPercent;
        break;
    default:
        field = &m_micStartPercent;
        break;
    }
    // The up arrow asks for a negative step and raises the value.
    const int step = change->iDelta < 0 ? rule->step : -rule->step;
    *field = std::clamp(*field + step, rule->lowest, rule->highest);

    // OnTimer takes idle timeout and threshold from the settings, so both are stored at once for
    // the next tick to use. The trigger thresholds go to the engine now and into the settings in
    // OnKillActive.
    const std::shared_ptr<CMySettings> settings = Settings();
    switch (rule->spin)
    {
    case IDC_IDLE_TIMEOUT_SPIN:
    {
        CWaitCursor wait;
        CMultiDNREngine::Instance()->SetIdle(m_idleTimeout, 0);
        settings->SetIdleTimeout(m_idleTimeout);
        break;
    }
    case IDC_IDLE_THRESHOLD_SPIN:
    {
        CWaitCursor wait;
        CMultiDNREngine::Instance()->SetIdle(m_idleTimeout, settings->GetIdleValue());
        settings->SetIdleThreshold(PercentToLevel(m_idleThresholdPercent));
        break;
    }
    case IDC_EAR_START_SPIN:
        SendEarTrigger();
        break;
    default:
        SendMicTrigger();
        break;
    }
    UpdateData(false);
    if (result)
        *result = 0;
    return true;
}

bool CVoiceTriggerLevelsDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED)
    {
        switch (LOWORD(wParam))
        {
        case IDC_MIC_TRIGGER:
            UpdateData(true);
            SendMicTrigger();
            return true;
        case IDC_EAR_TRIGGER:
            UpdateData(true);
            SendEarTrigger();
            return true;
        default:
            break;
        }
    }
    return CDeviceStatusPage::OnCommand(wParam, lParam);
}

// Runs once a second and copies the worker's latest values to the controls. Any detected voice
// restarts the idle count, and so does a level at or above the idle threshold.
void CVoiceTriggerLevelsDlg::OnTimer(UINT id)
{
    if (id != kDisplayTimer || GetSafeHwnd() == 0)
        return;
    const std::shared_ptr<CMySettings> settings = Settings();
    const int level = m_outputLevelPercent.load();
    SetDlgItemInt(IDC_OUTPUT_LEVEL, level);
    if (m_micDetected.load())
    {
        ShowDlgItem(IDC_MIC_DETECTED, SW_SHOW);
        m_idleTime = 0;
    }
    else
        ShowDlgItem(IDC_MIC_DETECTED, SW_HIDE);
    if (m_earDetected.load())
    {
        ShowDlgItem(IDC_EAR_DETECTED, SW_SHOW);
        m_idleTime = 0;
    }
    else
        ShowDlgItem(IDC_EAR_DETECTED, SW_HIDE);
    if (level < LevelToPercent(settings->GetIdleThreshold()))
    {
        ShowDlgItem(IDC_IDLE_DETECTED, SW_SHOW);
        // One tick of the display timer, in milliseconds; it has to match the period that Run
        // passes to SetTimer.
        m_idleTime += 1000;
    }
    else
    {
        ShowDlgItem(IDC_IDLE_DETECTED, SW_HIDE);
        m_idleTime = 0;
    }
    // The comparison is strict: with a timeout of 5 seconds the count must pass 5000, which
    // happens on the sixth idle tick in a row. The display then changes to not recording and the
    // count starts again.
    if (settings->GetIdleTimeout() * 1000 < m_idleTime)
    {
        Recording(settings->GetCurrentPort(), 0);
        m_idleTime = 0;
    }
}

void CVoiceTriggerLevelsDlg::Recording(int, int on)
{
    m_led.Attach(this, IDC_LED, CDynamicLED::Red, CDynamicLED::Round, kLedInterval);
    // Exactly 1 counts as recording; any other value shows the page as not recording. The port is
    // not used.
    if (on == 1)
    {
        ShowDlgItem(IDC_RECORDING, SW_SHOW);
        ShowDlgItem(IDC_NOT_RECORDING, SW_HIDE);
        m_led.Resume();
    }
    else
    {
        ShowDlgItem(IDC_RECORDING, SW_HIDE);
        ShowDlgItem(IDC_NOT_RECORDING, SW_SHOW);
        m_led.Stop();
    }
}

void CVoiceTriggerLevelsDlg::OnDestroy()
{
    // The controls go with the window: the worker must be gone first.
    StopWorker();
    CDeviceStatusPage::OnDestroy();
}

void CVoiceTriggerLevelsDlg::StopWorker()
{
    // The flag makes repeated calls harmless: OnKillActive, OnDestroy and the destructor may each
    // call this, and after the first there is nothing left to wait for.
    if (!m_workerStarted)
        return;
    m_workerStarted = false;
    RequestStop();
    WaitForEnd();
}

unsigned CVoiceTriggerLevelsDlg::Run()
{
    // Only non-virtual calls on this object: the worker may still be
    // finishing while a destructor further down has begun.
    CMultiDNREngine* engine = m_engine;
    // Audio is on for as long as the loop runs; both ways out of the loop lead to the
    // EnableAudio(0) at the end.
    engine->EnableAudio(1);
    SetTimer(kDisplayTimer, 1000);
    if (GetSafeHwnd() != 0)
        SetDlgItemInt(IDC_OUTPUT_LEVEL, 0);
    while (!WaitForStop(0))
    {
        // Stored as a percentage, the unit in which OnTimer compares it with the idle threshold.
        m_outputLevelPercent = LevelToPercent(engine->GetLevelDb());
        m_micDetected = engine->GetDetectMicTrigger();
        m_earDetected = engine->GetDetectEarTrigger();
        // The pause between two polls is also a wait for the stop request, so StopWorker does not
        // depend on a plain sleep running out.
        if (WaitForStop(kWorkerPauseMs))
            break;
    }
    engine->EnableAudio(0);
    return 0;
}
