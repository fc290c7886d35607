#pragma once
// Shared pieces of the shell tests: one Qt application and one relocation
// root per test program, the substitute engine's hooks, running a sheet
// modally while a script drives it, and settings files as real files.

#include "SettingsFiles.h"
#include "SheetTestSupport.h"
#include "TempRoot.h"
#include "TestLibrary.h"
#include "platform/CPropertySheet.h"
#include "platform/Process.h"

#include <QApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ShellTest
{

inline std::string BinDir()
{
    return TestBinDir();
}

inline TempRoot& Root()
{
    static TempRoot root;
    return root;
}

inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "shell-test";
    static char* argv[] = {name, nullptr};
    Root();
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

class AppEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { App(); }
};
inline ::testing::Environment* const kAppEnvironment =
    ::testing::AddGlobalTestEnvironment(new AppEnvironment);

using Library = TestLibrary;

// The substitute engine's test hooks.
class Simulator
{
public:
    Simulator()
        : m_library("libMultiDnR.so"),
          m_load(m_library.Resolve<int (*)(const char*)>("corvane_sim_load_scenario")),
          m_release(m_library.Resolve<void (*)()>("corvane_sim_release")),
          m_waitStep(m_library.Resolve<int (*)(int, int)>("corvane_sim_wait_step")),
          m_interfaceName(
              m_library.Resolve<int (*)(int, int, const char*, const char*)>("_Z14MP_GetIntfNameiiPKcS0_"))
    {
    }
    ~Simulator() { m_load(nullptr); }

    // The scenario of the next open (and at once, when open); 0 when accepted.
    int Load(const std::string& scenario) const { return m_load(scenario.c_str()); }
    void Release() const { m_release(); }
    bool WaitStep(int step, int timeoutMs = 30000) const { return m_waitStep(step, timeoutMs) == 1; }

    // The machine's network interfaces as the engine reports them.
    struct Interface
    {
        std::string name;
        std::string description;
    };
    std::vector<Interface> Interfaces() const
    {
        std::vector<Interface> interfaces;
        char name[260] = {};
        char description[260] = {};
        const int count = m_interfaceName(0, 0, name, description);
        for (int i = 0; i < count; ++i)
        {
            m_interfaceName(0, i, name, description);
            interfaces.push_back({name, description});
        }
        return interfaces;
    }

private:
    Library m_library;
    int (*m_load)(const char*);
    void (*m_release)();
    int (*m_waitStep)(int, int);
    int (*m_interfaceName)(int, int, const char*, const char*);
};

using SheetTest::WaitFor;

// Lets the event loop run for a while (for checks that something does not happen).
inline void Pump(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Shows the sheet modally while the script drives it (see SheetTest::RunModal).
inline int RunModal(CPropertySheet& sheet, const std::function<void()>& script, int limitMs = 20000)
{
    App();
    return SheetTest::RunModal(sheet, script, limitMs);
}

using Keys = SettingsKeys;

inline std::string ConfigurationFolder()
{
    return Root().Join("var/lib/Brennisk/Configuration");
}
inline std::string SipFile()
{
    return ConfigurationFolder() + "/voip-sip.xml";
}
inline std::string ConfFile()
{
    return ConfigurationFolder() + "/voip-conf.xml";
}

// While it lives, the programs the wizard starts are recorded instead of
// started (each start succeeds); afterwards programs start for real again.
class RecordedStarts
{
public:
    RecordedStarts()
    {
        Process::SetStarterForTesting(
            [this](const std::string& program)
            {
                m_programs.push_back(program);
                return true;
            });
    }
    ~RecordedStarts() { Process::SetStarterForTesting({}); }
    RecordedStarts(const RecordedStarts&) = delete;
    RecordedStarts& operator=(const RecordedStarts&) = delete;

    const std::vector<std::string>& Programs() const { return m_programs; }

private:
    std::vector<std::string> m_programs;
};

} // namespace ShellTest
