// Real-time audio: rate and chunking, format, gains and voice start detection.
#include "SimFixture.h"
#include "WaitUntil.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using SimAudio = SimFixture;
using TestWait::WaitUntil;

namespace
{
// The largest magnitude in the newest bytes, expanded in the device's format.
int PeakOf(SimLibrary& sim, const std::vector<std::uint8_t>& audio, size_t newest)
{
    int peak = 0;
    for (size_t i = audio.size() > newest ? audio.size() - newest : 0; i < audio.size(); ++i)
        peak = std::max(peak, std::abs(static_cast<int>(sim.ConvertData(static_cast<char>(audio[i])))));
    return peak;
}

bool WaitForAudio(EventRecorder& recorder, size_t bytes)
{
    return recorder.WaitFor([&] { return recorder.AudioBytesUnlocked() >= bytes; }, 30000);
}
} // namespace

TEST_F(SimAudio, EightThousandBytesPerSecondIn20msChunks)
{
    Start("audio 1 all tone\n");
    ASSERT_EQ(1, sim.WaitStep(1, 30000));
    sim.SetMicGain(1, 79);
    sim.AudioMonitor(1, 1);
    ASSERT_TRUE(WaitForAudio(recorder, 160));
    // The time three seconds of audio take to arrive. The device makes up
    // for a late tick, so a busy machine blurs only the two ends of the span.
    const auto start = std::chrono::steady_clock::now();
    const size_t first = recorder.AudioBytes();
    ASSERT_TRUE(WaitForAudio(recorder, first + 3 * 8000));
    const size_t bytes = recorder.AudioBytes() - first;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rate = static_cast<double>(bytes) / seconds;
    EXPECT_GT(rate, 7000.0);
    EXPECT_LT(rate, 9000.0);

    const auto chunks = recorder.Chunks();
    const auto exact = std::count(chunks.begin(), chunks.end(), 160);
    for (int chunk : chunks)
        EXPECT_EQ(0, chunk % 160) << chunk;
    EXPECT_GE(static_cast<double>(exact), 0.8 * static_cast<double>(chunks.size()));
    EXPECT_NE(std::this_thread::get_id(), recorder.AudioThread());
}

TEST_F(SimAudio, MonitorOffStopsDelivery)
{
    // Port 2 stays monitored: its chunks show the device's ticks going on.
    Start("audio 1 all speech\naudio 2 all speech\n");
    sim.AudioMonitor(1, 1);
    sim.AudioMonitor(2, 1);
    ASSERT_TRUE(WaitForAudio(recorder, 800));
    sim.AudioMonitor(1, 0);
    const auto portTwoTicks = [&](size_t ticks)
    {
        const size_t from = recorder.ChunksOf(2);
        return recorder.WaitFor([&] { return recorder.ChunksOfUnlocked(2) >= from + ticks; }, 30000);
    };
    // Ticks handed out before the off may still land, however late a busy
    // machine delivers them; a second of later ticks is past all of them.
    ASSERT_TRUE(portTwoTicks(50));
    const size_t chunks = recorder.ChunksOf(1);
    ASSERT_TRUE(portTwoTicks(10));
    EXPECT_EQ(chunks, recorder.ChunksOf(1));
    EXPECT_EQ(0, sim.GetAudioData(1, 0, nullptr, nullptr, nullptr));
}

TEST_F(SimAudio, UnreadAudioIsCappedToTheNewestSecond)
{
    Start("audio 1 all tone\n");
    sim.SetCallback(nullptr); // nobody reads
    sim.AudioMonitor(1, 1);
    // A second's worth gathers, and no more: port 2, monitored from then on,
    // shows the device's ticks going on past that.
    const auto waitingOn = [&](int port) { return sim.GetAudioData(port, 0, nullptr, nullptr, nullptr); };
    ASSERT_TRUE(WaitUntil([&] { return waitingOn(1) >= 8000; }));
    sim.AudioMonitor(2, 1);
    ASSERT_TRUE(WaitUntil([&] { return waitingOn(2) >= 1600; }));
    const int waiting = waitingOn(1);
    EXPECT_EQ(8000, waiting);
    char buffer[4096];
    EXPECT_EQ(4096, sim.GetAudioData(1, 5000, nullptr, nullptr, buffer));
    EXPECT_EQ(100, sim.GetAudioData(1, 100, nullptr, nullptr, buffer));
}

struct FormatCase
{
    const char* name;
    const char* environment; // nullptr: unset
    const char* scenario;
    int format;
    std::uint8_t silence;
};

void PrintTo(const FormatCase& value, std::ostream* out)
{
    *out << value.name;
}

class SimAudioFormat : public SimFixture, public ::testing::WithParamInterface<FormatCase>
{
};

