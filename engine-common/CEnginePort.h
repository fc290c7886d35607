#pragma once
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

// What a port of either engine holds alike: what the wizard reads of the
// phone on it, the settings the application makes (named as
// CEngineDevice::Field finds them), and its queue of G.711 bytes and voice
// start state. Each engine's port derives from it and adds its own audio.
// Plain data; the owning device's lock guards every use.
class CEnginePort
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kChunkSamples = 160; // 20 ms at 8000 samples per second
    static constexpr size_t kMaxQueued = 8000;
    static constexpr int kItemCount = 16;
    static constexpr int kItemLink = 10; // reads the link word, not the phone
    static constexpr size_t kMaxAudioRead = 4096;
    // How long a voice start stays detected after the level last reached the threshold.
    static constexpr auto kTriggerHold = std::chrono::milliseconds(500);

    explicit CEnginePort(int portNumber) : number(portNumber) {}

    static bool InCall(int callState) { return callState != 0 && callState != 8 && callState < 9; }

    // Call information item `item` of `port` (null when unknown) as the
    // application reads it; `link` is the device's link word.
    static std::string CallInfo(const CEnginePort* port, int item, int link);
    // The line of VOIP.txt that names the phone on this port.
    std::string PhoneLine() const;
    // Bytes waiting, or copies and removes up to `length` of them (at most kMaxAudioRead).
    int AudioData(int length, char* buffer);
    // 1 while the trigger of the mic (else the earpiece) is on and its voice was heard lately.
    int DetectTrigger(bool mic, Clock::time_point now) const;

    int number;

    // Reported.
    int status = -1;
    int callState = 0;
    std::string callerId;
    std::array<std::string, kItemCount> info;
    int vlan = -1; // none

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

    // Audio.
    std::deque<std::uint8_t> queue;
    bool micHeard = false; // the mic reached its trigger level at lastMicHeard
    bool earHeard = false;
    Clock::time_point lastMicHeard;
    Clock::time_point lastEarHeard;
};
