// A page is never destroyed while its worker runs: leaving the page,
// cancelling the wizard and closing its window while the worker is inside
// GetLevels all wait for the worker first. Also run under AddressSanitizer
// (scripts/test.d/asan.sh).

#include "LevelPagesTestSupport.h"
#include "WaitUntil.h"
#include "engine/MultiDNREngine.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

using namespace PagesTest;

std::atomic<int> g_inside{0};
std::atomic<int> g_entered{0};
std::atomic<int> g_done{0};
std::atomic<bool> g_letGo{false};

// Holds the worker inside GetLevels until the test has seen it there, then a
// while longer: a page that did not wait for it would be gone meanwhile.
void SlowLevels()
{
    g_entered.fetch_add(1);
    g_inside = 1;
    TestWait::WaitUntil([] { return g_letGo.load(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    g_done.fetch_add(1);
}

class AudioLevelsPageLifetimeTest : public LevelPagesTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        LevelPagesTest::SetUp();
        g_inside = 0;
        g_entered = 0;
        g_done = 0;
        g_letGo = false;
        CMultiDNREngine::SetLevelsProbeForTesting(&SlowLevels);
    }
    void TearDown() override
    {
        CMultiDNREngine::SetLevelsProbeForTesting(nullptr);
        LevelPagesTest::TearDown();
    }
    // No worker is inside GetLevels, and none comes back: the worker is gone
    // (a live one reads again within 500 ms). The pause only gives a live one
    // the time to show; a gone one passes however slow the machine is.
    static void ExpectNoWorker()
    {
        EXPECT_EQ(g_entered.load(), g_done.load());
        const int calls = g_entered.load();
        Pump(800);
        EXPECT_EQ(calls, g_entered.load());
    }
    // Shows the page and returns once its worker is inside GetLevels, with
    // the rounds it completed so far; the worker goes on from then.
    int ShowAndCatchTheWorker(int page)
    {
        Show(page);
        const bool inside = WaitFor([] { return g_inside.load() == 1; });
        const int done = g_done.load();
        g_letGo = true;
        EXPECT_TRUE(inside);
        return done;
    }
};

// Handset pages 5 to 7 (7 reads the level through GetLevelDb).
TEST_P(AudioLevelsPageLifetimeTest, LeavingWaitsForTheWorker)
{
    const int page = GetParam();
    Run(
        [&]
        {
            const int before = ShowAndCatchTheWorker(page);
            Show(8); // a page without a worker
            // The worker left GetLevels before the page let go.
            EXPECT_GT(g_done.load(), before);
            ExpectNoWorker();
        });
}

TEST_P(AudioLevelsPageLifetimeTest, CancellingWaitsForTheWorker)
{
    const int page = GetParam();
    int before = 0;
    RunModal(Sheet(),
             [&]
             {
                 before = ShowAndCatchTheWorker(page);
                 ASSERT_TRUE(Sheet().PressButton(PSBTN_CANCEL));
             });
    EXPECT_EQ(0, Sheet().GetPage(page)->GetSafeHwnd());
    EXPECT_GT(g_done.load(), before);
    ExpectNoWorker();
}

TEST_P(AudioLevelsPageLifetimeTest, ClosingTheWindowWaitsForTheWorker)
{
    const int page = GetParam();
    int before = 0;
    RunModal(Sheet(),
             [&]
             {
                 before = ShowAndCatchTheWorker(page);
                 Sheet().close();
             });
    EXPECT_EQ(0, Sheet().GetPage(page)->GetSafeHwnd());
    EXPECT_GT(g_done.load(), before);
    ExpectNoWorker();
}

INSTANTIATE_TEST_SUITE_P(Pages, AudioLevelsPageLifetimeTest, ::testing::Values(5, 6, 7));

} // namespace
