/*
 * Registers the application object in a process-wide pointer and drives the program from start to
 * exit code. The constructor publishes the object, AfxGetApp and AfxGetMainWnd read it, and the
 * destructor withdraws it. RunApplication does the command line and platform steps only when no
 * QApplication exists yet, then calls InitInstance and ExitInstance around the event loop.
 */
#include "platform/CWinApp.h"
#include "platform/CWnd.h"
#include "platform/CommandLine.h"
#include "platform/DisplayPlatform.h"
#include "platform/Shell.h"
#include "resources/StringResources.h"

#include <QApplication>
#include <memory>
#include <optional>

#include "resources/ResourceModule.h"

namespace
{
std::atomic<CWinApp*> g_application{nullptr};
}

CWinApp::CWinApp(const std::string& appName) : m_appName(appName)
{
    CWinApp* none = nullptr;
    // The exchange succeeds only while the pointer is null, so a second object does not replace
    // the first.
    g_application.compare_exchange_strong(none, this);
}

CWinApp::~CWinApp()
{
    CWinApp* self = this;
    // Clears the pointer only if it names this object; destroying an unregistered one leaves the
    // registered one in place.
    g_application.compare_exchange_strong(self, nullptr);
}

int CWinApp::RunApplication(int argc, char** argv)
{
    // QApplication keeps a reference to the count, so it must outlive it.
    int count = argc;
    std::unique_ptr<QApplication> ownApplication;
    if (!QApplication::instance())
    {
        if (const std::optional<int> exitCode = CommandLine::Handle(argc, argv, m_identity))
            return *exitCode;
        DisplayPlatform::Apply();
        CommandLine::GuardPlatformStart(true);
        ownApplication = std::make_unique<QApplication>(count, argv);
        CommandLine::GuardPlatformStart(false);
        CommandLine::ApplyIdentity(m_identity);
    }
    if (InitInstance())
        QApplication::exec();
    return ExitInstance();
}

bool CWinApp::InitInstance()
{
    return true;
}

int CWinApp::ExitInstance()
{
    return 0;
}

std::string CWinApp::GetAppName() const
{
    return m_appName.empty() ? LoadStringResource(62) : m_appName;
}

bool CWinApp::WinHelp()
{
    if (m_helpFilePath.empty())
        return false;
    return ShellExecute(GetMainWnd(), "open", m_helpFilePath) > 32;
}

bool CWinApp::SetResourceModule(const std::string& fileName, std::string& error)
{
    if (!SelectResourceModule(fileName, error))
        return false;
    // Recorded only after the selection succeeded, so a failure keeps the previous name.
    m_resourceModule = fileName;
    return true;
}

CWinApp* AfxGetApp()
{
    return g_application.load();
}

CWnd* AfxGetMainWnd()
{
    CWinApp* app = AfxGetApp();
    return app ? app->GetMainWnd() : nullptr;
}
