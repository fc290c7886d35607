#pragma once
#include <functional>
#include <string>
#include <vector>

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

    // The program file a bare name finds in the search path (PATH), or ""
    // when there is none.
    static std::string FindInPath(const std::string& name);

    // Runs a program file with an argument vector (no shell in between, so
    // no argument is ever read as a command) and waits for its end. While it
    // runs the caller's thread keeps painting and handling timers, but takes
    // no user input. True when it ran to its end; exitCode is then its exit
    // status. False (with the reason) when it could not start or crashed.
    // User-interface thread.
    static bool Run(const std::string& program, const std::vector<std::string>& arguments, int& exitCode,
                    std::string& error);
};
