// The phone identification page against the substitute engine: rows by port,
// the engine's texts read defensively, Record and Ignore, sorting, the
// capture filter, the capture log mailed, and voip-sip.xml at Finish.

#include "pages/COffHookTestDlg.h"
#include "MailStandIn.h"
#include "PageTestSupport.h"
#include "config/CMySettings.h"
#include "config/CSettingsSection.h"
#include "controls/CCallDetailsCtrl.h"
#include "platform/Shell.h"
#include "resources/Bitmaps.h"
#include "support/Singleton.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHeaderView>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <filesystem>

namespace
{

using namespace ShellTest;

// Index in the sheet, reached from the first page with two Next presses; the connection page is 1
// and the cloud backup page 3.
constexpr int kPhonePage = 2;

// Feeds phone reports in two ways. Scripts loaded into m_sim come through the engine and have to
// be waited for, whereas m_app.SendCallInfo7, 8 and 12 and the WM_ENGINE_PHONE_VALUE messages show
// their effect as soon as the call returns, so those tests check the rows straight away.
class ShellPhonePageTest : public PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        ResetCloudSettings();
        // SetupMode is a key the page does not own; finding it again after Finish proves that
        // saving updates the file instead of replacing it.
        TempRoot::WriteFile(SipFile(), SettingsXml({{"SetupMode", "true"}, {"EnableLogging", "true"}}));
        // The capture tests depend on this port: it appears in "Capture stopped on port 3", in the
        // name 3_log.pcap and in the mail.
        Singleton<CMySettings>::Instance()->SetCurrentPort(3);
    }

    // The cast is unchecked and holds only while this page index belongs to COffHookTestDlg.
    // Phones() works even before the page has a window.
    COffHookTestDlg& Phones() { return *static_cast<COffHookTestDlg*>(Sheet().GetPage(kPhonePage)); }
    // Needs the page to have been shown; ShowPhones checks the pointer before a test dereferences
    // it here.
    CCallDetailsCtrl& List() { return *Phones().List(); }

    void ShowPhones()
    {
        Status(0);
        ASSERT_TRUE(Sheet().PressButton(PSBTN_NEXT));
        ASSERT_TRUE(Sheet().PressButton(PSBTN_NEXT));
        ASSERT_EQ(kPhonePage, Sheet().GetActiveIndex());
        ASSERT_NE(nullptr, Phones().List());
    }
    // Finishes from the cloud backup page.
    void FinishOnCloudPage()
    {
        // This leaves the phone page before Finish, so its rows have to survive the page change to
        // be saved.
        ASSERT_TRUE(Sheet().PressButton(PSBTN_NEXT));
        ASSERT_EQ(3, Sheet().GetActiveIndex());
        ASSERT_TRUE(Sheet().PressButton(PSBTN_FINISH));
    }
    void DoubleClickRow(int row)
    {
        // Aims at the IP Address cell, as a double click switches the row's state without having
        // to hit the Record column. The row is the one on display, counted from 0.
        QTest::mouseDClick(List().viewport(), Qt::LeftButton, {}, List().GetSubItemRect(row, 2).center());
    }
    // Top to bottom as displayed, so the result also shows the sort order.
    std::vector<std::string> Column(int column)
    {
        std::vector<std::string> texts;
        for (int row = 0; row < List().GetItemCount(); ++row)
            texts.push_back(List().GetItemText(row, column));
        return texts;
    }
    void Click(int id) { static_cast<QAbstractButton*>(Phones().GetDlgItem(id))->click(); }
    static std::string LogFolder() { return Root().Join("var/lib/Brennisk/Log/"); }
};

// Reads voip-sip.xml back through the configuration store.
std::string SipKey(const std::string& key)
{
    // Opened anew on each call, so it sees the file as last saved. "<missing>" tells an absent key
    // from one with an empty value.
    CSettingsSection section(SipFile());
    return section.HasKey(key) ? section.GetString(key, "") : "<missing>";
}

