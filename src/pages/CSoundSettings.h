#pragma once
#include <functional>
#include <string>
#include <vector>

// The desktop's sound settings, where the user picks the default output
// device: pavucontrol when it is installed, otherwise the settings program
// of the running desktop environment.
class CSoundSettings
{
public:
    struct Command
    {
        std::string program; // full path
        std::vector<std::string> arguments;
    };

    // The program to run; empty program when none is installed.
    static Command Find();

    // Starts it detached, without waiting. False when there is none or it
    // could not be started.
    static bool Open();

    // Test seam: replaces the start of the program; an empty starter
    // restores the real one.
    using Starter = std::function<bool(const Command&)>;
    static void SetStarterForTesting(Starter starter);
};
