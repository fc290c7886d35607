#pragma once
// Template 139, the mic audio level page: its controls and texts.
namespace MicLevelsTemplate
{

enum : int
{
    IDC_SLIDER = 1019,
    IDC_METER = 1045,
    IDC_MONITOR = 1053,
    IDC_SWITCHES = 1080,
    IDC_DEFAULT_WIRING = 1089,
    IDC_TO_TEST = 1090,
    IDC_CLICK_HERE = 1091,
    IDC_MAKE_A_CALL = 1092,
    IDC_ADJUST = 1093,
    IDC_NO_LEVEL = 1094,
    IDC_BOOST = 1095,
};

enum : unsigned
{
    IDS_CLICK_HERE = 13,
    IDS_MAKE_A_CALL = 14,
    IDS_NO_LEVEL = 18,
    IDS_ADJUST = 19,
    IDS_TITLE = 38,
    IDS_SUBTITLE = 39,
    IDS_SWITCHES = 42,
    IDS_DEFAULT_WIRING = 43,
    IDS_TO_TEST = 44,
};

} // namespace MicLevelsTemplate
