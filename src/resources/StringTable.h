#pragma once

// The program's own numbered texts (UTF-8); nullptr for an unknown id.
const char* FindProgramString(unsigned id);
