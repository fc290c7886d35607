#include "app/CSetupWizardApp.h"

#include "app/CInstanceChecker.h"
#include "app/CTerminationSignals.h"
#include "app/CWizardSheet.h"
#include "config/CMySettings.h"
#include "config/DeviceConfiguration.h"
#include "controls/CReplayOut.h"
#include "engine/MultiDNREngine.h"
#include "platform/GroupMembership.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/StandardFolders.h"
#include "platform/WaveOut.h"
#include "resources/StringResources.h"
#include "support/CQvLogger.h"
#include "support/Folders.h"
#include "support/Singleton.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{

enum : unsigned
{
    IDS_RECORDER_PROGRAM = 17,
    IDS_COMPANY = 40,
    IDS_PRODUCT = 62,
};

constexpr const char* kCannotStopRecorder = "Unable to stop the recorder please close application.";

CMultiDNREngine::MonitorOutput MonitorOutput()
{
    CMultiDNREngine::MonitorOutput output;
    output.isStarted = [] { return CReplayOut::Instance()->IsStarted(); };
    output.write = [](const unsigned char* data, int count, int formatTag)
    { CReplayOut::Instance()->Write(data, count, formatTag); };
    return output;
}

// The engine information lines name the entry point in a field of 38.
void LogLine(const char* name, const std::string& value)
{
    Singleton<CQvLogger>::Instance()->Log("%-38s%s\n", name, value.c_str());
}

void LogLine(const char* name, int value)
{
    Singleton<CQvLogger>::Instance()->Log("%-38s%d\n", name, value);
}

} // namespace

CSetupWizardApp::CSetupWizardApp()
    : m_notifier([]() -> QObject* { return AfxGetMainWnd(); })
{
    CMultiDNREngine::SetNotifications(this);
    CMultiDNREngine::SetMonitorOutput(MonitorOutput());
    SetIdentity({kDesktopId, kStartupProductName, CORVANE_VERSION,
                 "Sets up the Corvane call-recording device for the Dorna Recorder."});
}

CSetupWizardApp::~CSetupWizardApp()
{
    CMultiDNREngine::SetNotifications(nullptr);
    CMultiDNREngine::SetMonitorOutput({});
}

bool CSetupWizardApp::InitInstance()
{
    CWinApp::InitInstance();
    m_signals = std::make_unique<CTerminationSignals>([this] { RequestTermination(); });

    // A user the installed configuration is closed to could save nothing:
    // say why and how to mend it, before the recorder is touched. A
    // relocated root (the run command's sandbox, the tests' roots) belongs
    // to its user, so the group does not matter there.
    if (RelocationRoot().empty() && !GroupMembership::MayActAs(kConfigurationGroup))
    {
        MessageBox(nullptr, GroupMembership::NotAMemberMessage(kConfigurationGroup),
                   kInitializationErrorCaption, MB_OK | MB_ICONERROR);
        std::fflush(nullptr);
        std::_Exit(1);
    }

    SetFolderNames("", kStartupProductName);
    OpenLog();

    if (!StopRecorder())
    {
        if (!m_terminationRequested)
            MessageBox(nullptr, kCannotStopRecorder, kInitializationErrorCaption, MB_OK | MB_ICONERROR);
        // Nothing of the shutdown may run: the recorder is still there.
        std::fflush(nullptr);
        std::_Exit(0);
    }

    if (!SelectResources())
        return false;

    const std::string company = LoadStringResource(IDS_COMPANY);
    SetRegistryKey(company);

    DeviceConfiguration::EnterSetupMode();
    ReadNetworkSettings();

    m_sheet = std::make_unique<CWizardSheet>(LoadStringResource(IDS_PRODUCT), nullptr, 0);
    m_pMainWnd = m_sheet.get();

    CInstanceChecker checker(kInstanceName);
    checker.RegisterInstance();

    SetFolderNames(company, m_sheet->GetTitle());
    Singleton<CMySettings>::Instance()->LoadGlobal();

    if (!m_terminationRequested)
        m_sheet->DoModal();
    // From here on no engine notification may reach the sheet.
    m_pMainWnd = nullptr;
    m_sheet.reset();
    if (m_terminationRetry)
        m_terminationRetry->stop();
    return false;
}

int CSetupWizardApp::ExitInstance()
{
    CMultiDNREngine::DestroyInstance();
    CReplayOut::DestroyInstance();
    // Nothing plays any more: the sound server connection ends here, in order.
    WaveOutRelease();
    DeviceConfiguration::LeaveSetupMode(m_recorderLogging);
    StartRecorder();
    m_signals.reset();
    return CWinApp::ExitInstance();
}

