#pragma once
#include "platform/CommandLine.h"
#include <atomic>
#include <string>

class CWnd;

// The application object: one per program. RunApplication makes the Qt
// application, calls InitInstance and, when that answers true, runs the
// event loop until the application quits; ExitInstance follows in either
// case and its result is the exit code.
class CWinApp
{
public:
    // An empty name makes the application's name string 62.
    explicit CWinApp(const std::string& appName = {});
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Answers --help and --version, and ends with 1 without a display,
    // before the Qt application exists.
    int RunApplication(int argc, char** argv);

    // Who the program is to the desktop; set before RunApplication.
    void SetIdentity(const ApplicationIdentity& identity) { m_identity = identity; }

    virtual bool InitInstance();
    virtual int ExitInstance();

    // The main window; engine notifications check it from other threads.
    // It is cleared when that window is destroyed (as the sheet's modal
    // display returns).
    std::atomic<CWnd*> m_pMainWnd{nullptr};
    CWnd* GetMainWnd() const { return m_pMainWnd.load(); }

    std::string GetAppName() const;
    void SetAppName(const std::string& name) { m_appName = name; }

    // The per-user profile key; stored only, nothing reads the profile.
    void SetRegistryKey(const std::string& key) { m_registryKey = key; }
    const std::string& GetRegistryKey() const { return m_registryKey; }

    // The application's help file; empty, so there is none to open.
    const std::string& GetHelpFilePath() const { return m_helpFilePath; }
    void SetHelpFilePath(const std::string& path) { m_helpFilePath = path; }
    // Opens the help file at its default topic; false when there is none.
    bool WinHelp();

    // Makes the named resources module the source of strings and dialog
    // templates. False, with the reason in error, when it cannot be used.
    bool SetResourceModule(const std::string& fileName, std::string& error);
    const std::string& GetResourceModule() const { return m_resourceModule; }

private:
    std::string m_appName;
    std::string m_registryKey;
    std::string m_helpFilePath;
    std::string m_resourceModule;
    ApplicationIdentity m_identity;
};

// The application object, or null before it is constructed.
CWinApp* AfxGetApp();
// The application's main window, or null.
CWnd* AfxGetMainWnd();
