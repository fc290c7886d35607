/*
 * Selects resource modules by file name, then reads strings and builds dialog controls to see
 * whether the module or the program itself supplied them. The selection is state that outlives a
 * single call, so the fixture releases it before and after each test. Where a name is refused or a
 * library is unusable, the tests expect false, a filled error text and the program's own resources
 * still in place.
 */
#include "resources/ResourceModule.h"
#include "ResourcesTestSupport.h"
#include "resources/DialogTemplate.h"
#include "resources/StringResources.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

namespace
{
constexpr char kExample[] = "libCorvaneResExample.so";

class ResourceModuleTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureApplication(); }
    void SetUp() override { ReleaseResourceModule(); }
    void TearDown() override { ReleaseResourceModule(); }

    // A failed ASSERT leaves only this helper, not the calling test, which then runs on without
    // the module and fails at its later checks.
    static void SelectExample()
    {
        std::string error;
        ASSERT_TRUE(SelectResourceModule(kExample, error)) << error;
        ASSERT_TRUE(error.empty());
    }

    // String 62 tells the two sources apart, because the example module gives it a different text.
    static void ExpectOwnResources()
    {
        EXPECT_FALSE(IsResourceModuleSelected());
        EXPECT_EQ(LoadStringResource(62), "Corvane Setup Wizard");
    }
};
} // namespace

TEST_F(ResourceModuleTest, ExampleModuleRenamesTheWizardAndKeepsTheOtherTexts)
{
    SelectExample();
    EXPECT_TRUE(IsResourceModuleSelected());
    EXPECT_EQ(LoadStringResource(62), "Harbour Call Recorder Setup");
    EXPECT_EQ(LoadStringResource(1), "Welcome to Harbour Setup");
    EXPECT_EQ(LoadStringResource(40), "Brennisk");
    EXPECT_EQ(LoadStringResource(9999), "");

    ReleaseResourceModule();
    ExpectOwnResources();
}

TEST_F(ResourceModuleTest, ExampleWelcomePageShowsTheSaveTestControls)
{
    SelectExample();
    QWidget page;
    ASSERT_TRUE(CreateDialogControls(IDD_INTRO, &page));
    // isHidden reads a control's own hidden state, so it works although the page is never shown;
    // isVisible would be false for all of them.
    for (int id : {1004, 1005, 1006, 1000, 1041, 1107, 1109})
    {
        ASSERT_NE(FindDialogControl(&page, id), nullptr) << id;
        EXPECT_FALSE(FindDialogControl(&page, id)->isHidden()) << id;
    }
    EXPECT_EQ(qobject_cast<QPushButton*>(FindDialogControl(&page, 1005))->text(), "Save Test");
    // Texts by number come through the module too.
    EXPECT_EQ(qobject_cast<QLabel*>(FindDialogControl(&page, 1000))->text(), "Welcome to Harbour Setup");
    EXPECT_EQ(qobject_cast<QLabel*>(FindDialogControl(&page, 1004))->text().toStdString(),
              LoadStringResource(5));

    // Templates the module does not replace are the program's own.
    QWidget mode;
    ASSERT_TRUE(CreateDialogControls(IDD_MODE, &mode));
    EXPECT_NE(FindDialogControl(&mode, 1045), nullptr);
}

TEST_F(ResourceModuleTest, NamesThatPointElsewhereAreRefused)
{
    // Each name holds a slash, a backslash or two dots in a row. Several end in the name of the
    // loadable example, so code that cut "plugins/" off and loaded the rest would fail here.
    const char* names[] = {"../bin/libCorvaneResExample.so",
                           "/tmp/libCorvaneResExample.so",
                           "plugins/libCorvaneResExample.so",
                           "..\\libCorvaneResExample.so",
                           "C:\\Brennisk\\Resources.dll",
                           "..",
                           "lib..so"};
    for (const char* name : names)
    {
        std::string error;
        EXPECT_FALSE(SelectResourceModule(name, error)) << name;
        EXPECT_FALSE(error.empty()) << name;
        ExpectOwnResources();
    }
}

TEST_F(ResourceModuleTest, LibrariesThatCannotServeFailCleanly)
{
    const struct
    {
        const char* name;
        // The first two rows expect the file name in the error, the last two a fixed phrase, as
        // those libraries exist but are not resources modules.
        const char* reason; // part of the error text
    } kFailing[] = {
        {"libCorvaneResMissing.so", "libCorvaneResMissing.so"},
        {"Corvane_Manual.pdf", "Corvane_Manual.pdf"},             // a file, but no library
        {"libCorvaneResNotAModule.so", "not a resources module"}, // in the program's folder
        {"libz.so.1", "not a resources module"},                  // through the system's library path
    };
    for (const auto& failing : kFailing)
    {
        std::string error;
        EXPECT_FALSE(SelectResourceModule(failing.name, error)) << failing.name;
        EXPECT_NE(error.find(failing.reason), std::string::npos) << failing.name << ": " << error;
        ExpectOwnResources();
    }
}

TEST_F(ResourceModuleTest, FailedSelectionKeepsTheModuleInUse)
{
    // A module must be in use first, or the test could not tell keeping it from falling back to
    // the program's own texts.
    SelectExample();
    std::string error;
    EXPECT_FALSE(SelectResourceModule("libCorvaneResMissing.so", error));
    EXPECT_EQ(LoadStringResource(62), "Harbour Call Recorder Setup");
}

TEST_F(ResourceModuleTest, EmptyNameMeansTheProgramsOwnResources)
{
    SelectExample();
    // The old text shows that a successful call clears the error instead of leaving it untouched.
    std::string error = "stale";
    EXPECT_TRUE(SelectResourceModule("", error));
    EXPECT_TRUE(error.empty());
    ExpectOwnResources();
}
