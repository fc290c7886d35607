#pragma once
#include "platform/ShowCommands.h"
#include <cstdint>
#include <functional>
#include <string>

class QUrl;
class QWidget;

// Results of ShellExecute at or below 32 are failures.
constexpr std::intptr_t SE_ERR_FNF = 2;          // the file does not exist
constexpr std::intptr_t SE_ERR_PNF = 3;          // the folder does not exist
constexpr std::intptr_t SE_ERR_ACCESSDENIED = 5; // the file may not be read
constexpr std::intptr_t SE_ERR_NOASSOC = 31;     // no program takes the file, or an unknown verb
constexpr std::intptr_t SE_OPENED = 42;          // what a success answers (any value above 32 is one)

// Performs a shell verb on a local file through the desktop's opener
// (xdg-open): "open" opens a document (or a folder) with its program,
// "explore" opens a folder in the file manager. Parameters, directory and
// show mode are accepted for the callers' sake; these verbs do not use them.
// Returns a value above 32 only when the opener handed the file to a program
// (it ended with status 0, or is still running that program after a few
// seconds), otherwise the reason: SE_ERR_NOASSOC when nothing took it.
std::intptr_t ShellExecute(QWidget* owner, const std::string& verb, const std::string& file,
                           const std::string& parameters = {}, const std::string& directory = {},
                           int showCommand = SW_SHOWNORMAL);

// Test seam: replaces the desktop opener; it gets the file's URL and answers
// whether a program took it. Returns the previous opener; an empty one
// restores the desktop's.
using ShellUrlOpener = std::function<bool(const QUrl&)>;
ShellUrlOpener SetShellUrlOpenerForTesting(ShellUrlOpener opener);
