#include "ConfigFixture.h"
#include "SaveStates.h"
#include "platform/SafeFile.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <map>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

// A real program saving the configuration files, killed with SIGKILL at
// random moments again and again: after every kill each file must read as a
// whole, be exactly the old or the new content, and temporary files must
// neither pile up nor be more readable than their targets.
class SaveKillTest : public ConfigTest
{
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        ASSERT_TRUE(TempRoot::WriteFile(m_root.SystemConfig() + "/Brennisk/field.key", "Corvane-Test-Key"));
        ASSERT_EQ(::chmod((m_root.SystemConfig() + "/Brennisk/field.key").c_str(), 0600), 0);
    }

    std::vector<std::string> Files() const
    {
        return {MakerFolder() + "cloud.xml", MakerFolder() + "voip-sip.xml",
                m_root.UserConfig() + "/corvane/registry.ini"};
    }

    // The files' contents in one state, as this process writes them.
    std::vector<std::string> Contents(int state)
    {
        CloudServiceSettings cloud;
        EXPECT_TRUE(SaveStates::Write(cloud, state));
        std::vector<std::string> contents;
        for (const std::string& file : Files())
            contents.push_back(TempRoot::ReadFile(file));
        return contents;
    }

    static std::vector<std::string> TemporariesIn(const std::string& folder)
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
        {
            if (IsSafeFileTemporaryName(entry.path().filename().string()))
                found.push_back(entry.path().string());
        }
        return found;
    }

    // Starts the saving program and returns once it has begun to save.
    pid_t StartSaver()
    {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            return -1;
        const std::string program = std::string(std::getenv("CORVANE_BIN_DIR")) + "/config_save_loop";
        const pid_t child = ::fork();
        if (child == 0)
        {
            ::dup2(pipeEnds[1], STDOUT_FILENO);
            ::close(pipeEnds[0]);
            ::close(pipeEnds[1]);
            ::execl(program.c_str(), program.c_str(), m_logFolder.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipeEnds[1]);
        char started = 0;
        ssize_t got = -1;
        do
            got = ::read(pipeEnds[0], &started, 1);
        while (got < 0 && errno == EINTR);
        ::close(pipeEnds[0]);
        return got == 1 ? child : -1;
    }
};

TEST_F(SaveKillTest, AKilledSaveLeavesEveryFileWholeOldOrNewAndNoTemporaryBehind)
{
    const std::vector<std::string> newContent = Contents(1);
    // Start-up's own step in between: voip-sip.xml with the setup-mode keys only.
    ASSERT_EQ(DeviceConfiguration::EnterSetupMode(), WriteResult::Written);
    const std::string setupOnly = TempRoot::ReadFile(Files()[1]);
    const std::vector<std::string> oldContent = Contents(0);
    for (std::size_t i = 0; i < Files().size(); ++i)
        ASSERT_NE(oldContent[i], newContent[i]) << Files()[i];
    ASSERT_TRUE(ParsesStrictly(oldContent[0]) && ParsesStrictly(newContent[0]));
    ASSERT_TRUE(ParsesStrictly(oldContent[1]) && ParsesStrictly(newContent[1]));
    ASSERT_EQ(SectionKeys(Files()[0]).size(), 18u);
    const std::vector<std::string> folders = {MakerFolder(), m_root.UserConfig() + "/corvane"};
    for (const std::string& file : Files())
        ASSERT_EQ(::chmod(file.c_str(), 0660), 0);

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delayUs(0, 15000);
    std::map<std::string, int> seen;
    int temporariesSeen = 0;
    const int kills = 200;
    for (int kill = 0; kill < kills; ++kill)
    {
        SCOPED_TRACE(kill);
        const pid_t child = StartSaver();
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // It must have died by the kill, not by a failed save.
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);

        for (std::size_t i = 0; i < Files().size(); ++i)
        {
            const std::string content = TempRoot::ReadFile(Files()[i]);
            const bool isOld = content == oldContent[i];
            const bool isStep = i == 1 && content == setupOnly;
            ASSERT_TRUE(isOld || isStep || content == newContent[i]) << Files()[i] << ":\n" << content;
            ++seen[Files()[i] + (isOld ? " old" : isStep ? " between" : " new")];
            struct stat info = {};
            ASSERT_EQ(::stat(Files()[i].c_str(), &info), 0);
            ASSERT_EQ(info.st_mode & 07777, 0660u) << Files()[i];
        }
        // A writer first removes what dead writers left, so a folder never
        // holds more than the one temporary file of the last writer.
        for (const std::string& folder : folders)
        {
            const std::vector<std::string> temporaries = TemporariesIn(folder);
            ASSERT_LE(temporaries.size(), 1u) << folder;
            for (const std::string& temporary : temporaries)
            {
                struct stat info = {};
                ASSERT_EQ(::stat(temporary.c_str(), &info), 0);
                ASSERT_EQ(info.st_mode & 07777 & ~0660u, 0u) << temporary;
                ++temporariesSeen;
            }
        }
    }
    for (const auto& [what, count] : seen)
        std::printf("%s: %d of %d kills\n", what.c_str(), count, kills);
    std::printf("a temporary file was left by %d kills\n", temporariesSeen);

    // The next save in each folder removes whatever the last kill left.
    EXPECT_EQ(Contents(0), oldContent);
    for (const std::string& folder : folders)
        EXPECT_TRUE(TemporariesIn(folder).empty()) << folder;
}

} // namespace
