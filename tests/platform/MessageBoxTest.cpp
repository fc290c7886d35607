// Message boxes (the test seam and the real box) and the shell verbs.

#include "WizardTestSupport.h"
#include "platform/CMessageBoxRecorder.h"
#include "platform/CWinApp.h"
#include "platform/CWnd.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QUrl>
#include <atomic>
#include <thread>

namespace
{

// One answer is queued for four calls: the first call takes it, and the later ones fall back to a
// default that depends on the button set, IDOK for MB_OK and IDNO for MB_YESNO.
TEST(MessageBox, SeamRecordsWhatWasShownAndAnswers)
{
    CWnd owner;
    CMessageBoxRecorder boxes;
    boxes.QueueAnswer(IDYES);
    EXPECT_EQ(MessageBox(&owner, "Try to open Help file?", "Help", MB_YESNO | MB_ICONEXCLAMATION), IDYES);
    // Without queued answers: the natural default of each button set.
    EXPECT_EQ(MessageBox(nullptr, "Unable to continue.", "Initialization error", MB_OK | MB_ICONERROR), IDOK);
    EXPECT_EQ(MessageBox(nullptr, "Run the control panel?", "", MB_YESNO | MB_ICONQUESTION), IDNO);

    // A call from a second thread lands in the same record. The join comes before Shown() is read,
    // so the list is complete and the worker's entry is surely the last one, index 3.
    std::thread worker([] { MessageBox(nullptr, "from a worker", "Audio", MB_OK); });
    worker.join();

    auto shown = boxes.Shown();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].text, "Try to open Help file?");
    EXPECT_EQ(shown[0].caption, "Help");
    EXPECT_EQ(shown[0].type, MB_YESNO | MB_ICONEXCLAMATION);
    EXPECT_TRUE(shown[0].hasOwner);
    // The type carries button and icon flags in one number; the mask leaves only the icon part to
    // compare.
    EXPECT_EQ(shown[1].type & MB_ICONMASK, MB_ICONERROR);
    EXPECT_FALSE(shown[1].hasOwner);
    EXPECT_EQ(shown[3].text, "from a worker");
}

// Leaves the caption out in three ways: no argument, AfxMessageBox, and an empty string. The name
// is looked up at each call, so the rename changes the third record while the first two keep the
// old caption.
TEST(MessageBox, DefaultCaptionIsTheApplicationsName)
{
    CMessageBoxRecorder boxes;
    {
        CWinApp app; // named by string 62
        CWnd main;
        app.m_pMainWnd = &main;
        MessageBox(nullptr, "text");
        AfxMessageBox("Save Failed!");
        app.SetAppName("Renamed");
        MessageBox(nullptr, "text", "", MB_OK);
        // The window is declared after the application and so is destroyed before it; clearing the
        // pointer first keeps the application from holding a dead window.
        app.m_pMainWnd = nullptr;
    }
    auto shown = boxes.Shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].caption, "Corvane Setup Wizard");
    EXPECT_EQ(shown[1].caption, "Corvane Setup Wizard");
    EXPECT_TRUE(shown[1].hasOwner); // the application's box belongs to the main window
    EXPECT_EQ(shown[2].caption, "Renamed");
}

