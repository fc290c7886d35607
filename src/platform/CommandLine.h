#pragma once
#include <optional>
#include <string>

// What a desktop program says about itself before it needs a display: the
// desktop file id that the window manager groups its windows by (the Wayland
// app_id and the X11 window class), the icon name, and what --help and
// --version print.
struct ApplicationIdentity
{
    std::string desktopId;   // "com.example.Program", without ".desktop"
    std::string displayName; // the name --version prints
    std::string version;
    std::string description; // the line --help prints below the usage
};

// The command line and the display check, run before the Qt application
// exists. Stateless; called on the main thread before Qt starts.
class CommandLine
{
public:
    // Handles --help, --version and unknown arguments the way
    // QCommandLineParser does, then checks that a graphical session can be
    // reached. An exit code when the program ends here (0 after help or
    // version, 1 for a bad argument or no display), else nothing.
    static std::optional<int> Handle(int argc, char** argv, const ApplicationIdentity& identity);

    // Whether the environment names a display the platform plugin can use:
    // DISPLAY or WAYLAND_DISPLAY set, or a platform chosen that needs none.
    static bool HasDisplay(const char* platform, const char* display, const char* waylandDisplay);

    // Gives the Qt application the identity (desktop file name, window class,
    // window icon from the icon theme). After the application object exists.
    static void ApplyIdentity(const ApplicationIdentity& identity);

    // Replaces Qt's abort when the platform plugin still cannot start (a
    // display that is set but does not answer) by the one-line message and
    // exit code 1. Around the application object's construction.
    static void GuardPlatformStart(bool on);

    static constexpr const char* kNoDisplayMessage = "needs a graphical session (no X11 or Wayland display "
                                                     "could be reached)";
};
