// The wizard sheet with its ten pages: order and kinds, navigation, the
// routing of engine notifications, the release of text buffers and Help.

#include "app/CWizardSheet.h"
#include "ShellTestSupport.h"
#include "app/CSetupWizardApp.h"
#include "engine/CEngineNotifications.h"
#include "engine/MultiDNREngine.h"
#include "platform/CMessageBoxRecorder.h"
#include "platform/Shell.h"
#include "platform/WindowMessage.h"
#include "resources/StringResources.h"

#include <QLabel>
#include <QUrl>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <set>

// Text buffers are released with delete[]; the test watches one block.
namespace
{
// Only the address is held here, for comparison. SendTextReleased sets it for the length of one
// message, and null means that no block is watched.
std::atomic<void*> g_watched{nullptr};
std::atomic<int> g_watchedReleases{0};
} // namespace

// Replaces the array form of new for the whole program, so that the blocks come from malloc and
// the delete[] below can hand them to free. The two must stay a pair.
void* operator new[](std::size_t size)
{
    // malloc(0) may return null, which would look like exhausted memory here, so a request for 0
    // bytes asks for 1.
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

// Array releases that use this replacement pass through here, so the count must not depend on who
// releases the block. The pointer is compared but never read.
void operator delete[](void* block) noexcept
{
    // The null test matters while nothing is watched: g_watched is then null too, and a plain
    // delete[] of a null pointer would be counted as a release.
    if (block && block == g_watched.load())
        ++g_watchedReleases;
    std::free(block);
}

// The compiler may choose the sized form instead; forwarding it keeps the counting in one place
// and counts each release once.
void operator delete[](void* block, std::size_t) noexcept
{
    operator delete[](block);
}

namespace
{

using namespace ShellTest;

constexpr int kStatusControl = 1041;

// Members are built in the order they are declared and destroyed in reverse, so the sheet comes
// after the simulator, the message box recorder and the application, and goes before them. Keep
// m_sheet last.
class ShellSheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, m_sim.Load("# no events\n"));
        m_app.m_pMainWnd = &m_sheet;
    }
    // The application's pointer is cleared first because the sheet it points to is destroyed right
    // after this. The empty opener takes away any lambda a test installed, whose captured locals
    // are gone by now.
    void TearDown() override
    {
        m_app.m_pMainWnd = nullptr;
        CMultiDNREngine::DestroyInstance();
        SetShellUrlOpenerForTesting({});
    }

    // Shows the sheet with the device ready, runs the script, then cancels.
    int Run(const std::function<void()>& script)
    {
        return RunModal(m_sheet,
                        [&]
                        {
                            Status(0); // the welcome page's detection timer then does nothing
                            script();
                            // A script may already have closed the sheet, and its window handle is
                            // then 0. Otherwise Cancel ends the modal loop, and RunModal returns
                            // IDCANCEL.
                            if (m_sheet.GetSafeHwnd() != 0)
                                m_sheet.PressButton(PSBTN_CANCEL);
                        });
    }

    // Sends synchronously, so a test can check the effect on the next line. The tests use 0 for a
    // ready device, 45 for one at 45 % of its start, and -1 for an absent one.
    void Status(int status) { SendMessage(&m_sheet, WM_ENGINE_STATUS, static_cast<WPARAM>(status), 1); }

    // Sends a text message with a fresh buffer; true when the sheet released it once.
    bool SendTextReleased(UINT message, const char* text)
    {
        // The parentheses zero the buffer. As strncpy copies at most one byte less than its size,
        // the last byte stays 0 and even an overlong text is terminated.
        char* buffer = new char[kEngineTextBufferSize]();
        std::strncpy(buffer, text, kEngineTextBufferSize - 1);
        // The count is reset before the address is set, so releases from an earlier call cannot
        // leak into this one.
        g_watchedReleases = 0;
        g_watched = buffer;
        // Ownership of the buffer passes to the sheet with this call, so the test must not release
        // it as well. SendMessage returns only after the handler has run, which is why the count
        // can be read straight away.
        SendMessage(&m_sheet, message, reinterpret_cast<WPARAM>(buffer), 3);
        g_watched = nullptr;
        // A count of 0 would mean that the buffer was never released. Testing for exactly 1 also
        // rejects a repeated release.
        return g_watchedReleases == 1;
    }

    Simulator m_sim;
    CMessageBoxRecorder m_boxes;
    CSetupWizardApp m_app;
    CWizardSheet m_sheet{"Corvane Setup Wizard"};
};

