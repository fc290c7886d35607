/*
 * Runs combinations of a configured platform, an X11 display and a Wayland display through
 * DisplayPlatform::Choose, null meaning unset, and compares the platform it picks, where an empty
 * result asks for none.
 */
#include "platform/DisplayPlatform.h"

#include <gtest/gtest.h>

TEST(DisplayPlatformTest, OnlyAWaylandOnlySessionAsksForWayland)
{
    const struct
    {
        const char* configured;
        const char* display;
        const char* wayland;
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, "wayland-0", "wayland"},
        {nullptr, "", "wayland-0", "wayland"},
        {nullptr, ":0", "wayland-0", ""},        // XWayland is there too
        {nullptr, ":0", nullptr, ""},            // X11
        {"offscreen", nullptr, "wayland-0", ""}, // the user's choice stays
        {nullptr, nullptr, nullptr, ""},         // no display: Qt says so itself
        {nullptr, nullptr, "", ""},
    };
    for (const auto& c : cases)
    {
        // A std::string must not be built from null, so null is traced as a dash.
        SCOPED_TRACE(std::string(c.configured ? c.configured : "-") + " " + (c.display ? c.display : "-") +
                     " " + (c.wayland ? c.wayland : "-"));
        EXPECT_EQ(DisplayPlatform::Choose(c.configured, c.display, c.wayland), c.expected);
    }
}