TEST_F(ShellPhonePageTest, EngineReportsFillOneRowPerPort)
{
    Run(
        [&]
        {
            ShowPhones();
            // Items 7, 8, 9 and 12 carry address, URI, encoding and hardware address. The last
            // line reports port 3 a second time and must change its row, not add a third.
            ASSERT_EQ(0, m_sim.Load("info 3 7 10.0.0.5:5060\n"
                                    "info 3 8 sip:alice@pbx.example\n"
                                    "info 3 9 PCMU\n"
                                    "info 3 12 02:1a:2b:3c:4d:5e\n"
                                    "vlan 3 10\n"
                                    "info 5 7 [fe80::1]:5062\n"
                                    "info 5 8 sip:bob@pbx.example\n"
                                    "info 3 7 10.0.0.6:5060\n"));
            // The awaited address comes from the script's last line, so once it is there the
            // earlier reports have been played as well.
            ASSERT_TRUE(
                WaitFor([&] { return Phones().Rows().size() == 2 && Phones().Rows()[0].ip == "10.0.0.6"; }));
            const std::vector<std::string> uris = {"sip:alice@pbx.example", "sip:bob@pbx.example"};
            EXPECT_EQ(uris, Column(1));
            EXPECT_EQ((std::vector<std::string>{"10.0.0.6", "fe80::1"}), Column(2));
            EXPECT_EQ((std::vector<std::string>{"5060", "5062"}), Column(3));
            EXPECT_EQ((std::vector<std::string>{"10", ""}), Column(4));
            EXPECT_EQ((std::vector<std::string>{"PCMU", ""}), Column(5));
            // The first phone reported its URI alone: Record; the second starts as Ignore.
            EXPECT_EQ(1, Phones().Rows()[0].state);
            // Port 5's URI came when the list already held two rows, so it did not switch that row
            // to Record.
            EXPECT_EQ(2, Phones().Rows()[1].state);
            EXPECT_EQ(0, List().GetSelectedRow());
            EXPECT_EQ(0, List().GetSelectionMark());
        });
}

TEST_F(ShellPhonePageTest, ListIsSetUpAsThePhonePageShowsIt)
{
    Run(
        [&]
        {
            ShowPhones();
            const std::vector<std::pair<std::string, int>> columns = {{"Record", 50},     {"URI", 100},
                                                                      {"IP Address", 95}, {"Port", 40},
                                                                      {"VLAN", 40},       {"Encoding", 55}};
            ASSERT_EQ(6, List().GetColumnCount());
            for (int column = 0; column < 6; ++column)
            {
                EXPECT_EQ(columns[column].first,
                          List().model()->headerData(column, Qt::Horizontal).toString().toStdString());
                EXPECT_EQ(columns[column].second, List().GetColumnWidth(column)) << column;
                // The header's real section size must equal the width the list reports, so the
                // widths are plain pixels without scaling.
                EXPECT_EQ(columns[column].second, List().horizontalHeader()->sectionSize(column)) << "pixels";
            }
            EXPECT_TRUE(List().showGrid());
            EXPECT_EQ(QAbstractItemView::SelectRows, List().selectionBehavior());
            ASSERT_NE(nullptr, List().GetImageList());
            EXPECT_EQ(3, List().GetImageList()->GetImageCount());
            EXPECT_EQ(QSize(16, 16), List().GetImageList()->ImageSize());
            // Sorted by IP Address, descending, at the start.
            EXPECT_EQ(2, Phones().SortColumn());
            EXPECT_EQ(1, Phones().SortDirection());
            // Bitmap 148 is the arrow for descending, 149 the one for ascending. Pixmaps have no
            // equality operator, so both sides are compared as images, loaded for the list's own
            // pixel ratio.
            EXPECT_EQ(LoadBitmapResource(148, List().devicePixelRatioF()).toImage(),
                      List().GetColumnBitmap(2).toImage());
            const auto* filters = Phones().GetDlgItemAs<QComboBox>(1106);
            ASSERT_TRUE(filters);
            EXPECT_EQ(4, filters->count());
            EXPECT_EQ(QStringLiteral("UDP Only"), filters->itemText(0));
            EXPECT_EQ(QStringLiteral("Everything"), filters->itemText(3));
            EXPECT_EQ(0, filters->currentIndex());
            EXPECT_EQ("Start Logging", Phones().GetDlgItemText(1103));
        });
}

