// Renders the whole sheet with each page active, at device pixel ratio 1.
// With CORVANE_SCREENSHOT_DIR set the pictures are written there as
// page-<index>.png (scripts/screenshots.sh makes docs/screenshots so).

#include "PageTestSupport.h"

#include <QImage>
#include <QPixmap>

#include <cstdlib>
#include <set>

namespace
{

using namespace ShellTest;

class ShellScreenshotTest : public PageTest
{
};

TEST_F(ShellScreenshotTest, RendersEveryPage)
{
    const char* folder = std::getenv("CORVANE_SCREENSHOT_DIR");
    Run(
        [&]
        {
            Status(0);
            for (int index = 0; index < Sheet().GetPageCount(); ++index)
            {
                SCOPED_TRACE(index);
                ASSERT_TRUE(Sheet().SetActivePage(index));
                if (index == 1)
                    SendMessage(&Sheet(), WM_ENGINE_LINK_STATUS, 0x0003, 1);
                Pump(50);
                EXPECT_EQ(1.0, Sheet().devicePixelRatioF());
                const QImage image = Sheet().grab().toImage();
                ASSERT_EQ(Sheet().size(), image.size());
                // Something is drawn: more than a handful of colours.
                std::set<QRgb> colours;
                for (int y = 0; y < image.height(); y += 4)
                    for (int x = 0; x < image.width(); x += 4)
                        colours.insert(image.pixel(x, y));
                EXPECT_GT(colours.size(), 8u);
                if (folder)
                {
                    EXPECT_TRUE(image.save(QString("%1/page-%2.png").arg(folder).arg(index)));
                }
            }
        });
}

// The welcome page in network mode, with the capture interface list.
TEST_F(ShellScreenshotTest, RendersTheNetworkWelcomePage)
{
    const char* folder = std::getenv("CORVANE_SCREENSHOT_DIR");
    UseConf({{"EtherMode", "true"}, {"EtherCard", "0"}});
    Run(
        [&]
        {
            Status(0);
            Pump(50);
            const QImage image = Sheet().grab().toImage();
            EXPECT_FALSE(Sheet().GetIntroPage().GetDlgItem(1107)->isHidden());
            if (folder)
            {
                EXPECT_TRUE(image.save(QString("%1/page-0-network.png").arg(folder)));
            }
        });
}

} // namespace
