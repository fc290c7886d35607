// The dialled digits page: the digits as the engine reports them while the
// page is current, Clear, and Back in line mode.

#include "pages/CDTMFCheckDlg.h"
#include "LevelPagesTestSupport.h"

#include <QPushButton>

namespace
{

using namespace PagesTest;

constexpr int kDigitsPage = 8;
constexpr int kDigits = 1034;

class DialledDigitsPageTest : public LevelPagesTest
{
protected:
    std::string Digits() { return Page(kDigitsPage).GetDlgItemText(kDigits); }
};

TEST_F(DialledDigitsPageTest, DigitsAppearAsDialledAndClearEmptiesTheBox)
{
    ASSERT_EQ(0, m_sim.Load("wait\ncallerid 1 5\nwait\ncallerid 1 55\nwait\ncallerid 1 555\nwait\n"
                            "callerid 1 5\nwait\ncallerid 1 5555\n"));
    Run(
        [&]
        {
            Show(kDigitsPage);
            EXPECT_EQ("Instructions", Page(kDigitsPage).GetDlgItemText(1030));
            EXPECT_EQ("", Digits());
            const char* expected[] = {"5", "55", "555"};
            for (int step = 0; step < 3; ++step)
            {
                m_sim.Release();
                // Text notifications wait for this thread: poll while pumping.
                ASSERT_TRUE(WaitFor([&] { return m_sim.WaitStep(2 * step + 2, 0); }));
                EXPECT_TRUE(WaitFor([&] { return Digits() == expected[step]; })) << Digits();
            }
            Page(kDigitsPage).GetDlgItemAs<QPushButton>(1033)->click();
            EXPECT_EQ("", Digits());
            m_sim.Release();
            ASSERT_TRUE(WaitFor([&] { return m_sim.WaitStep(8, 0); }));
            Pump(50);
            EXPECT_EQ("", Digits()); // shorter than the last one forwarded
            m_sim.Release();
            ASSERT_TRUE(WaitFor([&] { return m_sim.WaitStep(10, 0); }));
            EXPECT_TRUE(WaitFor([&] { return Digits() == "5555"; }));
        });
}

TEST_F(DialledDigitsPageTest, DigitsWhileAnotherPageIsCurrentDoNotArrive)
{
    ASSERT_EQ(0, m_sim.Load("wait\ncallerid 1 12\n"));
    Run(
        [&]
        {
            Show(kDigitsPage);
            Show(kDigitsPage + 1);
            m_sim.Release();
            ASSERT_TRUE(WaitFor([&] { return m_sim.WaitStep(2, 0); }));
            Pump(50);
            Show(kDigitsPage);
            EXPECT_EQ("", Digits());
        });
}

TEST_F(DialledDigitsPageTest, BackInLineModeGoesThroughTheLinePage)
{
    SetMode(1);
    Run(
        [&]
        {
            Show(kDigitsPage);
            ClearCalls();
            ASSERT_TRUE(Sheet().PressButton(PSBTN_BACK));
            EXPECT_EQ(3, Sheet().GetActiveIndex());
            // The line page was shown and left on the way: it set up the engine.
            EXPECT_FALSE(Setters().empty());
        });
}

TEST_F(DialledDigitsPageTest, BackInHandsetModeIsTheDefaultStep)
{
    Run(
        [&]
        {
            Show(kDigitsPage);
            ASSERT_TRUE(Sheet().PressButton(PSBTN_BACK));
            EXPECT_EQ(7, Sheet().GetActiveIndex());
        });
}

} // namespace