TEST_F(ShellPhonePageTest, AddressTextsAreSplitAsTheEngineMayWriteThem)
{
    struct Case
    {
        std::string text;
        std::string ip;
        std::string port;
    };
    const std::string long99(99, '9');
    // The last ':' splits address from port, and square brackets are dropped. "[fe80::1" therefore
    // breaks at the second colon of "::", leaving "fe80:" and "1". Without any ':' the whole text
    // serves as both address and port, which the 99 characters of long99 also show for a long
    // text.
    const Case cases[] = {
        {"10.0.0.5:5060", "10.0.0.5", "5060"},
        {"192.168.1.20:5062", "192.168.1.20", "5062"},
        {"[fe80::1]:5060", "fe80::1", "5060"},
        {"[fe80::1", "fe80:", "1"},           // unterminated bracket, split at the last ':'
        {"[fe80::1:5060", "fe80::1", "5060"}, // unterminated bracket runs to the end of the address
        {"fe80::1", "fe80:", "1"},            // without brackets the last ':' still splits
        {"10.0.0.5", "10.0.0.5", "10.0.0.5"}, // no ':' at all
        {"", "", ""},
        {":", "", ""},
        {"\xff\xfe:\x80", "\xff\xfe", "\x80"}, // not UTF-8
        {long99, long99, long99},
    };
    Run(
        [&]
        {
            ShowPhones();
            int port = 10;
            // Rows are keyed by port, so each case needs a port of its own; reusing one would
            // overwrite the row before.
            for (const Case& c : cases)
                m_app.SendCallInfo7(port++, c.text);
            // The empty text makes a row too. Rows stay in order of arrival, so row n belongs to
            // case n.
            ASSERT_EQ(std::size(cases), Phones().Rows().size());
            for (std::size_t row = 0; row < std::size(cases); ++row)
            {
                SCOPED_TRACE(row);
                EXPECT_EQ(cases[row].ip, Phones().Rows()[row].ip);
                EXPECT_EQ(cases[row].port, Phones().Rows()[row].port);
                EXPECT_EQ(cases[row].ip, List().GetItemText(static_cast<int>(row), 2));
                EXPECT_EQ(cases[row].ip, List().GetCellTip(static_cast<int>(row), 2));
            }
            List().grab(); // paints every cell
        });
}

