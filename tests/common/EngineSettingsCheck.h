/*
 * Drives a loaded engine library through symbols looked up by name and compares its answers with
 * tables of expected values. ExpectReadBack writes settings, reads them back and restores them, so
 * it needs a port the library knows and nothing else changing that port meanwhile. ExpectIdentity
 * only reads. Both take the handle from dlopen and report through gtest, where a failed ASSERT
 * leaves just the current function and the calling test goes on.
 */
#pragma once
// Every per-port setting of an engine library set through its entry point
// and read back through its getter, resolved by mangled name from a loaded
// library (what was set before is put back afterwards), and what the
// library says of itself and of its ports.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace EngineSettingsCheck
{
using Setter = void (*)(int, int);
using Setter2 = void (*)(int, int, int);
using Getter = int (*)(int);

// ASSERT cannot be used in a function that returns a value, so a missing symbol is recorded as a
// failure and null is returned. Callers have to test the result before calling through it.
template <typename Function> Function Resolve(void* library, const char* name)
{
    void* symbol = dlsym(library, name);
    EXPECT_NE(nullptr, symbol) << name;
    return reinterpret_cast<Function>(symbol);
}

// One setter of one value; `given` is what the application passes, `read`
// what the getter answers afterwards.
struct Single
{
    const char* setter;
    const char* getter;
    int given;
    // Differs from `given` where the library limits the value: 200 given as microphone gain reads
    // back as 79.
    int read;
};

// A setter of two values, each read back by a getter of its own.
struct Pair
{
    const char* setter;
    const char* first;
    const char* second;
    int givenFirst;
    int givenSecond;
    int readFirst;
    int readSecond;
};

// The port must lie between 1 and the library's maximum, as 0 and the number above the maximum
// serve as unknown ports here.
inline void ExpectReadBack(void* library, int port)
{
    const auto maxPorts = Resolve<int (*)()>(library, "_Z17MP_GetMaxNumPortsv");
    ASSERT_TRUE(maxPorts);
    const int unknown = maxPorts() + 1;
    // The gain rows cover the range 0 to 79 from inside and from beyond both ends: 41 stays 41,
    // 200 becomes 79 and -5 becomes 0. The playback gain has a wider range, as 150 comes back
    // unchanged.
    const std::vector<Single> singles = {
        {"_Z13MP_SetMicGainii", "_Z13MP_GetMicGaini", 41, 41},
        {"_Z13MP_SetMicGainii", "_Z13MP_GetMicGaini", 200, 79},
        {"_Z13MP_SetMicGainii", "_Z13MP_GetMicGaini", -5, 0},
        {"_Z13MP_SetEarGainii", "_Z13MP_GetEarGaini", 42, 42},
        {"_Z13MP_SetEarGainii", "_Z13MP_GetEarGaini", 80, 79},
        {"_Z14MP_SetLineGainii", "_Z14MP_GetLineGaini", 43, 43},
        {"_Z14MP_SetLineGainii", "_Z14MP_GetLineGaini", -1, 0},
        {"_Z19MP_SetMicLevelBoostii", "_Z19MP_GetMicLevelBoosti", 3, 3},
        {"_Z19MP_SetEarLevelBoostii", "_Z19MP_GetEarLevelBoosti", 4, 4},
        {"_Z18MP_SetPlaybackGainii", "_Z18MP_GetPlaybackGaini", 150, 150},
    };
    // A trigger is read back as a switch, so 5 becomes 1, while the threshold beside it keeps its
    // number.
    const std::vector<Pair> pairs = {
        {"_Z16MP_SetMicTriggeriii", "_Z16MP_GetMicTriggeri", "_Z18MP_GetMicThresholdi", 5, 12, 1, 12},
        {"_Z16MP_SetEarTriggeriii", "_Z16MP_GetEarTriggeri", "_Z18MP_GetEarThresholdi", 1, 13, 1, 13},
        {"_Z16MP_SetEarTriggeriii", "_Z16MP_GetEarTriggeri", "_Z18MP_GetEarThresholdi", 0, 14, 0, 14},
        {"_Z10MP_SetIdleiii", "_Z17MP_GetIdleTimeouti", "_Z19MP_GetIdleThresholdi", 17, 6, 17, 6},
    };
    for (const Single& c : singles)
    {
        const auto set = Resolve<Setter>(library, c.setter);
        const auto get = Resolve<Getter>(library, c.getter);
        ASSERT_TRUE(set && get);
        // Taken anew for each row, so a row starts from the original setting whatever the row
        // before it wrote.
        const int before = get(port);
        set(port, c.given);
        // EXPECT and not ASSERT: after a mismatch the loop must still reach the call that puts the
        // old value back.
        EXPECT_EQ(c.read, get(port)) << c.setter << " " << c.given;
        // A write to an unknown port must leave no trace: its getter still answers 0.
        for (int other : {0, unknown})
        {
            set(other, c.given);
            EXPECT_EQ(0, get(other)) << c.getter << " of unknown port " << other;
        }
        set(port, before);
    }
    for (const Pair& c : pairs)
    {
        const auto set = Resolve<Setter2>(library, c.setter);
        const auto first = Resolve<Getter>(library, c.first);
        const auto second = Resolve<Getter>(library, c.second);
        ASSERT_TRUE(set && first && second);
        // Both values are needed, because the setter can only restore them together.
        const int beforeFirst = first(port);
        const int beforeSecond = second(port);
        set(port, c.givenFirst, c.givenSecond);
        EXPECT_EQ(c.readFirst, first(port)) << c.setter << " " << c.givenFirst;
        EXPECT_EQ(c.readSecond, second(port)) << c.setter << " " << c.givenSecond;
        set(unknown, c.givenFirst, c.givenSecond);
        EXPECT_EQ(0, first(unknown)) << c.first << " of an unknown port";
        set(port, beforeFirst, beforeSecond);
    }

    // The channels of MP_SetAudioGain are the microphone, the earpiece and the line.
    const auto setAudioGain = Resolve<Setter2>(library, "_Z15MP_SetAudioGainiii");
    const std::vector<const char*> channels = {"_Z13MP_GetMicGaini", "_Z13MP_GetEarGaini",
                                               "_Z14MP_GetLineGaini"};
    ASSERT_TRUE(setAudioGain);
    std::vector<int> before;
    for (const char* getter : channels)
        before.push_back(Resolve<Getter>(library, getter)(port));
    // Channels are set in rising order and all three are read after each step, so a write that
    // lands on the wrong channel shows. After channel 1 the readings are 20, 21 and the line's old
    // value.
    for (int channel = 0; channel < 3; ++channel)
    {
        setAudioGain(port, channel, 20 + channel);
        for (int other = 0; other < 3; ++other)
            EXPECT_EQ(other <= channel ? 20 + other : before[static_cast<size_t>(other)],
                      Resolve<Getter>(library, channels[static_cast<size_t>(other)])(port))
                << "channel " << channel << ", read " << other;
    }
    // The upper limit holds on this path too: 500 ends as 79.
    setAudioGain(port, 1, 500);
    EXPECT_EQ(79, Resolve<Getter>(library, channels[1])(port));
    // The channels now hold 20, 79 and 22, so a 7 in any of them means that a channel number out
    // of range was accepted.
    for (int channel : {-1, 3})
    {
        setAudioGain(port, channel, 7);
        for (int other = 0; other < 3; ++other)
            EXPECT_NE(7, Resolve<Getter>(library, channels[static_cast<size_t>(other)])(port))
                << "channel " << channel;
    }
    for (int channel = 0; channel < 3; ++channel)
        setAudioGain(port, channel, before[static_cast<size_t>(channel)]);
}
struct Identity
{
    const char* swType;
    const char* hwType;
    const char* hwVersion;
    // Serial numbers run on from port to port, so the first one fixes the rest: with 100 here,
    // port 3 answers 102.
    int serialOfPort1;
};

// Known ports answer the library's identity, unknown ones 0 and empty texts.
inline void ExpectIdentity(void* library, const Identity& expected)
{
    using Text = const char* (*)(int);
    const auto swType = Resolve<const char* (*)()>(library, "_Z12MP_GetSwTypev");
    const auto swVersion = Resolve<const char* (*)()>(library, "_Z15MP_GetSwVersionv");
    const auto maxPorts = Resolve<int (*)()>(library, "_Z17MP_GetMaxNumPortsv");
    const auto serial = Resolve<Getter>(library, "_Z16MP_GetIfSerialNoi");
    const auto hwType = Resolve<Text>(library, "_Z12MP_GetHwTypei");
    const auto hwVersion = Resolve<Text>(library, "_Z15MP_GetHwVersioni");
    const auto ifType = Resolve<Text>(library, "_Z12MP_GetIfTypei");
    ASSERT_TRUE(swType && swVersion && maxPorts && serial && hwType && hwVersion && ifType);
    EXPECT_STREQ(expected.swType, swType());
    EXPECT_STREQ("1.0.0", swVersion());
    const int ports = maxPorts();
    // The lowest and the highest port stand for those between; with a single port both are the
    // same.
    for (int port : {1, ports})
    {
        EXPECT_EQ(expected.serialOfPort1 + port - 1, serial(port)) << port;
        EXPECT_STREQ(expected.hwType, hwType(port)) << port;
        EXPECT_STREQ(expected.hwVersion, hwVersion(port)) << port;
        // The interface type is no part of Identity, so it only has to be a non-empty text.
        EXPECT_STRNE("", ifType(port)) << port;
    }
    // The numbers just outside the range on both sides, and a negative one.
    for (int port : {0, -1, ports + 1})
    {
        EXPECT_EQ(0, serial(port)) << port;
        EXPECT_STREQ("", hwType(port)) << port;
        EXPECT_STREQ("", hwVersion(port)) << port;
        EXPECT_STREQ("", ifType(port)) << port;
    }
}
} // namespace EngineSettingsCheck
