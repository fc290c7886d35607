/*
 * Starts a pthread that stops at a gate before its procedure, using a mutex and condition variable
 * in a block shared by both sides. Create waits until the new thread has published its identifier,
 * Resume opens the gate, and Join or the destructor gives up the native handle. Both open the gate
 * first, because a held thread would never end.
 */
#include "platform/CPlatformThread.h"

#include "platform/Threads.h"

#include <condition_variable>
#include <mutex>

struct CPlatformThread::StartBlock
{
    std::mutex mutex;
    std::condition_variable changed;
    std::uint32_t id = 0;
    bool running = false; // identifier known
    bool released = false;
    Procedure procedure = nullptr;
    void* argument = nullptr;
};

CPlatformThread::CPlatformThread() = default;

CPlatformThread::~CPlatformThread()
{
    if (!m_valid)
        return;
    Resume();
    ::pthread_detach(m_thread);
}

void* CPlatformThread::Entry(void* raw)
{
    // The thread keeps its own reference: the object may forget it first.
    std::shared_ptr<StartBlock> block(*static_cast<std::shared_ptr<StartBlock>*>(raw));
    delete static_cast<std::shared_ptr<StartBlock>*>(raw);
    {
        std::unique_lock<std::mutex> lock(block->mutex);
        block->id = CurrentThreadId();
        block->running = true;
        block->changed.notify_all();
        // Waiting gives up the mutex, which lets Create read the identifier; the predicate turns
        // away spurious wakeups.
        block->changed.wait(lock, [&] { return block->released; });
    }
    const unsigned result = block->procedure(block->argument);
    // The result travels inside the pointer value, so a procedure returning 3 gives Join the exit
    // code 3.
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(result));
}

bool CPlatformThread::Create(Procedure procedure, void* argument)
{
    if (m_valid || !procedure)
        return false;
    auto block = std::make_shared<StartBlock>();
    block->procedure = procedure;
    block->argument = argument;
    // pthread_create passes one raw pointer, so the reference travels in a heap copy: Entry
    // deletes it, or this method when no thread started.
    auto* handoff = new std::shared_ptr<StartBlock>(block);
    if (::pthread_create(&m_thread, nullptr, &CPlatformThread::Entry, handoff) != 0)
    {
        delete handoff;
        return false;
    }
    {
        std::unique_lock<std::mutex> lock(block->mutex);
        block->changed.wait(lock, [&] { return block->running; });
        m_id = block->id;
    }
    m_block = block;
    m_valid = true;
    return true;
}

bool CPlatformThread::SetPriority(int priority)
{
    return m_valid && SetThreadPriorityLevel(m_id, priority);
}

void CPlatformThread::Resume()
{
    if (!m_block)
        return;
    {
        std::lock_guard<std::mutex> guard(m_block->mutex);
        m_block->released = true;
    }
    m_block->changed.notify_all();
}

bool CPlatformThread::Join(unsigned* exitCode)
{
    if (!m_valid)
        return false;
    Resume();
    void* result = nullptr;
    const bool joined = ::pthread_join(m_thread, &result) == 0;
    if (joined && exitCode)
        *exitCode = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(result));
    // Cleared even after a failed join, so Create can be used again; m_id keeps its old value.
    m_valid = false;
    m_block.reset();
    return joined;
}

bool CPlatformThread::IsCurrent() const
{
    return m_valid && ::pthread_equal(m_thread, ::pthread_self());
}

std::uintptr_t CPlatformThread::HandleValue() const
{
    return m_valid ? static_cast<std::uintptr_t>(m_thread) : 0;
}
