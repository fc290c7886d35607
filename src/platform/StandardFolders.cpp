/*
 * Turns a numeric folder kind or a fixed system path into an absolute path, reading the
 * environment again on each call. A relocation root, when set, goes in front of the system paths
 * and supplies the home folder, and the XDG base variables are then skipped. An empty string
 * stands for "unknown" and is passed upward, so it has to be tested before anything is appended to
 * it. LookupStandardFolder and CreateFolderTree are the two entry points that create folders; the
 * others only compute or inspect paths.
 */
#include "platform/StandardFolders.h"

#include "platform/SafeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The size test keeps the last character, so "/" stays "/" while "/data//" becomes "/data".
std::string WithoutTrailingSeparators(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// XDG base directories must be absolute; anything else is ignored.
std::string XdgVariable(const char* name)
{
    std::string value = Environment(name);
    if (value.empty() || value.front() != '/')
        return std::string();
    return WithoutTrailingSeparators(value);
}

// Reads XDG_<name>_DIR from user-dirs.dirs (lines like XDG_DESKTOP_DIR="$HOME/Desktop").
std::string UserDirectory(const char* name, const char* fallback)
{
    const std::string home = HomeFolder();
    if (home.empty())
        return std::string();
    // Cannot be empty here, since the home folder is known. When the file is missing, the first
    // getline fails and the fallback below the home folder is used.
    const std::string config = UserConfigurationFolder();
    std::ifstream file(config + "/user-dirs.dirs");
    const std::string key = std::string("XDG_") + name + "_DIR=";
    std::string line;
    std::string found;
    // The loop does not stop at a match, so the last usable line for the key wins.
    while (std::getline(file, line))
    {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // With home "/home/u", "$HOME/Music" becomes "/home/u/Music". A value that is still
        // relative after this step is skipped and leaves an earlier match in place.
        if (value.compare(0, 5, "$HOME") == 0)
            value = home + value.substr(5);
        if (!value.empty() && value.front() == '/')
            found = WithoutTrailingSeparators(value);
    }
    return found.empty() ? home + "/" + fallback : found;
}

std::string SystemPath(const char* path)
{
    // The root has no trailing separator and the path brings its leading one, so "/tmp/r" and
    // "/etc" join as "/tmp/r/etc"; an empty root leaves the path unchanged.
    return RelocationRoot() + path;
}

std::string ResolveKind(int kind)
{
    switch (kind)
    {
    case 0:
        return UserConfigurationFolder();
    case 1:
        return SystemPath("/var/lib");
    case 2:
        return SystemPath("/usr/share/applications");
    case 3:
        return SystemPath("/srv");
    case 4:
        return SystemPath("/etc/xdg/autostart");
    case 5:
        return UserDirectory("DESKTOP", "Desktop");
    case 6:
    {
        if (RelocationRoot().empty())
        {
            const std::string data = XdgVariable("XDG_DATA_HOME");
            if (!data.empty())
                return data;
        }
        const std::string home = HomeFolder();
        // An unknown home is returned as it is; appending to it would yield "/.local/share", a
        // folder at the top of the file system.
        return home.empty() ? home : home + "/.local/share";
    }
    case 7:
        return UserDirectory("DOCUMENTS", "Documents");
    case 8:
    case 9:
        return SystemPath("/opt");
    case 10:
    case 11:
    case 14:
    case 15:
        return SystemPath("/usr/lib");
    case 12:
    {
        const std::string config = UserConfigurationFolder();
        return config.empty() ? config : config + "/autostart";
    }
    case 13:
        return SystemPath("/usr");
    default:
        return std::string();
    }
}

} // namespace

std::string RelocationRoot()
{
    std::string root = Environment("CORVANE_ROOT");
    if (root.empty())
        return root;
    root = WithoutTrailingSeparators(root);
    // A root of "/" counts as not relocated, so the real home folder and the XDG variables stay in
    // use.
    return root == "/" ? std::string() : root;
}

std::string HomeFolder()
{
    const std::string root = RelocationRoot();
    if (!root.empty())
        return root + "/home";
    std::string home = Environment("HOME");
    if (!home.empty() && home.front() == '/')
        return WithoutTrailingSeparators(home);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    // getpwuid_r also returns 0 when the user has no entry and then leaves result null, hence both
    // tests. The directory string lies in buffer and is copied into the returned string before
    // buffer goes away.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_dir && result->pw_dir[0] == '/')
        return WithoutTrailingSeparators(result->pw_dir);
    return std::string();
}

bool LookupStandardFolder(int kind, std::string& path)
{
    if (kind < 0 || kind > 15)
        return false;
    const std::string folder = ResolveKind(kind);
    if (folder.empty() || !CreateFolderTree(folder))
        return false;
    path = folder;
    return true;
}

std::string SystemConfigurationFolder()
{
    return SystemPath("/etc");
}

std::string UserConfigurationFolder()
{
    if (RelocationRoot().empty())
    {
        const std::string config = XdgVariable("XDG_CONFIG_HOME");
        if (!config.empty())
            return config;
    }
    const std::string home = HomeFolder();
    return home.empty() ? home : home + "/.config";
}

bool FolderExists(const std::string& path)
{
    struct stat info
    {
    };
    // stat follows symbolic links, so a link to a directory counts as a directory; a dangling link
    // does not.
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateFolderTree(const std::string& path)
{
    if (path.empty())
        return false;
    // Never through a link, never into someone else's folder.
    std::string error;
    return CreateSafeFolderTree(path, false, error);
}
