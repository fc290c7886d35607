#pragma once
#include <string>

// Texts that reach the configuration files come from the engine and the
// network. XML 1.0 cannot carry control characters other than tab, line feed
// and carriage return, nor U+FFFE/U+FFFF, and a strict reader refuses a file
// with invalid UTF-8. This drops the former and replaces every byte that is
// not part of a well-formed UTF-8 sequence by U+FFFD.
std::string MakeXmlSafe(const std::string& text);

// True when the text needs no change by MakeXmlSafe.
bool IsXmlSafe(const std::string& text);
