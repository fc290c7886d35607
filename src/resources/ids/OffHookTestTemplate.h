#pragma once
// Template 135, the phone identification page: its controls and texts.
namespace OffHookTestTemplate
{

enum : int
{
    IDC_HEADING = 1022,
    IDC_INSTRUCTION = 1023,
    IDC_NO_DETAILS = 1024,
    IDC_REPEAT = 1025,
    IDC_PHONE_LIST = 1101,
    IDC_LOGGING = 1103,
    IDC_ENABLE_LOGGING = 1104,
    IDC_CLEAR_LIST = 1105,
    IDC_CAPTURE_FILTER = 1106,
};

enum : unsigned
{
    IDS_INSTRUCTION = 20,
    IDS_REPEAT = 21,
    IDS_NO_DETAILS = 22,
    IDS_TITLE = 23,
    IDS_SUBTITLE = 24,
    IDS_HEADING = 25,
    IDS_COLUMN_RECORD = 54, // then URI, IP Address, Port, VLAN, Encoding
    IDS_TIP_RECORD = 60,
    IDS_TIP_IGNORE = 61,
    IDS_FILTER_UDP = 78,
    IDS_STOP_LOGGING = 87,
    IDS_START_LOGGING = 88,
    IDS_MAIL_SUBJECT = 89,
    IDS_MAIL_TEXT = 90,
    IDS_FILTER_TCP = 91,
    IDS_FILTER_UDP_TCP = 92,
    IDS_FILTER_ALL = 93,
    IDS_PHONES_NOT_SAVED = 312,
};

} // namespace OffHookTestTemplate
