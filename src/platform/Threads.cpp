#include "platform/Threads.h"

#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

std::uint32_t CurrentThreadId()
{
    // Asked on every lock of the engine's audio path: one system call per
    // thread, not one per chunk.
    thread_local const std::uint32_t id = static_cast<std::uint32_t>(::gettid());
    return id;
}

int NiceLevelForPriority(int priority)
{
    if (priority <= ThreadPriorityIdle)
        return 19;
    if (priority <= ThreadPriorityLowest)
        return 10;
    if (priority <= ThreadPriorityBelowNormal)
        return 5;
    if (priority == ThreadPriorityNormal)
        return 0;
    if (priority < ThreadPriorityHighest)
        return -5;
    if (priority < ThreadPriorityTimeCritical)
        return -10;
    return -20;
}

bool SetThreadPriorityLevel(std::uint32_t threadId, int priority)
{
    // On Linux the nice value of PRIO_PROCESS with a thread id applies to that thread alone.
    const int nice = NiceLevelForPriority(priority);
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, static_cast<id_t>(threadId));
    if (errno == 0 && current == nice)
        return true;
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), nice) == 0;
}
