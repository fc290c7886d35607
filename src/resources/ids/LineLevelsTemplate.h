#pragma once
// Template 146, the line audio level page: its controls and texts.
namespace LineLevelsTemplate
{

enum : int
{
    IDC_MONITOR = 1053,
    IDC_METER = 1045,
    IDC_HINT = 1061,
    IDC_SLIDER = 1087,
    IDC_BOOST = 1097,
};

enum : unsigned
{
    IDS_TITLE = 49,
    IDS_SUBTITLE = 50,
    IDS_HINT = 51,
};

} // namespace LineLevelsTemplate
