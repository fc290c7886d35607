/*
 * Holds the program's built-in texts in one constexpr array and finds them by number with a binary
 * search. The array has to stay in ascending id order, which the static_assert checks while
 * compiling, so an entry put in the wrong place stops the build. FindProgramString returns a
 * pointer to the stored literal, or null, and leaves the fallback to its caller.
 * LoadStringResource calls it after the selected module has given no text. The data is constant,
 * so lookups need no lock and no set-up call.
 */
#include "resources/StringTable.h"

#include <algorithm>
#include <iterator>

namespace
{
// One numbered text. It stays a plain pair of number and pointer so that the whole table can be a
// compile-time constant; a std::string member would not allow that for texts of this length. The
// ids are not dense: 11 and 12 have no entry, and the numbers jump from 208 to 310. An id
// therefore has to be searched for and cannot serve as an array index.
struct StringEntry
{
    // Sort key, and the number by which the headers under ids name a text. Changing one means
    // changing its constant there and the number in a module that replaces it. Some runs must stay
    // together: 54 to 59 are the phone list's column headings and 81 to 84 the network speeds, and
    // their headers name only the first id of the run. The order check lets two equal ids pass,
    // but the search would return just the first, so ids must be unique.
    unsigned id;
    // UTF-8, and not null in any entry of the table. Bytes and characters can differ in number:
    // the bullets of text 30 take three bytes each. Texts 70, 85 and 90 hold printf-style
    // placeholders (%03d, %s, %d) that the lookup returns unfilled, so a new wording has to keep
    // them.
    const char* text;
};

// Sorted by id: the program's own texts, used when no module replaces them.
// clang-format off
constexpr StringEntry kStrings[] = {
    {1, "Welcome to Corvane Setup Wizard"},
    {2, "Well Done!  You've completed installation of the Corvane and the device has been detected. There are now just a few settings to make before you can start recording calls."},
    {3, "Click the 'Next' button and step through each page. Click the 'Help' button if your require further information about the settings available at each stage."},
    {4, "Click the 'Finish' button on the final page to save your settings."},
    {5, "You need to have Administrator privileges to save your settings.  If you are unsure whether you have these please click 'Save Test' now to confirm that settings will be saved."},
    {6, "Please Note:"},
    {7, "Connection"},
    {8, "How have you connected your Corvane?"},
    {9, "Click on 'Help' for more information about the different connection methods."},
    {10, "Connection Details:"},
    {13, "Click Here:"},
    {14, "Make a Call. You should only here your side of the conversation throught the PC Speakers. If you do not you will need to try other options. First try A-2, then B-1 and Finally B-2.\nNote If you do change theses settings you must then exit the setup wizard, unplug the device and re-launch the setup wizard each time."},
    {17, "DornaRecorder.exe"},
    {18, "If you do not see the Mic level changing, adjust the switches.\nFirst try A-2, then B-1 and finally B-2.\n"},
    {19, "Adjust the Mic Gain so that normal conversation is in the Green Zone using the slider on the right."},
    {20, "Lift your phone receiver, and make a call. You should see the details for your phone appear to the right."},
    {21, "Repeat the procedure for each of the other phones you wish to record. Double-click a phone in the list to enable or disable its recording."},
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
    {54, "Record"},
    {55, "URI"},
    {56, "IP Address"},
    {57, "Port"},
    {58, "VLAN"},
    {59, "Encoding"},
    {60, "Record"},
    {61, "Ignore"},
    {62, "Corvane Setup Wizard"},
    {63, "Failed to open User Manual (Corvane_Manual.pdf). Try to open Help file?"},
    {64, "The Corvane is not plugged into the USB socket!\nPlease plug the USB socket in and click OK.\n"},
    {65, "Save Failed!\nYou must have 'Administrator' privileges to Save."},
    {66, "Device NOT Detected!"},
    {67, "You can Save your settings\nClick 'Finish' on the last page to save settings."},
    {68, "Save Test Failed!\nYou must have 'Administrator' privileges to save settings."},
    {70, "Initializing %03d%%"},
    {71, "Device Present"},
    {72, "The 'Playback Device' is set to the Velmora\nDo You want to run the Multimedia Control Panel to correct this?\n\n"},
    {73, "No sound settings program could be started.\nPlease choose another playback device in your desktop's sound settings."},
    {78, "UDP Only"},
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
    {91, "TCP Only"},
    {92, "UDP and TCP"},
    {93, "Everything"},
    {94, "Automatically backup all of your calls on the cloud.  Enter here the site code we provided you, if you do not have one, please contact our nearest sales sales office.  We'll have you set up in no time."},
    {96, "Cloud Backup"},
    {97, "Keep you calls safe and secure on our servers."},
    {105, "You must specify an address for the proxy server."},
    {106, "You must specify a port to access the proxy server."},
    {107, "You must enter your site code."},
    {128, "Dorna Recorder"},
    {200, "Audio device failed!\n\nSpecified resource is already allocated"},
    {201, "Audio device failed!\n\nSpecified device identifier is out of range"},
    {202, "Audio device failed!\n\nNo device driver is present"},
    {203, "Audio device failed!\n\nUnable to allocate or lock memory"},
    {204, "Audio device failed!\n\nAttempted to open with an unsupported waveform-audio format"},
    {205, "Audio device failed!\n\nSpecified device handle is invalid"},
    {206, "Audio device failed!\n\nSpecified device is synchronous and does not support pausing"},
    {207, "Audio device failed!\n\nThe data block hasn't been prepared"},
    {208, "Audio device failed!\n\nStill something playing"},
    {310, "The cloud backup settings could not be saved to cloud.xml.\n\nCheck that the configuration folder can be written, then click Finish again."},
    {311, "The cloud passwords cannot be stored: this installation has no valid field key (field.key).\n\nInstall the key, or leave the password empty, then click Finish again."},
    {312, "The phones to record could not be saved to voip-sip.xml.\n\nCheck that the configuration folder can be written."},
};
// clang-format on

static_assert(std::is_sorted(std::begin(kStrings), std::end(kStrings),
                             [](const StringEntry& a, const StringEntry& b) { return a.id < b.id; }));
} // namespace

// The result points to a string literal, so it stays valid for the whole run and the caller must
// not free it. A module's text, in contrast, lasts only while that module is loaded.
const char* FindProgramString(unsigned id)
{
    // lower_bound halves the range until it reaches the first entry whose id is not below the
    // wanted one. For 64 that is entry 64 itself; for 11 it is entry 13, the next one up; for 400
    // it is the end, since the last id is 312.
    const auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                                     [](const StringEntry& entry, unsigned key) { return entry.id < key; });
    // The end test has to come first, because the end iterator must not be dereferenced. The
    // second test turns a near miss, such as 13 for 11, into null.
    if (it == std::end(kStrings) || it->id != id)
        return nullptr;
    return it->text;
}
