// An example of a branding module for the setup wizard. It has no
// dependencies of its own; the wizard finds its three functions by name.
#include "resources/ResourceModuleAbi.h"

namespace
{
// The welcome page with the administrator note and the "Save Test" button in
// view, and the network card choice moved below them.
constexpr char kWelcomeTemplate[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<dialog id="129" width="420" height="193" exterior="true" font="Arial" size="9">
  <control id="1041" kind="static" x="272" y="7" w="140" h="17" style="sunken center vcenter nowrap" font="Arial Bold" size="13"/>
  <control id="1000" kind="static" x="116" y="28" w="296" h="24" string="1" font="Times New Roman" size="23"/>
  <control id="1001" kind="static" x="116" y="54" w="296" h="26" string="2" font="Arial" size="10"/>
  <control id="1002" kind="static" x="116" y="81" w="296" h="26" string="3" font="Arial" size="10"/>
  <control id="1003" kind="static" x="116" y="108" w="296" h="10" string="4" font="Arial" size="10"/>
  <control id="1006" kind="static" x="116" y="122" w="296" h="12" string="6" font="Arial Bold" size="13"/>
  <control id="1004" kind="static" x="116" y="135" w="226" h="34" string="5" font="Arial" size="10"/>
  <control id="1005" kind="button" x="350" y="142" w="62" h="16" text="Save Test"/>
  <control id="1109" kind="static" x="116" y="174" w="62" h="12" text="Network Card" style="vcenter"/>
  <control id="1107" kind="combo" x="180" y="173" w="232" h="14"/>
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
        return "Welcome to the Harbour Call Recorder Setup";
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