// The first page needs neither the cloud page's cipher nor the engine's
// capture files, nor any image plugin: none of their libraries is mapped
// while it shows.
TEST_F(ShellSheetTest, TheFirstPageMapsNoCipherCaptureOrImagePluginLibrary)
{
    // Filled while the page shows and searched after the sheet has closed, so libraries loaded
    // during closing do not matter.
    std::string maps;
    EXPECT_EQ(IDCANCEL, Run(
                            [&]
                            {
                                ASSERT_EQ(0, m_sheet.GetActiveIndex());
                                std::ifstream file("/proc/self/maps");
                                maps.assign(std::istreambuf_iterator<char>(file), {});
                            }));
    // An ASSERT inside the lambda leaves only the lambda. This check stops the test if the script
    // gave up early or the map could not be read; an empty text would pass every "not found" check
    // below.
    ASSERT_FALSE(maps.empty());
    // Finding a library that must be there shows that the text really lists the loaded ones, which
    // gives the absences below their meaning.
    EXPECT_NE(std::string::npos, maps.find("libMultiDnR")) << "the engine is loaded";
    for (const char* library : {"libcrypto", "libpcap", "/imageformats/", "libQt6Svg"})
        EXPECT_EQ(std::string::npos, maps.find(library)) << library;
}

TEST_F(ShellSheetTest, HoldsTheTenPagesInOrder)
{
    // The titles of exterior pages are not compared, as their header is hidden; the empty strings
    // in those rows only fill the columns.
    struct Expected
    {
        const char* className;
        bool exterior;
        const char* title;
        const char* subtitle;
    };
    const Expected expected[] = {
        {"CIntroDlg", true, "", ""},
        {"CModeDlg", false, "Connection", "How have you connected your Corvane?"},
        {"COffHookTestDlg", false, "Identify Phone(s) to Record", "Identify the phone(s) you wish to record"},
        {"CCloudServicePPage", false, "Cloud Backup", "Keep you calls safe and secure on our servers."},
        {"CLineAudioLevelsDlg", false, "Line Audio Levels",
         "Make a call and adjust the volume levels for your Corvane"},
        {"CMicAudioLevelsDlg", false, "Mic Audio Levels",
         "Make a call and adjust the mic volume levels for your Corvane"},
        {"CEarAudioLevelsDlg", false, "Ear Audio Levels",
         "Make a call and adjust the ear volume levels for your Corvane"},
        {"CVoiceTriggerLevelsDlg", false, "Voice Trigger Levels",
         "Adjust the Voice Trigger Levels to start and stop call recording"},
        {"CDTMFCheckDlg", false, "Dialled Digits Check",
         "Check that the Corvane can recognises the digits you dial and adjust the settings"},
        {"CFinishDlg", true, "", ""},
    };
    // Must hold before the loop, which takes pages 0 to 9 by index and uses each pointer
    // unchecked.
    ASSERT_EQ(10, m_sheet.GetPageCount());
    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE(i);
        CPropertyPage* page = m_sheet.GetPage(i);
        EXPECT_STREQ(expected[i].className, page->metaObject()->className());
        EXPECT_EQ(expected[i].exterior, page->IsHeaderHidden());
        if (!expected[i].exterior)
        {
            EXPECT_EQ(expected[i].title, page->GetHeaderTitle());
            EXPECT_EQ(expected[i].subtitle, page->GetHeaderSubtitle());
        }
        EXPECT_TRUE(page->HasHelp());
    }
}

