/*
 * Starts a real recorder program detached and follows it from outside, through the lines it logs
 * and the window it registers under a shared name. Its settings travel as environment variables,
 * so they are set before the start. The starting function can also be replaced, and the fixture
 * resets it after each test.
 */
#include "CRecorderProcess.h"
#include "CTestRoot.h"
#include "WaitUntil.h"

#include "platform/InstanceRegistration.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

const std::string kRecorderBlock = "d87a5b9d-a0d4-4b0a-a9e2-b68380b2e4b9_CInstanceChecker_MMF";

using TestWait::WaitUntil;

// Zero stands both for a name nobody registered and for one registered with window 0, as the test
// below does itself.
HWND32 RegisteredWindow()
{
    HWND32 window = 0;
    return InstanceRegistration::QueryWindow(kRecorderBlock, window) ? window : 0;
}

// Environment variables of this process that started programs inherit.
class CInheritedVariable
{
public:
    CInheritedVariable(const char* name, const std::string& value) : m_name(name)
    {
        ::setenv(name, value.c_str(), 1);
    }
    ~CInheritedVariable() { ::unsetenv(m_name); }

private:
    // Held as a pointer, not a copy, so the name must outlive the object; string literals do.
    const char* m_name;
};

class ProcessTest : public ::testing::Test
{
protected:
    void TearDown() override { Process::SetStarterForTesting({}); }

    CTestRoot m_root;
};

TEST_F(ProcessTest, StartsDetachedWithoutArgumentsAndInheritsNoRegistration)
{
    const CInheritedVariable log("CORVANE_RECORDER_LOG", CRecorderProcess::LogPath());
    const CInheritedVariable wait("CORVANE_RECORDER_REGISTER_WAIT_MS", "20000");
    const CInheritedVariable safety("CORVANE_RECORDER_EXIT_AFTER_MS", "30000");
    const CInheritedVariable platform("QT_QPA_PLATFORM", "offscreen");
    CRecorderProcess reader;

    // Like the wizard at exit: still registered while it starts the recorder.
    auto registration = InstanceRegistration::Create(kRecorderBlock, 0, {});
    ASSERT_TRUE(registration);
    const std::string program = CRecorderProcess::ProgramPath();
    const auto start = Clock::now();
    ASSERT_TRUE(Process::StartDetached(program));
    // A start that waited for the program's end would run past this limit, since the program is
    // given 20000 and 30000 ms above.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << "the program is not awaited";

    ASSERT_TRUE(WaitUntil([&] { return !reader.LogLines("start ").empty(); }));
    const std::string line = reader.LogLines("start ").front();
    EXPECT_NE(line.find(" argc=1 argv0=" + program), std::string::npos) << line;
    EXPECT_EQ(line.find(" arg="), std::string::npos) << line;
    // StartDetached yields only a bool, so the pid comes from the log. The first match counts, and
    // "ppid=" contains "pid=" too, so pid must stand before ppid in the line.
    const pid_t pid = std::stoi(line.substr(line.find("pid=") + 4));
    EXPECT_EQ(line.find(" ppid=" + std::to_string(::getpid()) + " "), std::string::npos)
        << "detached: " << line;

    // Once we are gone the recorder can register: it holds nothing of ours.
    EXPECT_EQ(RegisteredWindow(), 0u);
    registration.reset();
    EXPECT_TRUE(WaitUntil([] { return RegisteredWindow() == 4242; }));

    // A detached program cannot be waited for like a child; its vanished registration shows that
    // it ended.
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_TRUE(WaitUntil([] { return !InstanceRegistration::IsRegistered(kRecorderBlock); }));
}

TEST_F(ProcessTest, ReportsAProgramThatCannotStart)
{
    EXPECT_FALSE(Process::StartDetached(m_root.Path() + "/DornaRecorder.exe"));
    EXPECT_FALSE(Process::StartDetached(""));
}

TEST_F(ProcessTest, StarterCanBeReplaced)
{
    const std::string program = m_root.Path() + "/DornaRecorder.exe";
    std::string started;
    Process::SetStarterForTesting(
        [&started](const std::string& path)
        {
            started = path;
            return true;
        });
    EXPECT_TRUE(Process::StartDetached(program));
    EXPECT_EQ(started, program);

    // The same path that just succeeded now fails, which proves that the real start is back.
    Process::SetStarterForTesting({});
    EXPECT_FALSE(Process::StartDetached(program));
}

} // namespace
