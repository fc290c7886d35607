#pragma once

// Shows the wait cursor over the whole program from construction to the end
// of the scope, for work that holds the user-interface thread (the engine's
// paced setters). Nested uses stack.
//
// User-interface thread only; owns nothing beyond its scope.
class CWaitCursor
{
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

    // Whether a wait cursor is showing (for tests).
    static bool IsShowing();
};
