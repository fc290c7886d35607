#pragma once
// Texts that more than one page or the application shows.
namespace CommonStrings
{

enum : unsigned
{
    IDS_NOT_PLUGGED_IN = 64, // the device is absent or was unplugged
    IDS_CANNOT_SAVE = 68,    // the configuration folders cannot be written
};

} // namespace CommonStrings
