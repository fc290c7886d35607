// The connection page: the link status of both Ethernet ports, read from the
// engine on activation, and the log lines of its activation.

#include "pages/CModeDlg.h"
#include "PageTestSupport.h"
#include "config/CMySettings.h"
#include "support/CQvLogger.h"
#include "support/Singleton.h"

#include <filesystem>
#include <regex>

namespace
{

using namespace ShellTest;

// The two texts that ShowLinkStatus fills; Links() returns them in this order, Ethernet 0 first.
constexpr int kEthernet0 = 1045;
constexpr int kEthernet1 = 1046;

// Drives the page inside the wizard sheet: ShowMode brings it up with Next, and Links reads the
// two port texts from the controls, so the tests compare what the user sees rather than a state
// held in the page.
class ShellModePageTest : public PageTest
{
protected:
    CModeDlg& Mode() { return Sheet().GetModePage(); }
    std::pair<std::string, std::string> Links()
    {
        return {Mode().GetDlgItemText(kEthernet0), Mode().GetDlgItemText(kEthernet1)};
    }
    // ASSERT_* returns from this helper only: if the page does not come up, the test is marked as
    // failed but the caller's next lines still run.
    void ShowMode()
    {
        Status(0);
        ASSERT_TRUE(Sheet().PressButton(PSBTN_NEXT));
        ASSERT_EQ(1, Sheet().GetActiveIndex());
    }
};

TEST_F(ShellModePageTest, ShowsBothPortsOfALinkStatusWord)
{
    struct Case
    {
        int word;
        const char* ethernet0;
        const char* ethernet1;
    };
    // The low byte is Ethernet 0, the next byte Ethernet 1. In each, bit 0 means active and the
    // two bits above it give the speed: 0 is 10Mbps, 1 is 100Mbps, 2 is 1Gbps, 3 is 10Gbps. So
    // 0x0503 splits into 0x03 (active, speed 1) and 0x05 (active, speed 2), while 0x06 carries a
    // speed but lacks bit 0 and reads as inactive.
    const Case cases[] = {
        {0x0503, "Active at 100Mbps", "Active at 1Gbps"},
        {0x0006, "Inactive", "Inactive"},
        {0x0007, "Active at 10Gbps", "Inactive"},
        {0x0100, "Inactive", "Active at 10Mbps"},
        {0x0001, "Active at 10Mbps", "Inactive"},
        {0x7F0F0003, "Active at 100Mbps", "Inactive"}, // bits above 15 do not count
    };
    Run(
        [&]
        {
            ShowMode();
            for (const Case& c : cases)
            {
                // The word is handed to the page directly, on the same page for each case, so a
                // text left over from the case before would show up as a mismatch.
                Mode().ShowLinkStatus(1, c.word);
                EXPECT_EQ(std::make_pair(std::string(c.ethernet0), std::string(c.ethernet1)), Links())
                    << std::hex << c.word;
            }
        });
}

// Activation reads call information item 10 afresh and enables Back, Next and Help.
TEST_F(ShellModePageTest, ActivationReadsTheLinkStatusFromTheEngine)
{
    // Held until the sheet is up: an event played before the wizard has set
    // its callback is lost.
    ASSERT_EQ(0, m_sim.Load("wait\nlink 1 0x0503\n"));
    Run(
        [&]
        {
            m_sim.Release();
            // The link line is the second step of the script. Waiting for it puts the word into
            // the engine before ShowMode activates the page, which reads it at that moment.
            ASSERT_TRUE(m_sim.WaitStep(2));
            ShowMode();
            EXPECT_EQ(std::make_pair(std::string("Active at 100Mbps"), std::string("Active at 1Gbps")),
                      Links());
            // Compared for equality, so a Finish button enabled on this page would fail too.
            EXPECT_EQ(PSWIZB_BACK | PSWIZB_NEXT, Sheet().GetWizardButtons());
            EXPECT_EQ("Click on 'Help' for more information about the different connection methods.",
                      Mode().GetDlgItemText(1012));
            EXPECT_EQ("Connection Details:", Mode().GetDlgItemText(1013));
            EXPECT_TRUE(Mode().GetDlgItem(1013)->font().bold());
            EXPECT_EQ(13, Mode().GetDlgItem(1013)->font().pointSize());
            EXPECT_EQ(10, Mode().GetDlgItem(1012)->font().pointSize());
        });
}

// The engine's "n/a" without a library reads as 0: both ports inactive.
TEST_F(ShellModePageTest, WithoutEngineBothPortsAreInactive)
{
    // Named before Run, so that sheet and page find no library from the start.
    CMultiDNREngine::SetLibraryFileForTesting("libCorvaneNoSuchEngine.so");
    Run(
        [&]
        {
            ShowMode();
            EXPECT_EQ(std::make_pair(std::string("Inactive"), std::string("Inactive")), Links());
        });
}

TEST_F(ShellModePageTest, ActivationWritesTheEngineInformationWhenLogging)
{
    const std::string logFolder = Root().Join("mode-log/");
    std::filesystem::create_directories(logFolder);
    // Logger and settings are singletons shared with the code under test: the folder, name and
    // switch set here are the ones the page uses.
    const std::shared_ptr<CQvLogger> log = Singleton<CQvLogger>::Instance();
    log->SetFolder(logFolder.c_str());
    log->SetName("Mode");
    const std::shared_ptr<CMySettings> settings = Singleton<CMySettings>::Instance();
    TempRoot::WriteFile(CMySettings::MakerConfigFilePath(), SettingsXml({{"EnableLogging", "1"}}));
    // The switch is written to the file first and takes effect through this reload.
    settings->LoadGlobal();
    settings->SetCurrentPort(0);                    // port 2 becomes current with its first event
    ASSERT_EQ(0, m_sim.Load("wait\nstatus 2 0\n")); // held until the callback is set
    Run(
        [&]
        {
            m_sim.Release();
            ASSERT_TRUE(m_sim.WaitStep(2));
            ShowMode();
        });
    // The settings object outlives this test, so logging is switched off again, in the file and in
    // memory, before other tests run.
    TempRoot::WriteFile(CMySettings::MakerConfigFilePath(), SettingsXml({{"EnableLogging", "0"}}));
    settings->LoadGlobal();

    const std::string text = TempRoot::ReadFile(log->CurrentFile());
    // Matches a stamp such as "2024/01/31 09:05:07.123 : ".
    const std::string stamp = R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3} : )";
    const std::string lines[] = {
        "CModeDlg::OnSetActive\\(\\)",
        "MP_GetSwType                          MultiDnR Substitute Engine",
        "MP_GetSwVersion                       1\\.0\\.0",
        "MP_GetDataFormat                      6",
        "MP_GetMaxNumPorts                     8",
        "MP_GetIfSerialNo                      2400102",
        "MP_GetStatus                          0",
        "MP_GetCallState                       0",
        "MP_GetIfType                          Corvane",
    };
    // The stamped lines are joined with nothing between them, so they must follow each other
    // directly and in this order; regex_search still allows other log text before and after the
    // block. The entries are regular expressions themselves, hence the escaped dots and brackets.
    std::string pattern;
    for (const std::string& line : lines)
        pattern += stamp + line + "\n";
    EXPECT_TRUE(std::regex_search(text, std::regex(pattern))) << text;
}

} // namespace
