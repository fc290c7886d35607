#pragma once
// Waits for a condition that other threads or processes make true, for tests
// that have no event loop to pump. The bound is generous: it only ends a test
// whose condition never comes, it does not time the work.

#include <chrono>
#include <functional>
#include <thread>

namespace TestWait
{
constexpr int kDefaultLimitMs = 30000;

// True as soon as the condition holds, false once the limit passed without it.
inline bool WaitUntil(const std::function<bool()>& condition, int limitMs = kDefaultLimitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
} // namespace TestWait