// A first pass ends on the cloud page; once an earlier page offered Next
// again, the later pages follow up to the finish page. The placeholders
// write nothing.
TEST_F(ShellSheetTest, NavigatesThroughEveryPage)
{
    // One entry per step: the active page and the buttons enabled at that moment, compared as a
    // whole list at the end.
    std::vector<std::pair<int, DWORD>> seen;
    auto note = [&] { seen.emplace_back(m_sheet.GetActiveIndex(), m_sheet.GetWizardButtons()); };
    // Calls RunModal directly because Run would send the ready status before the script, and the
    // first note must catch the buttons as they are without it.
    const int result = RunModal(m_sheet,
                                [&]
                                {
                                    note();
                                    Status(0);
                                    note();
                                    // Three steps lead from page 0 to page 3, the cloud page.
                                    for (int step = 0; step < 3; ++step)
                                    {
                                        m_sheet.PressButton(PSBTN_NEXT);
                                        note();
                                    }
                                    m_sheet.PressButton(PSBTN_BACK);
                                    note();
                                    // The phone page leaves the buttons to the device status.
                                    Status(0);
                                    note();
                                    // Seven steps lead from page 2 to page 9, the finish page.
                                    for (int step = 0; step < 7; ++step)
                                    {
                                        m_sheet.PressButton(PSBTN_NEXT);
                                        note();
                                    }
                                    m_sheet.PressButton(PSBTN_FINISH);
                                });
    EXPECT_EQ(ID_WIZFINISH, result);
    const DWORD backNext = PSWIZB_BACK | PSWIZB_NEXT;
    const DWORD backFinish = PSWIZB_BACK | PSWIZB_FINISH;
    // Fourteen entries: two on page 0, three for the first steps, one after Back, one after the
    // status and seven for the remaining steps. The pair of entries for page 2 after Back shows
    // the buttons changing from Finish to Next on the status alone.
    const std::vector<std::pair<int, DWORD>> expected = {{0, PSWIZB_DISABLEDFINISH},
                                                         {0, PSWIZB_NEXT},
                                                         {1, backNext},
                                                         {2, backNext},
                                                         {3, backFinish},
                                                         {2, backFinish},
                                                         {2, backNext},
                                                         {3, backNext},
                                                         {4, backNext},
                                                         {5, backNext},
                                                         {6, backNext},
                                                         {7, backNext},
                                                         {8, backNext},
                                                         {9, backFinish}};
    EXPECT_EQ(expected, seen);
    for (const char* file :
         {"var/lib/Brennisk/Dorna Recorder/Configuration/global.xml",
          "var/lib/Brennisk/Configuration/cloud.xml", "var/lib/Brennisk/Configuration/voip-sip.xml"})
        EXPECT_FALSE(TempRoot::Exists(Root().Join(file))) << file;
}

TEST_F(ShellSheetTest, FinishOnTheCloudPageClosesTheWizard)
{
    const int result = RunModal(m_sheet,
                                [&]
                                {
                                    Status(0);
                                    for (int step = 0; step < 3; ++step)
                                        m_sheet.PressButton(PSBTN_NEXT);
                                    ASSERT_EQ(3, m_sheet.GetActiveIndex());
                                    m_sheet.PressButton(PSBTN_FINISH);
                                });
    EXPECT_EQ(ID_WIZFINISH, result);
}

