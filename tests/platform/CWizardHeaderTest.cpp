// The header band's height found from font metrics matches what its own
// layout gives for the same texts and width, so the sheet keeps its size.

#include "platform/CWizardHeader.h"

#include <QApplication>
#include <QLayout>
#include <gtest/gtest.h>
#include <string>

namespace
{

struct Case
{
    const char* title;
    const char* subtitle;
    int width;
};

TEST(WizardHeader, HeightFromMetricsMatchesTheLayout)
{
    int argc = 1;
    char name[] = "wizard_header_test";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);

    const std::string long_text(400, 'x');
    const Case cases[] = {
        {"Line Audio Levels", "Make a call and adjust the volume levels for your Corvane", 476},
        {"Mic Audio Levels", "Make a call and adjust the mic volume levels for your Corvane", 476},
        {"Phone Identification",
         "Lift the receiver of each phone to record, or make a call with it, and mark the phones that "
         "the Corvane should record. The list fills in as the phones are seen on the network.",
         476},
        {"Title only", "", 476},
        {"Narrow", "Make a call and adjust the volume levels for your Corvane", 200},
        {"Wide", "Make a call and adjust the volume levels for your Corvane, then press Next to go on.", 640},
        {"Unbroken", long_text.c_str(), 476},
    };
    for (const Case& c : cases)
    {
        // A band of its own for each case: a band that is not shown keeps
        // the heights its layouts found for earlier texts.
        CWizardHeader header;
        header.SetTexts(c.title, c.subtitle);
        const int laidOut = header.layout()->totalHeightForWidth(c.width);
        EXPECT_EQ(laidOut, header.HeightFor(c.title, c.subtitle, c.width)) << c.title << " at " << c.width;
    }
}

} // namespace
