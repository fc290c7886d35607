/*
 * Reads strings by number from the program's own resources and checks them in four ways: exact
 * wording for the quoted texts, some text for each number in a wider list, empty text for unknown
 * numbers, and correct results when two of the texts serve as printf formats. The fixture first
 * drops any selected resource module, since a module may replace texts and would make the exact
 * comparisons fail.
 */
#include "resources/StringResources.h"
#include "resources/ResourceModule.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
// One row of the table below: a string number and the full text that the lookup must return for
// it.
struct Expected
{
    // Numbers may have gaps. Some that do have a text, such as 7, 8 and 21, have no row here and
    // are only checked for not being empty further down.
    unsigned id;
    // The comparison is exact, so spaces and line ends count: string 29 ends in a space, 18 ends
    // in a line feed, and 90 uses carriage return plus line feed where the others use a line feed
    // alone. Formats are held unexpanded, so string 70 keeps both of its closing percent signs.
    const char* text;
};

// Every text that the wizard's documentation quotes for a string number,
// as it quotes it: captions, messages with their line ends, formats and the
// non-ASCII bullet.
// clang-format off
const Expected kQuoted[] = {
    {1, "Welcome to Corvane Setup Wizard"},
    {2, "Well Done!  You've completed installation of the Corvane and the device has been detected. There are now just a few settings to make before you can start recording calls."},
    {3, "Click the 'Next' button and step through each page. Click the 'Help' button if your require further information about the settings available at each stage."},
    {4, "Click the 'Finish' button on the final page to save your settings."},
    {5, "You need to have Administrator privileges to save your settings.  If you are unsure whether you have these please click 'Save Test' now to confirm that settings will be saved."},
    {6, "Please Note:"},
    {9, "Click on 'Help' for more information about the different connection methods."},
    {10, "Connection Details:"},
    {13, "Click Here:"},
    {14, "Make a Call. You should only here your side of the conversation throught the PC Speakers. If you do not you will need to try other options. First try A-2, then B-1 and Finally B-2.\nNote If you do change theses settings you must then exit the setup wizard, unplug the device and re-launch the setup wizard each time."},
    {17, "DornaRecorder.exe"},
    {18, "If you do not see the Mic level changing, adjust the switches.\nFirst try A-2, then B-1 and finally B-2.\n"},
    {19, "Adjust the Mic Gain so that normal conversation is in the Green Zone using the slider on the right."},
    {20, "Lift your phone receiver, and make a call. You should see the details for your phone appear to the right."},
    {22, "If you do not see any details appear on the right, click Record Log, and repeat the procedure. An email will open, with the log file attached. Please include your contact details."},
    {23, "Identify Phone(s) to Record"},
    {24, "Identify the phone(s) you wish to record"},
    {25, "Instructions"},
    {26, "Voice Trigger Levels"},
    {27, "Adjust the Voice Trigger Levels to start and stop call recording"},
    {28, "Place the handset on hook.\n\nAdjust the Idle Threshold to above the Output Level.\n\nContinue until IDLE DETECTED is shown continously."},
    {29, "Lift the handset off hook.\n\nAdjust the Ear Start Threshold so that START DETECTED is shown while dial tone is being heard.\n\nHigher values are more sensitive. "},
    {30, "Make a real call, and check that:\n• START DETECTED shows when you go off hook.\n• RECORDING shows during the call.\n• IDLE DETECTED shows when you hangup."},
    {31, "Dialled Digits Check"},
    {32, "Check that the Corvane can recognises the digits you dial and adjust the settings"},
    {33, "Lift your phone handset and press some numbers.  The digits should appear in the box to the right.  Click 'Help' for more information on the other settings."},
    {35, "Recorder Setup Complete!"},
    {36, "You have completed the Setup Wizard for your Corvane. Please click finish to SAVE your settings."},
    {37, "If you want to alter your settings in the future, you can return to the Setup Wizard by selecting the Setup Wizard desktop icon or accessing through your Program Group."},
    {38, "Mic Audio Levels"},
    {39, "Make a call and adjust the mic volume levels for your Corvane"},
    {40, "Brennisk"},
    {41, "Device NOT Detected!"},
    {42, "The switches on the back of the device allows for a variety of handset wiring possibilities."},
    {43, "In default most telephones should be set to A-1:"},
    {44, "To Test this:"},
    {45, "Ear Audio Levels"},
    {46, "Make a call and adjust the ear volume levels for your Corvane"},
    {47, "No IP Phones"},
    {48, "Adjust the ear gain so that in normal conversation it falls within the Green Zone."},
    {49, "Line Audio Levels"},
    {50, "Make a call and adjust the volume levels for your Corvane"},
    {51, "With 'Line Only Connection' all recordings is done through one channel."},
    {60, "Record"},
    {61, "Ignore"},
    {62, "Corvane Setup Wizard"},
    {64, "The Corvane is not plugged into the USB socket!\nPlease plug the USB socket in and click OK.\n"},
    {65, "Save Failed!\nYou must have 'Administrator' privileges to Save."},
    {66, "Device NOT Detected!"},
    {67, "You can Save your settings\nClick 'Finish' on the last page to save settings."},
    {68, "Save Test Failed!\nYou must have 'Administrator' privileges to save settings."},
    {70, "Initializing %03d%%"},
    {71, "Device Present"},
    {72, "The 'Playback Device' is set to the Velmora\nDo You want to run the Multimedia Control Panel to correct this?\n\n"},
    {79, "Output to PC Speakers"},
    {80, "Close PC Speakers"},
    {81, "10Mbps"},
    {82, "100Mbps"},
    {83, "1Gbps"},
    {84, "10Gbps"},
    {85, "Active at %s"},
    {86, "Inactive"},
    {87, "Close and Email Log"},
    {88, "Start Logging"},
    {89, "Corvane Log File"},
    {90, "Corvane Log File for unit: %d\r\nCustomer Name: \r\nCompany:\r\nTelephone No:\r\n"},
    {94, "Automatically backup all of your calls on the cloud.  Enter here the site code we provided you, if you do not have one, please contact our nearest sales sales office.  We'll have you set up in no time."},
    {96, "Cloud Backup"},
    {97, "Keep you calls safe and secure on our servers."},
    {105, "You must specify an address for the proxy server."},
    {106, "You must specify a port to access the proxy server."},
    {107, "You must enter your site code."},
    {200, "Audio device failed!\n\nSpecified resource is already allocated"},
    {201, "Audio device failed!\n\nSpecified device identifier is out of range"},
    {202, "Audio device failed!\n\nNo device driver is present"},
    {203, "Audio device failed!\n\nUnable to allocate or lock memory"},
    {204, "Audio device failed!\n\nAttempted to open with an unsupported waveform-audio format"},
    {205, "Audio device failed!\n\nSpecified device handle is invalid"},
    {206, "Audio device failed!\n\nSpecified device is synchronous and does not support pausing"},
    {207, "Audio device failed!\n\nThe data block hasn't been prepared"},
    {208, "Audio device failed!\n\nStill something playing"},
};
// clang-format on

