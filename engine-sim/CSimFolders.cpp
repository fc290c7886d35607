#include "CSimFolders.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sys/time.h>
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
    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    std::fprintf(file, "%04d/%02d/%02d %02d:%02d:%02d.%03d : %s\n", local.tm_year + 1900, local.tm_mon + 1,
                 local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                 static_cast<int>(now.tv_usec / 1000), message.c_str());
    std::fclose(file);
}
