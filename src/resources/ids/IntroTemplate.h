#pragma once
// Template 129, the welcome page: its controls and the texts the page shows.
namespace IntroTemplate
{

enum : int
{
    IDC_TITLE = 1000,
    IDC_INTRO = 1001,
    IDC_INSTRUCTION = 1002,
    IDC_FINISH_HINT = 1003,
    IDC_NOTE = 1004,
    IDC_SAVE_TEST = 1005,
    IDC_NOTE_HEADING = 1006,
    IDC_STATUS = 1041,
    IDC_NETWORK_LIST = 1107,
    IDC_NETWORK_LABEL = 1109,
};

enum : unsigned
{
    IDS_TITLE = 1,
    IDS_INTRO = 2,
    IDS_INSTRUCTION = 3,
    IDS_FINISH_HINT = 4,
    IDS_NOTE = 5,
    IDS_NOTE_HEADING = 6,
    IDS_NOT_DETECTED_AT_END = 41,
    IDS_NOT_DETECTED = 66,
    IDS_CAN_SAVE = 67,
    IDS_INITIALIZING = 70,
    IDS_PRESENT = 71,
    IDS_PLAYBACK_DEVICE = 72,
    IDS_NO_SOUND_SETTINGS = 73,
};

} // namespace IntroTemplate
