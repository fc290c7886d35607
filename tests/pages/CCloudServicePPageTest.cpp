// The cloud backup page: the enable rule, the data exchange both ways,
// validation in its order with the focus moved, and cloud.xml at Finish,
// read back through the configuration store; failures to save are told
// and keep the wizard open.

#include "pages/CCloudServicePPage.h"
#include "PageTestSupport.h"
#include "config/CFieldKey.h"
#include "config/CSettingsSection.h"
#include "resources/CIpAddressEdit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <filesystem>

namespace
{

using namespace ShellTest;

// Drives the wizard sheet to the page at index 3, works its controls and checks what Finish leaves
// behind: the message boxes recorded in m_boxes, the state of the sheet and the files on disk. The
// page takes its starting values from the shared CloudServiceSettings instance, so stored values
// have to be set before Run. Controls are used inside the script given to Run, while saved files
// are checked after it, through a newly built CloudServiceSettings. A window handle of 0 means
// that the wizard has closed.
constexpr int kCloudPage = 3;

// The shared settings instance and the field key file outlive a single test, so both are reset
// before and after each one. Tests therefore start without a field key, and one that is to save a
// password has to call InstallFieldKey first.
class ShellCloudPageTest : public PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        ResetCloudSettings();
        std::filesystem::remove(CFieldKey::FilePath());
        // The file starts with SetupMode alone, so a FilterOnMAC key found in it later was written
        // during the run.
        TempRoot::WriteFile(SipFile(), SettingsXml({{"SetupMode", "true"}}));
    }
    void TearDown() override
    {
        std::filesystem::remove(CFieldKey::FilePath());
        ResetCloudSettings();
        PageTest::TearDown();
    }

    // The cast is unchecked: index 3 has to be the cloud page, or the helpers below work on the
    // wrong object.
    CCloudServicePPage& Cloud() { return *static_cast<CCloudServicePPage*>(Sheet().GetPage(kCloudPage)); }
    // Goes the way a user does: status 0 makes the first page offer Next, then three steps lead
    // from page 0 to page 3. A failed ASSERT leaves only this function, so the calling script runs
    // on after it.
    void ShowCloud()
    {
        Status(0);
        for (int step = 0; step < 3; ++step)
            ASSERT_TRUE(Sheet().PressButton(PSBTN_NEXT));
        ASSERT_EQ(kCloudPage, Sheet().GetActiveIndex());
    }
    // click() does nothing on a disabled button, so the switches have to be turned on in the order
    // in which they enable each other: 1012, then 1006, then 1008.
    void Click(int id) { static_cast<QAbstractButton*>(Cloud().GetDlgItem(id))->click(); }
    void Type(int id, const std::string& text) { Cloud().SetDlgItemText(id, text); }
    CIpAddressEdit& Address() { return *Cloud().GetDlgItemAs<CIpAddressEdit>(1009); }
    bool Enabled(int id) { return Cloud().GetDlgItem(id)->isEnabled(); }
    // A composite control hands its focus to a proxy, so the proxy is the widget to ask about
    // where there is one. One of three answers is enough; the last, the page's own focusWidget(),
    // can hold even when the window is not active.
    bool Focused(int id)
    {
        QWidget* focus = Cloud().GetDlgItem(id)->focusProxy() ? Cloud().GetDlgItem(id)->focusProxy()
                                                              : Cloud().GetDlgItem(id);
        return focus->hasFocus() || QApplication::focusWidget() == focus || Cloud().focusWidget() == focus;
    }
    // Gives the texts in the order shown since the last Clear, so one comparison checks wording
    // and number together.
    std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (const MessageBoxRequest& box : m_boxes.Shown())
            texts.push_back(box.text);
        return texts;
    }
    // Needed by tests that save a password. The folder has to exist before the file is written,
    // and the permissions can be narrowed to the owner only once the file is there.
    static void InstallFieldKey()
    {
        std::filesystem::create_directories(std::filesystem::path(CFieldKey::FilePath()).parent_path());
        TempRoot::WriteFile(CFieldKey::FilePath(), "0123456789abcdef\n");
        std::filesystem::permissions(CFieldKey::FilePath(), std::filesystem::perms::owner_read |
                                                                std::filesystem::perms::owner_write);
    }
    static std::string CloudFile() { return ConfigurationFolder() + "/cloud.xml"; }
};

