#pragma once
// The folders of a temporary root laid out as the package installs them, for
// tests with real users: the shared folders root:group 2775, their parents
// root 0755, and the root itself of the test's group (a sandbox's shared
// folders take the group of the sandbox). Also a root-only file and folder
// that members must never be able to make root write to.

#include "TempRoot.h"
#include "TestAccounts.h"

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class SharedFolderLayout
{
public:
    SharedFolderLayout(const TempRoot& root, gid_t group) : m_root(root), m_group(group) {}

    // False when a folder could not be given its owner and mode.
    bool Install() const
    {
        bool good = Folder("", 0755, m_group);
        for (const char* parent : {"var", "var/lib", "var/lib/Brennisk", "var/lib/Brennisk/Dorna Recorder",
                                   "var/lib/Corvane Setup Wizard"})
            good = Folder(parent, 0755, 0) && good;
        for (const char* shared :
             {"var/lib/Brennisk/Configuration", "var/lib/Brennisk/Log",
              "var/lib/Brennisk/Dorna Recorder/Configuration", "var/lib/Corvane Setup Wizard/Log"})
            good = Folder(shared, 02775, m_group) && good;
        good = Folder("private", 0700, 0) && good;
        good = TempRoot::WriteFile(Secret(), "root only\n") && ::chmod(Secret().c_str(), 0600) == 0 && good;
        return good;
    }

    // A root-only file and folder.
    std::string Secret() const { return m_root.Join("private/secret.txt"); }
    std::string PrivateFolder() const { return m_root.Join("private"); }

    std::string MakerLog() const { return m_root.Join("var/lib/Brennisk/Log/"); }
    std::string MakerConfiguration() const { return m_root.Join("var/lib/Brennisk/Configuration/"); }
    std::string WizardLog() const { return m_root.Join("var/lib/Corvane Setup Wizard/Log/"); }

    bool Folder(const std::string& relative, mode_t mode, gid_t group) const
    {
        const std::string path = relative.empty() ? m_root.Path() : m_root.Join(relative);
        std::error_code ignored;
        std::filesystem::create_directories(path, ignored);
        return ::chown(path.c_str(), 0, group) == 0 && ::chmod(path.c_str(), mode) == 0;
    }

private:
    const TempRoot& m_root;
    gid_t m_group;
};
