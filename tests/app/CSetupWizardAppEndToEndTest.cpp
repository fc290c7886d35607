// The real program as a process in a temporary root, against the stand-in
// recorder: the recorder stopped and started again, voip-sip.xml in setup and
// normal mode, a recorder that will not go or does not answer, a second copy
// of the wizard, and broken files with the engine library missing. The
// program ends the way Cancel does on SIGTERM, which is how the tests close it.

#include "CRecorderProcess.h"
#include "SettingsFiles.h"
#include "SharedFolderLayout.h"
#include "TempRoot.h"
#include "TestAccounts.h"
#include "WaitUntil.h"
#include "platform/InstanceRegistration.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

const char* const kBlockName = "d87a5b9d-a0d4-4b0a-a9e2-b68380b2e4b9_CInstanceChecker_MMF";

std::string BinDir()
{
    const char* bin = std::getenv("CORVANE_BIN_DIR");
    return bin ? bin : ".";
}

using TestWait::WaitUntil;

using Keys = SettingsKeys;

// The wizard program, ended by the test (or killed when the test fails).
class WizardProcess
{
public:
    explicit WizardProcess(const std::string& program = BinDir() + "/CorvaneSetupWizard") : m_program(program)
    {
    }
    ~WizardProcess()
    {
        if (m_process.state() != QProcess::NotRunning)
        {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    bool Start(const std::string& root)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("CORVANE_ROOT", QString::fromStdString(root));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        // The recorder the wizard starts at exit records here and ends by itself.
        environment.insert("CORVANE_RECORDER_LOG", QString::fromStdString(CRecorderProcess::LogPath()));
        environment.insert("CORVANE_RECORDER_EXIT_AFTER_MS", "30000");
        // The wizard is still registered while it starts the recorder; on a
        // busy machine the recorder may try before the wizard has gone.
        environment.insert("CORVANE_RECORDER_REGISTER_WAIT_MS", "20000");
        environment.insert("CORVANE_SIM_SCENARIO", QString::fromStdString(root + "/scenario.txt"));
        std::ofstream(root + "/scenario.txt") << "status 1 0\n";
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QString::fromStdString(m_program), {});
        m_clock.start();
        return m_process.waitForStarted(10000);
    }

    // The program handles SIGTERM from here on.
    bool WaitUntilListening()
    {
        const std::string status = "/proc/" + std::to_string(m_process.processId()) + "/status";
        return WaitUntil(
            [&]
            {
                std::ifstream file(status);
                for (std::string line; std::getline(file, line);)
                    if (line.rfind("SigCgt:", 0) == 0)
                        return (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGTERM - 1))) != 0;
                return false;
            });
    }

    void Terminate() { ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM); }

    // The exit code, or -1 when it did not end normally in time.
    int WaitForExit(int milliseconds = 15000)
    {
        if (!m_process.waitForFinished(milliseconds))
            return -1;
        m_elapsedMs = m_clock.elapsed();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    bool IsRunning() const { return m_process.state() == QProcess::Running; }
    qint64 ElapsedMs() const { return m_elapsedMs; }

private:
    std::string m_program;
    QProcess m_process;
    QElapsedTimer m_clock;
    qint64 m_elapsedMs = 0;
};

class ShellEndToEndTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Recorders the wizard started are detached from us: end them by their id.
        for (const std::string& line : CRecorderProcess().LogLines("start pid="))
        {
            const pid_t pid = static_cast<pid_t>(std::stol(line.substr(10)));
            if (std::find(m_ours.begin(), m_ours.end(), pid) == m_ours.end())
                ::kill(pid, SIGKILL);
        }
    }

    std::string SipFile() const { return m_root.Join("var/lib/Brennisk/Configuration/voip-sip.xml"); }
    std::string ConfFile() const { return m_root.Join("var/lib/Brennisk/Configuration/voip-conf.xml"); }
    std::string BrandingFile() const
    {
        return m_root.Join("var/lib/Brennisk/Dorna Recorder/Configuration/branding.xml");
    }

    std::vector<std::string> RecorderLog(const std::string& prefix) const
    {
        return CRecorderProcess().LogLines(prefix);
    }

    // A recorder start line of the program the wizard runs at exit.
    static std::string RestartLine(const std::string& bin)
    {
        return "argc=1 argv0=" + bin + "/DornaRecorder.exe";
    }

    void NoteOurRecorder()
    {
        for (const std::string& line : RecorderLog("start pid="))
            m_ours.push_back(static_cast<pid_t>(std::stol(line.substr(10))));
    }

    // The wizard is up: voip-sip.xml in setup mode, the copy registered and
    // SIGTERM handled.
    void WaitUntilInSetupMode(WizardProcess& wizard)
    {
        ASSERT_TRUE(WaitUntil(
            [&] {
                return SectionKeys(SipFile()) == Keys{{"SetupMode", "true"}, {"EnableLogging", "true"}};
            }));
        ASSERT_TRUE(WaitUntil([] { return InstanceRegistration::IsRegistered(kBlockName); }));
        ASSERT_TRUE(wizard.WaitUntilListening());
    }

    // Ends the wizard the way Cancel does: voip-sip.xml goes back to normal mode.
    void EndInNormalMode(WizardProcess& wizard)
    {
        wizard.Terminate();
        EXPECT_EQ(0, wizard.WaitForExit());
        EXPECT_EQ((Keys{{"SetupMode", "false"}, {"EnableLogging", "false"}}), SectionKeys(SipFile()));
    }

    TempRoot m_root;
    std::vector<pid_t> m_ours;
};