// One row of the table: the flags to pass, what the box must then show, the button to press and
// the expected return value. The button to press must be among those shown, because
// QMessageBox::button() returns null for one that is absent and the test dereferences the result.
struct RealBoxCase
{
    // Becomes the last part of the test's name, so it must be unique within the table and use only
    // letters and digits.
    const char* name;
    UINT type;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton click;
    int result;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RealBoxCase. Failure messages then show the row's name instead of its raw bytes.
void PrintTo(const RealBoxCase& c, std::ostream* out)
{
    *out << c.name;
}

class RealBox : public ::testing::TestWithParam<RealBoxCase>
{
};

// MessageBox does not return until the box is answered, so the inspection and the click are queued
// beforehand with a zero timer that fires once the box's event loop runs. The lambda copies what
// it sees into locals, which the checks compare after the call has returned.
TEST_P(RealBox, ShowsTextCaptionIconAndButtons)
{
    const RealBoxCase& c = GetParam();
    QString text, caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    // Starts with a value other than the expected PlainText, so the check cannot pass if the
    // lambda never ran.
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(0,
                       [&]
                       {
                           auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                           // A fatal assertion inside the lambda leaves only the lambda, not the
                           // test around it.
                           ASSERT_NE(box, nullptr);
                           text = box->text();
                           caption = box->windowTitle();
                           icon = box->icon();
                           buttons = box->standardButtons();
                           format = box->textFormat();
                           box->button(c.click)->click();
                       });
    // The tags are part of the check: under Qt's AutoText they would be taken for rich text, while
    // PlainText shows them literally.
    int result = MessageBox(nullptr, "<b>Save Failed!</b>\nYou must have 'Administrator' privileges.",
                            "Caption", c.type);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(text, "<b>Save Failed!</b>\nYou must have 'Administrator' privileges.");
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(caption, "Caption");
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(buttons, c.buttons);
}

INSTANTIATE_TEST_SUITE_P(
    Types, RealBox,
    ::testing::Values(RealBoxCase{"OkError", MB_OK | MB_ICONERROR, QMessageBox::Critical, QMessageBox::Ok,
                                  QMessageBox::Ok, IDOK},
                      RealBoxCase{"OkPlain", MB_OK, QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok,
                                  IDOK},
                      RealBoxCase{"YesNoQuestion", MB_YESNO | MB_ICONQUESTION, QMessageBox::Question,
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No, IDNO},
                      RealBoxCase{"YesNoExclamation", MB_YESNO | MB_ICONEXCLAMATION, QMessageBox::Warning,
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, IDYES},
                      RealBoxCase{"OkCancel", MB_OKCANCEL, QMessageBox::NoIcon,
                                  QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel, IDCANCEL}),
    [](const ::testing::TestParamInfo<RealBoxCase>& info) { return std::string(info.param.name); });

// The worker stays blocked until this thread has shown the box and it is answered. The join
// therefore follows the wait for a result; joining first would leave both threads waiting for each
// other.
TEST(MessageBox, RealBoxFromAnotherThreadIsShownOnTheInterfaceThread)
{
    // Zero means not answered yet, as no button has that result. Worker and interface thread both
    // touch it, hence the atomic.
    std::atomic<int> result{0};
    std::atomic<bool> onInterfaceThread{false};
    // Repeats every 10 ms because the moment at which the box appears is unknown; ticks that find
    // no modal message box do nothing.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout,
                     [&]
                     {
                         if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                         {
                             onInterfaceThread = box->thread() == QApplication::instance()->thread();
                             box->button(QMessageBox::Yes)->click();
                         }
                     });
    answer.start(10);
    std::thread worker([&] { result = MessageBox(nullptr, "Output failed", "Audio", MB_YESNO); });
    EXPECT_TRUE(WaitFor([&] { return result.load() != 0; }));
    worker.join();
    EXPECT_EQ(result.load(), IDYES);
    EXPECT_TRUE(onInterfaceThread);
}

// Puts a recording opener in place of the real one, so no program is started. Setting an opener
// returns the one before it, which TearDown puts back.
class ShellVerbs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        manual = folder.filePath("Corvane_Manual.pdf");
        QFile file(manual);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n");
        previous = SetShellUrlOpenerForTesting(
            [this](const QUrl& url)
            {
                opened.push_back(url);
                return programAvailable;
            });
    }
    void TearDown() override { SetShellUrlOpenerForTesting(previous); }

    QTemporaryDir folder;
    QString manual;
    std::vector<QUrl> opened;
    bool programAvailable = true;
    ShellUrlOpener previous;
};

TEST_F(ShellVerbs, OpenAndExploreSucceedOnWhatExists)
{
    EXPECT_GT(ShellExecute(nullptr, "open", manual.toStdString()), 32);
    EXPECT_GT(ShellExecute(nullptr, "explore", folder.path().toStdString()), 32);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(manual));
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_EQ(opened[1], QUrl::fromLocalFile(folder.path()));
}

TEST_F(ShellVerbs, FailuresAreAtMostThirtyTwo)
{
    struct Case
    {
        const char* verb;
        std::string file;
        std::intptr_t expected;
    };
    const std::string missing = folder.filePath("Missing.pdf").toStdString();
    // With "open", a missing file in an existing folder gives SE_ERR_FNF, a missing folder gives
    // SE_ERR_PNF, and an empty name counts as a missing file. "explore" wants a folder, so an
    // existing file fails like a missing path. "print" fails although the file exists.
    const Case cases[] = {
        {"open", missing, SE_ERR_FNF},
        {"open", folder.filePath("no/such/Corvane_Manual.pdf").toStdString(), SE_ERR_PNF},
        {"open", "", SE_ERR_FNF},
        {"explore", manual.toStdString(), SE_ERR_PNF},
        {"explore", missing, SE_ERR_PNF},
        {"print", manual.toStdString(), SE_ERR_NOASSOC},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.verb) + " " + c.file);
        std::intptr_t result = ShellExecute(nullptr, c.verb, c.file);
        EXPECT_LE(result, 32);
        EXPECT_EQ(result, c.expected);
    }
    // None of the failures above may have reached the opener.
    EXPECT_TRUE(opened.empty());

    // A file that no program takes.
    programAvailable = false;
    EXPECT_EQ(ShellExecute(nullptr, "open", manual.toStdString()), SE_ERR_NOASSOC);
}

} // namespace