TEST_F(ShellCloudPageTest, EnableRuleFollowsTheThreeChoices)
{
    // The controls are grouped by the choice that enables them. The proxy switch 1006 is itself in
    // the backup group, and 1008, which opens the last group, is in the proxy group.
    const int backupControls[] = {1011, 1021, 1003, 1004, 1006};
    const int proxyControls[] = {1007, 1008};
    const int ownControls[] = {1009, 1010, 1019, 1020, 1000, 1001, 1013, 1014};
    // All three groups are checked after a click, so a change in a group that should have stayed
    // as it was shows up too. The id in the message names the control.
    auto expect = [&](bool backup, bool proxy, bool own)
    {
        for (int id : backupControls)
            EXPECT_EQ(backup, Enabled(id)) << id;
        for (int id : proxyControls)
            EXPECT_EQ(proxy, Enabled(id)) << id;
        for (int id : ownControls)
            EXPECT_EQ(own, Enabled(id)) << id;
    };
    Run(
        [&]
        {
            ShowCloud();
            EXPECT_EQ(PSWIZB_BACK | PSWIZB_FINISH, Sheet().GetWizardButtons());
            EXPECT_EQ("Use &system proxy settings.", Cloud().GetDlgItemText(1007));
            EXPECT_EQ(QLineEdit::Password, Cloud().GetDlgItemAs<QLineEdit>(1001)->echoMode());
            EXPECT_EQ(10, Cloud().GetDlgItem(1113)->font().pointSize());
            expect(false, false, false);
            Click(1012);
            expect(true, false, false);
            Click(1006);
            expect(true, true, false);
            Click(1008);
            expect(true, true, true);
            // 1007 and 1008 exclude each other: choosing 1007 closes the last group while the
            // proxy group stays open.
            Click(1007);
            expect(true, true, false);
            // Opens all the groups again, so that turning off 1012 has to close the three at once,
            // although 1006 and 1008 are still chosen.
            Click(1008);
            Click(1012);
            expect(false, false, false);
        });
}

TEST_F(ShellCloudPageTest, StoredSettingsAreShown)
{
    // Filled in before Run, because the page takes the values it shows from this shared instance.
    const std::shared_ptr<CloudServiceSettings> cloud = Singleton<CloudServiceSettings>::Instance();
    cloud->SetEnabled(true);
    cloud->SetSiteCode("SITE-7");
    // Each kind of recording has its own bit. Only the incoming one is set, so 1003 must be
    // checked and 1004 clear.
    cloud->SetRecordOnBits(1 << CloudServiceSettings::RecordIncoming);
    cloud->SetUseProxy(true);
    cloud->SetUseWindowsProxyProfile(false);
    // The address is one number with its first part in the top byte: C0, A8, 01 and 01 make
    // 192.168.1.1.
    cloud->SetProxyAddress(0xC0A80101);
    cloud->SetProxyPort(3128);
    cloud->SetProxyUserName("proxy-user");
    cloud->SetProxyPassword("secret");
    Run(
        [&]
        {
            ShowCloud();
            EXPECT_EQ(1, Cloud().IsDlgButtonChecked(1012));
            EXPECT_EQ("SITE-7", Cloud().GetDlgItemText(1011));
            EXPECT_EQ(1, Cloud().IsDlgButtonChecked(1003));
            EXPECT_EQ(0, Cloud().IsDlgButtonChecked(1004));
            EXPECT_EQ(1, Cloud().IsDlgButtonChecked(1008));
            EXPECT_EQ(0, Cloud().IsDlgButtonChecked(1007));
            EXPECT_EQ(QStringLiteral("192.168.1.1"), Address().text());
            EXPECT_EQ("3128", Cloud().GetDlgItemText(1010));
            EXPECT_EQ("proxy-user", Cloud().GetDlgItemText(1000));
            EXPECT_EQ("secret", Cloud().GetDlgItemText(1001));
            // Nothing was clicked, so these being enabled shows that the enable rule is also
            // applied to loaded values.
            for (int id : {1009, 1010, 1000, 1001})
                EXPECT_TRUE(Enabled(id)) << id;
        });
}

