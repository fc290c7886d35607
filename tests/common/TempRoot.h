#pragma once
// A temporary relocation root for tests: creates a fresh directory, points
// CORVANE_ROOT at it (so every standard folder lies below it) and on
// destruction restores the previous value and removes the directory.
// Single objects created before a TempRoot keep the folders they resolved
// then (the logger, for one); give them their folder explicitly.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

class TempRoot
{
public:
    TempRoot()
    {
        const char* previous = std::getenv("CORVANE_ROOT");
        if (previous)
            m_previous = previous;
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-test-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!::mkdtemp(buffer.data()))
            throw std::runtime_error("cannot create a temporary root");
        m_path = buffer.data();
        ::setenv("CORVANE_ROOT", m_path.c_str(), 1);
    }

    ~TempRoot()
    {
        if (m_previous)
            ::setenv("CORVANE_ROOT", m_previous->c_str(), 1);
        else
            ::unsetenv("CORVANE_ROOT");
        std::error_code ignored;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }

    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    // The root, without trailing separator.
    const std::string& Path() const { return m_path; }

    // A path below the root: Join("var/lib/Brennisk").
    std::string Join(const std::string& relative) const { return m_path + "/" + relative; }

    // Where the standard folders lie below the root.
    std::string CommonAppData() const { return Join("var/lib"); }   // kind 1
    std::string UserConfig() const { return Join("home/.config"); } // kind 0
    std::string SystemConfig() const { return Join("etc"); }

    // Whole-file helpers for fixtures and checks; paths are absolute.
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    static bool WriteFile(const std::string& path, const std::string& content)
    {
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << content;
        return static_cast<bool>(file);
    }

    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

private:
    std::string m_path;
    std::optional<std::string> m_previous;
};
