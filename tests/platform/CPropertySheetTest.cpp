// The wizard sheet with plain test pages: navigation, buttons, finishing,
// cancelling, help, and the header and watermark of the two page kinds.

#include "WizardTestSupport.h"
#include "platform/CPropertyPage.h"
#include "platform/CPropertySheet.h"
#include "platform/CWinApp.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Log = std::vector<std::string>;

// A page whose navigation handlers write "<index> <event>" to a log shared by the pages of a
// sheet, so one vector shows the order of calls across pages. Each handler logs first and then
// asks the matching std::function; an empty one gives the default answer, which is true, or 0 for
// Next and Back. The log is held by reference and must outlive the page's use of it.
class TestPage : public CPropertyPage
{
public:
    TestPage(Log& log, int index, UINT templateId = 0)
        : CPropertyPage(templateId), m_log(log), m_name(std::to_string(index))
    {
    }

    // Answers for Next and Back: 0 goes on to the neighbouring page, -1 stays, and a template
    // number such as 139 goes to the page built on that template.
    std::function<LRESULT()> next;
    std::function<LRESULT()> back;
    std::function<bool()> finish;
    std::function<bool()> kill;
    std::function<bool()> set;
    std::function<bool()> queryCancel;
    // Kept out of the log, so exact log comparisons do not depend on when windows are created or
    // destroyed.
    int initialised = 0;
    int destroyed = 0;

    bool OnSetActive() override
    {
        m_log.push_back(m_name + " set");
        return set ? set() : true;
    }
    bool OnKillActive() override
    {
        m_log.push_back(m_name + " kill");
        return kill ? kill() : true;
    }
    LRESULT OnWizardNext() override
    {
        m_log.push_back(m_name + " next");
        return next ? next() : 0;
    }
    LRESULT OnWizardBack() override
    {
        m_log.push_back(m_name + " back");
        return back ? back() : 0;
    }
    bool OnWizardFinish() override
    {
        m_log.push_back(m_name + " finish");
        return finish ? finish() : true;
    }
    // Writes no log entry; a refusal shows in the sheet staying open.
    bool OnQueryCancel() override { return queryCancel ? queryCancel() : true; }
    void OnCancel() override { m_log.push_back(m_name + " cancel"); }

protected:
    bool OnInitDialog() override
    {
        ++initialised;
        return CPropertyPage::OnInitDialog();
    }
    void OnDestroy() override { ++destroyed; }

private:
    Log& m_log;
    std::string m_name;
};

// A wizard sheet that owns its pages and records the commands it gets. AddPage receives raw
// pointers and the handlers are installed on the page objects, so each page sits behind a
// unique_ptr and keeps its address when the vector grows.
class TestSheet : public CPropertySheet
{
public:
    explicit TestSheet(int pageCount) : CPropertySheet("Test wizard")
    {
        TestApplication();
        for (int i = 0; i < pageCount; ++i)
        {
            // Plain pages without controls; page 5 stands on a real template
            // so that a handler can name it by its template.
            pages.push_back(std::make_unique<TestPage>(log, i, i == 5 ? 139 : 0));
            AddPage(pages.back().get());
        }
    }
    ~TestSheet() override = default;

    TestPage& Page(int index) { return *pages[static_cast<std::size_t>(index)]; }
    // Null when the identifier is unknown or belongs to a control that is not a push button.
    QPushButton* Button(int id) { return qobject_cast<QPushButton*>(GetDlgItem(id)); }

    // Declared before pages and so destroyed after them, since each page holds a reference to it.
    Log log;
    std::vector<std::pair<unsigned, unsigned>> commands;
    // Members go before the CPropertySheet base, so here the pages are destroyed first and the
    // sheet after them. PagesOutliveTheirSheet covers the opposite order.
    std::vector<std::unique_ptr<TestPage>> pages;

protected:
    bool OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // Splits wParam into the identifier and the notification code and then lets the base class
        // act on it as usual. A wParam of 9 is recorded as (9, 0).
        commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
        return CPropertySheet::OnCommand(wParam, lParam);
    }
};

