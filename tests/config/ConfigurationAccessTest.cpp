// Who may configure the recorder, with real users, a real group and the
// folders laid out as the package installs them: root and the group own the
// configuration folders with set-group-id, the field key is 0640 root:group.
// Members can save and read the key; everybody else gets "Save Test Failed"
// from CanSave and no key.

#include "ConfigFixture.h"
#include "TestAccounts.h"
#include "config/CFieldKey.h"
#include "config/CMySettings.h"
#include "config/CloudServiceSettings.h"
#include "platform/SafeFile.h"

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

class ConfigurationAccessTest : public ConfigTest
{
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        if (!m_accounts.Available())
            GTEST_SKIP() << "needs root to create a group and users";
        m_member = m_accounts.AddUser(true);
        m_other = m_accounts.AddUser(false);
        ASSERT_NE(m_member, 0u);
        ASSERT_NE(m_other, 0u);
        // The users may pass through the root to the folders.
        for (const std::string& folder : {m_root.Path(), m_root.Join("var"), m_root.CommonAppData()})
        {
            std::filesystem::create_directories(folder);
            ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        }
        for (const std::string& folder :
             {m_root.CommonAppData() + "/Brennisk", MakerFolder(),
              m_root.CommonAppData() + "/Brennisk/Dorna Recorder", ProductFolder()})
        {
            std::filesystem::create_directories(folder);
            Shared(folder, 02775);
        }
        TempRoot::WriteFile(ProductFolder() + "global.xml", SettingsXml({{"TelephoneLine", "0"}}));
        Shared(ProductFolder() + "global.xml", 0660);
        const std::string keyFolder = m_root.SystemConfig() + "/Brennisk";
        TempRoot::WriteFile(keyFolder + "/field.key", "Corvane-Test-Key\n");
        ASSERT_EQ(::chmod(m_root.SystemConfig().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(keyFolder.c_str(), 0755), 0);
        Shared(keyFolder + "/field.key", 0640);
    }

    void Shared(const std::string& path, mode_t mode)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_EQ(::chown(path.c_str(), 0, m_accounts.GroupId()), 0) << path;
        ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    }

    TestAccounts m_accounts;
    uid_t m_member = 0;
    uid_t m_other = 0;
};

TEST_F(ConfigurationAccessTest, MembersCanSaveAndOthersAreToldTheyCannot)
{
    const auto canSave = [] { return CMySettings().CanSave() ? 0 : 1; };
    EXPECT_EQ(TestAccounts::RunAs(m_member, canSave), 0);
    EXPECT_EQ(TestAccounts::RunAs(m_other, canSave), 1);

    // A member's save really lands, and the file keeps to the group.
    EXPECT_EQ(TestAccounts::RunAs(m_member, [] { return CMySettings().SaveGlobal() ? 0 : 1; }), 0);
    struct stat info = {};
    ASSERT_EQ(::stat((ProductFolder() + "global.xml").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, m_member);
    EXPECT_EQ(info.st_gid, m_accounts.GroupId());
    EXPECT_EQ(info.st_mode & S_IROTH, 0u);
    EXPECT_EQ(TestAccounts::RunAs(m_other, [] { return CMySettings().SaveGlobal() ? 0 : 1; }), 1);
}

TEST_F(ConfigurationAccessTest, OnlyMembersReadTheFieldKey)
{
    const auto readKey = []
    {
        std::string key;
        return static_cast<int>(CFieldKey::Read(key));
    };
    EXPECT_EQ(TestAccounts::RunAs(m_member, readKey), static_cast<int>(CFieldKey::Status::Valid));
    EXPECT_EQ(TestAccounts::RunAs(m_other, readKey), static_cast<int>(CFieldKey::Status::Missing));
}

// The save test and the save agree: whatever the save would refuse at
// voip-sip.xml, the save test reports to root and to members alike.
TEST_F(ConfigurationAccessTest, SaveTestFailsWhereTheSaveIsRefused)
{
    const std::string sip = MakerFolder() + "voip-sip.xml";
    const std::string other = MakerFolder() + "other.xml";
    TempRoot::WriteFile(other, SettingsXml({{"SetupMode", "false"}}));
    const struct
    {
        const char* name;
        std::function<int()> plant;
    } cases[] = {
        {"dangling link", [&] { return ::symlink((MakerFolder() + "gone.xml").c_str(), sip.c_str()); }},
        {"link to a file", [&] { return ::symlink(other.c_str(), sip.c_str()); }},
        {"hard link", [&] { return ::link(other.c_str(), sip.c_str()); }},
        {"folder", [&] { return ::mkdir(sip.c_str(), 0775); }},
    };
    for (const auto& planted : cases)
    {
        ::unlink(sip.c_str());
        ::rmdir(sip.c_str());
        ASSERT_EQ(0, planted.plant()) << planted.name;
        EXPECT_FALSE(CMySettings().CanSave()) << planted.name;
        EXPECT_EQ(TestAccounts::RunAs(m_member, [] { return CMySettings().CanSave() ? 0 : 1; }), 1)
            << planted.name;
        std::string error;
        EXPECT_FALSE(WriteFileAtomically(sip, SettingsXml({{"SetupMode", "true"}}), error)) << planted.name;
        EXPECT_FALSE(error.empty()) << planted.name;
    }
    EXPECT_EQ(SettingsXml({{"SetupMode", "false"}}), TempRoot::ReadFile(other));
}

// A cloud.xml that the member may neither read nor write: the member's
// wizard loads defaults and is told the save test failed, so its save must
// not put those defaults in place of the user's file.
TEST_F(ConfigurationAccessTest, AFileTheMemberMayNotWriteIsNeverReplaced)
{
    const std::string cloud = MakerFolder() + "cloud.xml";
    const std::string held = SettingsXml({{"Enabled", "true"}, {"SiteCode", "USER-SITE"}});
    TempRoot::WriteFile(cloud, held);
    Shared(cloud, 0);
    EXPECT_EQ(TestAccounts::RunAs(m_member, [] { return CMySettings().CanSave() ? 0 : 1; }), 1);
    const int result = TestAccounts::RunAs(m_member,
                                           []
                                           {
                                               CloudServiceSettings settings;
                                               settings.SetSiteCode("TYPED");
                                               std::string why;
                                               bool secretsKept = false;
                                               if (settings.Save(why, secretsKept))
                                                   return 0;
                                               return why.empty() ? 2 : 1;
                                           });
    EXPECT_EQ(result, 1) << "refused, with the reason";
    EXPECT_EQ(TempRoot::ReadFile(cloud), held);
    struct stat info = {};
    ASSERT_EQ(::stat(cloud.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0u);
}

} // namespace
