#pragma once
#include "platform/WinTypes.h"

// Window handles as shared data stores them (the running-instance block).

// The application's main window; 0 while there is none or it has no window yet.
HWND32 MainWindowHandle();

// Delivers a close request with the given code to the last active pop-up of
// the window (the window itself when it has none) on the user-interface
// thread and returns once it was handled; false when no such window exists.
bool DeliverCloseRequest(HWND32 window, int code);
