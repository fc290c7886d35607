/*
 * Checks CSettings, which reads text values from an XML file and falls back to the registry for
 * keys the file lacks, while writes go to the file alone. The fixture names the file once through
 * SetFileName, and the tests then plant file or registry content and read it back through the
 * typed getters. The last two tests cover the lock: two instances on one file must not lose each
 * other's writes, and a thread that holds the lock may still use the settings.
 */
#include "ConfigFixture.h"
#include "config/CSettings.h"
#include "platform/Registry.h"

#include <thread>

namespace
{

const char RegistryPath[] = "Software\\MultiDnR\\MultiDnR";

class SettingsTest : public ConfigTest
{
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        std::filesystem::create_directories(MakerFolder());
        m_settings.SetFileName(File());
    }
    std::string File() const { return MakerFolder() + "cloud.xml"; }
    CSettings m_settings;
};

TEST_F(SettingsTest, FileValuesWinOverTheRegistryEvenWhenEmpty)
{
    ASSERT_TRUE(CRegistryKey::WriteString(Hive::LocalMachine, RegistryPath, "SiteCode", "from registry"));
    ASSERT_TRUE(CRegistryKey::WriteString(Hive::LocalMachine, RegistryPath, "UserName", "registry user"));
    // SiteCode is present but empty in the file and must hide the registry text; UserName is
    // missing there, so the registry supplies it.
    TempRoot::WriteFile(File(), SettingsXml({{"SiteCode", ""}, {"Other", "x"}}));
    EXPECT_EQ(m_settings.GetValue("SiteCode"), "");
    EXPECT_EQ(m_settings.GetValue("UserName"), "registry user");
    EXPECT_EQ(m_settings.GetValue("Nowhere"), "");
}

TEST_F(SettingsTest, RegistryValuesFillInForAMissingFile)
{
    ASSERT_TRUE(CRegistryKey::WriteNumber(Hive::LocalMachine, RegistryPath, "ServerPort", 300));
    // The largest 32-bit number is turned into text as a signed value, hence -1 below.
    ASSERT_TRUE(CRegistryKey::WriteNumber(Hive::LocalMachine, RegistryPath, "All", 4294967295u));
    ASSERT_TRUE(CRegistryKey::WriteString(Hive::LocalMachine, RegistryPath, "Long", std::string(3000, 'a')));
    ASSERT_TRUE(CRegistryKey::WriteString(Hive::LocalMachine, RegistryPath, "Edge", std::string(2047, 'e')));
    EXPECT_EQ(m_settings.GetValue("ServerPort"), "300");
    EXPECT_EQ(m_settings.GetInt("ServerPort"), 300);
    EXPECT_EQ(m_settings.GetValue("All"), "-1");
    EXPECT_EQ(m_settings.GetValue("Long"), "");
    EXPECT_EQ(m_settings.GetValue("Edge"), std::string(2047, 'e')); // 2048 bytes with its zero
    // The registry is only read, never written by the settings.
    EXPECT_FALSE(TempRoot::Exists(File()));
}

TEST_F(SettingsTest, DamagedRegistryReadsAsEmpty)
{
    // Three kinds of damage: a value of another type, a number without digits and a string without
    // its closing quote. Each reads as empty.
    TempRoot::WriteFile(
        CRegistryKey::HiveFile(Hive::LocalMachine),
        "[Software\\MultiDnR\\MultiDnR]\n\"Bin\"=hex:01,02,03\n\"Cut\"=dword:\n\"Bad\"=\"open\n" +
            std::string(1000, '\xff'));
    for (const char* name : {"Bin", "Cut", "Bad"})
        EXPECT_EQ(m_settings.GetValue(name), "") << name;
}

TEST_F(SettingsTest, TypedReadsInterpretTheText)
{
    TempRoot::WriteFile(
        File(),
        SettingsXml(
            {{"Upper", "TRUE"}, {"Lower", "true"}, {"Mixed", "12abc"}, {"Word", "abc"}, {"Signed", "-40"}}));
    // The comparison is exact here, so TRUE is false, unlike in CSettingsSection, where letter
    // case does not matter.
    EXPECT_FALSE(m_settings.GetBool("Upper"));
    EXPECT_TRUE(m_settings.GetBool("Lower"));
    EXPECT_EQ(m_settings.GetInt("Mixed"), 12);
    EXPECT_EQ(m_settings.GetInt("Word"), 0);
    EXPECT_EQ(m_settings.GetInt("Signed"), -40);
    EXPECT_EQ(m_settings.GetInt("Missing"), 0);
}

TEST_F(SettingsTest, WritesCreateAFileAndThenAppendToIt)
{
    EXPECT_EQ(m_settings.SetBool("Enabled", true), 0);
    EXPECT_EQ(m_settings.SetInt("ServerPort", -3), 0);
    EXPECT_EQ(m_settings.SetString("SiteCode", "S1"), 0);
    // Overwrites the first key through another setter; it keeps its first place in the file, and
    // no second element appears.
    EXPECT_EQ(m_settings.SetString("Enabled", "false"), 0);
    EXPECT_EQ(TempRoot::ReadFile(File()),
              SettingsXml({{"Enabled", "false"}, {"ServerPort", "-3"}, {"SiteCode", "S1"}}));
}

TEST_F(SettingsTest, AFileWithoutSettingsSectionIsReplacedByOneHoldingTheKey)
{
    TempRoot::WriteFile(File(),
                        "<profile version=\"1\"><section name=\"other\"><K>1</K></section></profile>");
    m_settings.SetValue("New", "v");
    EXPECT_EQ(TempRoot::ReadFile(File()), SettingsXml({{"New", "v"}}));
}

TEST_F(SettingsTest, ConcurrentWritersOnTwoInstancesLoseNothing)
{
    // Each write loads the file, changes one key and saves the whole. Without a lock shared by
    // both instances, one would put back a copy that lacks the other's latest key.
    CSettings other;
    other.SetFileName(File());
    std::thread first(
        [this]
        {
            for (int i = 0; i < 40; ++i)
                m_settings.SetInt("A" + std::to_string(i), i);
        });
    std::thread second(
        [&other]
        {
            for (int i = 0; i < 40; ++i)
                other.SetInt("B" + std::to_string(i), i);
        });
    first.join();
    second.join();
    for (int i = 0; i < 40; ++i)
    {
        EXPECT_EQ(m_settings.GetInt("A" + std::to_string(i)), i);
        EXPECT_EQ(m_settings.GetInt("B" + std::to_string(i)), i);
    }
}

TEST_F(SettingsTest, TheCriticalSectionIsReentrant)
{
    // The settings calls take the same mutex on this thread, so one that is not recursive would
    // deadlock here.
    std::lock_guard<std::recursive_mutex> guard(CSettings::CriticalSection());
    m_settings.SetValue("K", "v");
    EXPECT_EQ(m_settings.GetValue("K"), "v");
}

} // namespace
