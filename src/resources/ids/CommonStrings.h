#pragma once
// Texts that more than one page or the application shows.
namespace CommonStrings
{

enum : unsigned
{
    IDS_INSTRUCTIONS = 25,   // heading of the instruction texts
    IDS_NOT_PLUGGED_IN = 64, // the device is absent or was unplugged
    IDS_CANNOT_SAVE = 68,    // the configuration folders cannot be written
    IDS_MONITOR_OPEN = 79,   // the monitor button while the PC speakers are off
    IDS_MONITOR_CLOSE = 80,  // the monitor button while they play
};

} // namespace CommonStrings