// Device status reaches the welcome page and the pages that follow the
// device (1, 2, 5, 6, 7); on 3, 4, 8 and 9 it is ignored.
TEST_F(ShellSheetTest, RoutesDeviceStatusToThePageShowing)
{
    // Page 0 is kept out of the set because it reacts differently: its ready state offers no Back,
    // and an absent device brings no immediate warning.
    const std::set<int> following = {1, 2, 5, 6, 7};
    Run(
        [&]
        {
            for (int index = 0; index < 10; ++index)
            {
                SCOPED_TRACE(index);
                ASSERT_TRUE(m_sheet.SetActivePage(index));
                // A known starting value that differs from what a routed status sets. If the page
                // ignores the status, exactly PSWIZB_BACK remains.
                m_sheet.SetWizardButtons(PSWIZB_BACK);
                // Boxes from the previous page would otherwise add to the count, which has to be
                // exactly 1 or 0 below.
                m_boxes.Clear();

                Status(45);
                const bool routed = index == 0 || following.count(index);
                EXPECT_EQ(routed ? PSWIZB_DISABLEDFINISH : PSWIZB_BACK, m_sheet.GetWizardButtons());

                Status(0);
                // For example, page 0 gives Next alone, page 5 gives Back and Next, and page 8
                // keeps the Back set above.
                const DWORD ready = index == 0               ? PSWIZB_NEXT
                                    : following.count(index) ? (PSWIZB_BACK | PSWIZB_NEXT)
                                                             : PSWIZB_BACK;
                EXPECT_EQ(ready, m_sheet.GetWizardButtons());

                // Absent: the following pages warn at once; the welcome page waits for its timer.
                Status(-1);
                if (following.count(index))
                {
                    EXPECT_EQ(PSWIZB_DISABLEDFINISH, m_sheet.GetWizardButtons());
                    ASSERT_EQ(1u, m_boxes.Count());
                    EXPECT_EQ(LoadStringResource(64), m_boxes.Shown()[0].text);
                    EXPECT_EQ(MB_OK | MB_ICONEXCLAMATION, m_boxes.Shown()[0].type);
                }
                else
                    EXPECT_EQ(0u, m_boxes.Count());
                // Makes the device ready again before the next page, so that the welcome page's
                // timer finds nothing to warn about and each round starts from the same state.
                Status(0);
            }
        });
}

TEST_F(ShellSheetTest, RoutesLinkStatusToTheConnectionPageOnly)
{
    Run(
        [&]
        {
            ASSERT_TRUE(m_sheet.SetActivePage(1));
            CPropertyPage* mode = m_sheet.GetPage(1);
            SendMessage(&m_sheet, WM_ENGINE_LINK_STATUS, 0x0503, 1);
            EXPECT_EQ("Active at 100Mbps", mode->GetDlgItemText(1045));
            EXPECT_EQ("Active at 1Gbps", mode->GetDlgItemText(1046));
            ASSERT_TRUE(m_sheet.SetActivePage(2));
            // Sent while page 2 shows. Page 1 keeps its old text, which proves that the message
            // was not passed to a page in the background.
            SendMessage(&m_sheet, WM_ENGINE_LINK_STATUS, 0, 1);
            EXPECT_EQ("Active at 100Mbps", mode->GetDlgItemText(1045));
        });
}

// Every text buffer is released after its handler, whether a page took it or not.
TEST_F(ShellSheetTest, ReleasesEveryTextBuffer)
{
    const UINT texts[] = {WM_ENGINE_CALLER_ID, WM_ENGINE_CALL_INFO_7, WM_ENGINE_CALL_INFO_8,
                          WM_ENGINE_CALL_INFO_9, WM_ENGINE_CALL_INFO_12};
    Run(
        [&]
        {
            // A mix of pages that use some of these texts and pages that do not, since the release
            // must not depend on the page.
            for (int index : {0, 2, 5, 8})
            {
                ASSERT_TRUE(m_sheet.SetActivePage(index));
                for (UINT message : texts)
                    EXPECT_TRUE(SendTextReleased(message, "10.0.0.5:5060"))
                        << "page " << index << " message " << message;
            }
        });
}