void CSetupWizardApp::OpenLog()
{
    const std::shared_ptr<CQvLogger> log = Singleton<CQvLogger>::Instance();
    log->SetFolder(GetLogFolder().c_str());
    log->SetName(kLogBaseName);
}

bool CSetupWizardApp::StopRecorder()
{
    CInstanceChecker checker(kInstanceName);
    int attempts = kStopAttempts;
    while (checker.IsOtherInstanceRegistered() && attempts > 0)
    {
        --attempts;
        // The first request may only close a dialog box of the recorder.
        checker.RequestOtherInstanceClose(0);
        checker.RequestOtherInstanceClose(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(kStopPauseMs));
    }
    return attempts > 0;
}

bool CSetupWizardApp::SelectResources()
{
    const std::string fileName = Singleton<CMySettings>::Instance()->GetSetupResourceFile();
    if (fileName.empty())
        return true;
    std::string reason;
    if (SetResourceModule(fileName, reason))
        return true;
    if (!m_terminationRequested)
        MessageBox(nullptr,
                   "Unable to locate the resources file\n\n(" + fileName +
                       ")\n\nin the system path. Unable to continue.",
                   kInitializationErrorCaption, MB_OK | MB_ICONERROR);
    return false;
}

void CSetupWizardApp::ReadNetworkSettings()
{
    DeviceConfiguration::ReadNetworkSettings(m_etherMode, m_etherCard);
}

void CSetupWizardApp::StartRecorder()
{
    // Not awaited; a recorder that cannot be started is not reported.
    Process::StartDetached(GetAppFolder() + "/" + LoadStringResource(IDS_RECORDER_PROGRAM));
}

std::string CSetupWizardApp::GetAppFolder() const
{
    char buffer[PATH_MAX + 1];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    std::string path = length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : GetAppName();
    const std::size_t separator = path.rfind('/');
    if (separator != std::string::npos)
        path.erase(separator);
    return path;
}

void CSetupWizardApp::LogEngineInfo()
{
    const std::shared_ptr<CMySettings> settings = Singleton<CMySettings>::Instance();
    if (!settings->GetEnableLogging())
        return;
    const std::string folder = GetAppFolder() + "/Log";
    ::mkdir(folder.c_str(), 0755);
    if (!FolderExists(folder))
        return;

    DynLoadDLL& engine = CMultiDNREngine::Instance()->GetDLL();
    const int port = settings->GetCurrentPort();
    LogLine("MP_GetSwType", engine.GetSwType());
    LogLine("MP_GetSwVersion", engine.GetSwVersion());
    LogLine("MP_GetDataFormat", engine.GetDataFormat());
    LogLine("MP_GetMaxNumPorts", engine.GetMaxNumPorts());
    LogLine("MP_GetIfSerialNo", engine.GetIfSerialNo(port));
    LogLine("MP_GetStatus", engine.GetStatus(port));
    LogLine("MP_GetCallState", engine.GetCallState(port));
    LogLine("MP_GetIfType", engine.GetIfType(port));
}

void CSetupWizardApp::RequestTermination()
{
    m_terminationRequested = true;
    // The request stays until it has ended the sheet: a box or the mail
    // program may hold the sheet when it comes, and the page may show
    // another box after that one.
    if (!m_terminationRetry && m_signals)
    {
        m_terminationRetry = new QTimer(m_signals.get());
        m_terminationRetry->setInterval(100);
        QObject::connect(m_terminationRetry, &QTimer::timeout, m_signals.get(),
                         [this] { DeliverTermination(); });
    }
    DeliverTermination();
}

void CSetupWizardApp::DeliverTermination()
{
    // A message box in the way (start-up failures, questions) goes first.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible())
            dialog->reject();
    if (m_sheet && m_sheet->GetSafeHwnd() != 0 && !m_cancelPressed)
        QTimer::singleShot(0, m_sheet.get(),
                           [this, sheet = m_sheet.get()]
                           {
                               // Refused while the sheet is disabled (a child
                               // program runs): tried again shortly.
                               if (!m_cancelPressed)
                                   m_cancelPressed = sheet->PressButton(PSBTN_CANCEL);
                           });
    // Until the sheet is gone, a box that the page still shows is closed too.
    if (m_terminationRetry && !m_terminationRetry->isActive() && m_sheet)
        m_terminationRetry->start();
}

void CSetupWizardApp::Post(UINT message, int port, int value)
{
    if (GetMainWnd())
        m_notifier.Post(message, port, value);
}

void CSetupWizardApp::Send(UINT message, int port, std::string text)
{
    if (GetMainWnd())
        m_notifier.Send(message, port, std::move(text));
}
