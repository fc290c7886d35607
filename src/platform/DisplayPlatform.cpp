/*
 * Picks the Qt platform from three environment variables.
 */
#include "platform/DisplayPlatform.h"

#include <cstdlib>

namespace
{

bool IsSet(const char* value)
{
    return value && *value;
}

} // namespace

std::string DisplayPlatform::Choose(const char* configured, const char* display, const char* waylandDisplay)
{
    // Empty counts as unset: "", "" and "wayland-0" give "wayland".
    if (IsSet(configured) || IsSet(display) || !IsSet(waylandDisplay))
        return "";
    return "wayland";
}

void DisplayPlatform::Apply()
{
    const std::string platform =
        Choose(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
    // The 1 overwrites a variable that is set but empty.
    if (!platform.empty())
        ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
}
