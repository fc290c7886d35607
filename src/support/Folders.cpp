#include "support/Folders.h"

#include "platform/SafeFile.h"
#include "platform/StandardFolders.h"

#include <cstdio>

namespace
{

// The program-wide folder names; written only on the user-interface thread.
struct FolderNames
{
    std::string company = "Brennisk";
    std::string product;
};

FolderNames& Names()
{
    static FolderNames names;
    return names;
}

// <standard folder>/<company>/<product>/<leaf>/, created when missing. Empty
// names add no level, so there are never two separators in a row.
std::string MakeFolder(int kind, const std::string& company, const std::string& product, const char* leaf)
{
    std::string folder;
    // Without the standard folder the path starts at the file system root;
    // it is still returned, but nothing is created there.
    const bool haveBase = GetSystemFolder(kind, folder);
    for (const std::string* part : {&company, &product})
    {
        if (!part->empty())
            folder += "/" + *part;
    }
    folder += "/";
    folder += leaf;
    // The common folders are the configuration group's; the log cannot be
    // used to tell that one is missing, so the terminal hears of it.
    std::string error;
    if (haveBase && !CreateSafeFolderTree(folder, kind == 1, error))
        std::fprintf(stderr, "%s\n", error.c_str());
    return folder + "/";
}

} // namespace

bool GetSystemFolder(int kind, std::string& path)
{
    return LookupStandardFolder(kind, path);
}

void SetFolderNames(const std::string& company, const std::string& product)
{
    Names().company = company;
    Names().product = product;
}

void GetFolderNames(std::string& company, std::string& product)
{
    company = Names().company;
    product = Names().product;
}

std::string GetLogFolder()
{
    return MakeFolder(1, Names().company, Names().product, "Log");
}

std::string GetConfigurationFolder(const std::string& company, const std::string& product, bool common)
{
    return MakeFolder(common ? 1 : 0, company, product, "Configuration");
}
