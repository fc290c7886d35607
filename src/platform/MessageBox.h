#pragma once
#include "platform/DialogIds.h"
#include "platform/WinTypes.h"
#include <functional>
#include <string>

class QWidget;

// Message box styles: one button set, optionally or-ed with one icon.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONMASK = 0x000000F0;

// Shows a modal message box and returns the button the user chose (IDOK,
// IDCANCEL, IDYES or IDNO); 0 when no box could be shown (no application).
// An empty caption gives the application's name. The owner may be null
// (a box without owner window). Callable from any thread: a call from
// another thread waits until the user-interface thread has shown the box.
int MessageBox(QWidget* owner, const std::string& text, const std::string& caption = {}, UINT type = MB_OK);

// The application's message box: owned by the main window, captioned with
// the application's name.
int AfxMessageBox(const std::string& text, UINT type = MB_OK);

// The caption a box without one gets: the application's name, else string 62.
std::string DefaultMessageBoxCaption();

// What a message box was asked to show.
struct MessageBoxRequest
{
    std::string text;
    std::string caption; // after the default caption was applied
    UINT type = MB_OK;
    bool hasOwner = false;
};

// Test seam: while a handler is installed it answers every message box in
// place of the user (no box is shown); it runs on the calling thread.
// Returns the previous handler; an empty handler restores real boxes.
using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;
MessageBoxHandler SetMessageBoxHandlerForTesting(MessageBoxHandler handler);