TEST_F(ShellCloudPageTest, ValidationRunsInOrderAndMovesTheFocus)
{
    Run(
        [&]
        {
            // Focus moves can be observed reliably only in an active window, so this comes before
            // the first press.
            Sheet().activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&Sheet()));
            ShowCloud();
            Click(1012);
            Click(1006);
            Click(1008);
            // The platform's numeric check comes before the page's own.
            Type(1010, "70000");
            // 70000 is above 65535, the highest port number. Site code and address are empty too,
            // yet one message appears, so the numeric check stops the others. The expectation
            // fails only if the press was accepted and the sheet has closed as well.
            EXPECT_FALSE(Sheet().PressButton(PSBTN_FINISH) && Sheet().GetSafeHwnd() == 0);
            EXPECT_EQ(std::vector<std::string>{"Please enter an integer."}, Texts());
            EXPECT_TRUE(Focused(1010));

            m_boxes.Clear();
            // 0 passes the numeric check, but the page treats it as no port. It stays in the box
            // while site code and address are reported first.
            Type(1010, "0");
            Sheet().PressButton(PSBTN_FINISH);
            EXPECT_EQ(std::vector<std::string>{"You must enter your site code."}, Texts());
            EXPECT_TRUE(Focused(1011));

            m_boxes.Clear();
            Type(1011, "   "); // only spaces pass
            Sheet().PressButton(PSBTN_FINISH);
            EXPECT_EQ(std::vector<std::string>{"You must specify an address for the proxy server."}, Texts());
            EXPECT_TRUE(Focused(1009));

            m_boxes.Clear();
            // Each round repairs only the fault just reported, so the next message shows which
            // check follows: site code, address, port.
            Address().setText("10.1.2.3");
            Sheet().PressButton(PSBTN_FINISH);
            EXPECT_EQ(std::vector<std::string>{"You must specify a port to access the proxy server."},
                      Texts());
            EXPECT_TRUE(Focused(1010));
            for (const MessageBoxRequest& box : m_boxes.Shown())
                EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION), box.type);
            EXPECT_NE(0, Sheet().GetSafeHwnd()) << "the wizard stays open";
            EXPECT_EQ("   ", Cloud().GetDlgItemText(1011)) << "entries unchanged";

            // The system's proxy settings need neither address nor port.
            m_boxes.Clear();
            // The address is emptied and the port is still 0, so Finish can succeed here only
            // because choosing 1007 lifts both checks.
            Address().ClearAddress();
            Click(1007);
            Sheet().PressButton(PSBTN_FINISH);
        });
    EXPECT_EQ(0u, m_boxes.Count()) << ::testing::PrintToString(Texts());
    EXPECT_EQ(0, m_sheet->GetSafeHwnd());
}

TEST_F(ShellCloudPageTest, FinishSavesWhatIsShownAndThePhonePageRuns)
{
    // Without the key, Finish would refuse to save the password typed below.
    InstallFieldKey();
    // Outgoing starts on and incoming off, so one click on each of their boxes reverses both.
    Singleton<CloudServiceSettings>::Instance()->SetRecordOnBits((1 << CloudServiceSettings::RecordLost) |
                                                                 (1 << CloudServiceSettings::RecordOutgoing));
    Run(
        [&]
        {
            ShowCloud();
            Click(1012);
            Type(1011, "SITE 9");
            Click(1003); // incoming on
            Click(1004); // outgoing off
            Click(1006);
            Click(1008);
            Address().setText("172.16.0.254");
            Type(1010, "8080");
            // The user name loses its leading spaces and its trailing space and tab, while the
            // padding of the password counts as part of it.
            Type(1000, "  proxy user \t");
            Type(1001, " pass word ");
            ASSERT_TRUE(Sheet().PressButton(PSBTN_FINISH));
            EXPECT_EQ("proxy user", Cloud().GetDlgItemText(1000)) << "trimmed and put back";
        });
    EXPECT_EQ(0u, m_boxes.Count());
    EXPECT_EQ(0, m_sheet->GetSafeHwnd());

    const CloudServiceSettings saved; // a fresh load of cloud.xml
    EXPECT_TRUE(saved.GetEnabled());
    EXPECT_EQ("SITE 9", saved.GetSiteCode());
    EXPECT_TRUE(saved.IsRecordOn(CloudServiceSettings::RecordIncoming));
    EXPECT_FALSE(saved.IsRecordOn(CloudServiceSettings::RecordOutgoing));
    EXPECT_TRUE(saved.IsRecordOn(CloudServiceSettings::RecordLost)) << "the bit the page does not show stays";
    EXPECT_TRUE(saved.GetUseProxy());
    EXPECT_FALSE(saved.GetUseWindowsProxyProfile());
    // AC, 10, 00 and FE are 172, 16, 0 and 254, the address typed above.
    EXPECT_EQ(0xAC1000FEu, saved.GetProxyAddress());
    EXPECT_EQ(8080, saved.GetProxyPort());
    EXPECT_EQ("proxy user", saved.GetProxyUserName());
    EXPECT_EQ(" pass word ", saved.GetProxyPassword()) << "as typed";
    // The search text leaves out the outer spaces, so it would match the password whether or not
    // it had been trimmed.
    EXPECT_EQ(std::string::npos, TempRoot::ReadFile(CloudFile()).find("pass word")) << "never in clear";

    CSettingsSection sip(SipFile());
    // The empty default makes a missing key fail the comparison.
    EXPECT_EQ("true", sip.GetString("FilterOnMAC", "")) << "the phone page's Finish ran";
}

