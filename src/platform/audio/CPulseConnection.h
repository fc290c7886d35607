#pragma once
// The process's one connection to the sound server (PulseAudio, or
// PipeWire's PulseAudio service): a threaded main loop and a context.
#include <pulse/pulseaudio.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Thread use: every libpulse call on the loop's objects is made either with
// the loop's lock held (lock()/unlock(), so std::lock_guard works) or on the
// loop's own thread, where all libpulse callbacks run. Waits for the server
// are bounded: each answers false when the server did not answer in time.
//
// Ownership: a single instance in the audio module (Instance()), created on first
// use; Release() frees streams' context and loop in that order and is run
// before the module could go, at the latest by the module's own exit hook.
// Streams are owned by their devices, which must be gone (or closed) first.
class CPulseConnection
{
public:
    static CPulseConnection& Instance();

    // How long any one wait for the server may take.
    static constexpr std::chrono::milliseconds kWaitLimit{5000};

    void lock();
    void unlock();

    // Lock held: the context, connected and ready, (re)connecting when there
    // is none or the last one failed; null when the server cannot be reached
    // within kWaitLimit.
    pa_context* Context(std::unique_lock<CPulseConnection>& held);
    // Lock held: waits until `done()` is true or kWaitLimit passes; the lock
    // is released while waiting. Any loop callback that changes what `done`
    // looks at must call Signal().
    bool WaitFor(std::unique_lock<CPulseConnection>& held, const std::function<bool()>& done);
    // Loop thread (or lock held): wakes the waiters.
    void Signal();
    // Lock held, not on the loop thread: runs `task` on the loop's thread and
    // waits for it within kWaitLimit; false when it did not run in time.
    bool RunOnLoop(std::unique_lock<CPulseConnection>& held, std::function<void()> task);
    bool OnLoopThread() const;
    // Lock held: the loop's interface for events of its own.
    pa_mainloop_api* Api() const { return pa_threaded_mainloop_get_api(m_loop); }
    // Lock held: waits for an operation (unreferenced here) within kWaitLimit.
    bool Complete(std::unique_lock<CPulseConnection>& held, pa_operation* operation);

    struct Sink
    {
        std::string name;
        std::string description;
        std::string product; // device.product.name, else alsa.card_name
    };
    // The outputs in the server's order; false when it cannot be asked.
    bool Sinks(std::vector<Sink>& sinks);
    // The default output's name; empty when there is none.
    std::string DefaultSinkName();

    // Ends the connection: context, then loop. Streams still open fail.
    void Release();

private:
    CPulseConnection() = default;
    ~CPulseConnection() = default;
    void StartLoop();
    static void OnContextState(pa_context* context, void* self);
    static void OnTask(pa_mainloop_api* api, void* data);

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;

    // Guards m_generation; the waiters' side of Signal().
    std::mutex m_waitLock;
    std::condition_variable m_changed;
    unsigned long m_generation = 0;
    // Guards the loop's creation and release.
    std::mutex m_createLock;
};
