// The welcome and connection pages at 200 % (QT_SCALE_FACTOR=2), and in a
// second program at 150 %: the whole sheet at that many more pixels, bitmaps
// drawn at that resolution rather than stretched. With CORVANE_SCREENSHOT_DIR
// set the pictures are written there as page-0-200.png and page-1-200.png
// (page-0-150.png, page-1-150.png).

#include "PageTestSupport.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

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

QString Plain(QString text)
{
    // "&&" shows one ampersand, a single "&" none.
    text.replace(QLatin1String("&&"), QString(QChar(0x1)));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(0x1), QLatin1Char('&'));
    return text;
}

// The room a control's style leaves for its text must hold the whole text.
void ExpectTextsFit(const QWidget& page)
{
    for (const QLabel* label : page.findChildren<QLabel*>())
    {
        if (!label->isVisibleTo(&page) || label->wordWrap() || label->text().isEmpty() ||
            label->textFormat() == Qt::RichText || label->text().contains(QLatin1Char('\n')))
            continue;
        const QString text = label->buddy() ? Plain(label->text()) : label->text();
        const int room = label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
        EXPECT_LE(label->fontMetrics().horizontalAdvance(text), room) << "label " << text.toStdString();
    }
    for (const QPushButton* button : page.findChildren<QPushButton*>())
    {
        if (!button->isVisibleTo(&page) || button->text().isEmpty())
            continue;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        int width = button->fontMetrics().horizontalAdvance(Plain(button->text()));
        if (!button->icon().isNull())
            width += button->iconSize().width() + 4;
        EXPECT_LE(width, room.width()) << "button " << button->text().toStdString();
    }
    const auto checkOrRadio = [&](const QAbstractButton* button, QStyle::SubElement element)
    {
        if (!button->isVisibleTo(&page) || button->text().isEmpty())
            return;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect room = button->style()->subElementRect(element, &option, button);
        const int width = button->fontMetrics().horizontalAdvance(Plain(button->text()));
        EXPECT_LE(width, room.width()) << "choice " << button->text().toStdString();
    };
    for (const QCheckBox* box : page.findChildren<QCheckBox*>())
        checkOrRadio(box, QStyle::SE_CheckBoxContents);
    for (const QRadioButton* radio : page.findChildren<QRadioButton*>())
        checkOrRadio(radio, QStyle::SE_RadioButtonContents);
    for (const QHeaderView* header : page.findChildren<QHeaderView*>())
    {
        if (!header->isVisibleTo(&page) || !header->model() || header->orientation() != Qt::Horizontal)
            continue;
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int section = 0; section < header->count(); ++section)
        {
            const QString text = header->model()->headerData(section, Qt::Horizontal).toString();
            EXPECT_LE(header->fontMetrics().horizontalAdvance(text) + 2 * margin,
                      header->sectionSize(section))
                << "header " << text.toStdString();
        }
    }
}

// At the scale every label, button, choice and list header shows its whole
// text on every page. With CORVANE_SCREENSHOT_DIR set every page is written
// there as page-<index>-<percent>-fit.png to be looked at.
TEST_F(ShellScaledScreenshotTest, EveryTextFitsOnEveryPage)
{
    ASSERT_TRUE(kScaled);
    const char* folder = std::getenv("CORVANE_SCREENSHOT_DIR");
    Run(
        [&]
        {
            Status(0);
            for (int index = 0; index < Sheet().GetPageCount(); ++index)
            {
                SCOPED_TRACE(index);
                ASSERT_TRUE(Sheet().SetActivePage(index));
                Pump(20);
                ExpectTextsFit(*Sheet().GetActivePage());
                if (folder)
                {
                    EXPECT_TRUE(Sheet().grab().toImage().save(
                        QString("%1/page-%2-%3-fit.png").arg(folder).arg(index).arg(kPercent)));
                }
            }
            // The sheet's own buttons as well.
            ExpectTextsFit(Sheet());
        });
}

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
