// The welcome page: device detection in USB mode with its timer, the network
// interface choice and what Next writes in network mode, the playback device
// check.

#include "pages/CIntroDlg.h"
#include "PageTestSupport.h"
#include "pages/CSoundSettings.h"

#include <QComboBox>
#include <QLabel>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{

using namespace ShellTest;

// Runs the wizard's first page against a simulated engine and checks its status text, the buttons
// offered and the files that Next writes. In USB mode a status reaches the page from the engine's
// callback or from the Status helper, and a timer decides when a silent or absent device is
// reported. In network mode the list of interfaces takes the place of the status, and Next stores
// the choice and restarts the engine. The later fixtures replace the source of the playback device
// and the starter of the sound settings through static hooks, which have to be set before Run and
// cleared afterwards.
constexpr int kStatus = 1041;
constexpr int kNetworkLabel = 1109;
constexpr int kNetworkList = 1107;

// The helpers ask the sheet for its page on each call and keep no pointer, so they stay right in
// tests that replace m_sheet.
class ShellIntroPageTest : public PageTest
{
protected:
    CIntroDlg& Intro() { return Sheet().GetIntroPage(); }
    std::string StatusText() { return Intro().GetDlgItemText(kStatus); }
    QComboBox* List() { return Intro().GetDlgItemAs<QComboBox>(kNetworkList); }
    void SelectInterface(int index) { List()->setCurrentIndex(index); }
};

TEST_F(ShellIntroPageTest, UsbModeShowsTheDeviceAsTheEngineReportsIt)
{
    // The script holds at wait until Release is called and then reports status 45, so the state
    // before any report can be checked first.
    ASSERT_EQ(0, m_sim.Load("wait\nstatus 1 45\n"));
    Run(
        [&]
        {
            EXPECT_EQ("Device NOT Detected!", StatusText());
            EXPECT_EQ(PSWIZB_DISABLEDFINISH, Sheet().GetWizardButtons());
            // This is the first wait for a device. After a device has reported itself absent the
            // period is 5000 instead.
            EXPECT_EQ(6000u, Intro().LastDetectionPeriodForTesting());
            EXPECT_TRUE(Intro().GetDlgItem(kNetworkLabel)->isHidden());
            EXPECT_TRUE(Intro().GetDlgItem(kNetworkList)->isHidden());

            const QFont title = Intro().GetDlgItem(1000)->font();
            const QFont text = Intro().GetDlgItem(1001)->font();
            const QFont status = Intro().GetDlgItem(kStatus)->font();
            EXPECT_EQ(23, title.pointSize());
            EXPECT_EQ(10, text.pointSize());
            EXPECT_EQ(13, status.pointSize());
            EXPECT_TRUE(status.bold());
            EXPECT_EQ("Welcome to Corvane Setup Wizard", Intro().GetDlgItemText(1000));

            // The callback the sheet registered brings the engine's status here.
            m_sim.Release();
            EXPECT_TRUE(WaitFor([&] { return StatusText() == "Initializing 045%"; }));
            EXPECT_EQ(PSWIZB_DISABLEDFINISH, Sheet().GetWizardButtons());
            Status(0);
        });
    EXPECT_EQ(0u, m_boxes.Count());
}

TEST_F(ShellIntroPageTest, StatusDecidesTextAndButtons)
{
    struct Case
    {
        int status;
        const char* text;
        DWORD buttons;
    };
    // The number is padded to at least three digits but not cut, so 7 gives 007 and 1000 stays
    // whole. The second 0 shows that Next is offered again after a percentage had taken it away.
    const Case cases[] = {
        {45, "Initializing 045%", PSWIZB_DISABLEDFINISH},
        {0, "Device Present", PSWIZB_NEXT},
        {1000, "Initializing 1000%", PSWIZB_DISABLEDFINISH},
        {7, "Initializing 007%", PSWIZB_DISABLEDFINISH},
        {0, "Device Present", PSWIZB_NEXT},
    };
    Run(
        [&]
        {
            for (const Case& c : cases)
            {
                Status(c.status);
                EXPECT_EQ(c.text, StatusText()) << c.status;
                EXPECT_EQ(c.buttons, Sheet().GetWizardButtons()) << c.status;
            }
            // Coming back to the page offers what the device state allows.
            ASSERT_TRUE(Sheet().PressButton(PSBTN_NEXT));
            ASSERT_TRUE(Sheet().PressButton(PSBTN_BACK));
            EXPECT_EQ(PSWIZB_NEXT, Sheet().GetWizardButtons());
        });
}

