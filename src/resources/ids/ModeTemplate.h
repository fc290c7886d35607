#pragma once
// Template 133, the connection mode page: its controls and texts.
namespace ModeTemplate
{

enum : int
{
    IDC_EMPTY_TEXT = 1011,
    IDC_HINT = 1012,
    IDC_HEADING = 1013,
    IDC_ETHERNET0 = 1045,
    IDC_ETHERNET1 = 1046,
};

enum : unsigned
{
    IDS_TITLE = 7,
    IDS_SUBTITLE = 8,
    IDS_HINT = 9,
    IDS_HEADING = 10,
    IDS_SPEED_FIRST = 81, // 10Mbps, 100Mbps, 1Gbps, 10Gbps
    IDS_ACTIVE_AT = 85,
    IDS_INACTIVE = 86,
};

} // namespace ModeTemplate
