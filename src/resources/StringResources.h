#pragma once
#include <string>

// The numbered string table: the selected resources module first, then the
// program's own texts. Unknown identifiers give an empty text.
std::string LoadStringResource(unsigned id);