TEST_F(ShellIntroPageTest, WarnsOnceWhenNoStatusArrivesInTime)
{
    // Shortens the real waiting time, so the test need not sit through the full period of 6000.
    Intro().SetDetectionTimeScaleForTesting(10);
    Run(
        [&]
        {
            ASSERT_TRUE(WaitFor([&] { return m_boxes.Count() == 1; }));
            EXPECT_EQ("Device NOT Detected!", StatusText());
            EXPECT_EQ(PSWIZB_DISABLEDFINISH, Sheet().GetWizardButtons());
            // Goes on pumping after the first warning, so a timer that repeated would add a second
            // box and fail the count.
            Pump(1500);
        });
    ASSERT_EQ(1u, m_boxes.Count());
    EXPECT_EQ(
        "The Corvane is not plugged into the USB socket!\nPlease plug the USB socket in and click OK.\n",
        m_boxes.Shown()[0].text);
    EXPECT_EQ(MB_OK | MB_ICONEXCLAMATION, m_boxes.Shown()[0].type);
}

// An absent device is only reported when it has not come back within the retry period.
TEST_F(ShellIntroPageTest, AbsentDeviceIsReportedAfterTheRetryPeriod)
{
    Intro().SetDetectionTimeScaleForTesting(10);
    Run(
        [&]
        {
            Status(45);
            Status(-1);
            // The period is given without the scale: 5000 here, although the timer runs shorter.
            EXPECT_EQ(5000u, Intro().LastDetectionPeriodForTesting());
            // The absence alone changes neither text nor buttons; that waits until the period has
            // run out.
            EXPECT_EQ("Initializing 045%", StatusText());
            EXPECT_EQ(PSWIZB_DISABLEDFINISH, Sheet().GetWizardButtons());
            ASSERT_TRUE(WaitFor([&] { return m_boxes.Count() == 1; }));
            EXPECT_EQ("Device NOT Detected!", StatusText());
            EXPECT_EQ(PSWIZB_DISABLEDFINISH, Sheet().GetWizardButtons());
        });
}

TEST_F(ShellIntroPageTest, DeviceBackWithinTheRetryPeriodChangesNothing)
{
    Intro().SetDetectionTimeScaleForTesting(10);
    Run(
        [&]
        {
            Status(0);
            Status(-1);
            EXPECT_EQ(5000u, Intro().LastDetectionPeriodForTesting());
            // The device coming back has to call off the pending report, or the long pump that
            // follows would let it through.
            Status(0);
            Pump(1500); // past both periods
            EXPECT_EQ("Device Present", StatusText());
            EXPECT_EQ(PSWIZB_NEXT, Sheet().GetWizardButtons());
        });
    EXPECT_EQ(0u, m_boxes.Count());
}