TEST_P(SimAudioFormat, FormatFollowsEnvironmentAndScenario)
{
    const FormatCase& c = GetParam();
    if (c.environment)
        ::setenv("CORVANE_SIM_FORMAT", c.environment, 1);
    Start(std::string(c.scenario) + "audio 1 all tone\n");
    ASSERT_EQ(1, sim.WaitStep(c.scenario[0] ? 2 : 1, 30000));
    EXPECT_EQ(c.format, sim.GetDataFormat());
    sim.AudioMonitor(1, 1); // all gains 0: muted
    ASSERT_TRUE(WaitForAudio(recorder, 480));
    const auto audio = recorder.Audio();
    EXPECT_TRUE(std::all_of(audio.begin(), audio.end(), [&](std::uint8_t b) { return b == c.silence; }));
    EXPECT_LE(std::abs(sim.ConvertData(static_cast<char>(c.silence))), 8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimAudioFormat,
    ::testing::Values(FormatCase{"alaw_default", nullptr, "", 6, 0xD5},
                      FormatCase{"mulaw_by_name", "mulaw", "", 7, 0xFF},
                      FormatCase{"mulaw_by_tag", "7", "", 7, 0xFF},
                      FormatCase{"mulaw_by_scenario", nullptr, "format mulaw\n", 7, 0xFF},
                      FormatCase{"scenario_over_environment", "mulaw", "format alaw\n", 6, 0xD5}),
    [](const auto& info) { return std::string(info.param.name); });

struct GainCase
{
    const char* name;
    int channel; // 0 mic, 1 ear, 2 line
    int gain;
    int low; // expected peak range
    int high;
};

void PrintTo(const GainCase& value, std::ostream* out)
{
    *out << value.name;
}

class SimAudioGain : public SimFixture, public ::testing::WithParamInterface<GainCase>
{
};

TEST_P(SimAudioGain, AmplitudeFollowsTheGainAndZeroMutes)
{
    const GainCase& c = GetParam();
    const char* names[] = {"mic", "ear", "line"};
    Start(std::string("audio 1 ") + names[c.channel] + " tone level=40\n");
    ASSERT_EQ(1, sim.WaitStep(1, 30000));
    // Full gain on the other channels must not matter: they are silent.
    sim.SetMicGain(1, c.channel == 0 ? c.gain : 79);
    sim.SetEarGain(1, c.channel == 1 ? c.gain : 79);
    sim.SetLineGain(1, c.channel == 2 ? c.gain : 79);
    sim.AudioMonitor(1, 1);
    ASSERT_TRUE(WaitForAudio(recorder, 800));
    const int peak = PeakOf(sim, recorder.Audio(), 640);
    EXPECT_GE(peak, c.low);
    EXPECT_LE(peak, c.high);
}

// A tone at 40 % peaks at 13107 at gain 79, 20 dB lower at 59; 0 mutes (A-law silence expands to 8).
INSTANTIATE_TEST_SUITE_P(
    Cases, SimAudioGain,
    ::testing::Values(GainCase{"mic_79", 0, 79, 12400, 13800}, GainCase{"mic_59", 0, 59, 1240, 1380},
                      GainCase{"mic_0", 0, 0, 0, 8}, GainCase{"ear_79", 1, 79, 12400, 13800},
                      GainCase{"ear_0", 1, 0, 0, 8}, GainCase{"line_69", 2, 69, 3900, 4400},
                      GainCase{"line_0", 2, 0, 0, 8}),
    [](const auto& info) { return std::string(info.param.name); });

struct TriggerCase
{
    const char* name;
    const char* channel; // where the tone plays
    bool mic;            // which trigger is asked
    int enabled;
    int threshold;
    int gain;
    int expected;
};

void PrintTo(const TriggerCase& value, std::ostream* out)
{
    *out << value.name;
}

class SimTrigger : public SimFixture, public ::testing::WithParamInterface<TriggerCase>
{
};

TEST_P(SimTrigger, DetectionFollowsLevelThresholdAndSwitch)
{
    const TriggerCase& c = GetParam();
    // Port 2 hears the tone for sure: once it does, port 1's chunks up to
    // then have been measured too.
    Start(std::string("wait\naudio 1 ") + c.channel + " tone level=40\naudio 2 mic tone level=40\n");
    sim.SetMicGain(2, 79);
    sim.SetMicTrigger(2, 1, 3);
    sim.SetMicGain(1, c.gain);
    sim.SetEarGain(1, c.gain);
    sim.SetLineGain(1, c.gain);
    if (c.mic)
        sim.SetMicTrigger(1, c.enabled, c.threshold);
    else
        sim.SetEarTrigger(1, c.enabled, c.threshold);
    sim.Release();
    ASSERT_EQ(1, sim.WaitStep(3, 30000));
    auto detect = [&] { return c.mic ? sim.GetDetectMicTrigger(1) : sim.GetDetectEarTrigger(1); };
    if (c.expected)
        EXPECT_TRUE(WaitUntil([&] { return detect() == 1; }));
    else
    {
        ASSERT_TRUE(WaitUntil([&] { return sim.GetDetectMicTrigger(2) == 1; }));
        EXPECT_EQ(0, detect());
    }
}

// The tone reaches level 83 at gain 79 (needs 30 + 2 (T - 3)) and about 53 at gain 49.
INSTANTIATE_TEST_SUITE_P(Cases, SimTrigger,
                         ::testing::Values(TriggerCase{"mic_at_29", "mic", true, 1, 29, 79, 1},
                                           TriggerCase{"mic_at_30", "mic", true, 1, 30, 79, 0},
                                           TriggerCase{"mic_switched_off", "mic", true, 0, 3, 79, 0},
                                           TriggerCase{"mic_muted", "mic", true, 1, 3, 0, 0},
                                           TriggerCase{"quiet_mic_at_10", "mic", true, 1, 10, 49, 1},
                                           TriggerCase{"quiet_mic_at_20", "mic", true, 1, 20, 49, 0},
                                           TriggerCase{"mic_ignores_ear", "ear", true, 1, 3, 79, 0},
                                           TriggerCase{"ear_at_29", "ear", false, 1, 29, 79, 1},
                                           TriggerCase{"line_counts_as_ear", "line", false, 1, 29, 79, 1},
                                           TriggerCase{"ear_ignores_mic", "mic", false, 1, 3, 79, 0},
                                           TriggerCase{"ear_at_79_is_30", "ear", false, 1, 79, 79, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimAudio, DetectionEndsShortlyAfterTheVoice)
{
    Start("wait\naudio 1 mic tone level=40\nwait\naudio 1 mic silence\n");
    sim.SetMicGain(1, 79);
    sim.SetMicTrigger(1, 1, 3);
    sim.Release();
    ASSERT_EQ(1, sim.WaitStep(2, 30000));
    ASSERT_TRUE(WaitUntil([&] { return sim.GetDetectMicTrigger(1) == 1; }));
    sim.Release();
    ASSERT_EQ(1, sim.WaitStep(4, 30000));
    // It ends once the voice has gone: the hold is 500 ms, the bound is for
    // a busy machine.
    EXPECT_TRUE(WaitUntil([&] { return sim.GetDetectMicTrigger(1) == 0; }, 10000));
}

namespace
{
// Times the library's threads have been switched out, voluntarily or not,
// since they started: a thread that ticks every 20 ms adds about 50 a second.
long OtherThreadsSwitches()
{
    long total = 0;
    const std::string self = std::to_string(static_cast<long>(::gettid()));
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        if (task.path().filename() == self)
            continue;
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line))
        {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::stol(line.substr(line.find(':') + 1));
        }
    }
    return total;
}
} // namespace

