#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// A small typed settings store in two hives, each a text file:
//   local machine  <SystemConfigurationFolder()>/corvane/registry.ini   (/etc/corvane/registry.ini)
//   current user   <UserConfigurationFolder()>/corvane/registry.ini     (~/.config/corvane/registry.ini)
// Keys are "\"-separated paths, compared without regard to case like value
// names. The file holds sections in the .reg style:
//   [Software\MultiDnR\MultiDnR]
//   "Name"=dword:0000012c
//   "Other"="text with \" \\ \n escapes"
// Anything the reader does not understand is skipped, so a damaged file reads
// as missing values and never fails harder than that.

enum class Hive
{
    LocalMachine,
    CurrentUser
};

enum class RegistryValueType
{
    None,   // no value or one in a form this layer does not know
    Number, // 32-bit number, stored size 4
    String  // text, stored size = length + 1 for the terminating zero
};

class CRegistryKey
{
public:
    CRegistryKey();
    ~CRegistryKey();

    // True when the key exists in the hive; the key then stays open for queries.
    bool Open(Hive hive, const std::string& path);
    void Close();
    bool IsOpen() const { return m_open; }

    // Type and stored size in bytes of a value; false when it is absent.
    bool QueryValue(const std::string& name, RegistryValueType& type, std::size_t& size) const;
    // False when the value is absent or of the other type.
    bool ReadNumber(const std::string& name, std::uint32_t& value) const;
    bool ReadString(const std::string& name, std::string& value) const;

    // Write one value, creating the key and the hive file when missing.
    static bool WriteNumber(Hive hive, const std::string& path, const std::string& name, std::uint32_t value);
    static bool WriteString(Hive hive, const std::string& path, const std::string& name,
                            const std::string& value);

    // The file that holds a hive.
    static std::string HiveFile(Hive hive);

    // Files larger than this are not read at all.
    static constexpr std::size_t kMaximumHiveSize = 16 * 1024 * 1024;

private:
    struct Value
    {
        RegistryValueType type = RegistryValueType::None;
        std::uint32_t number = 0;
        std::string text;
    };
    bool Find(const std::string& name, Value& value) const;

    bool m_open = false;
    Hive m_hive = Hive::LocalMachine;
    std::string m_path;
};
