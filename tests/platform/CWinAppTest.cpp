// The application object: start, event loop, exit code and its settings.

#include "platform/CWinApp.h"
#include "platform/CWnd.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// An application object that logs the steps of its run. runLoop is also what InitInstance returns,
// so it decides whether the event loop runs or the program goes straight to ExitInstance.
class TestApp : public CWinApp
{
public:
    explicit TestApp(bool runLoop) : m_runLoop(runLoop) {}

    std::vector<std::string> log;

    bool InitInstance() override
    {
        log.push_back(QApplication::instance() ? "init with application" : "init without application");
        EXPECT_EQ(AfxGetApp(), this);
        // The timer cannot fire before the event loop runs, so "loop" in the log proves that it
        // was started. quit() then ends it, or the run would not return.
        if (m_runLoop)
            QTimer::singleShot(0,
                               [this]
                               {
                                   log.push_back("loop");
                                   QApplication::quit();
                               });
        return m_runLoop;
    }
    int ExitInstance() override
    {
        log.push_back("exit");
        // quit() makes the loop return 0, so a 7 from RunApplication shows that this value is used
        // as the exit code.
        return 7;
    }

private:
    bool m_runLoop;
};

// Runs the application on Qt's offscreen platform, so no display is needed. The arguments are
// writable arrays that live until the call returns, since QApplication may change argv and refers
// to it while it exists.
int RunWith(CWinApp& app)
{
    char name[] = "corvane-app-test";
    char platform[] = "-platform";
    char offscreen[] = "offscreen";
    char* argv[] = {name, platform, offscreen, nullptr};
    return app.RunApplication(3, argv);
}

TEST(Application, InitFalseGoesStraightToExit)
{
    TestApp app(false);
    EXPECT_EQ(RunWith(app), 7);
    EXPECT_EQ(app.log, (std::vector<std::string>{"init with application", "exit"}));
    EXPECT_EQ(QApplication::instance(), nullptr); // it made the application and released it
}

TEST(Application, InitTrueRunsTheEventLoopFirst)
{
    TestApp app(true);
    EXPECT_EQ(RunWith(app), 7);
    EXPECT_EQ(app.log, (std::vector<std::string>{"init with application", "loop", "exit"}));
}

TEST(Application, NameKeyHelpAndResourceModule)
{
    {
        // The block ends this object's life before the check for a null AfxGetApp and before a
        // second application object is made.
        CWinApp app;
        EXPECT_EQ(AfxGetApp(), &app);
        EXPECT_EQ(AfxGetMainWnd(), nullptr);
        EXPECT_EQ(app.GetAppName(), "Corvane Setup Wizard");
        app.SetRegistryKey("Brennisk");
        EXPECT_EQ(app.GetRegistryKey(), "Brennisk");
        EXPECT_TRUE(app.GetHelpFilePath().empty());
        EXPECT_FALSE(app.WinHelp());

        std::string error;
        EXPECT_TRUE(app.SetResourceModule("", error)); // the program's own resources
        // A name with a directory part and a name without one both fail here, and neither failed
        // call changes the resource module.
        EXPECT_FALSE(app.SetResourceModule("../libCorvaneResEvil.so", error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(app.SetResourceModule("libNoSuchCorvaneModule.so", error));
        EXPECT_TRUE(app.GetResourceModule().empty());
    }
    EXPECT_EQ(AfxGetApp(), nullptr);
    CWinApp named("Other name");
    EXPECT_EQ(named.GetAppName(), "Other name");
}

} // namespace
