#pragma once
#include <functional>

// Runs the call on the user-interface thread (directly when the caller is
// that thread) and waits until it has run. False when there is no
// application, or the application went away before running it.
bool CallOnInterfaceThread(const std::function<void()>& call);
