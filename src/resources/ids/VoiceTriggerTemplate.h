/*
 * Numbers the controls and texts of one dialog as plain enum constants, which convert to int or
 * unsigned without a cast.
 */
#pragma once
// Template 136, the voice trigger page: its controls and texts.
namespace VoiceTriggerTemplate
{

enum : int
{
    IDC_HEADING = 1026,
    IDC_ON_HOOK_TEXT = 1027,
    IDC_CALL_TEXT = 1028,
    IDC_OFF_HOOK_TEXT = 1029,
    IDC_MIC_START = 1063,
    IDC_IDLE_THRESHOLD = 1064,
    IDC_IDLE_TIMEOUT = 1065,
    IDC_MIC_TRIGGER = 1066,
    IDC_EAR_TRIGGER = 1067,
    IDC_RECORDING = 1068,
    IDC_NOT_RECORDING = 1069,
    IDC_MIC_DETECTED = 1070,
    IDC_IDLE_DETECTED = 1071,
    IDC_LED = 1072,
    IDC_EAR_START = 1073,
    IDC_EAR_DETECTED = 1074,
    // Spin numbers have no fixed distance to their fields: 1063 goes with 1075, but 1073 with
    // 1078.
    IDC_MIC_START_SPIN = 1075,
    IDC_IDLE_THRESHOLD_SPIN = 1076,
    IDC_IDLE_TIMEOUT_SPIN = 1077,
    IDC_EAR_START_SPIN = 1078,
    IDC_OUTPUT_LEVEL = 1088,
};

enum : unsigned
{
    IDS_TITLE = 26,
    IDS_SUBTITLE = 27,
    IDS_ON_HOOK_TEXT = 28,
    IDS_OFF_HOOK_TEXT = 29,
    IDS_CALL_TEXT = 30,
};

} // namespace VoiceTriggerTemplate
