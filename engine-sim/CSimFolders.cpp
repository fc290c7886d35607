#include "CSimFolders.h"

#include "CSimVoipLog.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

std::string CSimFolders::MakerFolder()
{
    const char* root = std::getenv("CORVANE_ROOT");
    std::string base = root && *root ? std::string(root) + "/var/lib" : std::string("/var/lib");
    return base + "/Brennisk/";
}

std::string CSimFolders::LogFolder()
{
    const std::string folder = MakerFolder() + "Log/";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

std::string CSimFolders::ConfigurationFolder()
{
    return MakerFolder() + "Configuration/";
}

void CSimFolders::Report(const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    std::FILE* file = std::fopen((LogFolder() + "engine-sim.log").c_str(), "a");
    if (!file)
        return;
    std::fprintf(file, "%s : %s\n", CSimVoipLog::TimeStamp().c_str(), message.c_str());
    std::fclose(file);
}
