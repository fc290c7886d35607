#pragma once
#include "platform/WaveOut.h"

#include <pulse/pulseaudio.h>

#include <deque>
#include <vector>

class CPulseConnection;

// One open output device: a playback stream on the process's one sound
// server connection. Queued headers are written as the server asks for
// data and each comes back through the callback once the server has all
// of it.
//
// Thread use: the operations run on the caller's thread with the
// connection's lock held; the stream's callbacks and every notification
// run on the connection's loop thread. All state is guarded by that lock.
// Owned by the device table of WaveOut.cpp; Abandon() lets go of the stream
// when the connection ends first.
class CWaveOutDevice
{
public:
    CWaveOutDevice(HWAVEOUT handle, WaveOutProc callback, DWORD_PTR instance);
    ~CWaveOutDevice();

    MMRESULT Open(UINT deviceId, const WAVEFORMATEX& format);
    MMRESULT Prepare(WAVEHDR* header);
    MMRESULT Unprepare(WAVEHDR* header);
    MMRESULT Write(WAVEHDR* header);
    MMRESULT Reset();
    MMRESULT Close();
    // Drops the stream without notifications; the device is closed after.
    void Abandon();

    // The buffering asked of the server, in milliseconds of audio: it plays
    // once Prebuffer is in hand (held back here too until then), keeps up
    // to Target ahead of the speaker and asks for more in steps of Request.
    static constexpr unsigned kTargetMs = 512;
    static constexpr unsigned kPrebufferMs = 384;
    static constexpr unsigned kRequestMs = 256;
    // Less than Prebuffer plays once it has waited this long.
    static constexpr unsigned kPrimeWaitMs = 300;

private:
    CWaveOutDevice(const CWaveOutDevice&) = delete;
    CWaveOutDevice& operator=(const CWaveOutDevice&) = delete;

    // Loop thread.
    static void OnState(pa_stream* stream, void* self);
    static void OnWriteRequest(pa_stream* stream, size_t bytes, void* self);
    static void OnUnderflow(pa_stream* stream, void* self);
    static void OnPrimeWait(pa_mainloop_api* api, pa_time_event* event, const timeval* at, void* self);
    static void OnPump(pa_mainloop_api* api, pa_defer_event* event, void* self);
    void Pump();
    void ReturnQueued();
    void DropStream(bool notify);
    void Notify(UINT message, DWORD_PTR param1);

    const HWAVEOUT m_handle;
    const WaveOutProc m_callback;
    const DWORD_PTR m_instance;
    CPulseConnection& m_connection;

    pa_stream* m_stream = nullptr;
    pa_defer_event* m_pump = nullptr; // runs Pump() on the loop thread
    bool m_failed = false;            // the stream failed: nothing plays any more
    bool m_closed = false;
    unsigned m_blockAlign = 1;
    size_t m_primeBytes = 0;
    bool m_primed = false;       // the reserve has been reached since the start
    bool m_primeArmed = false;   // m_primeTimer runs
    bool m_primeExpired = false; // it ran out: play what there is
    pa_time_event* m_primeTimer = nullptr;
    std::deque<WAVEHDR*> m_queue;
    DWORD m_frontOffset = 0; // bytes of the front header already written
};
