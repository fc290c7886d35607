// Start-up with a resources module that cannot be used: the user is told,
// start-up ends, and shutdown still runs in full.

#include "ShellTestSupport.h"
#include "app/CSetupWizardApp.h"
#include "platform/CMessageBoxRecorder.h"
#include "platform/Process.h"

#include <filesystem>

namespace
{

using namespace ShellTest;

std::string BrandingFile()
{
    return Root().Join("var/lib/Brennisk/Dorna Recorder/Configuration/branding.xml");
}

TEST(ShellStartupFailureTest, UnusableResourcesModuleEndsStartUpButNotShutdown)
{
    App();
    const char* const names[] = {
        "libCorvaneNoSuchModule.so",      // missing
        "libCorvaneResNotAModule.so",     // a library, but no resources module
        "../bin/libCorvaneResExample.so", // a path: only bare names are loaded
        "Corvane_Manual.pdf",             // no library at all
    };
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        CMessageBoxRecorder boxes;
        const RecordedStarts starts;
        const std::vector<std::string>& started = starts.Programs();
        TempRoot::WriteFile(BrandingFile(), SettingsXml({{"SetupResourceFile", name}}));
        TempRoot::WriteFile(SipFile(), SettingsXml({{"SetupMode", "true"}, {"PhoneIP_3", "10.0.0.5"}}));

        CSetupWizardApp app;
        EXPECT_FALSE(app.InitInstance());
        ASSERT_EQ(1u, boxes.Count());
        const MessageBoxRequest box = boxes.Shown()[0];
        EXPECT_EQ("Unable to locate the resources file\n\n(" + std::string(name) +
                      ")\n\nin the system path. Unable to continue.",
                  box.text);
        EXPECT_EQ("Initialization error", box.caption);
        EXPECT_EQ(MB_OK | MB_ICONERROR, box.type);
        EXPECT_FALSE(box.hasOwner);
        // Start-up stopped before setup mode: the file is as it was.
        EXPECT_EQ((Keys{{"SetupMode", "true"}, {"PhoneIP_3", "10.0.0.5"}}), SectionKeys(SipFile()));
        EXPECT_TRUE(started.empty());

        EXPECT_EQ(0, app.ExitInstance());
        EXPECT_EQ((Keys{{"SetupMode", "false"}, {"PhoneIP_3", "10.0.0.5"}, {"EnableLogging", "false"}}),
                  SectionKeys(SipFile()));
        EXPECT_EQ(std::vector<std::string>{BinDir() + "/DornaRecorder.exe"}, started);
    }
}

// Missing or malformed files around start-up change nothing that matters:
// no module (own resources), USB mode, and shutdown leaves a missing
// voip-sip.xml missing.
TEST(ShellStartupFailureTest, MalformedBrandingAndNetworkSettingsFallBackToDefaults)
{
    App();
    TempRoot::WriteFile(BrandingFile(),
                        "<profile version=\"1\"><section name=\"settings\"><SetupResourceFile>");
    TempRoot::WriteFile(ConfFile(), "not xml at all");
    CSetupWizardApp app;
    app.ReadNetworkSettings();
    EXPECT_FALSE(app.GetEtherMode());
    EXPECT_EQ(0, app.GetEtherCard());

    std::filesystem::remove(SipFile());
    Process::SetStarterForTesting([](const std::string&) { return false; }); // a recorder that cannot start
    EXPECT_EQ(0, app.ExitInstance());
    EXPECT_FALSE(TempRoot::Exists(SipFile()));
    Process::SetStarterForTesting({});
}

} // namespace
