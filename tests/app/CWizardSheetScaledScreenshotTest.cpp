// The welcome and connection pages at 200 % (QT_SCALE_FACTOR=2), and in a
// second program at 150 %: the whole sheet at that many more pixels, bitmaps
// drawn at that resolution rather than stretched. With CORVANE_SCREENSHOT_DIR
// set the pictures are written there as page-0-200.png and page-1-200.png
// (page-0-150.png, page-1-150.png).

#include "PageTestSupport.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <cstdlib>
#include <string>

#ifndef CORVANE_TEST_SCALE
#define CORVANE_TEST_SCALE 200
#endif

namespace
{

constexpr int kPercent = CORVANE_TEST_SCALE;
constexpr double kRatio = kPercent / 100.0;

// Before main, so before the application object reads it.
const bool kScaled = ::setenv("QT_SCALE_FACTOR", std::to_string(kRatio).c_str(), 1) == 0 &&
                     ::setenv("QT_ENABLE_HIGHDPI_SCALING", "1", 1) == 0;

using namespace ShellTest;

class ShellScaledScreenshotTest : public PageTest
{
};

TEST_F(ShellScaledScreenshotTest, PagesZeroAndOneAreSharpAtTheScale)
{
    ASSERT_TRUE(kScaled);
    const char* folder = std::getenv("CORVANE_SCREENSHOT_DIR");
    Run(
        [&]
        {
            Status(0);
            for (int index : {0, 1})
            {
                SCOPED_TRACE(index);
                ASSERT_TRUE(Sheet().SetActivePage(index));
                if (index == 1)
                    SendMessage(&Sheet(), WM_ENGINE_LINK_STATUS, 0x0003, 1);
                Pump(50);
                ASSERT_EQ(kRatio, Sheet().devicePixelRatioF());
                const QImage image = Sheet().grab().toImage();
                EXPECT_EQ((QSizeF(Sheet().size()) * kRatio).toSize(), image.size());
                // Every picture on the page is drawn for the doubled pixels.
                for (const QLabel* label : Sheet().findChildren<QLabel*>())
                {
                    const QPixmap picture = label->pixmap();
                    if (!picture.isNull() && label->isVisibleTo(&Sheet()))
                    {
                        EXPECT_EQ(kRatio, picture.devicePixelRatio()) << label->objectName().toStdString();
                    }
                }
                if (folder)
                {
                    EXPECT_TRUE(
                        image.save(QString("%1/page-%2-%3.png").arg(folder).arg(index).arg(kPercent)));
                }
            }
        });
}

} // namespace
