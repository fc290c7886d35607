#pragma once
#include <string>

// Which Qt platform plugin the program asks for before the application
// object exists. Qt falls back to X11 unless the session says "wayland",
// which fails on a session with only a Wayland display (WAYLAND_DISPLAY set,
// DISPLAY unset); there the Wayland plugin is the one that can work.
// Stateless; called on the user-interface thread before Qt starts.
class DisplayPlatform
{
public:
    // The plugin to ask for, or "" to leave Qt's own choice (a platform the
    // user configured, an X11 display, or no display at all).
    static std::string Choose(const char* configured, const char* display, const char* waylandDisplay);

    // Sets QT_QPA_PLATFORM from the environment as Choose answers.
    static void Apply();
};
