#pragma once
#include "controls/CPeakMeter.h"
#include "pages/CDeviceStatusPage.h"
#include "support/CQvThread.h"

#include <QFont>
#include <atomic>
#include <span>

class CMultiDNREngine;

// A text control and the string it shows.
struct ControlText
{
    int control;
    UINT text;
};

// What the line, mic and ear level pages differ in.
struct LevelPageTraits
{
    const char* className;  // as the log names the page
    const char* threadName; // the worker's name
    UINT templateId;
    UINT titleId;
    UINT subtitleId;
    int mode;                           // the TelephoneLine setting the page works in
    int meterId;                        // placeholder the meter replaces
    int sliderId;                       //
    int sliderMax;                      // the slider runs from 0 (top, gain 79) to this
    int boostId;                        // the Audio Boost check box
    bool micGain;                       // the gain setting is MicGain (else EarGain)
    bool limitAtTop;                    // the first position from the setting is at least 0
    bool monitor;                       // the page may have started the monitor output
    std::span<const ControlText> texts; // set at initialisation
};

// The rows of the line, mic and ear pages (LevelPageTable.cpp).
extern const LevelPageTraits kLineLevelPage;
extern const LevelPageTraits kMicLevelPage;
extern const LevelPageTraits kEarLevelPage;

// One audio level page: a meter fed twice a second by the page's worker
// thread and a gain slider whose releases go to the engine at once; the
// gain is stored in the wizard settings when the page is left. Outside its
// connection mode the page only offers Back and Next.
//
// Threads: the handlers run on the user-interface thread; Run() is the
// worker, which touches only the engine, the peak and the meter (SetLevel).
// The page owns its meter, fonts and worker; the worker is stopped and
// joined before the page's window or the page itself goes (OnDestroy and
// the destructors of the pages, which are final).
class CAudioLevelsPage : public CDeviceStatusPage, public CQvThread
{
    Q_OBJECT

public:
    static constexpr int kNoPosition = 0xFFFF;
    static constexpr int kMaxGain = 79;
    static constexpr int kWorkerPauseMs = 500;

    explicit CAudioLevelsPage(const LevelPageTraits& traits);
    ~CAudioLevelsPage() override;

    bool OnSetActive() override;
    bool OnKillActive() override;

    CPeakMeter& Meter() { return m_meter; }
    int GetSliderPosition() const { return m_sliderPosition; }
    int GetPeak() const { return m_peak.load(); }

    // The meter's value for a window of samples: the largest magnitude
    // below full scale; samples at 32767 or beyond (clipped) are left out.
    static int PeakOf(const short* samples, int count);

protected:
    bool OnInitDialog() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnVScroll(UINT code, UINT position, QWidget* slider) override;
    void OnDestroy() override;
    void DoDataExchange(CDataExchange* dx) override;
    unsigned Run() override;

    // The page's engine set-up at activation, in its order.
    virtual void SetUpEngine() = 0;
    // What a slider release sends for that gain.
    virtual void SendGain(int gain) = 0;

    bool InMode() const;
    // Stops the worker and waits for it; nothing when none runs.
    void StopWorker();
    // Closes the monitor output and shows the button's "open" text.
    void CloseMonitor();
    void ToggleMonitor();

    int m_monitorOn = 0;

private:
    const LevelPageTraits& m_traits;
    CPeakMeter m_meter;
    QFont m_textFont;
    int m_sliderPosition = 0;
    int m_lastSentPosition = kNoPosition;
    int m_boost = 0;
    std::atomic<int> m_peak{0};
    CMultiDNREngine* m_engine = nullptr; // set before the worker starts
    bool m_workerStarted = false;        // user-interface thread
};