TEST_F(ShellPhonePageTest, FinishWritesTheRecordRowsIntoVoipSip)
{
    struct Case
    {
        const char* mac;
        const char* written;
    };
    // Up to six fields of at most two hex digits are read, and written back in lower case with
    // leading zeros. A field that cannot be read leaves itself and all after it at 00: in
    // "021a2b3c4d5e" the first two digits give 02, then no ':' follows, so the result is
    // 02:00:00:00:00:00.
    const Case macs[] = {
        {"02:1a:2b:3c:4d:5e", "02:1a:2b:3c:4d:5e"},
        {"2:a:B:c:D:e", "02:0a:0b:0c:0d:0e"},
        {"02:1a", "02:1a:00:00:00:00"},                   // missing fields
        {"02:1a:2b:3c:4d:5e:6f:70", "02:1a:2b:3c:4d:5e"}, // extra fields
        {"02:zz:2b:3c:4d:5e", "02:00:00:00:00:00"},       // reading stops at a non-hex field
        {"021a2b3c4d5e", "02:00:00:00:00:00"},
        {"", "00:00:00:00:00:00"},
    };
    Run(
        [&]
        {
            ShowPhones();
            // Port 3: address, VLAN 65535 (none), no URI. Ports 11...: hardware addresses.
            m_app.SendCallInfo7(3, "10.0.0.5:5060");
            // The first value is the VLAN, the second the port. 65535 stands for no VLAN: the cell
            // stays empty and the file gets -1.
            SendMessage(m_sheet.get(), WM_ENGINE_PHONE_VALUE, 65535, 3);
            m_app.SendCallInfo12(3, "02:1a:2b:3c:4d:5e");
            int port = 11;
            for (const Case& c : macs)
            {
                m_app.SendCallInfo7(port, "10.0.1.1:5060");
                m_app.SendCallInfo12(port++, c.mac);
            }
            SendMessage(m_sheet.get(), WM_ENGINE_PHONE_VALUE, 10, 11);
            m_app.SendCallInfo7(9, "10.0.9.9:5060"); // stays Ignore
            // One row for each hardware address, plus those of port 3 and port 9.
            ASSERT_EQ(std::size(macs) + 2, Phones().Rows().size());
            EXPECT_EQ("", List().GetItemText(0, 4)) << "no VLAN reported";
            EXPECT_EQ("10", List().GetItemText(1, 4));
            // Without a URI the rows start as Ignore, so one double click each turns them to
            // Record. The bound covers port 3 and the seven hardware addresses, rows 0 to 7, and
            // stops short of port 9 in row 8.
            for (int row = 0; row < static_cast<int>(std::size(macs)) + 1; ++row)
                DoubleClickRow(row);
            static_cast<QAbstractButton*>(Phones().GetDlgItem(1104))->click();
            FinishOnCloudPage();
        });
    // Finish destroys the window, but the sheet object is still there to be asked.
    EXPECT_EQ(0, m_sheet->GetSafeHwnd());

    EXPECT_EQ("true", SipKey("FilterOnMAC"));
    EXPECT_EQ("true", SipKey("SetupMode")) << "update-only: other keys stay";
    EXPECT_EQ("10.0.0.5", SipKey("PhoneIP_3"));
    EXPECT_EQ("5060", SipKey("PhonePort_3"));
    EXPECT_EQ("-1", SipKey("PhoneVLAN_3"));
    EXPECT_EQ("02:1a:2b:3c:4d:5e", SipKey("PhoneMAC_3"));
    EXPECT_EQ("<missing>", SipKey("PhoneURI_3")) << "no URI, no key";
    EXPECT_EQ("10", SipKey("PhoneVLAN_11"));
    // Counts up from 11 exactly as the reports were sent, which pairs each case with its key in
    // the file.
    int port = 11;
    for (const Case& c : macs)
        EXPECT_EQ(c.written, SipKey("PhoneMAC_" + std::to_string(port++))) << c.mac;
    EXPECT_EQ("<missing>", SipKey("PhoneIP_9")) << "an Ignore row is not written";
    EXPECT_TRUE(m_app.GetRecorderLogging()) << "Enable Logging was ticked";
}

TEST_F(ShellPhonePageTest, EngineTextsThatAreNoUtf8AreSavedSafely)
{
    // 4 + 2 + 2 + 93 = 101 bytes, two of which can occur nowhere in UTF-8.
    const std::string uri = "sip:\xff\xfe@x" + std::string(93, 'u');
    Run(
        [&]
        {
            ShowPhones();
            // C3 opens a two-byte sequence that '(' cannot continue, and 80 is a continuation byte
            // with nothing before it, so both the address and the port are malformed.
            m_app.SendCallInfo7(3, "\xc3(:50\x80");
            m_app.SendCallInfo8(3, uri);
            // The only row reported a URI and is therefore Record; as Ignore it would be left out
            // of the file and the test would prove nothing.
            EXPECT_EQ(1, Phones().Rows()[0].state);
            List().grab();
            FinishOnCloudPage();
        });
    CSettingsSection section(SipFile());
    ASSERT_TRUE(section.Found()) << "the file still parses";
    // Checks only that something was saved; what takes the place of the malformed bytes is left
    // open.
    EXPECT_FALSE(section.GetString("PhoneURI_3", "").empty());
    EXPECT_EQ("true", section.GetString("FilterOnMAC", ""));
}

