#pragma once
#include <string>

// The sound server's outputs, asked through the audio module (CAudioModule),
// which these load. Each answers empty when there is no server, no such
// output or no module; each waits for the server a few seconds at most.

// Description of the default output device, as the desktop's sound
// settings show it ("USB Audio Device Analog Stereo").
std::string DefaultPlaybackDeviceName();

// The name of the hardware behind the default output, as the sound server
// reports it for the card: the product name, else the ALSA card name; the
// description adds the profile, this is the device's own name ("USB Audio
// Device"). Without either, the description.
std::string DefaultPlaybackDeviceProduct();

// The product name of the output the sound server names `sink`; empty when
// the server reports neither name for it.
std::string PlaybackDeviceProduct(const std::string& sink);