TEST_F(ShellIntroPageTest, NetworkModeListsTheInterfacesAndPreselectsTheStoredOne)
{
    const std::vector<Simulator::Interface> interfaces = m_sim.Interfaces();
    ASSERT_FALSE(interfaces.empty());
    const int count = static_cast<int>(interfaces.size());
    struct Case
    {
        int stored;
        int selected;
    };
    // With three interfaces, a stored 2 selects entry 2, while 3 and 8 are out of range and fall
    // back to entry 0.
    for (const Case c : {Case{count - 1, count - 1}, Case{count, 0}, Case{count + 5, 0}})
    {
        SCOPED_TRACE(c.stored);
        // Written before the new sheet is built, so each round starts from its own stored index.
        UseConf({{"EtherMode", "true"}, {"EtherCard", std::to_string(c.stored)}});
        m_sheet = std::make_unique<CWizardSheet>("Corvane Setup Wizard");
        // Assigning m_sheet destroyed the previous sheet, so the application's pointer to its main
        // window has to follow at once.
        m_app.m_pMainWnd = m_sheet.get();
        Run(
            [&]
            {
                ASSERT_EQ(count, List()->count());
                for (int i = 0; i < count; ++i)
                    EXPECT_EQ(interfaces[i].description, List()->itemText(i).toStdString());
                EXPECT_EQ(c.selected, List()->currentIndex());
                EXPECT_FALSE(Intro().GetDlgItem(kNetworkList)->isHidden());
                EXPECT_FALSE(Intro().GetDlgItem(kNetworkLabel)->isHidden());
                EXPECT_EQ("", StatusText());
                EXPECT_EQ(PSWIZB_NEXT, Sheet().GetWizardButtons());
                // Zero means that no detection timer was started in network mode.
                EXPECT_EQ(0u, Intro().LastDetectionPeriodForTesting());
            });
        // Lets the next round begin with a new engine instance.
        CMultiDNREngine::DestroyInstance();
    }
    EXPECT_EQ(0u, m_boxes.Count());
}

TEST_F(ShellIntroPageTest, NetworkNextStoresTheChosenInterface)
{
    const std::vector<Simulator::Interface> interfaces = m_sim.Interfaces();
    ASSERT_FALSE(interfaces.empty());
    // Takes index 2, or the last one where there are fewer: five interfaces give 2, a single one
    // gives 0.
    const int chosen = std::min<int>(2, static_cast<int>(interfaces.size()) - 1);
    UseConf({{"EtherMode", "true"}, {"EtherCard", "0"}, {"Gateway", "10.0.0.1"}});
    TempRoot::WriteFile(SipFile(), SettingsXml({{"SetupMode", "true"}, {"PhoneIP_3", "10.0.0.5"}}));
    Run(
        [&]
        {
            SelectInterface(chosen);
            ASSERT_TRUE(Sheet().PressButton(PSBTN_NEXT));
            EXPECT_EQ(1, Sheet().GetActiveIndex());
        });
    // This file ends up with just three keys, so PhoneIP_3 is gone, and it holds the interface by
    // name. The other file is updated in place: EtherCard takes the index and Gateway stays.
    EXPECT_EQ(
        (Keys{{"SetupMode", "true"}, {"EnableLogging", "true"}, {"CaptureDevice", interfaces[chosen].name}}),
        SectionKeys(SipFile()));
    EXPECT_EQ((Keys{{"EtherMode", "true"}, {"EtherCard", std::to_string(chosen)}, {"Gateway", "10.0.0.1"}}),
              SectionKeys(ConfFile()));
}

// voip-conf.xml gone meanwhile: the update-only write does not create it.
TEST_F(ShellIntroPageTest, NetworkNextDoesNotCreateAMissingConfFile)
{
    UseConf({{"EtherMode", "true"}});
    std::filesystem::remove(ConfFile());
    Run([&] { ASSERT_TRUE(Sheet().PressButton(PSBTN_NEXT)); });
    EXPECT_FALSE(TempRoot::Exists(ConfFile()));
    // Only the missing file is left alone; this one still gets its three keys.
    ASSERT_EQ(3u, SectionKeys(SipFile()).size());
}

