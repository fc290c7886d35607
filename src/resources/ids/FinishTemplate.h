#pragma once
// Template 138, the finish page: its controls and texts.
namespace FinishTemplate
{

enum : int
{
    IDC_TITLE = 1035,
    IDC_SAVE_TEXT = 1036,
    IDC_RETURN_TEXT = 1037,
};

enum : unsigned
{
    IDS_TITLE = 35,
    IDS_SAVE_TEXT = 36,
    IDS_RETURN_TEXT = 37,
    IDS_SAVE_FAILED = 65,
};

} // namespace FinishTemplate
