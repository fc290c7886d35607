#pragma once
#include "controls/CDynamicLED.h"
#include "pages/CDeviceStatusPage.h"
#include "support/CQvThread.h"

#include <QFont>
#include <atomic>

class CMultiDNREngine;

// Page 7: the voice trigger thresholds of handset mode, with the live
// output level, the detection indicators and the recording lamp. Outside
// handset mode it only offers Back and Next.
//
// Threads: the handlers and timer 1001 run on the user-interface thread;
// Run() is the worker, which reads the engine once a second into three
// atomics that the timer shows. The page owns its fonts, its LED and its
// worker; the worker is stopped and joined before the page's window or the
// page goes.
class CVoiceTriggerLevelsDlg final : public CDeviceStatusPage, public CQvThread
{
    Q_OBJECT

public:
    static constexpr UINT kDisplayTimer = 1001;
    static constexpr int kWorkerPauseMs = 1000;

    CVoiceTriggerLevelsDlg();
    ~CVoiceTriggerLevelsDlg() override;

    bool OnSetActive() override;
    bool OnKillActive() override;
    LRESULT OnWizardNext() override;

    // The recording indicator: on while the handset is off hook.
    void Recording(int port, int on);

    // The page's scales: device levels 0 to 91 and thresholds 3 (most
    // sensitive) to 30, both shown as percentages.
    static int LevelToPercent(int level);
    static int PercentToLevel(int percent);
    static int PercentToThreshold(int percent);
    static int ThresholdToPercent(int threshold);

    CDynamicLED& Led() { return m_led; }
    int GetIdleTime() const { return m_idleTime; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnTimer(UINT id) override;
    void OnDestroy() override;
    void DoDataExchange(CDataExchange* dx) override;
    unsigned Run() override;

private:
    void StopWorker();
    void SendMicTrigger();
    void SendEarTrigger();

    CDynamicLED m_led;
    QFont m_textFont;
    QFont m_headingFont;
    int m_earTriggerOn = 1;
    int m_micTriggerOn = 0;
    int m_idleThresholdPercent = 98;
    int m_idleTimeout = 8;
    int m_micStartPercent = 94;
    int m_earStartPercent = 94;
    std::atomic<int> m_outputLevelPercent{0};
    std::atomic<int> m_micDetected{0};
    std::atomic<int> m_earDetected{0};
    // Milliseconds the level has stayed below the idle threshold.
    int m_idleTime = 0;
    CMultiDNREngine* m_engine = nullptr; // set before the worker starts
    bool m_workerStarted = false;        // user-interface thread
};
