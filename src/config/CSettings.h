#pragma once
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// A settings file seen as a flat store of named text values, with the
// recorder's registry key as fallback for values the file does not hold.
// Every access reads or rewrites the file; nothing is cached.
class CSettings
{
public:
    CSettings();
    virtual ~CSettings();

    void SetFileName(const std::string& path);

    int SetValue(const std::string& key, const std::string& value); // always 0
    std::string GetValue(const std::string& key);

    int SetString(const std::string& key, const char* value);
    int SetInt(const std::string& key, int value);
    int SetBool(const std::string& key, bool value);
    int GetInt(const std::string& key);
    bool GetBool(const std::string& key); // exactly "true"

    // The one lock shared by every instance; re-entrant for its holder.
    static std::recursive_mutex& CriticalSection();

    // Registry key consulted for values the file lacks (local-machine hive).
    static constexpr const char* kRegistryKeyPath = "Software\\MultiDnR\\MultiDnR";
    // Largest registry string that is still read, in bytes as stored.
    static constexpr unsigned kMaxRegistryString = 2048;

protected:
    // As SetValue, but tells whether the file was really written.
    bool WriteValue(const std::string& key, const std::string& value);
    // Writes the values in their order into one new version of the file,
    // saved once: the file holds all of them or, on failure, none.
    bool WriteValues(const std::vector<std::pair<std::string, std::string>>& values);
    // As above; error says why nothing was written. A file that exists but
    // that this user may not read and write is left alone: a new document
    // in its place would lose what it holds.
    bool WriteValues(const std::vector<std::pair<std::string, std::string>>& values, std::string& error);

private:
    std::string ReadRegistry(const std::string& key);

    std::string m_fileName;
};