TEST_F(ShellPhonePageTest, DoubleClicksSwitchRecordAndIgnore)
{
    Run(
        [&]
        {
            ShowPhones();
            // Both addresses go first, so that two rows exist when the first URI arrives. With
            // port 3 alone in the list its URI would have set it to Record.
            m_app.SendCallInfo7(3, "10.0.0.5:5060");
            m_app.SendCallInfo7(4, "10.0.0.6:5060");
            m_app.SendCallInfo8(3, "sip:a@x");
            m_app.SendCallInfo8(4, "sip:b@x");
            EXPECT_EQ(2, Phones().Rows()[0].state) << "two rows: the URI rule does not apply";
            EXPECT_EQ(2, Phones().Rows()[1].state);
            DoubleClickRow(1);
            // State 1 is Record and 2 is Ignore, as the cell tips below confirm.
            EXPECT_EQ(1, Phones().Rows()[1].state);
            List().grab(); // the tips are set as the cells are shown
            EXPECT_EQ("Record", List().GetCellTip(1, 0));
            EXPECT_EQ("Ignore", List().GetCellTip(0, 0));
            DoubleClickRow(1);
            EXPECT_EQ(2, Phones().Rows()[1].state);
            // Below the last row: nothing changes.
            QTest::mouseDClick(List().viewport(), Qt::LeftButton, {},
                               QPoint(20, List().viewport()->height() - 3));
            EXPECT_EQ(2, Phones().Rows()[0].state);
            EXPECT_EQ(2, Phones().Rows()[1].state);
            EXPECT_TRUE(List().IsCellReadOnly(0, 1));
        });
}

TEST_F(ShellPhonePageTest, HeaderClicksSortBytewise)
{
    Run(
        [&]
        {
            ShowPhones();
            m_app.SendCallInfo7(3, "10.0.0.9:5060");
            m_app.SendCallInfo7(4, "10.0.0.10:5060");
            m_app.SendCallInfo7(5, "192.168.1.2:5060");
            SendMessage(m_sheet.get(), WM_ENGINE_PHONE_VALUE, 20, 3);
            SendMessage(m_sheet.get(), WM_ENGINE_PHONE_VALUE, 5, 5);
            QHeaderView* header = List().horizontalHeader();
            auto clickHeader = [&](int column)
            {
                // Clicks 10 pixels inside the section, clear of the border, where the header would
                // take the press as the start of a resize. The viewport position also allows for a
                // scrolled header.
                QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                                  QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
            };
            clickHeader(2); // sorted on 2 descending at start: now ascending
            EXPECT_EQ((std::vector<std::string>{"10.0.0.10", "10.0.0.9", "192.168.1.2"}), Column(2));
            EXPECT_EQ(0, Phones().SortDirection());
            // A second click on the same column reverses the direction, while a newly chosen
            // column, as with VLAN next, begins ascending.
            clickHeader(2);
            EXPECT_EQ((std::vector<std::string>{"192.168.1.2", "10.0.0.9", "10.0.0.10"}), Column(2));
            clickHeader(4); // VLAN ascending: none (65535) last
            // VLANs compare as numbers, since as text "20" would come before "5". The row without
            // a VLAN holds 65535 and so ends up last.
            EXPECT_EQ((std::vector<std::string>{"5", "20", ""}), Column(4));
            EXPECT_EQ(4, Phones().SortColumn());
            EXPECT_EQ(LoadBitmapResource(149, List().devicePixelRatioF()).toImage(),
                      List().GetColumnBitmap(4).toImage());
            // The arrow moves with the sort; the column sorted before must lose its own.
            EXPECT_TRUE(List().GetColumnBitmap(2).isNull());
        });
}