// The recorder has a dialog open: each attempt's first request closes the
// dialog, the second the recorder. Cancel restarts the recorder, and
// voip-sip.xml, recreated for setup mode, goes back to normal mode.
TEST_F(ShellEndToEndTest, StopsTheRecorderAndStartsItAgainAtExit)
{
    TempRoot::WriteFile(SipFile(), SettingsXml({{"SetupMode", "false"}, {"PhoneIP_3", "10.0.0.5"}}));
    CRecorderProcess recorder(CRecorderProcess::Options{{"DIALOG", "1"}});
    ASSERT_TRUE(recorder.Start());
    NoteOurRecorder();

    WizardProcess wizard;
    ASSERT_TRUE(wizard.Start(m_root.Path()));
    EXPECT_EQ(0, recorder.WaitForExit());
    EXPECT_EQ((std::vector<std::string>{"close code=0 closed=dialog", "close code=0 closed=window"}),
              RecorderLog("close"));
    ASSERT_NO_FATAL_FAILURE(WaitUntilInSetupMode(wizard));

    EndInNormalMode(wizard);
    ASSERT_TRUE(WaitUntil([&] { return RecorderLog("start").size() == 2; }));
    EXPECT_NE(std::string::npos, RecorderLog("start")[1].find(RestartLine(BinDir())));
    // The new recorder can register: the wizard's registration ended with it.
    EXPECT_TRUE(WaitUntil([&] { return RecorderLog("registered").size() == 2; }));
}

// A recorder that stays: thirty attempts of two requests, then the message and
// exit code 0 with nothing of the shutdown: no file touched, no recorder started.
TEST_F(ShellEndToEndTest, GivesUpOnARecorderThatStays)
{
    const std::string before = SettingsXml({{"SetupMode", "false"}, {"PhoneIP_3", "10.0.0.5"}});
    TempRoot::WriteFile(SipFile(), before);
    CRecorderProcess recorder(CRecorderProcess::Options{{"CLOSE_AFTER", "0"}});
    ASSERT_TRUE(recorder.Start());
    NoteOurRecorder();

    WizardProcess wizard;
    ASSERT_TRUE(wizard.Start(m_root.Path()));
    ASSERT_TRUE(wizard.WaitUntilListening());
    ASSERT_TRUE(WaitUntil([&] { return RecorderLog("close code=0 kept=window").size() >= 60; }));
    wizard.Terminate(); // answers the message box
    EXPECT_EQ(0, wizard.WaitForExit());
    EXPECT_GE(wizard.ElapsedMs(), 30 * 50);
    EXPECT_EQ(60u, RecorderLog("close").size());
    EXPECT_EQ(before, TempRoot::ReadFile(SipFile()));
    // A recorder the wizard started on its way out would log its start
    // later: the pause only gives that the time to show, and passes however
    // slow the machine is.
    QThread::msleep(300);
    EXPECT_EQ(1u, RecorderLog("start").size());
    recorder.Kill();
}

// A recorder that leaves only at the second request of the 30th attempt was
// still registered at the 30th check: the wizard gives up all the same.
TEST_F(ShellEndToEndTest, GivesUpOnARecorderThatLeavesAtTheLastAttempt)
{
    CRecorderProcess recorder(CRecorderProcess::Options{{"CLOSE_AFTER", "60"}});
    ASSERT_TRUE(recorder.Start());
    NoteOurRecorder();

    WizardProcess wizard;
    ASSERT_TRUE(wizard.Start(m_root.Path()));
    ASSERT_TRUE(wizard.WaitUntilListening());
    EXPECT_EQ(0, recorder.WaitForExit());
    EXPECT_EQ(1u, RecorderLog("close code=0 closed=window").size());
    wizard.Terminate(); // answers the message box
    EXPECT_EQ(0, wizard.WaitForExit());
    EXPECT_EQ(60u, RecorderLog("close").size());
    EXPECT_FALSE(TempRoot::Exists(SipFile()));
    // A recorder the wizard started on its way out would log its start
    // later: the pause only gives that the time to show, and passes however
    // slow the machine is.
    QThread::msleep(300);
    EXPECT_EQ(1u, RecorderLog("start").size());
}

