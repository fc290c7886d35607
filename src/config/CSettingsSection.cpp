/*
 * Loads a configuration file into the one shared XML document, finds its settings section and
 * reads or writes the keys below it. An object takes the process-wide lock before it touches the
 * document and holds it until destroyed, so m_section is not replaced by another user in between.
 * The setters change only the document in memory; Save has to follow for the file to change.
 */
#include "config/CSettingsSection.h"

#include "support/CQvLogger.h"
#include "support/Singleton.h"

using tinyxml2::XMLElement;

CSettingsSection::CSettingsSection(const std::string& fileName)
    : m_guard(DocumentLock()), m_xml(Singleton<CQvXMLSettings>::Instance())
{
    m_section = FindSettingsSection(*m_xml, fileName);
}

// Replace skips the load, so nothing of the old file gets in. With UpdateOrCreate, a file that has
// a root but no settings section also gets a fresh document, and its other content is gone after
// Save.
CSettingsSection::CSettingsSection(const std::string& fileName, WritePolicy policy)
    : m_guard(DocumentLock()), m_xml(Singleton<CQvXMLSettings>::Instance())
{
    if (policy != WritePolicy::Replace)
        m_section = FindSettingsSection(*m_xml, fileName);
    if (m_section != nullptr || policy == WritePolicy::UpdateOnly)
        return;
    XMLElement* root = m_xml->Create(fileName, kRootName, kRootVersion);
    m_section = m_xml->AddElement(root, "section");
    m_xml->SetAttribute(m_section, "name", kSectionName);
}

CSettingsSection::~CSettingsSection() = default;

// Re-entrant, so a thread that already holds a section can open another. Both share one document,
// so the first section's element must not be used once the second has loaded.
std::recursive_mutex& CSettingsSection::DocumentLock()
{
    static std::recursive_mutex lock;
    return lock;
}

XMLElement* CSettingsSection::FindSettingsSection(CQvXMLSettings& xml, const std::string& fileName)
{
    std::string rootName;
    std::string version;
    // The root's name and version are read but not tested; the first section with the right name
    // decides.
    if (!xml.Load(fileName, rootName, version))
        return nullptr;
    for (XMLElement* node = xml.FirstChild("section", xml.RootElement()); node != nullptr;
         node = xml.NextSibling("section", node))
    {
        std::string name;
        xml.GetAttribute("", node, "name", name);
        if (name == kSectionName)
            return node;
    }
    return nullptr;
}

XMLElement* CSettingsSection::Key(const std::string& key) const
{
    return m_xml->FirstChild(key.c_str(), m_section);
}

int CSettingsSection::GetInt(const std::string& key, int defaultValue) const
{
    int value = defaultValue;
    m_xml->GetInt(Key(key), defaultValue, value);
    return value;
}

std::string CSettingsSection::GetString(const std::string& key, const std::string& defaultValue) const
{
    std::string value;
    m_xml->GetString(defaultValue, Key(key), value);
    return value;
}

bool CSettingsSection::GetBool(const std::string& key, bool defaultValue) const
{
    bool value = defaultValue;
    m_xml->GetBool(Key(key), defaultValue, value);
    return value;
}

// Null without a section. An existing element is emptied and reused, so setting a key twice leaves
// one element.
XMLElement* CSettingsSection::Prepare(const std::string& key)
{
    if (m_section == nullptr)
        return nullptr;
    XMLElement* element = Key(key);
    if (element == nullptr)
        return m_xml->AddElement(m_section, key.c_str());
    // The new text must become the first child, or it would not read back.
    while (m_xml->ClearValue(element))
    {
    }
    return element;
}

void CSettingsSection::SetInt(const std::string& key, int value)
{
    m_xml->AddInt(value, Prepare(key));
}

void CSettingsSection::SetString(const std::string& key, const std::string& value)
{
    m_xml->AddString(Prepare(key), value);
}

void CSettingsSection::SetBool(const std::string& key, bool value)
{
    m_xml->AddBool(Prepare(key), value);
}

WriteResult CSettingsSection::Save()
{
    // The reason is dropped here, but a failed write is still logged.
    std::string error;
    return Save(error);
}

WriteResult CSettingsSection::Save(std::string& error)
{
    error.clear();
    if (m_section == nullptr)
    {
        error = "no settings section";
        return WriteResult::NoSection;
    }
    if (m_xml->Save(error))
        return WriteResult::Written;
    // The old file is kept; say why, whatever the logging switch says.
    Singleton<CQvLogger>::Instance()->Log("*** ERROR *** Configuration file not saved: %s.\n", error.c_str());
    return WriteResult::SaveFailed;
}
