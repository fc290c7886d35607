/*
 * Reads and writes named text values in one settings file, turning to the registry on reads when
 * the file lacks the key. The typed setters convert to text and go through SetValue down to
 * WriteValues, which saves once for the whole batch; the typed getters parse what GetValue
 * returns. Reads, writes and file name changes hold one recursive lock, so instances take turns
 * even on different files. SetValue returns 0 whatever happens, so a caller that must know about a
 * failed save needs WriteValue or WriteValues.
 */
#include "config/CSettings.h"

#include "config/CQvXMLSettings.h"
#include "config/CSettingsSection.h"
#include "platform/Registry.h"
#include "support/CQvLogger.h"
#include "support/Singleton.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

CSettings::CSettings() : m_fileName("./config.xml") {}

CSettings::~CSettings() = default;

std::recursive_mutex& CSettings::CriticalSection()
{
    static std::recursive_mutex section;
    return section;
}

void CSettings::SetFileName(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> guard(CriticalSection());
    m_fileName = path;
}

bool CSettings::WriteValue(const std::string& key, const std::string& value)
{
    return WriteValues({{key, value}});
}

bool CSettings::WriteValues(const std::vector<std::pair<std::string, std::string>>& values)
{
    std::string error;
    return WriteValues(values, error);
}

bool CSettings::WriteValues(const std::vector<std::pair<std::string, std::string>>& values,
                            std::string& error)
{
    std::lock_guard<std::recursive_mutex> guard(CriticalSection());
    error.clear();
    // Tests the effective user's rights. A missing file (ENOENT) passes, as the section below may
    // create it; another error, such as EACCES, ends here before anything is changed.
    if (::faccessat(AT_FDCWD, m_fileName.c_str(), R_OK | W_OK, AT_EACCESS) != 0 && errno != ENOENT)
    {
        error = std::strerror(errno);
        Singleton<CQvLogger>::Instance()->Log("*** ERROR *** Configuration file not saved: %s: %s.\n",
                                              m_fileName.c_str(), error.c_str());
        return false;
    }
    CSettingsSection section(m_fileName, WritePolicy::UpdateOrCreate);
    for (const auto& [key, value] : values)
        section.SetString(key, value);
    return section.Save(error) == WriteResult::Written;
}

int CSettings::SetValue(const std::string& key, const std::string& value)
{
    WriteValue(key, value); // a failed save is silent here
    return 0;
}

std::string CSettings::GetValue(const std::string& key)
{
    std::lock_guard<std::recursive_mutex> guard(CriticalSection());
    {
        // The inner block ends the section's life before the registry is read.
        CSettingsSection section(m_fileName);
        if (section.HasKey(key))
            return section.GetString(key, ""); // the registry is not consulted then
    }
    return ReadRegistry(key);
}

std::string CSettings::ReadRegistry(const std::string& key)
{
    CRegistryKey registry;
    if (!registry.Open(Hive::LocalMachine, kRegistryKeyPath))
        return std::string();
    std::string result;
    RegistryValueType type = RegistryValueType::None;
    std::size_t size = 0;
    if (registry.QueryValue(key, type, size))
    {
        if (type == RegistryValueType::Number)
        {
            std::uint32_t number = 0;
            // The number goes through a signed type, so a stored 0xFFFFFFFF becomes "-1". A value
            // of another size leaves the result empty.
            if (size == sizeof(number) && registry.ReadNumber(key, number))
                result = std::to_string(static_cast<std::int32_t>(number));
        }
        else if (type == RegistryValueType::String && size <= kMaxRegistryString)
        {
            std::string text;
            // Cuts at the first NUL; without one, find gives npos and the whole text is kept.
            if (registry.ReadString(key, text))
                result = text.substr(0, text.find('\0'));
        }
    }
    registry.Close();
    return result;
}

int CSettings::SetString(const std::string& key, const char* value)
{
    return SetValue(key, value != nullptr ? value : "");
}

int CSettings::SetInt(const std::string& key, int value)
{
    return SetValue(key, std::to_string(value));
}

int CSettings::SetBool(const std::string& key, bool value)
{
    return SetValue(key, value ? "true" : "false");
}

int CSettings::GetInt(const std::string& key)
{
    int value = 0;
    const std::string text = GetValue(key);
    // "12ab" gives 12, while "ab" gives 0, the same as a missing key or a stored 0.
    if (text.empty() || !CQvXMLSettings::ScanInt(text.c_str(), value))
        return 0;
    return value;
}

bool CSettings::GetBool(const std::string& key)
{
    // Case matters here: "True" counts as false, unlike in CQvXMLSettings::GetBool.
    return GetValue(key) == "true";
}
