#include "config/CMySettings.h"

#include "config/CSettingsSection.h"
#include "platform/SafeFile.h"
#include "resources/StringResources.h"
#include "support/Folders.h"

#include <QTemporaryFile>
#include <iterator>

namespace
{

const char kLockLabel[] = "MySettings";
const char kMakerName[] = "Brennisk";
const unsigned kMakerNameResource = 40;
const unsigned kProductNameResource = 128;

std::string ProductFolder()
{
    return GetConfigurationFolder(LoadStringResource(kMakerNameResource),
                                  LoadStringResource(kProductNameResource), true);
}

std::string MakerFolder()
{
    return GetConfigurationFolder(kMakerName, "", true);
}

// A file can be created in the folder: the same thing a save needs, since it
// writes a temporary file there and renames it over the target.
bool FolderIsWritable(const std::string& folder)
{
    QTemporaryFile probe(QString::fromStdString(folder) + ".write-probe-XXXXXX");
    return probe.open(); // removed again when the probe goes
}

bool FileIsReplaceable(const std::string& path)
{
    // The same rules as the save itself, so the test never passes a save
    // that would then be refused (a planted link, a hard link).
    std::string error;
    return CanReplaceFile(path, error);
}

} // namespace

struct CMySettings::Key
{
    const char* name;
    std::atomic<int> CMySettings::*field; // loaded into, with default 0; null: not read
    bool saveField;                       // SaveGlobal writes the field, else savedValue
    int savedValue;
};

// In the order SaveGlobal writes them.
const CMySettings::Key CMySettings::kGlobalKeys[] = {
    {"GlobalSettings", &CMySettings::m_globalSettings, true, 0},
    {"TelephoneLine", &CMySettings::m_telephoneLine, false, 1},
    {"LockGainControl", nullptr, false, 0},
};

// Read only.
const CMySettings::Key CMySettings::kMakerConfigKeys[] = {
    {"EnableLogging", &CMySettings::m_enableLogging, false, 0},
};

CMySettings::CMySettings() : m_lock("SETTINGS") {}

CMySettings::~CMySettings() = default;

std::string CMySettings::GlobalFilePath()
{
    return ProductFolder() + "global.xml";
}

std::string CMySettings::BrandingFilePath()
{
    return ProductFolder() + "branding.xml";
}

std::string CMySettings::MakerConfigFilePath()
{
    return MakerFolder() + "config.xml";
}

std::string CMySettings::GetSetupResourceFile()
{
    const CQvLoggedSemaphore::Hold hold(m_lock, kLockLabel, 34, 48);
    const CSettingsSection section(BrandingFilePath());
    return section.GetString("SetupResourceFile", "");
}

void CMySettings::LoadKeys(const std::string& path, const Key* first, const Key* last)
{
    CSettingsSection section(path);
    if (!section.Found())
        return;
    for (const Key* key = first; key != last; ++key)
        if (key->field != nullptr)
            this->*key->field = section.GetInt(key->name, 0);
}

void CMySettings::LoadGlobal()
{
    const CQvLoggedSemaphore::Hold hold(m_lock, kLockLabel, 125, 168);
    LoadKeys(GlobalFilePath(), std::begin(kGlobalKeys), std::end(kGlobalKeys));
    // Logging is off whenever config.xml does not turn it on.
    m_enableLogging = 0;
    LoadKeys(MakerConfigFilePath(), std::begin(kMakerConfigKeys), std::end(kMakerConfigKeys));
}

bool CMySettings::SaveGlobal()
{
    const CQvLoggedSemaphore::Hold hold(m_lock, kLockLabel, 220, 276);
    CSettingsSection global(GlobalFilePath(), WritePolicy::UpdateOnly);
    if (!global.Found())
        return false;
    for (const Key& key : kGlobalKeys)
        global.SetInt(key.name, key.saveField ? (this->*key.field).load() : key.savedValue);
    return global.Save() == WriteResult::Written;
}

bool CMySettings::CanSave()
{
    const std::string product = ProductFolder();
    const std::string maker = MakerFolder();
    return FolderIsWritable(product) && FolderIsWritable(maker) &&
           FileIsReplaceable(product + "global.xml") && FileIsReplaceable(maker + "voip-sip.xml") &&
           FileIsReplaceable(maker + "cloud.xml");
}