TEST_F(ShellPhonePageTest, FilterPositionsMapToTheEngineValues)
{
    // Positions outside the four entries fall back to 1, UDP only. That includes -1, which a combo
    // box reports when nothing is selected. The function is static, so no sheet is needed.
    const std::pair<int, int> table[] = {{0, 1}, {1, 2}, {2, 3}, {3, 255}, {4, 1}, {-1, 1}};
    for (const auto& [position, value] : table)
        EXPECT_EQ(value, COffHookTestDlg::FilterValue(position)) << position;
}

TEST_F(ShellPhonePageTest, CaptureLogIsMadeWithTheChosenFilterAndMailed)
{
    MailStandIn standIn(Root());
    // Removed first, so that VOIP.txt can only hold lines from this run; the capture has to create
    // the folder again.
    std::filesystem::remove_all(LogFolder());
    Run(
        [&]
        {
            ShowPhones();
            m_app.SendCallInfo7(3, "10.0.0.5:5060");
            // The same button starts and stops the capture, and its text tells which comes next.
            Click(1103);
            EXPECT_EQ("Close and Email Log", Phones().GetDlgItemText(1103));
            auto* filters = Phones().GetDlgItemAs<QComboBox>(1106);
            for (int position : {3, 1, 2, 0, 3})
            {
                filters->setCurrentIndex(position);
                // setCurrentIndex does not send activated, which Qt keeps for choices made by the
                // user, so the signal is sent by hand.
                emit filters->activated(position);
            }
            // Clear List while capturing: the rows go, the capture goes on.
            Click(1105);
            EXPECT_TRUE(Phones().Rows().empty());
            EXPECT_EQ(0, List().GetItemCount());
            // Stopping also sends the mail, with the files of the capture that went on after the
            // list was cleared.
            Click(1103);
            EXPECT_EQ("Start Logging", Phones().GetDlgItemText(1103));
        });
    const std::string voip = TempRoot::ReadFile(LogFolder() + "VOIP.txt");
    for (const char* line : {"Capture filter set to everything (255)", "Capture filter set to TCP only (2)",
                             "Capture filter set to UDP and TCP (3)", "Capture filter set to UDP only (1)",
                             "Capture stopped on port 3"})
        EXPECT_NE(std::string::npos, voip.find(line)) << line << "\n" << voip;
    EXPECT_TRUE(TempRoot::Exists(LogFolder() + "3_log.pcap"));
    // The closing brackets keep "(2)" from matching inside "(255)". find returns the first place
    // of each, and position 3 was chosen before position 1, so 255 has to come first.
    EXPECT_LT(voip.find("(255)"), voip.find("(2)"));

    // Compared as one list, so order counts: each attachment follows its own --attach, the capture
    // before the text log, and the recipient comes last.
    const std::vector<std::string> expected = {
        "--utf8",
        "--subject",
        "Corvane Log File",
        "--body",
        "Corvane Log File for unit: 3\r\nCustomer Name: \r\nCompany:\r\nTelephone No:\r\n",
        "--attach",
        LogFolder() + "3_log.pcap",
        "--attach",
        LogFolder() + "VOIP.txt",
        "support@brennisk.com"};
    EXPECT_EQ(expected, standIn.Arguments());
    EXPECT_EQ(0u, m_boxes.Count());
}

TEST_F(ShellPhonePageTest, MailThatFailsOpensTheLogFolder)
{
    MailStandIn standIn(Root());
    // Any exit code other than 0 would do; it makes the mail program report failure.
    standIn.ExitWith(3);
    std::vector<QUrl> opened;
    // Records the address instead of opening it, and returns true as if that had worked. It refers
    // to the local vector, so the previous opener is put back before the checks that may leave the
    // test early.
    const ShellUrlOpener previous = SetShellUrlOpenerForTesting(
        [&](const QUrl& url)
        {
            opened.push_back(url);
            return true;
        });
    Run(
        [&]
        {
            ShowPhones();
            Click(1103);
            Click(1103);
        });
    SetShellUrlOpenerForTesting(previous);
    ASSERT_EQ(1u, m_boxes.Count());
    ASSERT_EQ(1u, opened.size());
    // Appending "/" and taking the parent path removes any trailing slash from both sides, so the
    // comparison does not depend on how the address was written.
    EXPECT_EQ(std::filesystem::path(LogFolder()).parent_path(),
              std::filesystem::path(opened[0].toLocalFile().toStdString() + "/").parent_path());
}

