#pragma once
#include <string>

// The maker's folders in the common application data, below CORVANE_ROOT
// when it is set, as the rest of the system finds them.
class CSimFolders
{
public:
    // "<common app data>/Brennisk/Log/", created when missing.
    static std::string LogFolder();
    // "<common app data>/Brennisk/Configuration/", not created.
    static std::string ConfigurationFolder();

    // Appends a time-stamped line to engine-sim.log in the log folder and writes it to stderr.
    static void Report(const std::string& message);

private:
    static std::string MakerFolder();
};
