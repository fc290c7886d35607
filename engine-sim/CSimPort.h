#pragma once
#include "CSimAudioSource.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

// Everything the device knows about one port: what the scenario reported,
// what the application set, and its audio.
class CSimPort
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kChunkSamples = 160; // 20 ms at 8000 samples per second
    static constexpr size_t kMaxQueued = 8000;
    static constexpr int kItemCount = 16;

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

    static bool InCall(int callState) { return callState != 0 && callState != 8 && callState < 9; }

    int number;

    // Reported by the scenario.
    int status = -1;
    int callState = 0;
    std::string callerId;
    std::array<std::string, kItemCount> info;
    int vlan = -1; // none
    std::string ifType;
    unsigned callSerial = 0; // counts the calls started on the port
    std::array<Channel, 3> channels;

    // Set by the application.
    int micTriggerOn = 0;
    int micThreshold = 3;
    int earTriggerOn = 0;
    int earThreshold = 3;
    int idleTimeout = 8;
    int idleValue = 2;
    int startThreshold = 0;
    int agc = 0;
    int speaker = 0;
    int autoRecord = 0;
    int micBoost = 0;
    int earBoost = 0;
    int playbackGain = 0;
    bool monitored = false;

    // Generated audio.
    std::deque<std::uint8_t> queue;
    bool micHeard = false; // the mic reached its trigger level at lastMicHeard
    bool earHeard = false;
    Clock::time_point lastMicHeard;
    Clock::time_point lastEarHeard;
};
