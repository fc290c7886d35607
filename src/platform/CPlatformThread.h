#pragma once
#include <cstdint>
#include <memory>
#include <pthread.h>

// One native thread that is created held: it runs its procedure only after
// Resume(), so its identifier and priority can be set up first.
class CPlatformThread
{
public:
    using Procedure = unsigned (*)(void* argument);

    CPlatformThread();
    // Lets a held thread run and detaches a thread nobody joined.
    ~CPlatformThread();

    CPlatformThread(const CPlatformThread&) = delete;
    CPlatformThread& operator=(const CPlatformThread&) = delete;

    // Creates the thread held; returns once its identifier is known. False
    // when a thread is already held by this object or creation fails.
    bool Create(Procedure procedure, void* argument);
    // Priority in the levels of platform/Threads.h; false when not permitted.
    bool SetPriority(int priority);
    void Resume();
    // Waits for the end and releases the thread; false when the wait failed
    // (the thread is forgotten all the same).
    bool Join(unsigned* exitCode = nullptr);

    bool IsValid() const { return m_valid; }
    std::uint32_t Id() const { return m_id; }
    bool IsCurrent() const;
    // The native handle's value, for diagnostics.
    std::uintptr_t HandleValue() const;

private:
    struct StartBlock;
    static void* Entry(void* block);

    std::shared_ptr<StartBlock> m_block;
    pthread_t m_thread{};
    bool m_valid = false;
    std::uint32_t m_id = 0;
};
