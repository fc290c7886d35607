#pragma once
#include <string>

// Description of the sound server's default output device, as the desktop's
// sound settings show it; empty when there is no server, no output device, no
// application object yet or no audio module (CAudioModule), which it loads.
std::string DefaultPlaybackDeviceName();

// The name of the hardware behind the default output, as the sound server
// reports it for the card: the product name, else the ALSA card name. The
// description adds the profile ("USB Audio Device Analog Stereo"); this is
// the device's own name ("USB Audio Device"). Asked of the server with
// pactl; when that cannot tell, the description (pactl's, else
// DefaultPlaybackDeviceName()). Blocks for at most a few seconds when the
// server does not answer.
std::string DefaultPlaybackDeviceProduct();

// The same for the output the sound server names `sink`; empty when the
// server reports neither name for it.
std::string PlaybackDeviceProduct(const std::string& sink);
