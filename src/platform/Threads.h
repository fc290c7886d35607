#pragma once
#include <cstdint>

// Thread priorities in the levels the callers speak (0 = normal).
enum ThreadPriority : int
{
    ThreadPriorityIdle = -15,
    ThreadPriorityLowest = -2,
    ThreadPriorityBelowNormal = -1,
    ThreadPriorityNormal = 0,
    ThreadPriorityAboveNormal = 1,
    ThreadPriorityHighest = 2,
    ThreadPriorityTimeCritical = 15
};

// The kernel's identifier of the calling thread (gettid), as the log shows it.
std::uint32_t CurrentThreadId();

// The scheduler nice level for a priority: idle 19, lowest 10, below normal 5,
// normal 0, above normal -5, highest -10, time critical -20; levels between
// are rounded toward normal.
int NiceLevelForPriority(int priority);

// Sets the nice level of a thread for the priority. Raising a priority needs
// rights the program usually lacks; the thread then stays as it is and the
// result is false.
bool SetThreadPriorityLevel(std::uint32_t threadId, int priority);
