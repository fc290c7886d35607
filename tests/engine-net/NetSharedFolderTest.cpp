// The capture log and VOIP.txt in the shared log folder, written by the
// network engine running as root, with two members and a non-member of the
// configuration group: what a member plants there is never written through,
// and what the engine creates is the group's and nobody else's.
#include "NetFixture.h"
#include "SharedFolderLayout.h"
#include "TestAccounts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

enum class Plant
{
    Symlink,  // to a root-only file
    HardLink, // to the member's own private file
};

struct PlantCase
{
    const char* name;
    Plant plant;
};

class NetSharedFolderTest : public NetFixture
{
protected:
    void SetUp() override
    {
        NetFixture::SetUp();
        if (!m_accounts.Available())
            GTEST_SKIP() << "needs root to create a group and users";
        m_member = m_accounts.AddUser(true);
        m_other = m_accounts.AddUser(true);
        m_stranger = m_accounts.AddUser(false);
        ASSERT_NE(0u, m_member);
        ASSERT_NE(0u, m_other);
        ASSERT_NE(0u, m_stranger);
        m_layout = std::make_unique<SharedFolderLayout>(*m_root, m_accounts.GroupId());
        ASSERT_TRUE(m_layout->Install());
    }

    // Runs the capture log once: started, a packet, stopped.
    void RunCaptureLog()
    {
        auto out = OpenFifo();
        ASSERT_EQ(0, Net().DeviceCtrl(1, 1, "255"));
        Net().ControlMonitor(1, 1);
        NetPackets packets;
        out->Write(packets.Arp(MakeEnd("10.0.0.5", 5060, 0x05)));
        out->Close();
        ASSERT_EQ(1, Net().WaitIdle(10000));
        Net().ControlMonitor(1, 0);
    }

    // 0 when the user may open the file for reading.
    static int Reads(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return 1;
        ::close(fd);
        return 0;
    }

    TestAccounts m_accounts;
    uid_t m_member = 0;
    uid_t m_other = 0;
    uid_t m_stranger = 0;
    std::unique_ptr<SharedFolderLayout> m_layout;
};

class NetPlantedFileTest : public NetSharedFolderTest, public ::testing::WithParamInterface<PlantCase>
{
};

const PlantCase kPlants[] = {
    {"VOIP.txt", Plant::Symlink},
    {"1_log.pcap", Plant::Symlink},
    {"VOIP.txt", Plant::HardLink},
    {"1_log.pcap", Plant::HardLink},
};

} // namespace

TEST_P(NetPlantedFileTest, IsNeverWrittenThrough)
{
    const PlantCase& planted = GetParam();
    const std::string at = m_layout->MakerLog() + planted.name;
    const std::string own = m_layout->MakerLog() + ".mine";
    const std::string victim = planted.plant == Plant::Symlink ? m_layout->Secret() : own;
    ASSERT_EQ(0, TestAccounts::RunAs(m_member,
                                     [&]
                                     {
                                         if (planted.plant == Plant::Symlink)
                                             return ::symlink(victim.c_str(), at.c_str()) == 0 ? 0 : 1;
                                         if (!TempRoot::WriteFile(own, "private\n") ||
                                             ::chmod(own.c_str(), 0600) != 0)
                                             return 2;
                                         return ::link(own.c_str(), at.c_str()) == 0 ? 0 : 3;
                                     }));
    const std::string before = TempRoot::ReadFile(victim);

    RunCaptureLog();

    EXPECT_EQ(before, TempRoot::ReadFile(victim));
    struct stat info = {};
    ASSERT_EQ(0, ::lstat(at.c_str(), &info));
    EXPECT_EQ(planted.plant == Plant::Symlink, S_ISLNK(info.st_mode));
}

INSTANTIATE_TEST_SUITE_P(Plants, NetPlantedFileTest, ::testing::ValuesIn(kPlants),
                         [](const ::testing::TestParamInfo<PlantCase>& info)
                         {
                             std::string name =
                                 std::string(info.param.plant == Plant::Symlink ? "Link" : "HardLink") +
                                 "At" + info.param.name;
                             for (char& c : name)
                                 if (c == '.')
                                     c = '_';
                             return name;
                         });

// New files are 0660 and the group's whatever the umask: the other member
// reads them, the non-member does not.
TEST_F(NetSharedFolderTest, NewLogsAreTheGroupsOnly)
{
    const mode_t previous = ::umask(022);
    RunCaptureLog();
    ::umask(previous);
    for (const char* name : {"VOIP.txt", "1_log.pcap"})
    {
        const std::string path = m_layout->MakerLog() + name;
        struct stat info = {};
        ASSERT_EQ(0, ::lstat(path.c_str(), &info)) << name;
        EXPECT_EQ(0660u, info.st_mode & 07777) << name;
        EXPECT_EQ(m_accounts.GroupId(), info.st_gid) << name;
        EXPECT_EQ(0, TestAccounts::RunAs(m_other, [&] { return Reads(path); })) << name;
        EXPECT_EQ(1, TestAccounts::RunAs(m_stranger, [&] { return Reads(path); })) << name;
    }
}

// As on what was installed before: the maker's folder was shared too, so a
// member could put a link to a root-only folder in the log folder's place.
TEST_F(NetSharedFolderTest, LogFolderSwappedForALinkIsRefused)
{
    ASSERT_TRUE(m_layout->Folder("var/lib/Brennisk", 02775, m_accounts.GroupId()));
    const std::string log = m_root->Join("var/lib/Brennisk/Log");
    const std::string privateFolder = m_layout->PrivateFolder();
    ASSERT_EQ(0, TestAccounts::RunAs(m_member,
                                     [&]
                                     {
                                         if (::rename(log.c_str(), (log + ".moved").c_str()) != 0)
                                             return 1;
                                         return ::symlink(privateFolder.c_str(), log.c_str()) == 0 ? 0 : 2;
                                     }));

    RunCaptureLog();

    EXPECT_EQ((std::vector<std::string>{"secret.txt"}),
              [&]
              {
                  std::vector<std::string> names;
                  for (const auto& entry : std::filesystem::directory_iterator(privateFolder))
                      names.push_back(entry.path().filename().string());
                  return names;
              }());
}
