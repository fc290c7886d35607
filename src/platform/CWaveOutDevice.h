#pragma once
#include "platform/WaveOut.h"

#include <QElapsedTimer>

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class QAudioSink;
class QIODevice;
class QObject;
class QThread;
class QTimer;

// One open output device: its own thread with an event loop runs the Qt
// audio sink, takes the data of the queued headers in order and returns each
// header through the callback once the sound server has all of its data.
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

private:
    CWaveOutDevice(const CWaveOutDevice&) = delete;
    CWaveOutDevice& operator=(const CWaveOutDevice&) = delete;

    // Run on the output thread.
    MMRESULT OpenSink(UINT deviceId, const WAVEFORMATEX& format);
    bool StartSink();
    bool SinkFailed() const;
    void Pump();
    void ResetSink();
    void CloseSink(bool notify);

    bool OnOutputThread() const;
    void Notify(UINT message, DWORD_PTR param1);
    void StopThread();

    static constexpr int PumpIntervalMs = 10;
    // A new stream starts once this much is queued (or after PrimeWaitMs),
    // so that its first buffers do not run the server dry.
    static constexpr int PrimeWaitMs = 300;

    const HWAVEOUT m_handle;
    const WaveOutProc m_callback;
    const DWORD_PTR m_instance;

    std::unique_ptr<QThread> m_thread;
    QObject* m_context = nullptr; // lives on the output thread; parent of the sink and timer
    QAudioSink* m_sink = nullptr;
    QIODevice* m_output = nullptr; // null until started and after a reset
    QTimer* m_pumpTimer = nullptr;
    int m_blockAlign = 1;

    std::mutex m_controlLock; // one waiting operation on the thread at a time
    std::mutex m_lock;        // guards the queue and the headers' flags
    std::deque<WAVEHDR*> m_queue;
    DWORD m_frontOffset = 0; // bytes of the front header already handed on
    bool m_pumpPending = false;
    bool m_primed = false; // output thread: the stream has started playing
    qint64 m_primeBytes = 0;
    QElapsedTimer m_primeClock; // output thread: since the first buffer waited
    bool m_closed = false;
};
