#pragma once
#include <functional>
#include <string>

// Starting other programs.
class Process
{
public:
    // Starts a program and returns at once, without arguments (its own path is
    // its program name) and detached from this process, so it outlives us and
    // is never awaited. False when it could not be started.
    using Starter = std::function<bool(const std::string& program)>;

    static bool StartDetached(const std::string& program);

    // Replaces the way programs are started; an empty starter restores the real one.
    static void SetStarterForTesting(Starter starter);
};