// A recorder that never answers holds each request only up to the reply
// timeout; start-up still gives up and ends.
TEST_F(ShellEndToEndTest, GivesUpOnARecorderThatDoesNotAnswer)
{
    CRecorderProcess recorder(CRecorderProcess::Options{{"HANG", "1"}});
    ASSERT_TRUE(recorder.Start());
    NoteOurRecorder();

    WizardProcess wizard;
    ASSERT_TRUE(wizard.Start(m_root.Path()));
    ASSERT_TRUE(wizard.WaitUntilListening());
    wizard.Terminate(); // handled once the message box is up
    EXPECT_EQ(0, wizard.WaitForExit(30000));
    EXPECT_EQ(std::vector<std::string>{"close code=0 hang"}, RecorderLog("close"));
    EXPECT_FALSE(TempRoot::Exists(SipFile()));
    recorder.Kill();
}

// The first copy registered before its window existed: the second copy's
// requests reach no window, it gives up, and the first goes on unharmed.
TEST_F(ShellEndToEndTest, SecondCopyGivesUpAndLeavesTheFirstAlone)
{
    WizardProcess first;
    ASSERT_TRUE(first.Start(m_root.Path()));
    ASSERT_TRUE(WaitUntil([] { return InstanceRegistration::IsRegistered(kBlockName); }));
    ASSERT_TRUE(first.WaitUntilListening());
    HWND32 window = 1;
    ASSERT_TRUE(InstanceRegistration::QueryWindow(kBlockName, window));
    EXPECT_EQ(0u, window);

    WizardProcess second;
    ASSERT_TRUE(second.Start(m_root.Path()));
    ASSERT_TRUE(second.WaitUntilListening());
    second.Terminate(); // answers its message box
    EXPECT_EQ(0, second.WaitForExit());
    EXPECT_GE(second.ElapsedMs(), 30 * 50);

    EXPECT_TRUE(first.IsRunning());
    EXPECT_EQ((Keys{{"SetupMode", "true"}, {"EnableLogging", "true"}}), SectionKeys(SipFile()));
    EXPECT_TRUE(RecorderLog("start").empty());

    EndInNormalMode(first);
    EXPECT_TRUE(WaitUntil([&] { return RecorderLog("start").size() == 1; }));
}

// Broken configuration files and no engine library beside the program: the
// wizard starts in USB mode with its own resources and ends normally; the
// recorder program is not there either, which is not reported.
TEST_F(ShellEndToEndTest, RunsWithBrokenFilesAndWithoutEngine)
{
    const std::string folder = m_root.Join("program");
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(BinDir() + "/CorvaneSetupWizard", folder + "/CorvaneSetupWizard");
    TempRoot::WriteFile(SipFile(), "<profile version=\"1\"><section name=\"settings\"><SetupMode>");
    TempRoot::WriteFile(ConfFile(), "\x01\x02 not xml");
    TempRoot::WriteFile(BrandingFile(), "<profile/>");

    WizardProcess wizard(folder + "/CorvaneSetupWizard");
    ASSERT_TRUE(wizard.Start(m_root.Path()));
    ASSERT_NO_FATAL_FAILURE(WaitUntilInSetupMode(wizard));
    EndInNormalMode(wizard);
    EXPECT_TRUE(RecorderLog("start").empty());
}

// Root's wizard in a root laid out as installed, with members of the group
// who try to turn it against a root-only file or folder.
class SharedFolderEndToEndTest : public ShellEndToEndTest
{
protected:
    void SetUp() override
    {
        if (!m_accounts.Available())
            GTEST_SKIP() << "needs root to create a group and users";
        m_member = m_accounts.AddUser(true);
        m_other = m_accounts.AddUser(true);
        ASSERT_NE(0u, m_member);
        ASSERT_NE(0u, m_other);
        m_layout = std::make_unique<SharedFolderLayout>(m_root, m_accounts.GroupId());
        ASSERT_TRUE(m_layout->Install());
    }

    // One run of root's wizard, ended by a signal.
    void RunWizard()
    {
        WizardProcess wizard;
        ASSERT_TRUE(wizard.Start(m_root.Path()));
        ASSERT_TRUE(wizard.WaitUntilListening());
        ASSERT_TRUE(WaitUntil([] { return InstanceRegistration::IsRegistered(kBlockName); }));
        wizard.Terminate();
        EXPECT_EQ(0, wizard.WaitForExit());
        // Restarted as on Cancel; known to TearDown, which ends it.
        EXPECT_TRUE(WaitUntil([&] { return !RecorderLog("start pid=").empty(); }));
    }

