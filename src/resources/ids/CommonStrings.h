#pragma once
// Texts that more than one page or the application shows.
namespace CommonStrings
{

enum : unsigned
{
    IDS_NOT_PLUGGED_IN = 64, // the device is absent or was unplugged
};

} // namespace CommonStrings
