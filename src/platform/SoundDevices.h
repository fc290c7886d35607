#pragma once
#include <string>

// Description of the sound server's default output device, as the desktop's
// sound settings show it; empty when there is no server, no output device or
// no application object yet.
std::string DefaultPlaybackDeviceName();
