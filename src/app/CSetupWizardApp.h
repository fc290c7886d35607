#pragma once
#include "engine/CEngineNotifications.h"
#include "engine/CEngineNotifier.h"
#include "pages/CWizardAppServices.h"
#include "platform/CWinApp.h"

#include <atomic>
#include <memory>
#include <string>

class CTerminationSignals;
class QTimer;
class CWizardSheet;

// The application object: stops the recorder, puts the device configuration
// into setup mode, shows the wizard modally, and at exit releases the engine,
// puts the configuration back into normal mode and starts the recorder
// again. It also passes the engine's events on to the wizard sheet.
class CSetupWizardApp : public CWinApp, public CWizardAppServices, public CEngineNotifications
{
public:
    // The recorder's running-instance registration.
    static constexpr const char* kInstanceName = "d87a5b9d-a0d4-4b0a-a9e2-b68380b2e4b9";
    static constexpr int kStopAttempts = 30;
    static constexpr int kStopPauseMs = 50;
    static constexpr const char* kLogBaseName = "DornaRecorder.txt";
    static constexpr const char* kStartupProductName = "Corvane Setup Wizard";
    // The system group whose members may change the configuration (the package makes it).
    static constexpr const char* kConfigurationGroup = "corvane";
    // The desktop file id: the menu entry, the icon, the window class and app_id.
    static constexpr const char* kDesktopId = "com.brennisk.CorvaneSetupWizard";
    static constexpr const char* kInitializationErrorCaption = "Initialization error";

    CSetupWizardApp();
    ~CSetupWizardApp() override;

    // The whole start-up and the modal wizard; answers false whenever it returns.
    bool InitInstance() override;
    int ExitInstance() override;

    std::string GetAppFolder() const override;
    void LogEngineInfo() override;
    bool GetEtherMode() const override { return m_etherMode; }
    int GetEtherCard() const override { return m_etherCard; }
    void SetRecorderLogging(bool on) override { m_recorderLogging = on; }
    bool GetRecorderLogging() const { return m_recorderLogging; }

    // EtherMode and EtherCard of voip-conf.xml; left as they are without the
    // file or its settings section.
    void ReadNetworkSettings();

    // The wizard sheet while start-up holds it; null otherwise.
    CWizardSheet* GetSheet() const { return m_sheet.get(); }

    // Ends the wizard as Cancel does, closing a message box in its way first
    // (a termination signal asks for this).
    void RequestTermination();
    // Ends the wizard as Cancel does once nothing modal is in the way; a box
    // still up is closed, a running child (the mail program) is awaited.
    void DeliverTermination();

protected:
    // Engine notifications, called on the engine's callback thread; nothing
    // is delivered while there is no main window.
    void Post(UINT message, int port, int value) override;
    void Send(UINT message, int port, std::string text) override;

private:
    void OpenLog();
    // False when the recorder was still registered at the last attempt.
    bool StopRecorder();
    // False (after telling the user) when the named module cannot be used.
    bool SelectResources();
    void StartRecorder();

    bool m_etherMode = false;
    int m_etherCard = 0;
    std::atomic<bool> m_recorderLogging{false};
    std::unique_ptr<CWizardSheet> m_sheet;
    CEngineNotifier m_notifier;
    std::unique_ptr<CTerminationSignals> m_signals;
    bool m_terminationRequested = false;
    QTimer* m_terminationRetry = nullptr; // owned by m_signals
    bool m_cancelPressed = false;
};
