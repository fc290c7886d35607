#pragma once
// Waveform audio output in the manner of the desktop's classic waveOut
// interface: open a device with a format, prepare buffers, queue them, and
// get each buffer back through a completion callback once the sound server
// has taken its data. Plays through the desktop's sound server (PulseAudio
// or PipeWire's PulseAudio service) on one connection for the process.
// Every wait for the server is bounded: a server that is missing, does not
// answer or goes away is told with MMSYSERR_NODRIVER (or a code below).
//
// Callbacks run on the device's own output thread, never on the caller's.
// A callback must not call back into these functions.
#include "platform/WinTypes.h"

#include <cstdint>

using WORD = std::uint16_t;
using DWORD_PTR = std::uintptr_t;
using MMRESULT = UINT;

// An open device; handle values are never reused within a process.
struct HWAVEOUT__;
using HWAVEOUT = HWAVEOUT__*;

// Result codes.
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;       // any other failure
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2; // no device with that identifier
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;   // the device could not be acquired
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5; // not an open device
constexpr MMRESULT MMSYSERR_NODRIVER = 6;    // no sound server or no output device
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

// The default output device.
constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;

// Open flags: the callback argument is a WaveOutProc.
constexpr DWORD CALLBACK_NULL = 0x00000000;
constexpr DWORD CALLBACK_FUNCTION = 0x00030000;

// Callback messages; for WOM_DONE param1 is the WAVEHDR*.
constexpr UINT WOM_OPEN = 0x3BB;
constexpr UINT WOM_CLOSE = 0x3BC;
constexpr UINT WOM_DONE = 0x3BD;

constexpr WORD WAVE_FORMAT_PCM = 1;

struct WAVEFORMATEX
{
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};

// Header flags kept by the layer.
constexpr DWORD WHDR_DONE = 0x01;     // returned by the device
constexpr DWORD WHDR_PREPARED = 0x02; // prepared for the device
constexpr DWORD WHDR_INQUEUE = 0x10;  // queued on the device

struct WAVEHDR
{
    char* lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser; // free for the caller
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    DWORD_PTR reserved;
};

using WaveOutProc = void (*)(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                             DWORD_PTR param2);

// Opens output device `deviceId` (WAVE_MAPPER for the default) for 16-bit or
// 8-bit linear PCM. With CALLBACK_FUNCTION, `callback` is a WaveOutProc
// called with `instance` as its instance argument.
MMRESULT WaveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags);
MMRESULT WaveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT headerSize);
MMRESULT WaveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT headerSize);
// Queues a prepared header; its data must stay valid until it is returned.
MMRESULT WaveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT headerSize);
// Stops playback and returns every queued header, marked done.
MMRESULT WaveOutReset(HWAVEOUT device);
// Fails with WAVERR_STILLPLAYING while headers are queued.
MMRESULT WaveOutClose(HWAVEOUT device);
// Number of output devices the sound server offers.
UINT WaveOutGetNumDevs();
// Ends the connection to the sound server: the streams of devices still
// open, then the connection. Devices left open answer as closed. Call once
// nothing plays any more (at exit); a later open connects again.
void WaveOutRelease();
