#pragma once
#include <string>

// The resources module: a shared library that replaces numbered strings and
// dialog templates (see README.md). Only a bare file name is accepted; it is
// loaded from the program's own folder, else through the system library path.

// Loads and selects the module. An empty name selects the program's own
// resources. On failure the previous selection stays and `error` says why.
bool SelectResourceModule(const std::string& fileName, std::string& error);

// Drops the selected module; the program's own resources are used again.
void ReleaseResourceModule();

bool IsResourceModuleSelected();

// Lookups in the selected module; false when none is selected or it does not
// replace that id.
bool FindModuleString(unsigned id, std::string& text);
bool FindModuleTemplate(unsigned id, std::string& xml);

// The folder of the running program, without a trailing separator.
std::string ProgramFolder();
