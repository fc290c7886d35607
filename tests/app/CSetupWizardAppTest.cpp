// One whole run of the application object in this process: start-up with a
// resources module, the wizard against the substitute engine, Cancel, and
// shutdown. (A start-up registers the program as the running instance until
// it ends, so this program holds just this one run.)

#include "app/CSetupWizardApp.h"
#include "ShellTestSupport.h"
#include "app/CWizardSheet.h"
#include "platform/CMessageBoxRecorder.h"
#include "platform/InstanceRegistration.h"
#include "support/CQvLogger.h"
#include "support/Folders.h"
#include "support/Singleton.h"

#include <QPushButton>

namespace
{

using namespace ShellTest;

const char* const kBlockName = "d87a5b9d-a0d4-4b0a-a9e2-b68380b2e4b9_CInstanceChecker_MMF";

TEST(ShellStartupTest, RunsTheWizardBetweenSetupModeAndRecorderRestart)
{
    App();
    Simulator sim;
    ASSERT_EQ(0, sim.Load("status 1 45\n100ms status 1 0\nlink 1 0x0503\n"));
    CMessageBoxRecorder boxes;
    const RecordedStarts starts;
    const std::vector<std::string>& started = starts.Programs();

    // A previous run's phones are dropped; the wizard's own log goes to its folder.
    TempRoot::WriteFile(SipFile(), SettingsXml({{"SetupMode", "false"}, {"PhoneIP_3", "10.0.0.5"}}));
    TempRoot::WriteFile(ConfFile(), SettingsXml({{"EtherMode", "false"}, {"EtherCard", "4"}}));
    TempRoot::WriteFile(ConfigurationFolder() + "/config.xml", SettingsXml({{"EnableLogging", "1"}}));
    TempRoot::WriteFile(Root().Join("var/lib/Brennisk/Dorna Recorder/Configuration/branding.xml"),
                        SettingsXml({{"SetupResourceFile", "libCorvaneResExample.so"}}));

    CSetupWizardApp app;
    Keys sipDuringWizard;
    std::string company, product, caption, welcome;
    bool registered = false;
    HWND32 registeredWindow = 1;
    std::pair<std::string, std::string> links;
    QTimer::singleShot(
        0,
        [&]
        {
            CWizardSheet* sheet = app.GetSheet();
            ASSERT_NE(nullptr, sheet);
            EXPECT_EQ(sheet, app.GetMainWnd());
            sipDuringWizard = SectionKeys(SipFile());
            GetFolderNames(company, product);
            caption = sheet->GetTitle();
            registered = InstanceRegistration::IsRegistered(kBlockName);
            InstanceRegistration::QueryWindow(kBlockName, registeredWindow);
            welcome = sheet->GetIntroPage().GetDlgItemText(1000);

            // The module's welcome page shows Save Test, which works.
            if (auto* saveTest = sheet->GetIntroPage().GetDlgItemAs<QPushButton>(1005))
                saveTest->click();

            EXPECT_TRUE(WaitFor([&] { return sheet->GetWizardButtons() == PSWIZB_NEXT; }));
            sheet->PressButton(PSBTN_NEXT);
            EXPECT_TRUE(WaitFor([&] { return sheet->GetModePage().GetDlgItemText(1045) != "Inactive"; }));
            links = {sheet->GetModePage().GetDlgItemText(1045), sheet->GetModePage().GetDlgItemText(1046)};
            app.SetRecorderLogging(true);
            sheet->PressButton(PSBTN_CANCEL);
        });

    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(nullptr, app.GetMainWnd());
    EXPECT_EQ(nullptr, app.GetSheet());
    EXPECT_TRUE(started.empty());

    EXPECT_EQ((Keys{{"SetupMode", "true"}, {"EnableLogging", "true"}}), sipDuringWizard);
    EXPECT_FALSE(app.GetEtherMode());
    EXPECT_EQ(4, app.GetEtherCard());
    EXPECT_EQ("Harbour Call Recorder Setup", caption);
    EXPECT_EQ("Welcome to Harbour Setup", welcome);
    EXPECT_EQ("Brennisk", company);
    EXPECT_EQ(caption, product);
    EXPECT_EQ("Brennisk", app.GetRegistryKey());
    EXPECT_TRUE(registered);
    EXPECT_EQ(0u, registeredWindow); // the sheet's window did not exist yet
    EXPECT_EQ(std::make_pair(std::string("Active at 100Mbps"), std::string("Active at 1Gbps")), links);
    ASSERT_EQ(1u, boxes.Count());
    EXPECT_EQ("You can Save your settings\nClick 'Finish' on the last page to save settings.",
              boxes.Shown()[0].text);

    // The log kept the folder of the first phase.
    EXPECT_EQ(Root().Join("var/lib/Corvane Setup Wizard/Log/DornaRecorder.txt.txt"),
              Singleton<CQvLogger>::Instance()->CurrentFile());
    EXPECT_TRUE(TempRoot::Exists(Singleton<CQvLogger>::Instance()->CurrentFile()));

    EXPECT_EQ(0, app.ExitInstance());
    EXPECT_EQ((Keys{{"SetupMode", "false"}, {"EnableLogging", "true"}}), SectionKeys(SipFile()));
    EXPECT_EQ(std::vector<std::string>{app.GetAppFolder() + "/DornaRecorder.exe"}, started);
    EXPECT_EQ(BinDir(), app.GetAppFolder());
}

} // namespace
