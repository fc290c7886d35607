#pragma once
#include <string>

// The protocol filters of the diagnostic capture logs, as MP_DeviceCtrl
// sets them, their names in VOIP.txt and what a DeviceCtrl call chooses.
// Stateless; any thread.
class CCaptureFilter
{
public:
    static constexpr int kFilterUdp = 1;
    static constexpr int kFilterTcp = 2;
    static constexpr int kFilterUdpTcp = 3;
    static constexpr int kFilterAll = 255;

    static std::string Name(int filter);
    // Command 0 resets to kFilterAll, command 1 sets the filter whose number
    // `argument` spells; -1 for any other command or argument.
    static int Chosen(int command, const char* argument);
};
