#pragma once
#include <string>

// The maker's folders in the common application data, below CORVANE_ROOT
// when it is set, as the rest of the system finds them, and an engine's
// own log there. Stateless; any thread.
class CEngineFolders
{
public:
    static std::string MakerFolder();         // <root>/var/lib/Brennisk/
    static std::string LogFolder();           // ... /Log/, created when missing
    static std::string ConfigurationFolder(); // ... /Configuration/, not created
    // "CaptureDevice" of voip-sip.xml, empty when unset or unreadable.
    static std::string CaptureDevice();
    // One line to stderr and, time-stamped, to the log named logName in the log folder.
    static void Report(const std::string& logName, const std::string& message);
};
