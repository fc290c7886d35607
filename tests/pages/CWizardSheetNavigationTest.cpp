// Through all ten pages with Next and back with Back, in handset and in line
// mode, with real widgets against the substitute engine: the pages each
// step shows, and the engine calls of the level and trigger pages on the way.

#include "LevelPagesTestSupport.h"

#include <algorithm>

namespace
{

using namespace PagesTest;

class WizardSheetNavigationTest : public LevelPagesTest
{
protected:
    // Pages shown by pressing the button until it is no longer offered.
    std::vector<int> Walk(int button, int stopAt)
    {
        std::vector<int> shown;
        while (Sheet().GetActiveIndex() != stopAt && Sheet().PressButton(button))
        {
            shown.push_back(Sheet().GetActiveIndex());
            if (shown.size() > 20)
                break;
        }
        return shown;
    }
    // Pages 0 to 3 as they stand: the welcome page once the device is
    // there; the cloud page offers Finish on its first showing, so Next
    // reaches it a second time, once the device status on the phone page
    // has offered Next again.
    void ToCloudPage()
    {
        Status(0);
        for (int index = 1; index <= 3; ++index)
        {
            ASSERT_TRUE(Sheet().PressButton(PSBTN_NEXT)) << index;
            ASSERT_EQ(index, Sheet().GetActiveIndex());
        }
        EXPECT_EQ(PSWIZB_BACK | PSWIZB_FINISH, Sheet().GetWizardButtons());
        ASSERT_TRUE(Sheet().PressButton(PSBTN_BACK));
        ASSERT_EQ(2, Sheet().GetActiveIndex());
        Status(0);
        ASSERT_TRUE(Sheet().PressButton(PSBTN_NEXT));
        ASSERT_EQ(3, Sheet().GetActiveIndex());
    }
    static bool Has(const std::vector<std::string>& calls, const std::string& call)
    {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
};

TEST_F(WizardSheetNavigationTest, HandsetModeThroughAllPagesAndBack)
{
    ASSERT_EQ(0, m_sim.Load("status 1 0\naudio 1 mic speech\naudio 1 ear speech\n"));
    Run(
        [&]
        {
            ASSERT_TRUE(m_sim.WaitStep(1));
            ToCloudPage();
            ClearCalls();
            // The line page shows but has nothing to do in handset mode; the
            // voice trigger page's Next passes through itself.
            EXPECT_EQ((std::vector<int>{4, 5, 6, 7, 8, 9}), Walk(PSBTN_NEXT, 9));
            const std::vector<std::string> forward = Setters();
            EXPECT_FALSE(Has(forward, "MP_ControlAGC 1 1")); // the line page's
            EXPECT_TRUE(Has(forward, "MP_ControlAGC 1 0"));  // the mic page's
            EXPECT_TRUE(Has(forward, "MP_SetMicTrigger 1 0 3"));
            EXPECT_EQ(PSWIZB_BACK | PSWIZB_FINISH, Sheet().GetWizardButtons());

            // Back from 9 shows 6 (through 7), the ear and mic pages, then
            // the mic page's Back goes through page 2 to page 1.
            EXPECT_EQ((std::vector<int>{6, 5, 1}), Walk(PSBTN_BACK, 1));
        });
}

TEST_F(WizardSheetNavigationTest, LineModeThroughAllPagesAndBack)
{
    SetMode(1);
    ASSERT_EQ(0, m_sim.Load("status 1 0\naudio 1 line speech\n"));
    Run(
        [&]
        {
            ASSERT_TRUE(m_sim.WaitStep(1));
            ToCloudPage();
            ClearCalls();
            // The line page's Next passes through the ear page to the trigger
            // page, which has nothing to do in line mode.
            EXPECT_EQ((std::vector<int>{4, 7, 8, 9}), Walk(PSBTN_NEXT, 9));
            const std::vector<std::string> forward = Setters();
            EXPECT_TRUE(Has(forward, "MP_ControlAGC 1 1"));
            EXPECT_FALSE(Has(forward, "MP_ControlAGC 1 0"));
            EXPECT_FALSE(Has(forward, "MP_SetEarGain 1 40")); // the ear page did nothing

            // Back: 8, then through the line page to the cloud page.
            EXPECT_EQ((std::vector<int>{8, 3}), Walk(PSBTN_BACK, 3));
        });
}

} // namespace
