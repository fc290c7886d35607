// A termination request that comes while something modal holds the wizard:
// a message box (and the next one the page shows), or the mail program.
// Either way the wizard ends as Cancel ends it, with the recorder started
// again. (ctest runs each case in a process of its own: a start-up registers
// the program as the running instance until it ends.)

#include "ShellTestSupport.h"
#include "app/CSetupWizardApp.h"
#include "app/CWizardSheet.h"
#include "platform/MessageBox.h"
#include "support/CMailMessage.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <csignal>
#include <filesystem>
#include <unistd.h>

namespace
{

using namespace ShellTest;

// Runs the wizard; `modal` runs on its first page. True when the wizard
// ended by itself; false when the watchdog had to press Cancel.
bool EndsByItself(CSetupWizardApp& app, const std::function<void()>& modal, std::vector<std::string>& started)
{
    const RecordedStarts starts;
    bool lost = false;
    QTimer::singleShot(0,
                       [&]
                       {
                           CWizardSheet* sheet = app.GetSheet();
                           ASSERT_NE(nullptr, sheet);
                           // A request that was kept ends the sheet long before this.
                           QTimer::singleShot(20000, sheet,
                                              [&lost, sheet]
                                              {
                                                  lost = true;
                                                  for (QWidget* window : QApplication::topLevelWidgets())
                                                      if (auto* box = qobject_cast<QDialog*>(window);
                                                          box && box->isVisible())
                                                          box->reject();
                                                  sheet->PressButton(PSBTN_CANCEL);
                                              });
                           modal();
                       });
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(0, app.ExitInstance());
    started = starts.Programs();
    return !lost;
}

TEST(ShellTerminationTest, RequestDuringMessageBoxesEndsTheWizard)
{
    App();
    CSetupWizardApp app;
    std::vector<std::string> started;
    int boxes = 0;
    EXPECT_TRUE(EndsByItself(
        app,
        [&]
        {
            QTimer::singleShot(0, [] { ::kill(::getpid(), SIGTERM); });
            AfxMessageBox("first", MB_OK);
            ++boxes;
            AfxMessageBox("second", MB_OK);
            ++boxes;
        },
        started));
    EXPECT_EQ(2, boxes);
    EXPECT_EQ(std::vector<std::string>{app.GetAppFolder() + "/DornaRecorder.exe"}, started);
}

TEST(ShellTerminationTest, RequestWhileTheMailProgramRunsEndsTheWizard)
{
    App();
    // The mail program: it asks the wizard to end, and returns later.
    const std::string folder = Root().Join("mail-bin");
    std::filesystem::create_directories(folder);
    TempRoot::WriteFile(folder + "/xdg-email", "#!/bin/sh\nkill -TERM $PPID\nsleep 1\nexit 0\n");
    std::filesystem::permissions(folder + "/xdg-email", std::filesystem::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (folder + ":" + path).c_str(), 1);

    CSetupWizardApp app;
    std::vector<std::string> started;
    bool sent = false;
    EXPECT_TRUE(EndsByItself(
        app,
        [&]
        {
            CMailMessage mail;
            mail.AddRecipient("support@example.test");
            mail.SetSubject("log");
            sent = mail.Send(8);
        },
        started));
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_TRUE(sent);
    EXPECT_EQ(std::vector<std::string>{app.GetAppFolder() + "/DornaRecorder.exe"}, started);
}

} // namespace