TEST_F(ShellCloudPageTest, BackupOffValidatesNothingAndSavesTheValuesShown)
{
    Run(
        [&]
        {
            ShowCloud();
            Click(1012);
            Click(1006);
            Click(1008);
            // With backup on, an empty site code would stop Finish. It has to pass here because
            // backup is switched off before the press.
            Type(1011, "");
            Click(1012); // off again: the rest is disabled but saved
            ASSERT_TRUE(Sheet().PressButton(PSBTN_FINISH));
        });
    EXPECT_EQ(0u, m_boxes.Count());
    const CloudServiceSettings saved;
    EXPECT_FALSE(saved.GetEnabled());
    // Both choices were made while their controls were enabled, and they are saved although the
    // controls are disabled at Finish.
    EXPECT_TRUE(saved.GetUseProxy());
    EXPECT_FALSE(saved.GetUseWindowsProxyProfile());
}

TEST_F(ShellCloudPageTest, SaveFailureIsToldAndKeepsTheWizardOpen)
{
    // A folder in the file's place: the rename over it fails, also for root.
    std::filesystem::create_directories(CloudFile() + "/in-the-way");
    Run(
        [&]
        {
            ShowCloud();
            Click(1012);
            Type(1011, "SITE");
            Sheet().PressButton(PSBTN_FINISH);
            EXPECT_NE(0, Sheet().GetSafeHwnd());
            EXPECT_EQ(3, Sheet().GetActiveIndex());
            EXPECT_EQ("SITE", Cloud().GetDlgItemText(1011));
        });
    // Removed before an ASSERT can end the test, so the folder does not stay in the way of later
    // ones.
    std::filesystem::remove_all(CloudFile());
    // The phone page's save test may fail as well; the last word is the cloud page's.
    ASSERT_LE(1u, m_boxes.Count());
    const std::string told = m_boxes.Shown().back().text;
    // The position has to be 0: the message begins with this text, and the file and reason come
    // after it.
    EXPECT_EQ(0u, told.find("The cloud backup settings could not be saved to cloud.xml.\n\nCheck that the "
                            "configuration folder can be written, then click Finish again."))
        << told;
    EXPECT_NE(std::string::npos, told.find(CloudFile() + ": ")) << "names the file and the reason: " << told;
}

