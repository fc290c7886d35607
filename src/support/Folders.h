#pragma once
#include <string>

// Standard folders and the wizard's own log and configuration folders.
// Returned folders end with the native separator.
bool GetSystemFolder(int kind, std::string& path);
void SetFolderNames(const std::string& company, const std::string& product);
void GetFolderNames(std::string& company, std::string& product);
std::string GetLogFolder();
std::string GetConfigurationFolder(const std::string& company, const std::string& product, bool common);
