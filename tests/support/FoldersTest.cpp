/*
 * Checks how numbered system folders, the configuration folder and the log folder are turned into
 * paths and created. Most tests hold a TempRoot, below which the paths are expected, so the real
 * system folders stay out of play; one clears the root to check the XDG rules instead. The company
 * and product names and the environment belong to the whole process, so guard objects save them
 * and put them back even when an assertion leaves a test early.
 */
#include "support/Folders.h"
#include "TempRoot.h"
#include "platform/StandardFolders.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <unistd.h>

namespace
{

// Restores the program-wide folder names a test changes.
class FolderNamesGuard
{
public:
    FolderNamesGuard() { GetFolderNames(m_company, m_product); }
    ~FolderNamesGuard() { SetFolderNames(m_company, m_product); }

private:
    std::string m_company;
    std::string m_product;
};

// Sets or clears an environment variable for one test.
class EnvironmentGuard
{
public:
    EnvironmentGuard(const char* name, const char* value) : m_name(name)
    {
        // Copied into a string before the variable is changed, since the pointer from getenv may
        // not survive setenv. The optional tells a variable that was unset from one that was set
        // but empty.
        if (const char* previous = std::getenv(name))
            m_previous = previous;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvironmentGuard()
    {
        if (m_previous)
            ::setenv(m_name.c_str(), m_previous->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};

TEST(FoldersTest, EveryKindLiesBelowTheRelocationRootAndIsCreated)
{
    TempRoot root;
    // Several numbers share a folder, such as 8 and 9, so a path cannot be turned back into its
    // number.
    const std::map<int, std::string> kinds = {
        {0, "home/.config"},
        {1, "var/lib"},
        {2, "usr/share/applications"},
        {3, "srv"},
        {4, "etc/xdg/autostart"},
        {5, "home/Desktop"},
        {6, "home/.local/share"},
        {7, "home/Documents"},
        {8, "opt"},
        {9, "opt"},
        {10, "usr/lib"},
        {11, "usr/lib"},
        {12, "home/.config/autostart"},
        {13, "usr"},
        {14, "usr/lib"},
        {15, "usr/lib"},
    };
    for (const auto& [kind, relative] : kinds)
    {
        std::string path;
        ASSERT_TRUE(GetSystemFolder(kind, path)) << kind;
        EXPECT_EQ(path, root.Join(relative)) << kind;
        EXPECT_TRUE(std::filesystem::is_directory(path)) << kind;
    }
}

TEST(FoldersTest, UnknownKindFailsAndLeavesThePath)
{
    TempRoot root;
    // 16 is the first number past the table above.
    for (int kind : {16, -1, 1000})
    {
        std::string path = "unchanged";
        EXPECT_FALSE(GetSystemFolder(kind, path)) << kind;
        EXPECT_EQ(path, "unchanged");
    }
}

TEST(FoldersTest, FolderThatCannotBeCreatedFails)
{
    TempRoot root;
    // A file with the folder's name makes creating it fail. The call then has to report false and
    // leave the caller's path alone.
    TempRoot::WriteFile(root.Join("var/lib"), "a file where the folder belongs");
    std::string path = "unchanged";
    EXPECT_FALSE(GetSystemFolder(1, path));
    EXPECT_EQ(path, "unchanged");
}

TEST(FoldersTest, ConfigurationFolderWithAndWithoutProduct)
{
    TempRoot root;
    struct Case
    {
        const char* company;
        const char* product;
        bool common;
        const char* expected;
    };
    // An empty company or product is left out together with its separator, so no double slash
    // appears. The flag chooses between the shared base and the user's own, and the result ends in
    // a slash.
    const Case cases[] = {
        {"Brennisk", "", true, "var/lib/Brennisk/Configuration/"},
        {"Brennisk", "Dorna Recorder", true, "var/lib/Brennisk/Dorna Recorder/Configuration/"},
        {"Brennisk", "", false, "home/.config/Brennisk/Configuration/"},
        {"", "Corvane Setup Wizard", true, "var/lib/Corvane Setup Wizard/Configuration/"},
    };
    for (const Case& c : cases)
    {
        const std::string folder = GetConfigurationFolder(c.company, c.product, c.common);
        EXPECT_EQ(folder, root.Join(c.expected));
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
    }
}

TEST(FoldersTest, LogFolderFollowsTheProgramWideNames)
{
    TempRoot root;
    FolderNamesGuard names;

    std::string company, product;
    SetFolderNames("", "Corvane Setup Wizard");
    GetFolderNames(company, product);
    EXPECT_EQ(company, "");
    EXPECT_EQ(product, "Corvane Setup Wizard");
    EXPECT_EQ(GetLogFolder(), root.Join("var/lib/Corvane Setup Wizard/Log/"));
    EXPECT_TRUE(std::filesystem::is_directory(root.Join("var/lib/Corvane Setup Wizard/Log")));

    SetFolderNames("Brennisk", "Corvane Setup Wizard");
    // The names are read at each call, so a change shows in the next path without any further
    // step.
    EXPECT_EQ(GetLogFolder(), root.Join("var/lib/Brennisk/Corvane Setup Wizard/Log/"));
    SetFolderNames("Brennisk", "");
    EXPECT_EQ(GetLogFolder(), root.Join("var/lib/Brennisk/Log/"));
}

TEST(FoldersTest, ExistingFolderIsKept)
{
    TempRoot root;
    TempRoot::WriteFile(root.Join("var/lib/Brennisk/Configuration/voip-conf.xml"), "<profile/>");
    EXPECT_EQ(GetConfigurationFolder("Brennisk", "", true), root.Join("var/lib/Brennisk/Configuration/"));
    EXPECT_EQ(TempRoot::ReadFile(root.Join("var/lib/Brennisk/Configuration/voip-conf.xml")), "<profile/>");
}

TEST(FoldersTest, UnavailableStandardFolderCreatesNothingOutsideIt)
{
    TempRoot root;
    FolderNamesGuard names;
    // Makes the base folder unavailable. The log path then starts with an empty base, which turns
    // "/" plus the company name into a folder at the file system root.
    TempRoot::WriteFile(root.Join("var/lib"), "not a folder");
    const std::string unique = "corvane-missing-" + std::to_string(::getpid());
    SetFolderNames(unique, "");
    // Has to hold before the call: otherwise the check below would blame the code for an existing
    // folder, and the cleanup would delete it.
    ASSERT_FALSE(std::filesystem::exists("/" + unique));
    // The path names a folder at the file system root; it is returned but not made.
    EXPECT_EQ(GetLogFolder(), "/" + unique + "/Log/");
    // Noted before the cleanup, so a failing run removes the stray folder and still reports it.
    const bool created = std::filesystem::exists("/" + unique);
    if (created)
        std::filesystem::remove_all("/" + unique);
    EXPECT_FALSE(created);
}

TEST(FoldersTest, WithoutRootTheXdgFoldersAreUsed)
{
    TempRoot scratch; // only a place for the fake home; the root is cleared below
    EnvironmentGuard noRoot("CORVANE_ROOT", nullptr);
    EnvironmentGuard home("HOME", scratch.Join("h").c_str());
    EnvironmentGuard config("XDG_CONFIG_HOME", scratch.Join("cfg").c_str());
    // A second guard for the same variable follows below. They are destroyed in reverse order, so
    // that one restores the unset state first and this one then restores the original value.
    EnvironmentGuard data("XDG_DATA_HOME", nullptr);
    // The desktop entry has $HOME replaced and gives h/Schreibtisch. The documents entry is not an
    // absolute path, so folder 7 falls back to h/Documents.
    TempRoot::WriteFile(scratch.Join("cfg/user-dirs.dirs"), "# written by xdg-user-dirs-update\n"
                                                            "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                                            "XDG_DOCUMENTS_DIR=relative-is-ignored\n");
    // A relative XDG_DATA_HOME is invalid and ignored.
    EnvironmentGuard relativeData("XDG_DATA_HOME", "relative/data");

    std::string path;
    ASSERT_TRUE(GetSystemFolder(0, path));
    EXPECT_EQ(path, scratch.Join("cfg"));
    ASSERT_TRUE(GetSystemFolder(5, path));
    EXPECT_EQ(path, scratch.Join("h/Schreibtisch"));
    ASSERT_TRUE(GetSystemFolder(6, path));
    EXPECT_EQ(path, scratch.Join("h/.local/share"));
    ASSERT_TRUE(GetSystemFolder(7, path));
    EXPECT_EQ(path, scratch.Join("h/Documents"));
    EXPECT_EQ(UserConfigurationFolder(), scratch.Join("cfg"));
    EXPECT_EQ(SystemConfigurationFolder(), "/etc");
    EXPECT_EQ(RelocationRoot(), "");
}

TEST(FoldersTest, ConfigurationFoldersOfThePlatformAreRelocated)
{
    TempRoot root;
    EXPECT_EQ(SystemConfigurationFolder(), root.Join("etc"));
    EXPECT_EQ(UserConfigurationFolder(), root.Join("home/.config"));
    EXPECT_EQ(HomeFolder(), root.Join("home"));
    EnvironmentGuard config("XDG_CONFIG_HOME", "/somewhere/else"); // not consulted under a root
    EXPECT_EQ(UserConfigurationFolder(), root.Join("home/.config"));
}

TEST(FoldersTest, CreateFolderTreeMakesMissingParents)
{
    TempRoot root;
    // The doubled and the trailing slash have to be accepted as if they were single separators.
    const std::string deep = root.Join("a/b//c/d/");
    EXPECT_TRUE(CreateFolderTree(deep));
    EXPECT_TRUE(std::filesystem::is_directory(root.Join("a/b/c/d")));
    EXPECT_TRUE(CreateFolderTree(deep)); // existing: fine
    // A file cannot be a parent folder, so the call has to fail and say so.
    TempRoot::WriteFile(root.Join("file"), "x");
    EXPECT_FALSE(CreateFolderTree(root.Join("file/sub")));
}

} // namespace