    std::string WizardLogFile() const { return m_layout->WizardLog() + "DornaRecorder.txt.txt"; }

    std::vector<std::string> PrivateNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_layout->PrivateFolder()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    TestAccounts m_accounts;
    uid_t m_member = 0;
    uid_t m_other = 0;
    std::unique_ptr<SharedFolderLayout> m_layout;
};

// A link at the log's name: root's wizard logs nothing through it.
TEST_F(SharedFolderEndToEndTest, LinkAtTheLogNameIsNotFollowed)
{
    const std::string secret = m_layout->Secret();
    const std::string log = WizardLogFile();
    ASSERT_EQ(0, TestAccounts::RunAs(m_member,
                                     [&] { return ::symlink(secret.c_str(), log.c_str()) == 0 ? 0 : 1; }));
    RunWizard();
    EXPECT_EQ("root only\n", TempRoot::ReadFile(secret));
}

// As installed before, when the maker's folder was the group's too: a member
// swaps the configuration folder for a link to a root-only folder.
TEST_F(SharedFolderEndToEndTest, ConfigurationFolderSwappedForALinkIsRefused)
{
    ASSERT_TRUE(m_layout->Folder("var/lib/Brennisk", 02775, m_accounts.GroupId()));
    const std::string folder = m_root.Join("var/lib/Brennisk/Configuration");
    const std::string target = m_layout->PrivateFolder();
    ASSERT_EQ(0, TestAccounts::RunAs(m_member,
                                     [&]
                                     {
                                         if (::rename(folder.c_str(), (folder + ".moved").c_str()) != 0)
                                             return 1;
                                         return ::symlink(target.c_str(), folder.c_str()) == 0 ? 0 : 2;
                                     }));
    RunWizard();
    EXPECT_EQ(std::vector<std::string>{"secret.txt"}, PrivateNames());
}

// A missing log folder is made again as installed, and the log in it is the
// group's: the other member's run may append to it.
TEST_F(SharedFolderEndToEndTest, MissingLogFolderIsMadeAgainForTheGroup)
{
    std::filesystem::remove_all(m_layout->WizardLog());
    const mode_t previous = ::umask(022);
    RunWizard();
    ::umask(previous);
    struct stat info = {};
    ASSERT_EQ(0, ::lstat(m_layout->WizardLog().c_str(), &info));
    EXPECT_EQ(02775u, info.st_mode & 07777);
    EXPECT_EQ(0u, info.st_uid);
    EXPECT_EQ(m_accounts.GroupId(), info.st_gid);
    ASSERT_EQ(0, ::lstat(WizardLogFile().c_str(), &info));
    EXPECT_EQ(0660u, info.st_mode & 07777);
    EXPECT_EQ(m_accounts.GroupId(), info.st_gid);
    const std::string log = WizardLogFile();
    EXPECT_EQ(0, TestAccounts::RunAs(m_other,
                                     [&]
                                     {
                                         std::FILE* file = std::fopen(log.c_str(), "a");
                                         return file && std::fclose(file) == 0 ? 0 : 1;
                                     }));
}

// A member's own file hard-linked at voip-sip.xml: root's start-up neither
// writes through it nor makes it the member's file.
TEST_F(SharedFolderEndToEndTest, HardLinkAtTheSettingsFileIsRefused)
{
    const std::string own = m_layout->MakerConfiguration() + ".mine";
    const std::string sip = SipFile();
    const std::string content = SettingsXml({{"SetupMode", "false"}});
    ASSERT_EQ(0, TestAccounts::RunAs(m_member,
                                     [&]
                                     {
                                         // Private: the member's own group, not the folder's.
                                         if (!TempRoot::WriteFile(own, content) ||
                                             ::chmod(own.c_str(), 0600) != 0 ||
                                             ::chown(own.c_str(), static_cast<uid_t>(-1), ::getgid()) != 0)
                                             return 1;
                                         return ::link(own.c_str(), sip.c_str()) == 0 ? 0 : 2;
                                     }));
    RunWizard();
    EXPECT_EQ(content, TempRoot::ReadFile(own));
    struct stat info = {};
    ASSERT_EQ(0, ::lstat(sip.c_str(), &info));
    // Refused (still the link) or replaced by a file of the group.
    if (info.st_nlink == 1)
    {
        EXPECT_EQ(m_accounts.GroupId(), info.st_gid);
    }
}

} // namespace
