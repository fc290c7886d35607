// The finish page: Finish saves global.xml when the folders can be written,
// else says why; Back in handset mode passes the voice trigger page.

#include "pages/CFinishDlg.h"
#include "LevelPagesTestSupport.h"
#include "support/CQvLogger.h"

#include <filesystem>
#include <regex>
#include <sys/stat.h>

namespace
{

using namespace PagesTest;

// Takes the sheet to page 9 and leaves it by Finish or Back. Finish is judged by whether the sheet
// has closed, by the message boxes recorded and by the settings and log files afterwards. Back is
// tried in both modes, where it ends on different pages, and the recorded engine calls tell
// whether another page was passed on the way.
constexpr int kFinishPage = 9;

class FinishPageTest : public LevelPagesTest
{
};

TEST_F(FinishPageTest, TextsAndButtons)
{
    Run(
        [&]
        {
            Show(kFinishPage);
            EXPECT_EQ(PSWIZB_BACK | PSWIZB_FINISH, Sheet().GetWizardButtons());
            EXPECT_EQ("Recorder Setup Complete!", Page(kFinishPage).GetDlgItemText(1035));
            EXPECT_TRUE(Page(kFinishPage).IsHeaderHidden());
        });
}

TEST_F(FinishPageTest, FinishSavesGlobalAndLogsTheEngineInformation)
{
    const std::string logFolder = Root().Join("finish-log/");
    std::filesystem::create_directories(logFolder);
    const std::shared_ptr<CQvLogger> log = Singleton<CQvLogger>::Instance();
    // The log has to point here before the page is shown, because the entry looked for below is
    // written when the page becomes active.
    log->SetFolder(logFolder.c_str());
    log->SetName("Finish");
    TempRoot::WriteFile(CMySettings::MakerConfigFilePath(), SettingsXml({{"EnableLogging", "1"}}));
    SetMode(0);
    TempRoot::WriteFile(CMySettings::GlobalFilePath(),
                        SettingsXml({{"GlobalSettings", "5"}, {"TelephoneLine", "0"}, {"Other", "x"}}));
    // Loading comes after both files are written, so the run starts from their values. The same
    // two steps after the run turn logging off again.
    Settings()->LoadGlobal();
    // A missing file counts as empty text before and after, so the comparison works whether or not
    // the file exists.
    const std::string sipBefore = std::filesystem::exists(SipFile()) ? TempRoot::ReadFile(SipFile()) : "";
    int result = 0;
    RunModal(Sheet(),
             [&]
             {
                 Show(kFinishPage);
                 ASSERT_TRUE(Sheet().PressButton(PSBTN_FINISH));
             });
    result = Sheet().GetSafeHwnd() == 0 ? 1 : 0;
    EXPECT_EQ(1, result);
    TempRoot::WriteFile(CMySettings::MakerConfigFilePath(), SettingsXml({{"EnableLogging", "0"}}));
    Settings()->LoadGlobal();

    const SettingsKeys keys = SectionKeys(CMySettings::GlobalFilePath());
    // GlobalSettings and the unrelated key Other keep their values, TelephoneLine goes from 0 to
    // 1, and LockGainControl is added.
    EXPECT_EQ((SettingsKeys{
                  {"GlobalSettings", "5"}, {"TelephoneLine", "1"}, {"Other", "x"}, {"LockGainControl", "0"}}),
              keys);
    EXPECT_TRUE(m_boxes.Shown().empty());
    const std::string text = TempRoot::ReadFile(log->CurrentFile());
    // The pattern wants MP_GetSwType on the line directly after the OnSetActive entry.
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(CFinishDlg::OnSetActive\(\)\n[^\n]*MP_GetSwType)")))
        << text;
    const std::string sipAfter = std::filesystem::exists(SipFile()) ? TempRoot::ReadFile(SipFile()) : "";
    EXPECT_EQ(sipBefore, sipAfter);
}

TEST_F(FinishPageTest, FinishWithoutWriteAccessSaysSaveFailedAndCloses)
{
    // A folder that cannot be written: the product folder is a file.
    const std::string folder = std::filesystem::path(CMySettings::GlobalFilePath()).parent_path();
    std::filesystem::remove_all(folder);
    TempRoot::WriteFile(folder, "not a folder");
    RunModal(Sheet(),
             [&]
             {
                 Show(kFinishPage);
                 ASSERT_TRUE(Sheet().PressButton(PSBTN_FINISH));
             });
    // Removed before the first ASSERT, so a failure does not leave a file where the folder
    // belongs.
    std::filesystem::remove(folder);
    ASSERT_EQ(1u, m_boxes.Shown().size());
    EXPECT_EQ("Save Failed!\nYou must have 'Administrator' privileges to Save.", m_boxes.Shown()[0].text);
    EXPECT_EQ(static_cast<UINT>(MB_OK), m_boxes.Shown()[0].type);
    // Unlike on the cloud page, a failed save does not keep the wizard open.
    EXPECT_EQ(0, Sheet().GetSafeHwnd());
}

TEST_F(FinishPageTest, BackInHandsetModeGoesThroughTheVoiceTriggerPage)
{
    Run(
        [&]
        {
            Show(kFinishPage);
            // Drops the calls made on the way to page 9, so the setters found below come from
            // Back.
            ClearCalls();
            ASSERT_TRUE(Sheet().PressButton(PSBTN_BACK));
            EXPECT_EQ(6, Sheet().GetActiveIndex());
            // The voice trigger page was set up and left on the way.
            const std::vector<std::string> setters = Setters();
            ASSERT_FALSE(setters.empty());
            EXPECT_EQ("MP_SetMicTrigger 1 0 3", setters.front());
        });
}

TEST_F(FinishPageTest, BackInLineModeIsTheDefaultStep)
{
    SetMode(1);
    Run(
        [&]
        {
            Show(kFinishPage);
            ASSERT_TRUE(Sheet().PressButton(PSBTN_BACK));
            // One step from 9 to 8, where handset mode ends at 6.
            EXPECT_EQ(8, Sheet().GetActiveIndex());
        });
}

} // namespace
