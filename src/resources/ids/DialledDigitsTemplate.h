#pragma once
// Template 137, the dialled digits page: its controls and texts.
namespace DialledDigitsTemplate
{

enum : int
{
    IDC_HEADING = 1030,
    IDC_INSTRUCTION = 1031,
    IDC_CLEAR = 1033,
    IDC_DIGITS = 1034,
};

enum : unsigned
{
    IDS_TITLE = 31,
    IDS_SUBTITLE = 32,
    IDS_INSTRUCTION = 33,
};

} // namespace DialledDigitsTemplate
