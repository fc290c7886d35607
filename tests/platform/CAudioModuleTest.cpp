// The audio module: libpulse is mapped with it, from the program's
// folder, only when something asks for audio; without a usable module the
// audio calls answer as when there is no sound device. Each test runs in a
// process of its own (one load per process).

#include "platform/CAudioModule.h"
#include "TestLibrary.h"
#include "platform/SoundDevices.h"
#include "platform/WaveOut.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace
{

bool LibpulseMapped()
{
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("/libpulse.so") != std::string::npos;
}

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "audio-module-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application = new QCoreApplication(argc, argv);
    return *application;
}

TEST(CAudioModuleTest, LibpulseComesOnlyWithTheFirstAudioCall)
{
    App();
    ASSERT_FALSE(LibpulseMapped());
    // Calls on a device cannot find one before anything was opened.
    EXPECT_EQ(MMSYSERR_INVALHANDLE, WaveOutReset(reinterpret_cast<HWAVEOUT>(1)));
    EXPECT_FALSE(LibpulseMapped());

    WaveOutGetNumDevs();
    EXPECT_TRUE(LibpulseMapped());
    EXPECT_NE(nullptr, CAudioModule::LoadedTable());
    EXPECT_EQ("", CAudioModule::LoadError());
}

TEST(CAudioModuleTest, WithoutAUsableModuleThereIsNoSoundDevice)
{
    App();
    struct Case
    {
        std::string file;
        std::string error; // part of the reason
    };
    const Case cases[] = {
        {"/nonexistent/libcorvane_audio.so", "/nonexistent/libcorvane_audio.so"},
        // A library of ours without the entry table.
        {TestLibrary::PathOf("libMultiDnR.so"), "is not an audio module of this program"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        CAudioModule::SetFileForTesting(c.file);
        EXPECT_EQ(0u, WaveOutGetNumDevs());
        EXPECT_NE(std::string::npos, CAudioModule::LoadError().find(c.error)) << CAudioModule::LoadError();

        HWAVEOUT device = reinterpret_cast<HWAVEOUT>(1);
        const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
        EXPECT_EQ(MMSYSERR_NODRIVER, WaveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL));
        EXPECT_EQ(nullptr, device);
        EXPECT_EQ(MMSYSERR_INVALPARAM, WaveOutOpen(nullptr, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL));
        WAVEHDR header{};
        EXPECT_EQ(MMSYSERR_INVALHANDLE, WaveOutPrepareHeader(device, &header, sizeof(header)));
        EXPECT_EQ(MMSYSERR_INVALHANDLE, WaveOutWrite(device, &header, sizeof(header)));
        EXPECT_EQ(MMSYSERR_INVALHANDLE, WaveOutUnprepareHeader(device, &header, sizeof(header)));
        EXPECT_EQ(MMSYSERR_INVALHANDLE, WaveOutReset(device));
        EXPECT_EQ(MMSYSERR_INVALHANDLE, WaveOutClose(device));
        EXPECT_EQ("", DefaultPlaybackDeviceName());
    }
    EXPECT_FALSE(LibpulseMapped());

    // The module next to the program serves once it is there.
    CAudioModule::SetFileForTesting("");
    EXPECT_NE(nullptr, CAudioModule::Table());
    EXPECT_TRUE(LibpulseMapped());
}

} // namespace