// With backup off and no field key the save used to count as done whenever
// the few values it compared happened to match the old file.
TEST_F(ShellCloudPageTest, FailedSaveWithBackupOffIsToldAndKeepsWhatWasTyped)
{
    // Backup is off and no password is set, so neither the validation nor the missing field key
    // can stop Finish first. It is the save itself that fails.
    std::filesystem::create_directories(CloudFile() + "/in-the-way");
    // Apart from what is typed, the page shows what a missing file reads as.
    Singleton<CloudServiceSettings>::Instance()->SetUseWindowsProxyProfile(false);
    Run(
        [&]
        {
            ShowCloud();
            // Both boxes are disabled while backup is off. Text can still be set from code, and it
            // must survive the failed save.
            Type(1011, "SITE-42");
            Type(1000, "proxy-user");
            Sheet().PressButton(PSBTN_FINISH);
            EXPECT_NE(0, Sheet().GetSafeHwnd()) << "the wizard stays open";
            EXPECT_EQ(kCloudPage, Sheet().GetActiveIndex());
            EXPECT_EQ("SITE-42", Cloud().GetDlgItemText(1011));
            EXPECT_EQ("proxy-user", Cloud().GetDlgItemText(1000));
        });
    std::filesystem::remove_all(CloudFile());
    ASSERT_LE(1u, m_boxes.Count());
    EXPECT_NE(std::string::npos, m_boxes.Shown().back().text.find("could not be saved to cloud.xml"));
}

// The password box is disabled unless backup, proxy and own settings are on:
// the focus goes to the first switch the user has to turn on.
TEST_F(ShellCloudPageTest, NoFieldKeyMessageFocusesAControlThatCanTakeIt)
{
    // A stored password counts even with backup off, so without a key file Finish is refused in
    // the first round already, before anything is clicked.
    Singleton<CloudServiceSettings>::Instance()->SetUserName("account");
    Singleton<CloudServiceSettings>::Instance()->SetPassword("stored");
    Run(
        [&]
        {
            Sheet().activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&Sheet()));
            ShowCloud();
            struct Case
            {
                std::vector<int> clicks;
                int focus;
            };
            // The clicks add up, as the same page stays open. With nothing on the target is 1012,
            // with backup on it is 1006, with the proxy on as well 1008, and with own settings the
            // password box 1001.
            const Case cases[] = {{{}, 1012}, {{1012}, 1006}, {{1006}, 1008}, {{1008}, 1001}};
            for (const Case& c : cases)
            {
                for (int id : c.clicks)
                    Click(id);
                // Once backup is on the site code is checked, and with own settings the address
                // and port too. They are filled in so that Finish gets as far as the field key.
                if (c.focus != 1012)
                    Type(1011, "SITE");
                if (c.focus == 1001)
                {
                    Address().setText("10.0.0.1");
                    Type(1010, "8080");
                }
                m_boxes.Clear();
                // From the second round on this box is enabled and takes the focus, so finding it
                // on the target afterwards shows that Finish moved it.
                Cloud().GetDlgItem(1011)->setFocus(Qt::OtherFocusReason);
                EXPECT_FALSE(Sheet().PressButton(PSBTN_FINISH) && Sheet().GetSafeHwnd() == 0);
                ASSERT_EQ(1u, m_boxes.Count()) << c.focus;
                EXPECT_NE(std::string::npos, m_boxes.Shown()[0].text.find("no valid field key"));
                EXPECT_TRUE(Focused(c.focus)) << c.focus;
                EXPECT_TRUE(Enabled(c.focus)) << c.focus;
            }
        });
    Singleton<CloudServiceSettings>::Instance()->SetPassword("");
    Singleton<CloudServiceSettings>::Instance()->SetUserName("");
}

TEST_F(ShellCloudPageTest, PasswordWithoutAFieldKeyIsToldAndKeepsTheWizardOpen)
{
    Run(
        [&]
        {
            ShowCloud();
            Click(1012);
            // A site code is given, so the single message comes from the missing key and not from
            // validation.
            Type(1011, "SITE");
            Type(1001, "secret");
            Sheet().PressButton(PSBTN_FINISH);
            EXPECT_NE(0, Sheet().GetSafeHwnd());
            ASSERT_EQ(1u, m_boxes.Count());
            EXPECT_NE(std::string::npos, m_boxes.Shown()[0].text.find("no valid field key"));

            // Without a password there is nothing to lose: the rest is saved.
            m_boxes.Clear();
            Type(1001, "");
            ASSERT_TRUE(Sheet().PressButton(PSBTN_FINISH));
        });
    EXPECT_EQ(0u, m_boxes.Count());
    EXPECT_EQ(0, m_sheet->GetSafeHwnd());
    const CloudServiceSettings saved;
    EXPECT_EQ("SITE", saved.GetSiteCode());
}

} // namespace