// Next restarts the engine, which reads the capture interface when it opens,
// and registers the callback with the new instance.
TEST_F(ShellIntroPageTest, NetworkNextRestartsTheEngine)
{
    // The probe library takes the engine's place. It logs its opening and closing and can fire the
    // registered callback on demand.
    Library probe("libcorvane_probe_engine.so");
    const auto reset = probe.Resolve<void (*)()>("probe_reset");
    const auto takeLog = probe.Resolve<const char* (*)()>("probe_take_log");
    const auto fire = probe.Resolve<int (*)(int, int, int)>("probe_fire");
    reset();
    // Has to come before Run, so that the engine the sheet uses is loaded from the probe.
    CMultiDNREngine::SetLibraryFileForTesting(probe.Path().c_str());
    UseConf({{"EtherMode", "true"}, {"EtherCard", "1"}});
    Run(
        [&]
        {
            EXPECT_EQ(3, List()->count()); // the probe reports three interfaces
            // Discards what the first opening logged, so the text read after Next belongs to the
            // restart alone.
            takeLog();
            ASSERT_TRUE(Sheet().PressButton(PSBTN_NEXT));
            const std::string log = takeLog();
            const std::size_t close = log.find("Close;");
            ASSERT_NE(std::string::npos, close) << log;
            // The search starts at the Close entry, so an Open counts only if it comes after it.
            EXPECT_NE(std::string::npos, log.find("Open;", close)) << log;
            // The new instance's callback reaches the connection page.
            EXPECT_NE(0, fire(1, 1, 45));
            // Status 45 takes Next away on the page now shown, which is how the arrival of the
            // callback becomes visible. The test pumps events while it waits, as the effect need
            // not be there when fire returns.
            EXPECT_TRUE(WaitFor([&] { return Sheet().GetWizardButtons() == PSWIZB_DISABLEDFINISH; }));
        });
    const Keys sip = SectionKeys(SipFile());
    ASSERT_EQ(3u, sip.size());
    // The keys are in file order, so index 2 is CaptureDevice. All 259 characters have to arrive
    // uncut.
    EXPECT_EQ(std::string(259, 'n'), sip[2].second); // the probe fills the whole name buffer
    // Nothing was selected by hand, so the preselected interface 1 is written back.
    EXPECT_EQ("1", SectionKeys(ConfFile())[1].second);
}

// Without the engine library there is no interface: EtherCard 0 and an empty name.
TEST_F(ShellIntroPageTest, NetworkModeWithoutEngineStoresNoInterface)
{
    CMultiDNREngine::SetLibraryFileForTesting("libCorvaneNoSuchEngine.so");
    UseConf({{"EtherMode", "true"}, {"EtherCard", "2"}});
    Run(
        [&]
        {
            EXPECT_EQ(0, List()->count());
            ASSERT_TRUE(Sheet().PressButton(PSBTN_NEXT));
        });
    EXPECT_EQ((Keys{{"SetupMode", "true"}, {"EnableLogging", "true"}, {"CaptureDevice", ""}}),
              SectionKeys(SipFile()));
    // An empty combo box has the current index -1 in Qt. Neither that nor the old 2 may reach the
    // file; 0 is stored.
    EXPECT_EQ("0", SectionKeys(ConfFile())[1].second);
}

// The check runs once the page has been painted, so the scripts wait for it.
class ShellPlaybackCheckTest : public ShellIntroPageTest
{
protected:
    // Both hooks are static and would outlive the fixture, while the device source refers to this
    // object. They are emptied before the base class tears anything down.
    void TearDown() override
    {
        CIntroDlg::SetPlaybackDeviceSourceForTesting({});
        CSoundSettings::SetStarterForTesting({});
        ShellIntroPageTest::TearDown();
    }
    // The default playback device the check finds; counts the checks.
    void UseDevice(const std::string& device)
    {
        // Starts the count anew, so a second run within a test waits for its own check and is not
        // satisfied by the earlier one.
        m_checks = 0;
        // The device name is captured by value, because the source is called long after this
        // function has returned.
        CIntroDlg::SetPlaybackDeviceSourceForTesting(
            [this, device]
            {
                ++m_checks;
                return device;
            });
    }
    void WaitForCheck()
    {
        EXPECT_TRUE(WaitFor([&] { return m_checks > 0; }));
    }

    int m_checks = 0;
};