TEST_F(SimAudio, ThreadSleepsWhileNobodyTakesTheAudio)
{
    Start("audio 1 all tone\n");
    sim.SetMicGain(1, 79);
    sim.SetMicTrigger(1, 1, 3);
    ASSERT_EQ(1, sim.WaitStep(1, 30000));

    long before = OtherThreadsSwitches();
    // Only gives a device that wakes anyway the time to show it: an idle one
    // passes however slow the machine is.
    std::this_thread::sleep_for(1s);
    EXPECT_LT(OtherThreadsSwitches() - before, 10) << "the device woke up with nobody listening";
    EXPECT_EQ(1, sim.GetDetectMicTrigger(1)) << "levels are still measured";

    sim.AudioMonitor(1, 1);
    ASSERT_TRUE(WaitForAudio(recorder, 160));
    before = OtherThreadsSwitches();
    EXPECT_TRUE(WaitUntil([&] { return OtherThreadsSwitches() - before >= 10; }))
        << "a monitored port is fed every 20 ms";
}

TEST_F(SimAudio, VoiceBetweenTwoQueriesIsDetectedWithoutTicking)
{
    Start("wait\naudio 1 mic tone level=40\nwait\naudio 1 mic silence\n");
    sim.SetMicGain(1, 79);
    sim.SetMicTrigger(1, 1, 3);
    sim.Release();
    ASSERT_EQ(1, sim.WaitStep(2, 30000));
    std::this_thread::sleep_for(100ms); // the tone plays, nobody asks
    const auto released = std::chrono::steady_clock::now();
    sim.Release();
    ASSERT_EQ(1, sim.WaitStep(4, 30000));
    const int detected = sim.GetDetectMicTrigger(1);
    // The tone played until the release; detection holds for 500 ms after it.
    if (std::chrono::steady_clock::now() - released > 400ms)
        GTEST_SKIP() << "the machine was too busy to ask within the hold time";
    EXPECT_EQ(1, detected);
}
