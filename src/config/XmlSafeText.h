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

// For element and attribute names: what MakeXmlSafe would drop or replace
// becomes "_" at the start and "." elsewhere (name characters to every
// reader, where U+FFFD is not), so that a name never turns empty and never
// into one of our keys, none of which starts with "_" or holds a ".".
std::string MakeXmlSafeName(const std::string& name);

// True for a name a new element or attribute may carry: a letter, "_" or ":"
// first (or any character beyond ASCII), then also digits, "." and "-".
bool IsXmlName(const std::string& name);

// CR LF and a lone CR become LF, as every XML reader turns them on reading.
std::string NormaliseLineEnds(const std::string& text);
