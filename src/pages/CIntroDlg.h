#pragma once
#include "platform/CPropertyPage.h"

#include <QFont>
#include <functional>
#include <string>

// Page 0: the welcome page. Shows whether the device has been found, with its
// initialisation progress, and lets the user go on once it is there; in
// network mode it also offers the computer's network interfaces for capture.
class CIntroDlg : public CPropertyPage
{
    Q_OBJECT

public:
    static constexpr UINT kDetectionTimer = 1;
    static constexpr UINT kFirstDetectionMs = 6000; // after the page opens (USB mode)
    static constexpr UINT kRetryDetectionMs = 5000; // after the device reports absent

    CIntroDlg();
    ~CIntroDlg() override;

    // A device status routed by the sheet: above 0 initialising (percent),
    // 0 ready, below 0 absent.
    void OnDeviceStatus(int port, int status);

    // Offers the desktop's sound settings when the default playback device
    // is the recorder's own sound adapter. Runs once, after the page was
    // first painted.
    void CheckPlaybackDevice();

    bool OnSetActive() override;
    LRESULT OnWizardNext() override;

    // Test seams: where the playback device name comes from (empty function:
    // the sound server's default output); a divisor for the detection
    // periods; detection held (the timer is not started, for tests of other
    // pages that must not see its message); the nominal period of the last
    // detection timer started.
    using DeviceNameSource = std::function<std::string()>;
    static void SetPlaybackDeviceSourceForTesting(DeviceNameSource source);
    void SetDetectionTimeScaleForTesting(UINT divisor) { m_timeDivisor = divisor ? divisor : 1; }
    void HoldDetectionForTesting(bool hold);
    UINT LastDetectionPeriodForTesting() const { return m_lastPeriod; }

protected:
    bool OnInitDialog() override;
    void OnFirstPaint() override;
    void OnTimer(UINT id) override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void InitNetworkMode();
    void StartDetectionTimer(UINT period);
    void SetStatusText(const std::string& text);
    void SetButtonsForPresence();
    void SaveTest();

    bool m_devicePresent = false;
    QFont m_font; // controls keep their own copies
    UINT m_timeDivisor = 1;
    bool m_detectionHeld = false;
    UINT m_lastPeriod = 0;
};