// Counts the paints of a widget.
class CPaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    // Returning false passes the event on to the widget, so counting does not keep it from
    // painting.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST_F(ShellPlaybackCheckTest, RunsOnceAfterThePageIsFirstPainted)
{
    CPaintCounter counter;
    Intro().installEventFilter(&counter);
    // Stays at -1 if the source is never called, which sets that apart from a check before the
    // first paint, where it would be 0.
    int paintsBeforeCheck = -1;
    bool sheetVisible = false;
    CIntroDlg::SetPlaybackDeviceSourceForTesting(
        [&]
        {
            ++m_checks;
            // Read at the moment of the check; a count taken after the run would include later
            // paints.
            paintsBeforeCheck = counter.paints;
            sheetVisible = Sheet().isVisible();
            return std::string("USB Audio Device");
        });
    Run(
        [&]
        {
            WaitForCheck();
            EXPECT_EQ(1u, m_boxes.Count());
            // Another paint must not bring another check, so the numbers of checks and of boxes
            // both have to stay at 1.
            Intro().repaint();
            Pump(200);
            Status(0);
        });
    EXPECT_EQ(1, m_checks);
    EXPECT_GE(paintsBeforeCheck, 1);
    EXPECT_TRUE(sheetVisible);
    EXPECT_EQ(1u, m_boxes.Count());
}

TEST_F(ShellPlaybackCheckTest, AsksOnlyForTheDevicesOwnAdapter)
{
    struct Case
    {
        const char* device;
        bool asks;
    };
    // The name has to match exactly: a difference in case or one trailing space is enough for the
    // question not to be asked.
    const Case cases[] = {
        {"USB Audio Device", true},
        {"Audio D1", true},
        {"usb audio device", false},
        {"Audio D1 ", false},
        {"Built-in Audio Analog Stereo", false},
        {"", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.device);
        m_boxes.Clear();
        UseDevice(c.device);
        m_sheet = std::make_unique<CWizardSheet>("Corvane Setup Wizard");
        m_app.m_pMainWnd = m_sheet.get();
        Run(
            [&]
            {
                // Waited for in the silent cases too, since a count of zero boxes proves something
                // only once the check has run.
                WaitForCheck();
                Status(0);
            });
        CMultiDNREngine::DestroyInstance();
        EXPECT_EQ(1, m_checks);
        ASSERT_EQ(c.asks ? 1u : 0u, m_boxes.Count());
        if (c.asks)
        {
            EXPECT_EQ("The 'Playback Device' is set to the Velmora\nDo You want to run the Multimedia "
                      "Control Panel "
                      "to correct this?\n\n",
                      m_boxes.Shown()[0].text);
            EXPECT_EQ(MB_YESNO | MB_ICONQUESTION, m_boxes.Shown()[0].type);
        }
    }
}

