/*
 * Derives the log and configuration folders from one base path, /var/lib or the same path below
 * CORVANE_ROOT, and writes report lines to the log there.
 */
#include "CSimFolders.h"

#include "CSimVoipLog.h"

#include "platform/SafeFile.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

std::string CSimFolders::MakerFolder()
{
    const char* root = std::getenv("CORVANE_ROOT");
    std::string base = root && *root ? std::string(root) + "/var/lib" : std::string("/var/lib");
    return base + "/Brennisk/";
}

std::string CSimFolders::LogFolder()
{
    const std::string folder = MakerFolder() + "Log/";
    std::string error;
    // A failure is only printed; the caller gets the path either way.
    if (!CreateSafeFolderTree(folder, true, error))
        std::fprintf(stderr, "%s\n", error.c_str());
    return folder;
}

std::string CSimFolders::ConfigurationFolder()
{
    return MakerFolder() + "Configuration/";
}

void CSimFolders::Report(const std::string& message)
{
    // stderr comes first, so the message survives when the log cannot be opened.
    std::fprintf(stderr, "%s\n", message.c_str());
    std::string error;
    std::FILE* file = OpenSharedStream(LogFolder() + "engine-sim.log", SharedFileMode::Append, error);
    if (!file)
        return;
    std::fprintf(file, "%s : %s\n", CSimVoipLog::TimeStamp().c_str(), message.c_str());
    std::fclose(file);
}
