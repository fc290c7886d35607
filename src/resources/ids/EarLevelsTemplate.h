#pragma once
// Template 140, the ear audio level page: its controls and texts.
namespace EarLevelsTemplate
{

enum : int
{
    IDC_SLIDER = 1018,
    IDC_METER = 1083,
    IDC_HINT = 1085,
    IDC_BOOST = 1096,
};

enum : unsigned
{
    IDS_TITLE = 45,
    IDS_SUBTITLE = 46,
    IDS_HINT = 48,
};

} // namespace EarLevelsTemplate