class StringResourcesTest : public ::testing::Test
{
protected:
    // A selection made by an earlier test in the same process would still be in force here. With
    // the example module of the module tests, strings 1 and 62 would not match the table. No test
    // in this fixture selects a module, so nothing has to be undone afterwards.
    void SetUp() override { ReleaseResourceModule(); }
};
} // namespace

// Compares whole texts rather than fragments, so a change to a resource text needs the same change
// in its row of the table.
TEST_F(StringResourcesTest, QuotedTextsReadAsQuoted)
{
    // EXPECT lets the loop go on after a mismatch, so one run reports every differing string, each
    // with its number.
    for (const Expected& expected : kQuoted)
        EXPECT_EQ(LoadStringResource(expected.id), expected.text) << "string " << expected.id;
}

TEST_F(StringResourcesTest, EveryNumberThePagesUseHasAText)
{
    // This list contains all the numbers of the quoted table and adds those without a quoted
    // wording, for example 54 to 59, 91 to 93 and 128. For the added ones, a text that exists but
    // reads wrongly passes.
    const unsigned ids[] = {1,  2,  3,  4,   5,   6,   7,   8,   9,   10,  13,  14,  17,  18,  19,  20,
                            21, 22, 23, 24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  35,  36,  37,
                            38, 39, 40, 41,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  54,  55,
                            56, 57, 58, 59,  60,  61,  62,  63,  64,  65,  66,  67,  68,  70,  71,  72,
                            78, 79, 80, 81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,
                            94, 96, 97, 105, 106, 107, 128, 200, 201, 202, 203, 204, 205, 206, 207, 208};
    for (unsigned id : ids)
        EXPECT_FALSE(LoadStringResource(id).empty()) << "string " << id;
}

// An unknown number is not an error: the lookup answers with an empty text, so a caller cannot
// tell a missing string from one that is empty.
TEST_F(StringResourcesTest, UnknownNumbersGiveEmptyText)
{
    // The values probe the edges of the used ranges: 0 lies before the first number, 11, 12, 34,
    // 69 and 95 fall in gaps, 129 follows 128, and 199 and 209 enclose 200 to 208. The last is the
    // largest 32-bit value, which a lookup must reject without running past its data.
    for (unsigned id : {0u, 11u, 12u, 34u, 69u, 95u, 129u, 199u, 209u, 1000u, 0xFFFFFFFFu})
        EXPECT_EQ(LoadStringResource(id), "") << "string " << id;
}

// The argument types must fit the stored formats, an int for string 70 and a C string for string
// 85. The compiler cannot check this, because the formats are only known at run time.
TEST_F(StringResourcesTest, FormatTextsFormatLikeThePagesUseThem)
{
    char buffer[64];
    // The format "%03d%%" pads 45 with a zero to three digits and turns the doubled percent sign
    // into one. The pointer from c_str stays valid until the call returns, even if the string is a
    // temporary.
    std::snprintf(buffer, sizeof buffer, LoadStringResource(70).c_str(), 45);
    EXPECT_STREQ(buffer, "Initializing 045%");
    // Three is a minimum width, not a limit, so 1000 keeps all four digits.
    std::snprintf(buffer, sizeof buffer, LoadStringResource(70).c_str(), 1000);
    EXPECT_STREQ(buffer, "Initializing 1000%");
    // One resource text fills the placeholder of another: string 83, "1Gbps", goes into "Active at
    // %s". The new terminator cuts off what is left of the longer text from the previous call.
    std::snprintf(buffer, sizeof buffer, LoadStringResource(85).c_str(), LoadStringResource(83).c_str());
    EXPECT_STREQ(buffer, "Active at 1Gbps");
}
