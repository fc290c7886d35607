// A page is never destroyed while its worker runs: leaving the page,
// cancelling the wizard and closing its window while the worker is inside
// GetLevels all wait for the worker first. Also run under AddressSanitizer
// (scripts/test.d/asan.sh).

#include "LevelPagesTestSupport.h"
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

// Holds the worker inside GetLevels for a while.
void SlowLevels()
{
    g_entered.fetch_add(1);
    g_inside = 1;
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
        CMultiDNREngine::SetLevelsProbeForTesting(&SlowLevels);
    }
    void TearDown() override
    {
        CMultiDNREngine::SetLevelsProbeForTesting(nullptr);
        LevelPagesTest::TearDown();
    }
    // No worker is inside GetLevels, and none comes back: the worker is gone
    // (a live one reads again within 500 ms).
    static void ExpectNoWorker()
    {
        EXPECT_EQ(g_entered.load(), g_done.load());
        const int calls = g_entered.load();
        Pump(800);
        EXPECT_EQ(calls, g_entered.load());
    }
    // Shows the page and returns once its worker is inside GetLevels.
    void ShowAndCatchTheWorker(int page)
    {
        Show(page);
        ASSERT_TRUE(WaitFor([] { return g_inside.load() == 1; }));
    }
};

// Handset pages 5 to 7 (7 reads the level through GetLevelDb).
TEST_P(AudioLevelsPageLifetimeTest, LeavingWaitsForTheWorker)
{
    const int page = GetParam();
    Run(
        [&]
        {
            ShowAndCatchTheWorker(page);
            const int before = g_done.load();
            Show(8); // a page without a worker
            // The worker left GetLevels before the page let go.
            EXPECT_GT(g_done.load(), before);
            ExpectNoWorker();
        });
}

TEST_P(AudioLevelsPageLifetimeTest, CancellingWaitsForTheWorker)
{
    const int page = GetParam();
    RunModal(Sheet(),
             [&]
             {
                 ShowAndCatchTheWorker(page);
                 ASSERT_TRUE(Sheet().PressButton(PSBTN_CANCEL));
             });
    EXPECT_EQ(0, Sheet().GetPage(page)->GetSafeHwnd());
    EXPECT_GE(g_done.load(), 1);
    ExpectNoWorker();
}

TEST_P(AudioLevelsPageLifetimeTest, ClosingTheWindowWaitsForTheWorker)
{
    const int page = GetParam();
    RunModal(Sheet(),
             [&]
             {
                 ShowAndCatchTheWorker(page);
                 Sheet().close();
             });
    EXPECT_EQ(0, Sheet().GetPage(page)->GetSafeHwnd());
    ExpectNoWorker();
}

INSTANTIATE_TEST_SUITE_P(Pages, AudioLevelsPageLifetimeTest, ::testing::Values(5, 6, 7));

} // namespace