TEST_F(ShellPhonePageTest, LineModeClearsTheListOnEachActivation)
{
    TempRoot::WriteFile(CMySettings::GlobalFilePath(), SettingsXml({{"TelephoneLine", "1"}}));
    // The settings object already exists, so the changed file counts only after this reload. The
    // end of the test sets the value back the same way, because the object is shared with later
    // tests.
    Singleton<CMySettings>::Instance()->LoadGlobal();
    Run(
        [&]
        {
            ShowPhones();
            m_app.SendCallInfo7(3, "10.0.0.5:5060");
            ASSERT_EQ(1u, Phones().Rows().size());
            // Going Back and pressing Next again activates the page a second time; the row
            // received in between must be gone.
            ASSERT_TRUE(Sheet().PressButton(PSBTN_BACK));
            Status(0);
            ASSERT_TRUE(Sheet().PressButton(PSBTN_NEXT));
            EXPECT_TRUE(Phones().Rows().empty());
        });
    TempRoot::WriteFile(CMySettings::GlobalFilePath(), SettingsXml({{"TelephoneLine", "0"}}));
    Singleton<CMySettings>::Instance()->LoadGlobal();
}

// Finishing on the cloud page runs the phone page's Finish even when that
// page never had a window: nothing is written for it, the rest is saved.
TEST_F(ShellPhonePageTest, FinishWithoutThePhonePageWindowWritesNoPhones)
{
    Run(
        [&]
        {
            Status(0);
            // Jumps straight to the cloud page, so the phone page is never shown and gets no
            // window. List() must not be used in this test.
            ASSERT_TRUE(Sheet().SetActivePage(3));
            EXPECT_EQ(0, Phones().GetSafeHwnd());
            ASSERT_TRUE(Sheet().PressButton(PSBTN_FINISH));
        });
    EXPECT_EQ(0, m_sheet->GetSafeHwnd()) << "the wizard closed";
    EXPECT_EQ("<missing>", SipKey("FilterOnMAC"));
    EXPECT_TRUE(TempRoot::Exists(ConfigurationFolder() + "/cloud.xml"));
    EXPECT_FALSE(m_app.GetRecorderLogging());
}

// voip-sip.xml became a link that leads nowhere: the phone marked Record
// cannot be saved, and the user hears so instead of a silent finish.
TEST_F(ShellPhonePageTest, FinishWithALinkAtVoipSipSaysThePhonesWereNotSaved)
{
    Run(
        [&]
        {
            ShowPhones();
            m_app.SendCallInfo7(3, "10.0.0.5:5060");
            // No URI was reported, so the row is still Ignore; without this double click there
            // would be no phone to save and no message.
            DoubleClickRow(0);
            // SetUp wrote a real file here, and create_symlink fails if the name is already taken.
            std::filesystem::remove(SipFile());
            std::filesystem::create_symlink(SipFile() + ".gone", SipFile());
            FinishOnCloudPage();
        });
    std::vector<std::string> texts;
    for (const auto& box : m_boxes.Shown())
        texts.push_back(box.text);
    // Looks for the text among all boxes shown, so other messages at Finish do not disturb the
    // test.
    EXPECT_NE(texts.end(),
              std::find(texts.begin(), texts.end(),
                        "The phones to record could not be saved to voip-sip.xml.\n\nCheck that the "
                        "configuration folder can be written."));
    // Saving must not follow the link and create the file it points to.
    EXPECT_FALSE(std::filesystem::exists(SipFile() + ".gone"));
}

} // namespace
