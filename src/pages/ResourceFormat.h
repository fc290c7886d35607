#pragma once
#include <string>

// printf-style string resources filled in with one value. A resources module
// may replace the texts, so a text is used as a format only when it holds
// exactly the one conversion its caller supplies (an integer or a text);
// anything else is shown as it stands.
std::string FormatResourceInt(unsigned id, int value);
std::string FormatResourceText(unsigned id, const std::string& value);
