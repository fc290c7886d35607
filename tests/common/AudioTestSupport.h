#pragma once
// Shared pieces of the audio tests: the application object Qt Multimedia
// needs, how to tell whether a sound server is there, and G.711 tones.

#include "TempRoot.h"
#include "engine/G711.h"
#include "platform/SoundDevices.h"

#include <QApplication>
#include <QAudioDevice>
#include <QMediaDevices>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// The private test server of scripts/test.d/pulse.sh names its sink so.
inline const char* const kTestSinkId = "corvane_null";

// One application object and one temporary root for the whole test program.
class AudioTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_root = std::make_unique<TempRoot>();
        static int argc = 1;
        static char name[] = "audio-test";
        static char* argv[] = {name, nullptr};
        m_application = std::make_unique<QApplication>(argc, argv);
    }

    void TearDown() override
    {
        m_application.reset();
        m_root.reset();
    }

private:
    std::unique_ptr<TempRoot> m_root;
    std::unique_ptr<QApplication> m_application;
};

// Whether the tests may expect a sound server: one is configured
// explicitly (as the test script does) or the desktop offers a device.
inline bool SoundServerExpected()
{
    return std::getenv("PULSE_SERVER") != nullptr || !DefaultPlaybackDeviceName().empty();
}

inline bool OnPrivateTestServer()
{
    return QMediaDevices::defaultAudioOutput().id() == QByteArray(kTestSinkId);
}

#define REQUIRE_SOUND_SERVER()                                                                               \
    do                                                                                                       \
    {                                                                                                        \
        if (!SoundServerExpected())                                                                          \
            GTEST_SKIP() << "no sound server reachable (PULSE_SERVER unset, no default output device); "     \
                            "scripts/test.sh starts a private one";                                          \
        ASSERT_FALSE(DefaultPlaybackDeviceName().empty()) << "PULSE_SERVER is set but offers no output";     \
    } while (0)

// The A-law code whose expansion lies nearest to a linear sample.
inline unsigned char NearestALaw(int sample)
{
    int best = 0;
    for (int code = 1; code < 256; ++code)
    {
        if (std::abs(G711ExpandALaw(static_cast<unsigned char>(code)) - sample) <
            std::abs(G711ExpandALaw(static_cast<unsigned char>(best)) - sample))
            best = code;
    }
    return static_cast<unsigned char>(best);
}

// A sine tone at 8000 samples per second as A-law bytes.
inline std::vector<unsigned char> ALawTone(double frequency, double amplitude, int samples)
{
    std::vector<unsigned char> tone(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i)
        tone[i] = NearestALaw(
            static_cast<int>(std::lround(amplitude * std::sin(2 * M_PI * frequency * i / 8000.0))));
    return tone;
}

// Amplitude of the sine at the given frequency in a stretch of samples at
// 8000 per second; other frequencies add next to nothing when the stretch
// holds whole periods of both.
inline double AmplitudeAt(const std::vector<short>& samples, size_t begin, size_t count, double frequency)
{
    double inPhase = 0, quadrature = 0;
    for (size_t i = begin; i < begin + count; ++i)
    {
        const double angle = 2 * M_PI * frequency * static_cast<double>(i) / 8000.0;
        inPhase += samples[i] * std::cos(angle);
        quadrature += samples[i] * std::sin(angle);
    }
    return 2 * std::sqrt(inPhase * inPhase + quadrature * quadrature) / static_cast<double>(count);
}
