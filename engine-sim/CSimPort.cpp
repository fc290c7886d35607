/*
 * Sets a port's fields back to their starting values in two depths: ResetAll restores the engine
 * part first and then runs ResetReported, which leaves the gains alone.
 */
#include "CSimPort.h"

CSimPort::CSimPort(int portNumber) : CEnginePort(portNumber)
{
    ResetAll();
}

void CSimPort::ResetReported()
{
    status = -1;
    callState = 0;
    callerId.clear();
    for (std::string& item : info)
        item.clear();
    vlan = -1;
    ifType.clear();
    for (size_t i = 0; i < channels.size(); ++i)
    {
        Channel& channel = channels[i];
        // The number differs by port and channel: port 1, channel 2 gives 217377.
        channel.source =
            CSimAudioSource(static_cast<std::uint32_t>(number * 7919 + static_cast<int>(i) * 104729));
        for (float& sample : channel.chunk)
            sample = 0.0f;
        channel.level = 0;
    }
    micHeard = false;
    earHeard = false;
}

void CSimPort::ResetAll()
{
    // Assigns the base part alone, built anew with the same port number.
    static_cast<CEnginePort&>(*this) = CEnginePort(number);
    ResetReported();
    callSerial = 0;
    for (Channel& channel : channels)
        channel.gain = 0;
}
