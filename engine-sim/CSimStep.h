#pragma once
#include "CSimAudioSource.h"

#include <string>

// One parsed scenario line.
struct CSimStep
{
    enum class Kind
    {
        Status,
        Link,
        CallState,
        CallerId,
        Info,
        Vlan,
        PhoneLeave,
        Audio,
        Gain,
        IfType,
        Format,
        Event,
        Wait,
        Flood
    };

    // Audio and gain channels; All only for audio steps.
    enum Channel
    {
        Mic = 0,
        Ear = 1,
        Line = 2,
        All = 3
    };

    Kind kind = Kind::Wait;
    int line = 0;    // 1-based line in the scenario text
    int delayMs = 0; // before this step, after the previous one
    int port = 0;
    int number = 0; // status, word, state, item, VLAN, gain, format, event, count
    int value = 0;  // event value
    int channel = Mic;
    CSimAudioSource::Kind source = CSimAudioSource::Kind::Silence;
    int frequency = 425;
    int level = 0;
    std::string text;
};
