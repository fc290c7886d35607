#pragma once
#include "platform/WaveOut.h"
#include "support/CQvCircularBuffer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Plays the engine's G.711 audio of the current port through the default
// sound output. One instance per process: Instance() creates it, the
// application destroys it at exit with DestroyInstance(), after the
// engine, whose thread writes to it.
//
// Open, Start and Close run on the user-interface thread, Write and the
// feeding on the engine's callback thread, the completion callback on the
// output device's thread. Failures are shown in message boxes.
class CReplayOut
{
public:
    static constexpr int kBufferCount = 8;
    static constexpr int kBlockSize = 2048;

    static CReplayOut* Instance();
    static void DestroyInstance();

    virtual ~CReplayOut();

    // Opens the default output device and prepares the buffers. The result
    // is the failing platform code (0 on success), which has been reported.
    MMRESULT Open();
    void Start();
    void Close();
    int IsStarted() const { return m_started.load(); }
    // Takes count G.711 bytes in the engine's data format (6 A-law, 7 mu-law)
    // and plays them; returns once less than a block waits to be played, or
    // after kFeedLimitMs of waiting for the device to hand buffers back.
    void Write(const unsigned char* data, int count, int formatTag);

    // The text shown for a platform result code.
    static std::string ErrorText(MMRESULT code);

    // Test seams: the samples waiting in the queue, the device and the headers.
    std::vector<short> QueuedSamplesForTesting();
    bool IsOpenForTesting() const { return m_device.load() != nullptr; }
    const WAVEHDR& HeaderForTesting(int index) const { return m_headers[index]; }
    bool HeaderInUseForTesting(int index);

private:
    CReplayOut(int bufferCount, int blockSize);
    CReplayOut(const CReplayOut&) = delete;
    CReplayOut& operator=(const CReplayOut&) = delete;

    void Feed();
    // One pass over the headers; false when feeding has to stop or less
    // than a block is left to feed.
    bool FeedPass();
    // The pause between passes: up to kFeedPauseMs (and not past
    // `deadline`), ended early once the device has handed a buffer back
    // since `seen` (a returned buffer is room for the next block) or output
    // stops.
    void PauseFeeding(unsigned seen, std::chrono::steady_clock::time_point deadline);
    unsigned ReturnedCount();
    static void ReportErrors(const std::vector<MMRESULT>& codes);
    static void WaveOutDone(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                            DWORD_PTR param2);

    static constexpr int kFeedPauseMs = 250;
    // All the pauses of one Write together.
    static constexpr int kFeedLimitMs = 1000;

    std::atomic<int> m_started{0};
    const int m_blockSize;
    const int m_bufferCount;
    std::atomic<HWAVEOUT> m_device{nullptr};
    WAVEFORMATEX m_format{};
    std::vector<std::unique_ptr<short[]>> m_samples;
    std::unique_ptr<WAVEHDR[]> m_headers;
    // Guards the queue and the device between the engine's thread and the
    // user-interface thread; never held while waiting or showing a message.
    std::mutex m_lock;
    CQvCircularBuffer m_queue;
    // Buffers the device has handed back; wakes the feeding pause.
    std::mutex m_returnLock;
    std::condition_variable m_returned;
    unsigned m_returnedCount = 0;
};
