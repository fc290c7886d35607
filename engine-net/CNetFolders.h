#pragma once
#include <string>

// The maker's folders below the relocation root, and the engine's own log.
// Stateless; any thread.
class CNetFolders
{
public:
    static std::string MakerFolder();         // <root>/var/lib/Brennisk/
    static std::string LogFolder();           // ... /Log/, created when missing
    static std::string ConfigurationFolder(); // ... /Configuration/
    // "CaptureDevice" of voip-sip.xml, empty when unset or unreadable.
    static std::string CaptureDevice();
    // One line to stderr and to engine-net.log in the log folder.
    static void Report(const std::string& message);
};
