/*
 * Tests how settings are loaded from and saved to XML files in two folders: config.xml in the
 * maker's, global.xml and branding.xml in the product's. The tests place files below a temporary
 * root, call the settings object and compare its getters or the exact text of the saved file.
 * Later tests take away folder access, or run a load and a save on two threads, to check the
 * answers given when saving or locking is held up.
 */
#include "config/CMySettings.h"
#include "ConfigFixture.h"
#include "TestAccounts.h"
#include "config/CSettingsSection.h"

#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

namespace
{

class MySettingsTest : public ConfigTest
{
protected:
    std::string Global() const { return ProductFolder() + "global.xml"; }
    std::string Config() const { return MakerFolder() + "config.xml"; }
    std::string Branding() const { return ProductFolder() + "branding.xml"; }
};

// The files are found where the recorder keeps them, below the relocation
// root: read from files placed there, and a save read back from the same file.
TEST_F(MySettingsTest, FilesLieInTheMakerAndProductFolders)
{
    // The paths are spelt out here, so a wrong folder in the fixture's helpers cannot hide the
    // same mistake in the settings code.
    const std::string product = m_root.Path() + "/var/lib/Brennisk/Dorna Recorder/Configuration/";
    const std::string maker = m_root.Path() + "/var/lib/Brennisk/Configuration/";
    TempRoot::WriteFile(product + "global.xml",
                        SettingsXml({{"TelephoneLine", "0"}, {"GlobalSettings", "41"}}));
    TempRoot::WriteFile(product + "branding.xml", SettingsXml({{"SetupResourceFile", "libBrand.so"}}));
    TempRoot::WriteFile(maker + "config.xml", SettingsXml({{"EnableLogging", "1"}}));
    CMySettings s;
    s.LoadGlobal();
    EXPECT_EQ(s.GetEnableLogging(), 1);
    EXPECT_EQ(s.GetSetupResourceFile(), "libBrand.so");
    ASSERT_TRUE(s.SaveGlobal());
    // TelephoneLine is saved as 1 although the file held 0, GlobalSettings keeps its value, and
    // LockGainControl is added after them.
    EXPECT_EQ(TempRoot::ReadFile(product + "global.xml"),
              SettingsXml({{"TelephoneLine", "1"}, {"GlobalSettings", "41"}, {"LockGainControl", "0"}}));
    CMySettings again;
    again.LoadGlobal();
    EXPECT_EQ(again.GetTelephoneLine(), 1);
}

TEST_F(MySettingsTest, FieldsStartWithTheirDefaults)
{
    // Nothing is loaded, so the values come from the object alone.
    CMySettings s;
    const std::pair<int, int> fields[] = {
        {s.GetCurrentPort(), 0},       {s.GetEnableLogging(), 0},     {s.GetTelephoneLine(), 0},
        {s.GetAudioBoost(), 0},        {s.GetBoostFactor(), 2},       {s.GetMicGain(), 74},
        {s.GetEarGain(), 78},          {s.GetEarTriggerOn(), 1},      {s.GetMicTriggerOn(), 0},
        {s.GetMicStartThreshold(), 3}, {s.GetEarStartThreshold(), 3}, {s.GetIdleThreshold(), 64},
        {s.GetIdleTimeout(), 8},       {s.GetIdleValue(), 2},
    };
    for (std::size_t i = 0; i < std::size(fields); ++i)
        EXPECT_EQ(fields[i].first, fields[i].second) << "field " << i;
}

TEST_F(MySettingsTest, SaveGlobalUpdatesOnlyAndKeepsGlobalSettings)
{
    TempRoot::WriteFile(Global(), SettingsXml({{"TelephoneLine", "0"}, {"GlobalSettings", "77"}}));
    CMySettings s;
    s.LoadGlobal();
    EXPECT_EQ(s.GetTelephoneLine(), 0);
    // GlobalSettings is taken out of the file between loading and saving. The 77 expected below
    // can therefore only come from what the object remembered.
    TempRoot::WriteFile(Global(), SettingsXml({{"TelephoneLine", "0"}}));
    EXPECT_TRUE(s.SaveGlobal());
    EXPECT_EQ(TempRoot::ReadFile(Global()),
              SettingsXml({{"TelephoneLine", "1"}, {"GlobalSettings", "77"}, {"LockGainControl", "0"}}));
    s.LoadGlobal();
    EXPECT_EQ(s.GetTelephoneLine(), 1);
}

TEST_F(MySettingsTest, SaveGlobalNeverCreatesTheFile)
{
    CMySettings s;
    // Saving needs an existing global.xml; without one it fails and leaves the folder without the
    // file.
    EXPECT_FALSE(s.SaveGlobal());
    EXPECT_FALSE(TempRoot::Exists(Global()));
}

TEST_F(MySettingsTest, LoadGlobalReadsMissingKeysAsZeroAndMissingFilesAsNoChange)
{
    TempRoot::WriteFile(Global(), SettingsXml({{"TelephoneLine", "1"}}));
    CMySettings s;
    s.LoadGlobal();
    EXPECT_EQ(s.GetTelephoneLine(), 1);
    // The file is there but lacks the key, so the 1 loaded before has to fall to 0.
    TempRoot::WriteFile(Global(), SettingsXml({{"GlobalSettings", "3"}}));
    s.LoadGlobal();
    EXPECT_EQ(s.GetTelephoneLine(), 0);
    TempRoot::WriteFile(Global(), SettingsXml({{"TelephoneLine", "1"}}));
    s.LoadGlobal();
    // A missing file is different from a missing key: the 1 from the last load survives the next
    // one.
    std::filesystem::remove(Global());
    s.LoadGlobal();
    EXPECT_EQ(s.GetTelephoneLine(), 1);
}

TEST_F(MySettingsTest, LoggingIsOnOnlyForANumberInTheMakersConfig)
{
    // Leading digits count and the rest is ignored, so "2x" gives 2, while "true" and the empty
    // text give 0.
    const std::pair<const char*, int> cases[] = {{"1", 1}, {"true", 0}, {"", 0}, {"2x", 2}};
    for (const auto& [text, expected] : cases)
    {
        TempRoot::WriteFile(Config(), SettingsXml({{"EnableLogging", text}}));
        CMySettings s;
        s.LoadGlobal();
        EXPECT_EQ(s.GetEnableLogging(), expected) << text;
    }
    // The same key with the value 1 has no effect in this layout, where the section is named by an
    // attribute.
    TempRoot::WriteFile(Config(), "<profile><section name=\"Settings\"><EnableLogging>1</EnableLogging>"
                                  "</section></profile>");
    CMySettings s;
    s.LoadGlobal();
    EXPECT_EQ(s.GetEnableLogging(), 0);
}

TEST_F(MySettingsTest, SetupResourceFileComesFromBranding)
{
    CMySettings s;
    EXPECT_EQ(s.GetSetupResourceFile(), "");
    TempRoot::WriteFile(Branding(), SettingsXml({{"Other", "x"}}));
    EXPECT_EQ(s.GetSetupResourceFile(), "");
    // The same object sees the new file without any load call, so an earlier empty answer must not
    // be kept.
    TempRoot::WriteFile(Branding(), SettingsXml({{"SetupResourceFile", "libCorvaneBrand.so"}}));
    EXPECT_EQ(s.GetSetupResourceFile(), "libCorvaneBrand.so");
}

TEST_F(MySettingsTest, CanSaveTellsWhetherSavingWorks)
{
    CMySettings s;
    // This holds even without a global.xml, a state in which SaveGlobal itself returns false.
    EXPECT_TRUE(s.CanSave());
    TempRoot::WriteFile(Global(), SettingsXml({{"TelephoneLine", "0"}}));
    EXPECT_TRUE(s.CanSave());
    EXPECT_TRUE(s.SaveGlobal());
    // The probe leaves nothing behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(ProductFolder()))
        ++entries;
    // The one entry is global.xml itself.
    EXPECT_EQ(entries, 1);
}

TEST_F(MySettingsTest, CanSaveIsFalseWhenAConfigurationFolderCannotBeMade)
{
    // A plain file where the maker's configuration folder belongs.
    std::filesystem::create_directories(m_root.CommonAppData() + "/Brennisk");
    TempRoot::WriteFile(m_root.CommonAppData() + "/Brennisk/Configuration", "not a folder");
    CMySettings s;
    EXPECT_FALSE(s.CanSave());
}

TEST_F(MySettingsTest, CanSaveIsFalseForAFolderWithoutWriteAccess)
{
    // The outcome is returned as a number so that another user's run can report it too: 0 when the
    // access loss is noticed, 1 when saving was impossible from the start, 2 when the loss goes
    // unnoticed.
    const auto check = [this]
    {
        CMySettings s;
        if (!s.CanSave())
            return 1;
        std::filesystem::permissions(ProductFolder(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove);
        const bool refused = !s.CanSave();
        // Write access is given back before returning, since entries in the folder could not be
        // deleted without it.
        std::filesystem::permissions(ProductFolder(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        return refused ? 0 : 2;
    };
    if (geteuid() != 0)
    {
        EXPECT_EQ(check(), 0);
        return;
    }
    // File permissions do not bind the super-user: an ordinary user of the
    // test's own, owning the whole root, asks instead.
    TestAccounts accounts;
    ASSERT_TRUE(accounts.Available());
    const uid_t user = accounts.AddUser(false);
    ASSERT_NE(user, 0u);
    // The user must own the root to create folders in it and to change their permissions. A group
    // of -1 leaves the group as it is.
    ASSERT_EQ(::chown(m_root.Path().c_str(), user, static_cast<gid_t>(-1)), 0);
    // lchown changes a symbolic link itself and not the file it points to.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root.Path()))
        ASSERT_EQ(::lchown(entry.path().c_str(), user, static_cast<gid_t>(-1)), 0) << entry.path();
    EXPECT_EQ(TestAccounts::RunAs(user, check), 0);
}

// The lock's diagnostics name the waiting and the holding file operation.
TEST_F(MySettingsTest, TheSettingsLockNamesItsCallSites)
{
    TempRoot::WriteFile(Global(), SettingsXml({{"TelephoneLine", "0"}}));
    CMySettings s;
    s.SetWaitSliceForTesting(100);
    // Holding the document lock stalls whichever thread gets the settings lock first, so the other
    // one waits until its timeout is logged.
    std::unique_lock<std::recursive_mutex> document(CSettingsSection::DocumentLock());
    std::thread loader([&s] { s.LoadGlobal(); });
    std::thread saver([&s] { s.SaveGlobal(); });
    // Either thread may win, so both numbers are allowed in both places.
    const std::regex either(
        R"(Semaphore <SETTINGS> timeout from \[MySettings\((125|220)\)\] as thread [0-9A-F]+ )"
        R"(\[MySettings\((125|220)\)\] has it)");
    std::smatch match;
    std::string log;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The match refers to positions inside log, so log may change only after a search that failed.
    // The deadline ends the loop if the message does not come.
    while (!std::regex_search(log, match, either) && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        log = LogText();
    }
    // The threads need this lock to finish; joining them while it is held would block for good.
    document.unlock();
    loader.join();
    saver.join();
    // Checked only after both joins, because leaving the test with a joinable thread would end the
    // program.
    ASSERT_FALSE(match.empty()) << log;
    // The pattern alone would accept the same number twice, but the waiting and the holding
    // operation must be different ones.
    EXPECT_NE(match[1], match[2]);
}

} // namespace
