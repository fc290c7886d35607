#include "resources/StringResources.h"
#include "resources/ResourceModule.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
struct Expected
{
    unsigned id;
    const char* text;
};

// The texts the rest of the program builds on: names, paths, message boxes
// with line ends, format strings and a non-ASCII bullet.
const Expected kImportant[] = {
    {1, "Welcome to Corvane Setup Wizard"},
    {17, "DornaRecorder.exe"},
    {40, "Brennisk"},
    {62, "Corvane Setup Wizard"},
    {63, "Failed to open User Manual (Corvane_Manual.pdf). Try to open Help file?"},
    {64, "The Corvane is not plugged into the USB socket!\nPlease plug the USB socket in and click OK.\n"},
    {66, "Device NOT Detected!"},
    {41, "Device NOT Detected!"},
    {70, "Initializing %03d%%"},
    {85, "Active at %s"},
    {90, "Corvane Log File for unit: %d\r\nCustomer Name: \r\nCompany:\r\nTelephone No:\r\n"},
    {94,
     "Automatically backup all of your calls on the cloud.  Enter here the site code we provided you, if you "
     "do not have one, please contact our nearest sales sales office.  We'll have you set up in no time."},
    {30, "Make a real call, and check that:\n\xE2\x80\xA2 START DETECTED shows when you go off "
         "hook.\n\xE2\x80\xA2 "
         "RECORDING shows during the call.\n\xE2\x80\xA2 IDLE DETECTED shows when you hangup."},
    {128, "Dorna Recorder"},
    {200, "Audio device failed!\n\nSpecified resource is already allocated"},
    {208, "Audio device failed!\n\nStill something playing"},
};

class StringResourcesTest : public ::testing::Test
{
protected:
    void SetUp() override { ReleaseResourceModule(); }
};
} // namespace

TEST_F(StringResourcesTest, ImportantTextsReadAsTheyStand)
{
    for (const Expected& expected : kImportant)
        EXPECT_EQ(LoadStringResource(expected.id), expected.text) << "string " << expected.id;
}

TEST_F(StringResourcesTest, EveryNumberThePagesUseHasAText)
{
    const unsigned ids[] = {1,  2,  3,  4,   5,   6,   7,   8,   9,   10,  13,  14,  17,  18,  19,  20,
                            21, 22, 23, 24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  35,  36,  37,
                            38, 39, 40, 41,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  54,  55,
                            56, 57, 58, 59,  60,  61,  62,  63,  64,  65,  66,  67,  68,  70,  71,  72,
                            78, 79, 80, 81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,
                            94, 96, 97, 105, 106, 107, 128, 200, 201, 202, 203, 204, 205, 206, 207, 208};
    for (unsigned id : ids)
        EXPECT_FALSE(LoadStringResource(id).empty()) << "string " << id;
}

TEST_F(StringResourcesTest, UnknownNumbersGiveEmptyText)
{
    for (unsigned id : {0u, 11u, 12u, 34u, 69u, 95u, 129u, 199u, 209u, 1000u, 0xFFFFFFFFu})
        EXPECT_EQ(LoadStringResource(id), "") << "string " << id;
}

TEST_F(StringResourcesTest, FormatTextsFormatLikeThePagesUseThem)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, LoadStringResource(70).c_str(), 45);
    EXPECT_STREQ(buffer, "Initializing 045%");
    std::snprintf(buffer, sizeof buffer, LoadStringResource(70).c_str(), 1000);
    EXPECT_STREQ(buffer, "Initializing 1000%");
    std::snprintf(buffer, sizeof buffer, LoadStringResource(85).c_str(), LoadStringResource(83).c_str());
    EXPECT_STREQ(buffer, "Active at 1Gbps");
}
