#pragma once
// The entry table of the audio module (libcorvane_audio.so): the wave output
// and the outputs' names, played and asked through libpulse. The module is
// loaded on first use (CAudioModule), so programs that play nothing never
// map libpulse or reach the sound server.
// Plain C types only, so that the table stays readable across builds.
#include "platform/WaveOut.h"

#include <cstddef>

// Plain data of C types; the module's one export returns it.
struct CorvaneAudioModuleTable
{
    using Open = MMRESULT (*)(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                              DWORD_PTR instance, DWORD flags);
    using HeaderCall = MMRESULT (*)(HWAVEOUT device, WAVEHDR* header, UINT headerSize);
    using DeviceCall = MMRESULT (*)(HWAVEOUT device);

    unsigned version; // kAudioModuleVersion of the module's build
    unsigned size;    // sizeof the module's table
    Open waveOutOpen;
    HeaderCall waveOutPrepareHeader;
    HeaderCall waveOutUnprepareHeader;
    HeaderCall waveOutWrite;
    DeviceCall waveOutReset;
    DeviceCall waveOutClose;
    UINT (*waveOutGetNumDevs)();
    void (*waveOutRelease)();
    // A name of the output `sink` (null: the default output) in UTF-8, cut
    // to fit `size` bytes with its terminating zero; returns the name's
    // whole length, 0 when there is none. `what` is one of the kOutput*.
    std::size_t (*outputName)(const char* sink, int what, char* buffer, std::size_t size);
};

// The export, a C function: corvane_audio_module_table().
using CorvaneAudioModuleEntry = const CorvaneAudioModuleTable* (*)();

// A table whose version differs is not used.
constexpr unsigned kAudioModuleVersion = 2;
// The description as the desktop shows it ("USB Audio Device Analog Stereo").
constexpr int kOutputDescription = 0;
// The hardware's own name: product name, else ALSA card name ("USB Audio Device").
constexpr int kOutputProduct = 1;
constexpr const char* kAudioModuleEntryName = "corvane_audio_module_table";
// Next to the program.
constexpr const char* kAudioModuleFileName = "libcorvane_audio.so";