// Yes opens the desktop's sound settings: pavucontrol when installed, else the
// desktop environment's own.
class ShellSoundSettingsTest : public ShellPlaybackCheckTest
{
protected:
    // Remembers those of the two variables that are set, then leaves PATH with one private, empty
    // folder, so programs installed on the machine cannot affect the search.
    void SetUp() override
    {
        ShellPlaybackCheckTest::SetUp();
        for (const char* name : {"PATH", "XDG_CURRENT_DESKTOP"})
            if (const char* value = std::getenv(name))
                m_saved.emplace_back(name, value);
        m_programs = Root().Join("programs");
        std::filesystem::remove_all(m_programs);
        std::filesystem::create_directories(m_programs);
        ::setenv("PATH", m_programs.c_str(), 1);
    }
    // XDG_CURRENT_DESKTOP may not have been set before the test and is then absent from m_saved.
    // Unsetting it first and writing back the saved values afterwards is right in both situations.
    void TearDown() override
    {
        ::unsetenv("XDG_CURRENT_DESKTOP");
        for (const auto& [name, value] : m_saved)
            ::setenv(name.c_str(), value.c_str(), 1);
        ShellPlaybackCheckTest::TearDown();
    }
    // The temporary stream closes at the end of its statement, so the script is written out before
    // its permissions are set. Without the right to execute, a search of PATH would not take the
    // file for a program.
    void Install(const std::string& program)
    {
        const std::string path = m_programs + "/" + program;
        std::ofstream(path) << "#!/bin/sh\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

    std::string m_programs;
    std::vector<std::pair<std::string, std::string>> m_saved;
};

TEST_F(ShellSoundSettingsTest, ChoosesTheSoundSettingsProgram)
{
    struct Case
    {
        std::vector<std::string> installed;
        const char* desktop;
        std::string program;
        std::vector<std::string> arguments;
    };
    // pavucontrol wins even where the desktop's own program is present. The desktop variable can
    // be a list, as in ubuntu:GNOME, where one matching entry is enough. The fourth case shows
    // that an installed program of another desktop is not used.
    const Case cases[] = {
        {{"pavucontrol", "gnome-control-center"}, "GNOME", "pavucontrol", {}},
        {{"gnome-control-center"}, "ubuntu:GNOME", "gnome-control-center", {"sound"}},
        {{"systemsettings"}, "KDE", "systemsettings", {"kcm_pulseaudio"}},
        {{"gnome-control-center"}, "KDE", "", {}},
        {{}, "GNOME", "", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.desktop + std::string(" ") + c.program);
        // Emptied for each case, or a pavucontrol left from the first one would win in all that
        // follow.
        std::filesystem::remove_all(m_programs);
        std::filesystem::create_directories(m_programs);
        for (const std::string& program : c.installed)
            Install(program);
        ::setenv("XDG_CURRENT_DESKTOP", c.desktop, 1);
        const CSoundSettings::Command found = CSoundSettings::Find();
        // A program is returned with its full path in the private folder, and as an empty string
        // when none was found.
        EXPECT_EQ(c.program.empty() ? "" : m_programs + "/" + c.program, found.program);
        EXPECT_EQ(c.arguments, found.arguments);
    }
}

TEST_F(ShellSoundSettingsTest, YesStartsTheSoundSettings)
{
    Install("pavucontrol");
    std::vector<std::string> started;
    // Records the command in place of running it; returning true reports that the start succeeded.
    CSoundSettings::SetStarterForTesting(
        [&](const CSoundSettings::Command& command)
        {
            started.push_back(command.program);
            return true;
        });
    // Used for both runs. It reaches the sheet through the fixture, so the second run works on the
    // new sheet.
    const auto script = [&]
    {
        WaitForCheck();
        Status(0);
    };
    UseDevice("USB Audio Device");
    m_boxes.QueueAnswer(IDYES);
    Run(script);
    EXPECT_EQ(std::vector<std::string>{m_programs + "/pavucontrol"}, started);

    // The second run answers No. It needs a new sheet, as the check is made only once for a page
    // however long it is shown.
    started.clear();
    UseDevice("USB Audio Device");
    m_boxes.QueueAnswer(IDNO);
    CMultiDNREngine::DestroyInstance();
    m_sheet = std::make_unique<CWizardSheet>("Corvane Setup Wizard");
    m_app.m_pMainWnd = m_sheet.get();
    Run(script);
    // The check did run again, so the empty list comes from the answer and not from a question
    // that was never reached.
    EXPECT_EQ(1, m_checks);
    EXPECT_TRUE(started.empty());
}

// Yes with no sound settings program to start says so.
TEST_F(ShellSoundSettingsTest, YesWithoutASoundSettingsProgramSaysSo)
{
    // Nothing is installed here, so PATH leads to an empty folder and Yes finds no program to
    // start.
    UseDevice("USB Audio Device");
    m_boxes.QueueAnswer(IDYES);
    Run(
        [&]
        {
            WaitForCheck();
            Status(0);
        });
    // The question is the first box and the notice the second, which is why index 1 is examined.
    ASSERT_EQ(2u, m_boxes.Count());
    EXPECT_EQ("No sound settings program could be started.\nPlease choose another playback device in your "
              "desktop's sound settings.",
              m_boxes.Shown()[1].text);
    EXPECT_EQ(MB_OK | MB_ICONEXCLAMATION, m_boxes.Shown()[1].type);
}

} // namespace