// The caller ID arrives through the application's notification (which cuts
// it to 99 bytes) and becomes the text of control 1034 of the digits page.
TEST_F(ShellSheetTest, ShowsTheCallerIdOnTheDialledDigitsPage)
{
    Run(
        [&]
        {
            ASSERT_TRUE(m_sheet.SetActivePage(8));
            CPropertyPage* digits = m_sheet.GetPage(8);
            // Longer than the limit on purpose: of the 150 digits, 99 must arrive.
            const std::string longText(150, '7');
            m_app.SendCallerId(1, longText);
            EXPECT_EQ(longText.substr(0, 99), digits->GetDlgItemText(CWizardSheet::kCallerIdControl));

            // The control still holds the 99 digits, so it is emptied first. Only then does an
            // empty text at the end show that nothing was delivered while page 2 was active.
            digits->SetDlgItemText(CWizardSheet::kCallerIdControl, "");
            ASSERT_TRUE(m_sheet.SetActivePage(2));
            m_app.SendCallerId(1, "0123");
            EXPECT_TRUE(digits->GetDlgItemText(CWizardSheet::kCallerIdControl).empty());
        });
}

// Without a main window the notifications deliver nothing.
TEST_F(ShellSheetTest, DropsNotificationsWithoutMainWindow)
{
    Run(
        [&]
        {
            CPropertyPage* intro = m_sheet.GetPage(0);
            m_app.m_pMainWnd = nullptr;
            m_app.PostEngineStatus(1, 45);
            // Delivery of a posted status is not immediate, so the test waits a while before it
            // concludes that none came. The text checked next is the one left by the ready status
            // from Run.
            Pump(100);
            EXPECT_EQ("Device Present", intro->GetDlgItemText(kStatusControl));
            m_app.m_pMainWnd = &m_sheet;
            m_app.PostEngineStatus(1, 45);
            // Repeats the same call with the window back in place, which shows that the missing
            // window was what held the first one up. The percentage is padded to three digits, so
            // 45 reads 045%.
            EXPECT_TRUE(
                WaitFor([&] { return intro->GetDlgItemText(kStatusControl) == "Initializing 045%"; }));
            Status(0);
        });
}

TEST_F(ShellSheetTest, HelpOpensTheManualFromTheProgramFolder)
{
    std::vector<std::string> opened;
    SetShellUrlOpenerForTesting(
        [&](const QUrl& url)
        {
            // toLocalFile gives an empty string for a URL that is not a local file, so the
            // comparison below also checks the kind of URL.
            opened.push_back(url.toLocalFile().toStdString());
            return true;
        });
    Run([&] { EXPECT_TRUE(m_sheet.PressButton(PSBTN_HELP)); });
    // Comparing the whole list checks the path and also that the opener was called just once.
    EXPECT_EQ(std::vector<std::string>{m_app.GetAppFolder() + "/Corvane_Manual.pdf"}, opened);
    EXPECT_EQ(0u, m_boxes.Count());
}

// A manual that does not open asks whether to try the help file; No changes nothing.
TEST_F(ShellSheetTest, HelpAsksWhenTheManualDoesNotOpen)
{
    SetShellUrlOpenerForTesting([](const QUrl&) { return false; });
    // Read inside the script, while the sheet is still open; -1 is no page index and would show
    // that the script stopped early.
    int activeAfter = -1;
    Run(
        [&]
        {
            ASSERT_TRUE(m_sheet.SetActivePage(1));
            EXPECT_TRUE(m_sheet.PressButton(PSBTN_HELP));
            activeAfter = m_sheet.GetActiveIndex();
        });
    ASSERT_EQ(1u, m_boxes.Count());
    EXPECT_EQ("Failed to open User Manual (Corvane_Manual.pdf). Try to open Help file?",
              m_boxes.Shown()[0].text);
    EXPECT_EQ(MB_YESNO | MB_ICONEXCLAMATION, m_boxes.Shown()[0].type);
    EXPECT_EQ(1, activeAfter);
}

} // namespace
