/*
 * Gives names to the numbers of one dialog's controls and of the texts it shows. Control numbers
 * are unique only within a template: 1000 is also IDC_TITLE in IntroTemplate, so the namespace
 * keeps the sets apart.
 */
#pragma once
// Template 157, the cloud backup page: its controls and texts.
namespace CloudServiceTemplate
{

enum : int
{
    IDC_PROXY_USER = 1000,
    IDC_PROXY_PASSWORD = 1001,
    IDC_UPLOAD_INCOMING = 1003,
    IDC_UPLOAD_OUTGOING = 1004,
    IDC_USE_PROXY = 1006,
    IDC_SYSTEM_PROXY = 1007,
    IDC_OWN_PROXY = 1008,
    IDC_PROXY_ADDRESS = 1009,
    IDC_PROXY_PORT = 1010,
    IDC_SITE_CODE = 1011,
    IDC_ENABLE_BACKUP = 1012,
    IDC_USER_LABEL = 1013,
    IDC_PASSWORD_LABEL = 1014,
    IDC_ADDRESS_LABEL = 1019,
    IDC_PORT_LABEL = 1020,
    IDC_SITE_CODE_LABEL = 1021,
    IDC_INTRODUCTION = 1113,
};

enum : unsigned
{
    IDS_INTRODUCTION = 94,
    IDS_TITLE = 96,
    IDS_SUBTITLE = 97,
    IDS_NO_PROXY_ADDRESS = 105,
    IDS_NO_PROXY_PORT = 106,
    IDS_NO_SITE_CODE = 107,
    IDS_NOT_SAVED = 310,
    IDS_NO_FIELD_KEY = 311,
};

} // namespace CloudServiceTemplate
