#pragma once
#include "CEnginePort.h"
#include "CSimAudioSource.h"

#include <array>
#include <cstdint>
#include <string>

// Everything the device knows about one port: what the scenario reported,
// what the application set, and its audio.
class CSimPort : public CEnginePort
{
public:
    struct Channel
    {
        CSimAudioSource source;
        int gain = 0;
        float chunk[kChunkSamples] = {}; // last generated chunk, before the gain
        int level = 0;                   // of the last chunk, after the gain
    };

    explicit CSimPort(int number);

    // Forgets what the scenario reported; keeps what the application set.
    void ResetReported();
    // Back to the state after power-up.
    void ResetAll();

    // Reported by the scenario.
    std::string ifType;
    unsigned callSerial = 0; // counts the calls started on the port
    std::array<Channel, 3> channels;
};
