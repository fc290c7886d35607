#pragma once
// Shared pieces of the audio tests: an application object, how to tell
// whether a sound server is there, and G.711 tones.

#include "TempRoot.h"
#include "engine/G711.h"
#include "platform/SoundDevices.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The private test server of scripts/test.d/pulse.sh names its sink so.
inline const char* const kTestSinkId = "corvane_null";
inline const char* const kTestSinkDescription = "Corvane_Null_Output";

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
    return DefaultPlaybackDeviceName() == kTestSinkDescription;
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

// Records what the private test server's null sink plays, at 8000 samples
// per second. Both channels are recorded and the left one is read: a mono
// recording mixes the stereo monitor down, which some servers do with +3 dB.
class MonitorRecorder
{
public:
    bool Start()
    {
        m_process.setProgram(QStringLiteral("parec"));
        m_process.setArguments({QStringLiteral("--device=%1.monitor").arg(kTestSinkId),
                                QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                                QStringLiteral("--rate=8000"), QStringLiteral("--channels=2"),
                                QStringLiteral("--latency-msec=20")});
        // Into a file: nothing reads a pipe while the test waits, and a full
        // pipe would make parec drop audio.
        if (!m_folder.isValid())
            return false;
        m_process.setStandardOutputFile(Path());
        m_process.start();
        return m_process.waitForStarted(5000);
    }

    // The file parec writes, two channels of 16 bits.
    QString Path() const { return m_folder.filePath(QStringLiteral("monitor.raw")); }

    std::vector<short> Stop()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
        QFile file(Path());
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        std::vector<short> frames(static_cast<size_t>(bytes.size()) / 4 * 2);
        std::memcpy(frames.data(), bytes.constData(), frames.size() * 2);
        std::vector<short> left(frames.size() / 2);
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = frames[2 * i];
        return left;
    }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
};

// Another client that keeps the server busy with change events: the volume
// of the test sink and of its monitor, changed over and over (between 100 %
// and 95 %, so that a recording keeps its level within a few per cent).
class VolumeFlood
{
public:
    bool Start()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty())
            return false;
        const QString sink = QString::fromLatin1(kTestSinkId);
        m_process.setProgram(QStringLiteral("/bin/sh"));
        m_process.setArguments(
            {QStringLiteral("-c"),
             QStringLiteral(
                 "while :; do pactl set-sink-volume %1 95%%; pactl set-source-volume %1.monitor 95%%; "
                 "pactl set-sink-volume %1 100%%; pactl set-source-volume %1.monitor 100%%; done")
                 .arg(sink)});
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start();
        return m_process.waitForStarted(5000);
    }

    ~VolumeFlood()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        // The shell's process group would leave a pactl behind; the loop
        // ends with the shell, and one last pactl ends by itself.
        m_process.kill();
        m_process.waitForFinished(5000);
        QProcess::execute(
            QStringLiteral("pactl"),
            {QStringLiteral("set-sink-volume"), QString::fromLatin1(kTestSinkId), QStringLiteral("100%")});
        QProcess::execute(QStringLiteral("pactl"),
                          {QStringLiteral("set-source-volume"),
                           QString::fromLatin1(kTestSinkId) + QStringLiteral(".monitor"),
                           QStringLiteral("100%")});
    }

private:
    QProcess m_process;
};

// The stretch from the first to the last sample of a tone of `amplitude` in
// a recording at 8000 samples per second, and every dropout inside it: any
// run of 32 samples (4 ms) whose level falls below half the tone's. A gap
// of 5 ms or more always holds such a run, whatever its phase.
struct ToneSpan
{
    size_t first = 0;
    size_t last = 0;
    std::vector<size_t> gaps; // start of each quiet run, in samples
    bool Found() const { return last > first; }
    double Seconds() const { return static_cast<double>(last - first) / 8000.0; }
};

inline ToneSpan FindTone(const std::vector<short>& samples, double amplitude)
{
    constexpr size_t run = 32;
    // The mean absolute value of a sine is 2/pi of its amplitude.
    const double half = 0.5 * amplitude * 2 / M_PI;
    ToneSpan span;
    auto loud = [&](size_t begin)
    {
        double sum = 0;
        for (size_t i = begin; i < begin + run; ++i)
            sum += std::abs(static_cast<double>(samples[i]));
        return sum / run >= half;
    };
    bool seen = false;
    for (size_t begin = 0; begin + run <= samples.size(); begin += run / 4)
    {
        if (loud(begin))
        {
            if (!seen)
                span.first = begin;
            seen = true;
            span.last = begin + run;
        }
    }
    if (!seen)
        return span;
    bool inGap = false;
    for (size_t begin = span.first; begin + run <= span.last; begin += run / 4)
    {
        const bool quiet = !loud(begin);
        if (quiet && !inGap)
            span.gaps.push_back(begin);
        inGap = quiet;
    }
    return span;
}

// The gaps as text for a failure message: where they start, in ms.
inline std::string DescribeGaps(const ToneSpan& span)
{
    std::string text;
    for (size_t gap : span.gaps)
        text += std::to_string((gap - span.first) / 8) + " ms ";
    return text.empty() ? "none" : text;
}