// Clicks Next or Back once per case on a fresh sheet of ten pages and compares the page shown and
// the exact order of calls. The leaving page's next or back handler comes first, then its kill,
// then set on the target. A handler that changes the page itself does not replace the step: the
// step is then counted from the page it made active.
TEST(WizardSheet, NextAndBackFollowTheHandlers)
{
    // from is the page active before the click, shown the one expected after it, and expected
    // holds the log entries written in between.
    struct Case
    {
        const char* what;
        int from;
        bool forward;
        std::function<void(TestSheet&)> arrange;
        int shown;
        Log expected;
    };
    // A page that refuses in set is passed over after page 1 has already been killed, so 1 is
    // asked once and then 2 and 3 in turn. At either end of the sheet the handler still runs, but
    // no kill follows.
    const std::vector<Case> cases = {
        {"default Next", 1, true, [](TestSheet&) {}, 2, {"1 next", "1 kill", "2 set"}},
        {"Next handler makes page 3 active",
         1,
         true,
         [](TestSheet& s)
         {
             s.Page(1).next = [&s]
             {
                 // Moves from 1 to 3 at once, which logs "1 kill" and "3 set". The 0 returned
                 // afterwards means one page on from the active page, so 3 is killed in turn and
                 // the sheet ends on 4.
                 s.SetActivePage(3);
                 return LRESULT(0);
             };
         },
         4,
         {"1 next", "1 kill", "3 set", "3 kill", "4 set"}},
        {"Next handler makes its own page active",
         7,
         true,
         [](TestSheet& s)
         {
             s.Page(7).next = [&s]
             {
                 // Page 7 is already active, so this call logs no kill or set of its own, and the
                 // 0 leads from 7 to 8 as by default.
                 s.SetActivePage(7);
                 return LRESULT(0);
             };
         },
         8,
         {"7 next", "7 kill", "8 set"}},
        {"Next handler stays",
         1,
         true,
         [](TestSheet& s) { s.Page(1).next = [] { return LRESULT(-1); }; },
         1,
         {"1 next"}},
        {"Next handler names a page by its template",
         1,
         true,
         [](TestSheet& s) { s.Page(1).next = [] { return LRESULT(139); }; },
         5,
         {"1 next", "1 kill", "5 set"}},
        {"a page that refuses to go",
         1,
         true,
         [](TestSheet& s) { s.Page(1).kill = [] { return false; }; },
         1,
         {"1 next", "1 kill"}},
        {"a page that refuses to show is passed over",
         1,
         true,
         [](TestSheet& s) { s.Page(2).set = [] { return false; }; },
         3,
         {"1 next", "1 kill", "2 set", "3 set"}},
        {"default Back", 5, false, [](TestSheet&) {}, 4, {"5 back", "5 kill", "4 set"}},
        {"Back handler makes page 4 active",
         8,
         false,
         [](TestSheet& s)
         {
             s.Page(8).back = [&s]
             {
                 // Back is then counted from page 4, so the sheet ends on 3 and not on 7.
                 s.SetActivePage(4);
                 return LRESULT(0);
             };
         },
         3,
         {"8 back", "8 kill", "4 set", "4 kill", "3 set"}},
        {"Back from the first page", 0, false, [](TestSheet&) {}, 0, {"0 back"}},
        {"Next from the last page", 9, true, [](TestSheet&) {}, 9, {"9 next"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestSheet sheet(10);
        c.arrange(sheet);
        RunModal(sheet,
                 [&]
                 {
                     // Puts the sheet on the start page with both buttons offered, because a step
                     // that is not offered does not happen.
                     sheet.SetActivePage(c.from);
                     sheet.SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
                     // Drops the entries written while getting to the start page, so the expected
                     // lists hold the click's calls alone.
                     sheet.log.clear();
                     QTest::mouseClick(sheet.Button(c.forward ? ID_WIZNEXT : ID_WIZBACK), Qt::LeftButton);
                     EXPECT_EQ(sheet.GetActiveIndex(), c.shown);
                     EXPECT_EQ(sheet.log, c.expected);
                     // Ends the modal run from inside, so that the loop can reach the next case.
                     sheet.EndDialog(IDCANCEL);
                 });
    }
}

// Choosing a page before the sheet is shown neither creates nor activates it; showing the sheet
// then starts on that page. Page 0 is left without a window until Back leads to it.
TEST(WizardSheet, FirstPageIsCreatedAndActivatedOnShow)
{
    TestSheet sheet(3);
    sheet.SetActivePage(1); // before the sheet is shown: only chooses the first page
    int shownFirst = -1;
    RunModal(sheet,
             [&]
             {
                 shownFirst = sheet.GetActiveIndex();
                 EXPECT_NE(sheet.GetSafeHwnd(), 0u);
                 EXPECT_NE(sheet.Page(1).GetSafeHwnd(), 0u);
                 EXPECT_EQ(sheet.Page(0).GetSafeHwnd(), 0u); // pages get their windows when first shown
                 EXPECT_EQ(sheet.Page(1).initialised, 1);
                 // Leaves page 1 and returns to it. The page is activated a second time, but the
                 // count stays at 1 because its window already exists.
                 sheet.PressButton(PSBTN_BACK);
                 sheet.PressButton(PSBTN_NEXT);
                 EXPECT_EQ(sheet.Page(1).initialised, 1); // once per window
                 sheet.EndDialog(IDCANCEL);
             });
    EXPECT_EQ(shownFirst, 1);
    // Page 0 must not be activated on the way to the chosen page, or its entry would stand first.
    EXPECT_EQ(sheet.log.front(), "1 set");
}

// A finish handler that returns false keeps the sheet running with the same page and button, so
// the user can try again. The second click succeeds and its button identifier becomes the result
// of the modal run.
TEST(WizardSheet, FinishFalseKeepsTheSheetOpen)
{
    TestSheet sheet(2);
    bool allow = false;
    // Captures allow by reference, so the same handler refuses the first click and accepts the
    // second.
    sheet.Page(1).finish = [&] { return allow; };
    bool stillOpen = false;
    int result = RunModal(sheet,
                          [&]
                          {
                              sheet.SetActivePage(1);
                              sheet.SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
                              QTest::mouseClick(sheet.Button(ID_WIZFINISH), Qt::LeftButton);
                              // Noted inside the callback, because once RunModal has returned the
                              // sheet is closed in either case.
                              stillOpen = sheet.isVisible() && sheet.GetSafeHwnd() != 0;
                              allow = true;
                              QTest::mouseClick(sheet.Button(ID_WIZFINISH), Qt::LeftButton);
                          });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(result, ID_WIZFINISH);
    EXPECT_EQ(std::count(sheet.log.begin(), sheet.log.end(), "1 finish"), 2);
    // Finishing does not go through OnKillActive, so a page must not rely on that handler for work
    // needed at the end of the wizard.
    EXPECT_EQ(std::count(sheet.log.begin(), sheet.log.end(), "1 kill"), 0);
}

// Ends the sheet with Finish and then checks what is left of it: no main window, no handles for
// the sheet or its page, and one destroy call for the page that had a window. The application's
// pointer has to be cleared because the sheet object may go away while the application object
// lives on.
TEST(WizardSheet, ClosingDestroysTheWindowsAndClearsTheMainWindow)
{
    CWinApp app("Test");
    TestSheet sheet(3);
    app.m_pMainWnd = &sheet;
    HWND32 sheetHandle = 0;
    HWND32 pageHandle = 0;
    RunModal(sheet,
             [&]
             {
                 // Saved while the windows exist: afterwards the objects report 0, and the
                 // FromHandle checks need the old values.
                 sheetHandle = sheet.GetSafeHwnd();
                 pageHandle = sheet.Page(0).GetSafeHwnd();
                 EXPECT_EQ(AfxGetMainWnd(), &sheet);
                 sheet.PressButton(PSBTN_FINISH); // not offered: nothing happens
                 sheet.SetWizardButtons(PSWIZB_FINISH);
                 sheet.PressButton(PSBTN_FINISH);
             });
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    EXPECT_EQ(sheet.GetSafeHwnd(), 0u);
    EXPECT_EQ(sheet.Page(0).GetSafeHwnd(), 0u);
    EXPECT_EQ(sheet.Page(0).destroyed, 1);
    EXPECT_EQ(sheet.Page(1).destroyed, 0); // never had a window
    EXPECT_EQ(CWnd::FromHandle(sheetHandle), nullptr);
    EXPECT_EQ(CWnd::FromHandle(pageHandle), nullptr);
    EXPECT_EQ(sheet.DoModal(), -1); // shown once
}

// Back is visible in each case and is just enabled or disabled, while Finish takes the place of
// Next, even when Finish is disabled. With no flags at all Next stays visible but cannot be
// pressed.
TEST(WizardSheet, WizardButtonFlags)
{
    struct Case
    {
        DWORD flags;
        bool backEnabled, nextShown, nextEnabled, finishShown, finishEnabled;
    };
    // The third row, for example, enables Back, hides Next and shows an enabled Finish. One sheet
    // takes all the rows in turn, so each call must also undo what the flags before it had set.
    const Case cases[] = {
        {PSWIZB_NEXT, false, true, true, false, false},
        {PSWIZB_BACK | PSWIZB_NEXT, true, true, true, false, false},
        {PSWIZB_BACK | PSWIZB_FINISH, true, false, false, true, true},
        {PSWIZB_DISABLEDFINISH, false, false, false, true, false},
        {0, false, true, false, false, false},
    };
    TestSheet sheet(2);
    RunModal(sheet,
             [&]
             {
                 for (const Case& c : cases)
                 {
                     SCOPED_TRACE(c.flags);
                     sheet.SetWizardButtons(c.flags);
                     EXPECT_EQ(sheet.Button(ID_WIZBACK)->isEnabled(), c.backEnabled);
                     EXPECT_TRUE(sheet.Button(ID_WIZBACK)->isVisible());
                     EXPECT_EQ(sheet.Button(ID_WIZNEXT)->isVisible(), c.nextShown);
                     // A hidden button's enabled state is not checked, so the false in the table
                     // does not count for it.
                     if (c.nextShown)
                     {
                         EXPECT_EQ(sheet.Button(ID_WIZNEXT)->isEnabled(), c.nextEnabled);
                     }
                     EXPECT_EQ(sheet.Button(ID_WIZFINISH)->isVisible(), c.finishShown);
                     if (c.finishShown)
                     {
                         EXPECT_EQ(sheet.Button(ID_WIZFINISH)->isEnabled(), c.finishEnabled);
                     }
                     EXPECT_TRUE(sheet.Button(IDCANCEL)->isVisible());
                     EXPECT_TRUE(sheet.Button(IDCANCEL)->isEnabled());
                 }
                 // A step that is not offered does not happen, neither by key nor by code.
                 sheet.SetWizardButtons(PSWIZB_DISABLEDFINISH);
                 // PressButton reports with false that the step was not offered. Return must not
                 // get round this either, so the index stays at 0.
                 EXPECT_FALSE(sheet.PressButton(PSBTN_NEXT));
                 QTest::keyClick(&sheet, Qt::Key_Return);
                 EXPECT_EQ(sheet.GetActiveIndex(), 0);
                 sheet.SetWizardButtons(PSWIZB_NEXT);
                 // The same key takes the step now that Next is offered, and index 0 becomes 1.
                 QTest::keyClick(&sheet, Qt::Key_Return);
                 EXPECT_EQ(sheet.GetActiveIndex(), 1);
                 sheet.EndDialog(IDCANCEL);
             });
}

// Tries to cancel twice, first with Escape while the page refuses and then by closing the window
// once it agrees. Both ways ask the active page's OnQueryCancel, and only a granted cancel goes on
// to OnCancel.
TEST(WizardSheet, CancelAsksTheActivePageAndEndsWithCancel)
{
    TestSheet sheet(3);
    bool mayCancel = false;
    sheet.Page(1).queryCancel = [&] { return mayCancel; };
    bool openAfterRefusal = false;
    int result = RunModal(sheet,
                          [&]
                          {
                              // Moving on to page 1 gives pages 0 and 1 a window and leaves page 2
                              // without one, which decides who is told of the cancel.
                              sheet.PressButton(PSBTN_NEXT);
                              QTest::keyClick(&sheet, Qt::Key_Escape);
                              openAfterRefusal = sheet.GetSafeHwnd() != 0 && sheet.isVisible();
                              mayCancel = true;
                              // mayCancel is captured by reference, so page 1 now agrees and the
                              // sheet ends with IDCANCEL.
                              sheet.close(); // closing the window is Cancel
                          });
    EXPECT_TRUE(openAfterRefusal);
    EXPECT_EQ(result, IDCANCEL);
    // Every page with a window hears of it; page 2 never had one.
    EXPECT_EQ(std::count(sheet.log.begin(), sheet.log.end(), "0 cancel"), 1);
    // One entry and not two: the refused Escape told no page.
    EXPECT_EQ(std::count(sheet.log.begin(), sheet.log.end(), "1 cancel"), 1);
    EXPECT_EQ(std::count(sheet.log.begin(), sheet.log.end(), "2 cancel"), 0);
}

// Checks the command that Help sends and when the button is enabled. Page 0 declares help, page 1
// does not, and page 2 does not either but enables the button itself when it becomes active.
TEST(WizardSheet, HelpButtonSendsCommandNine)
{
    TestSheet sheet(3);
    sheet.SetHelp(true);
    sheet.Page(0).SetHasHelp(true);
    sheet.Page(2).set = [&sheet]
    {
        // This works only if the sheet does not set the button's state again after the page's
        // OnSetActive has run.
        sheet.EnableDlgItem(IDHELP, true); // as the connection page does
        return true;
    };
    RunModal(sheet,
             [&]
             {
                 QPushButton* help = sheet.Button(IDHELP);
                 ASSERT_NE(help, nullptr);
                 EXPECT_TRUE(help->isVisible());
                 EXPECT_TRUE(help->isEnabled());
                 // Drops commands recorded while the sheet was being shown, so the size check
                 // counts the click alone.
                 sheet.commands.clear();
                 QTest::mouseClick(help, Qt::LeftButton);
                 ASSERT_EQ(sheet.commands.size(), 1u);
                 // Identifier 9 in the low word and notification code 0 in the high word. The u
                 // suffixes give the pair the same type as the recorded one.
                 EXPECT_EQ(sheet.commands[0], std::make_pair(9u, 0u));
                 sheet.PressButton(PSBTN_NEXT);
                 EXPECT_FALSE(help->isEnabled()); // page 1 declares no help
                 sheet.PressButton(PSBTN_NEXT);
                 EXPECT_TRUE(help->isEnabled());
                 sheet.EndDialog(IDCANCEL);
             });
}

// The button exists under its identifier even when SetHelp was not called and is just not shown; a
// missing one would be a null pointer here.
TEST(WizardSheet, HelpButtonHiddenWithoutHelp)
{
    TestSheet sheet(1);
    RunModal(sheet,
             [&]
             {
                 EXPECT_FALSE(sheet.Button(IDHELP)->isVisible());
                 sheet.EndDialog(IDCANCEL);
             });
}

// Real templates: the welcome page (exterior) and the connection page
// (interior, with its title and subtitle).
TEST(WizardSheet, HeaderOnInteriorPagesWatermarkOnExteriorPages)
{
    // Called before the first page is made, since a QWidget may not be constructed without a
    // QApplication.
    TestApplication();
    Log log;
    TestPage welcome(log, 0, 129);
    TestPage connection(log, 1, 133);
    // Uses the same template as connection but has texts of its own, to show that these win over
    // the template's.
    TestPage plain(log, 2, 133);
    plain.SetHeaderTitle("Own title");
    plain.SetHeaderSubtitle("Own subtitle");
    plain.SetHideHeader(false);
    // Declared after the pages and so destroyed before them. It releases them on the way, which
    // matters because Qt would otherwise delete these stack objects as its children.
    CPropertySheet sheet("Corvane Setup Wizard");
    sheet.SetHeaderBitmap(130);
    sheet.SetWatermarkBitmap(131);
    sheet.AddPage(&welcome);
    sheet.AddPage(&connection);
    sheet.AddPage(&plain);
    // Known before the sheet is shown: a page on template 129 hides the header, one on 133 keeps
    // it.
    EXPECT_TRUE(welcome.IsHeaderHidden());
    EXPECT_FALSE(connection.IsHeaderHidden());

    RunModal(sheet,
             [&]
             {
                 // Collects the visible labels that belong to the sheet itself. Labels inside the
                 // pages are left out, because a page's own text or picture could otherwise be
                 // taken for the header or the watermark. It is called afresh for each question,
                 // as the visible labels change with the page.
                 auto labels = [&]
                 {
                     std::vector<QLabel*> visible;
                     for (QLabel* label : sheet.findChildren<QLabel*>())
                         if (label->isVisible() && !welcome.isAncestorOf(label) &&
                             !connection.isAncestorOf(label) && !plain.isAncestorOf(label))
                             visible.push_back(label);
                     return visible;
                 };
                 auto hasText = [&](const QString& text)
                 {
                     for (QLabel* label : labels())
                         if (label->text() == text)
                             return true;
                     return false;
                 };
                 auto pixmapOfSize = [&](QSize size)
                 {
                     for (QLabel* label : labels())
                     {
                         // Compared in device-independent pixels, so the size holds on dense
                         // screens too: a pixmap of 328 by 628 with a ratio of 2 counts as 164 by
                         // 314.
                         QPixmap pixmap = label->pixmap();
                         if (!pixmap.isNull() && pixmap.deviceIndependentSize().toSize() == size)
                             return label;
                     }
                     return static_cast<QLabel*>(nullptr);
                 };

                 // Exterior: the watermark at the left, no header, the page on white.
                 QLabel* watermark = pixmapOfSize(QSize(164, 314));
                 ASSERT_NE(watermark, nullptr);
                 // mapTo gives the position in the sheet's own coordinates, whatever containers
                 // lie between the two.
                 EXPECT_EQ(watermark->mapTo(&sheet, QPoint(0, 0)), QPoint(0, 0));
                 EXPECT_EQ(pixmapOfSize(QSize(49, 49)), nullptr);
                 EXPECT_EQ(welcome.mapTo(&sheet, QPoint(0, 0)).y(), 0);
                 EXPECT_EQ(welcome.palette().color(welcome.backgroundRole()), QColor(Qt::white));
                 QWidget* title = welcome.GetDlgItem(1000);
                 ASSERT_NE(title, nullptr);
                 // The watermark covers x from 0 to 163, so the page's title may start at 164 at
                 // the earliest.
                 EXPECT_GE(title->mapTo(&sheet, QPoint(0, 0)).x(), 164);

                 // Interior: the header with the template's title and subtitle and the bitmap.
                 sheet.PressButton(PSBTN_NEXT);
                 EXPECT_EQ(pixmapOfSize(QSize(164, 314)), nullptr);
                 QLabel* bitmap = pixmapOfSize(QSize(49, 49));
                 ASSERT_NE(bitmap, nullptr);
                 EXPECT_TRUE(hasText("Connection"));
                 EXPECT_TRUE(hasText("How have you connected your Corvane?"));
                 // The first y below the bitmap, in the sheet's coordinates. With its top at 5,
                 // for example, this is 5 + 49 = 54, and the page may not start above it.
                 int headerBottom = bitmap->mapTo(&sheet, QPoint(0, bitmap->height())).y();
                 EXPECT_GE(connection.mapTo(&sheet, QPoint(0, 0)).y(), headerBottom);
                 EXPECT_GE(connection.mapTo(&sheet, QPoint(0, 0)).y(), 58);
                 EXPECT_GT(bitmap->mapTo(&sheet, QPoint(0, 0)).x(), sheet.width() / 2);

                 // Texts of the page's own.
                 sheet.PressButton(PSBTN_NEXT);
                 EXPECT_TRUE(hasText("Own title"));
                 EXPECT_TRUE(hasText("Own subtitle"));
                 // The template's title must not show through, although this page stands on the
                 // same template as the one before it.
                 EXPECT_FALSE(hasText("Connection"));

                 // Every page fits.
                 for (CPropertyPage* page :
                      {static_cast<CPropertyPage*>(&welcome), static_cast<CPropertyPage*>(&connection)})
                 {
                     // A page squeezed below its minimum size would show its controls cut off or
                     // on top of each other.
                     EXPECT_GE(page->width(), page->minimumWidth());
                     EXPECT_GE(page->height(), page->minimumHeight());
                 }
                 sheet.EndDialog(IDCANCEL);
             });
}

// The page belongs to the test and not to the sheet. If the sheet did not let go of it in its
// destructor, Qt would delete the page as a child and the unique_ptr would then delete it again.
TEST(WizardSheet, PagesOutliveTheirSheet)
{
    Log log;
    auto page = std::make_unique<TestPage>(log, 0);
    {
        TestSheet sheet(0);
        sheet.AddPage(page.get());
        RunModal(sheet, [&] { sheet.EndDialog(IDCANCEL); });
        // Ending the dialog alone does not detach the page; that happens when the sheet is
        // destroyed.
        EXPECT_EQ(page->GetParent(), &sheet);
    }
    EXPECT_EQ(page->GetParent(), nullptr);
    EXPECT_EQ(page->parentWidget(), nullptr);
}

} // namespace

namespace
{

// Records the commands coming from the controls of its template and answers true, without passing
// them to the base class.
class CommandPage : public CPropertyPage
{
public:
    CommandPage() : CPropertyPage(129) {}
    std::vector<std::pair<unsigned, unsigned>> commands;

protected:
    bool OnCommand(WPARAM wParam, LPARAM) override
    {
        commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
        return true;
    }
};

TEST(WizardSheet, TemplateButtonsReachThePagesCommandHandler)
{
    CommandPage page;
    CPropertySheet sheet("Commands");
    sheet.AddPage(&page);
    RunModal(sheet,
             [&]
             {
                 // Null also when 1005 is some other kind of control, so the check below covers
                 // the class as well as the identifier.
                 auto* saveTest = page.GetDlgItemAs<QPushButton>(1005);
                 ASSERT_NE(saveTest, nullptr);
                 saveTest->click();
                 sheet.EndDialog(IDCANCEL);
             });
    // Read after the modal run, so a command delivered twice or late would show as well.
    ASSERT_EQ(page.commands.size(), 1u);
    EXPECT_EQ(page.commands[0], std::make_pair(1005u, 0u));
}

} // namespace

namespace
{

// The sheet takes its size from the templates: a page builds its controls
// only when it is first shown, yet the sheet is as large as its largest page.
TEST(WizardSheet, PagesBuildTheirControlsOnlyWhenFirstShown)
{
    TestApplication();
    Log log;
    TestPage welcome(log, 0, 129);
    TestPage connection(log, 1, 133);
    TestPage cloud(log, 2, 157);
    CPropertySheet sheet("Sizes");
    for (TestPage* page : {&welcome, &connection, &cloud})
        sheet.AddPage(page);
    QSize shown;
    RunModal(sheet,
             [&]
             {
                 shown = sheet.size();
                 // Just the first page has been shown, so its control is there while lookups in
                 // the other two still give null.
                 EXPECT_NE(welcome.GetDlgItem(1000), nullptr);
                 EXPECT_EQ(connection.GetDlgItem(1012), nullptr);
                 EXPECT_EQ(cloud.GetDlgItem(1012), nullptr);
                 sheet.EndDialog(IDCANCEL);
             });

    // The same pages with every control built beforehand give the same size.
    Log otherLog;
    // A second set of pages is needed because the first three are still attached to their sheet.
    TestPage welcome2(otherLog, 0, 129);
    TestPage connection2(otherLog, 1, 133);
    TestPage cloud2(otherLog, 2, 157);
    CPropertySheet built("Sizes");
    for (TestPage* page : {&welcome2, &connection2, &cloud2})
    {
        // Builds the controls before AddPage, so this sheet has finished pages to measure where
        // the first one had templates alone.
        page->CreateControls();
        built.AddPage(page);
    }
    QSize expected;
    RunModal(built,
             [&]
             {
                 expected = built.size();
                 built.EndDialog(IDCANCEL);
             });
    // Were the size found from the templates too small, a page would not fit when it is first
    // shown.
    EXPECT_EQ(shown, expected);
}

} // namespace
