// An example of a branding module for the setup wizard. It has no
// dependencies of its own; the wizard finds its three functions by name.
#include "resources/ResourceModuleAbi.h"

namespace
{
// The welcome page with the administrator note and the "Save Test" button in
// view; the texts sit closer together to make room for them.
constexpr char kWelcomeTemplate[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<dialog id="129" width="420" height="193" exterior="true" font="Arial" size="9">
  <control id="1041" kind="static" x="272" y="5" w="140" h="17" style="sunken center vcenter nowrap" font="Arial Bold" size="13"/>
  <control id="1000" kind="static" x="116" y="25" w="296" h="22" string="1" font="Times New Roman" size="23"/>
  <control id="1001" kind="static" x="116" y="49" w="296" h="29" string="2" font="Arial" size="10"/>
  <control id="1002" kind="static" x="116" y="80" w="296" h="20" string="3" font="Arial" size="10"/>
  <control id="1003" kind="static" x="116" y="102" w="296" h="10" string="4" font="Arial" size="10"/>
  <control id="1006" kind="static" x="116" y="118" w="296" h="12" string="6" font="Arial Bold" size="13"/>
  <control id="1004" kind="static" x="116" y="131" w="296" h="29" string="5" font="Arial" size="10"/>
  <control id="1109" kind="static" x="116" y="170" w="58" h="14" text="Network Card" style="vcenter"/>
  <control id="1107" kind="combo" x="176" y="170" w="164" h="14"/>
  <control id="1005" kind="button" x="350" y="169" w="62" h="16" text="Save Test"/>
</dialog>
)xml";
} // namespace

CORVANE_RESOURCES_EXPORT int CorvaneResourcesVersion(void)
{
    return CORVANE_RESOURCES_ABI_VERSION;
}

CORVANE_RESOURCES_EXPORT const char* CorvaneResourcesString(unsigned id)
{
    switch (id)
    {
    case 1:
        return "Welcome to Harbour Setup";
    case 62:
        return "Harbour Call Recorder Setup";
    default:
        return nullptr;
    }
}

CORVANE_RESOURCES_EXPORT const char* CorvaneResourcesTemplate(unsigned id)
{
    return id == 129 ? kWelcomeTemplate : nullptr;
}
