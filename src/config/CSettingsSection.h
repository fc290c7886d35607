#pragma once
#include "config/CQvXMLSettings.h"

#include <memory>
#include <mutex>
#include <string>

// How a writer treats a file without a settings section.
enum class WritePolicy
{
    UpdateOrCreate, // start a new document ("profile" version "1", one "settings" section)
    UpdateOnly,     // write nothing, leave the file as it is
    Replace         // always a new document, whatever the file holds
};

enum class WriteResult
{
    NoSection, // update-only and the file has no settings section
    Written,
    SaveFailed
};

// The settings section of one configuration file, loaded afresh into the
// shared document. Every reader and writer of a configuration file goes
// through this class, which holds one process-wide re-entrant lock for its
// lifetime so that no two users replace the shared document under each other.
//
//   CSettingsSection section(path, WritePolicy::UpdateOnly);
//   if (section.Found()) { section.SetBool("SetupMode", false); section.Save(); }
class CSettingsSection
{
public:
    // Reading: finds the section; Found() is false when the file, its root
    // or its section is missing.
    explicit CSettingsSection(const std::string& fileName);
    // Writing: as above, and with UpdateOrCreate a missing section starts a
    // new document, so Found() is then always true. Replace starts a new
    // document without reading the file; the save replaces the file whole.
    CSettingsSection(const std::string& fileName, WritePolicy policy);
    ~CSettingsSection();

    CSettingsSection(const CSettingsSection&) = delete;
    CSettingsSection& operator=(const CSettingsSection&) = delete;

    bool Found() const { return m_section != nullptr; }

    // The key's element, or null.
    tinyxml2::XMLElement* Key(const std::string& key) const;
    bool HasKey(const std::string& key) const { return Key(key) != nullptr; }

    // Typed reads; the default when the section, the key or its text is missing.
    int GetInt(const std::string& key, int defaultValue) const;
    std::string GetString(const std::string& key, const std::string& defaultValue) const;
    bool GetBool(const std::string& key, bool defaultValue) const;

    // Typed writes: an existing key element loses its old text, otherwise a
    // new element is appended. No effect without a section.
    void SetInt(const std::string& key, int value);
    void SetString(const std::string& key, const std::string& value);
    void SetBool(const std::string& key, bool value);

    // Saves the whole document over the file; error says why it failed.
    WriteResult Save();
    WriteResult Save(std::string& error);

    static constexpr const char* kSectionName = "settings";
    static constexpr const char* kRootName = "profile";
    static constexpr const char* kRootVersion = "1";

    // Locates the settings section in the document of a fresh Load of the file.
    static tinyxml2::XMLElement* FindSettingsSection(CQvXMLSettings& xml, const std::string& fileName);
    // The lock every whole-file operation holds.
    static std::recursive_mutex& DocumentLock();

private:
    tinyxml2::XMLElement* Prepare(const std::string& key);

    std::unique_lock<std::recursive_mutex> m_guard;
    std::shared_ptr<CQvXMLSettings> m_xml;
    tinyxml2::XMLElement* m_section = nullptr;
};
