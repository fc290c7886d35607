#include "config/CMySettings.h"

#include "config/CSettingsSection.h"
#include "platform/SafeFile.h"
#include "resources/StringResources.h"
#include "support/Folders.h"

#include <QTemporaryFile>

namespace
{

const char LockLabel[] = "MySettings";
const char MakerName[] = "Brennisk";
const unsigned MakerNameResource = 40;
const unsigned ProductNameResource = 128;

std::string ProductFolder()
{
    return GetConfigurationFolder(LoadStringResource(MakerNameResource),
                                  LoadStringResource(ProductNameResource), true);
}

std::string MakerFolder()
{
    return GetConfigurationFolder(MakerName, "", true);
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
    m_lock.Lock(LockLabel, 34);
    std::string result;
    {
        CSettingsSection section(BrandingFilePath());
        result = section.GetString("SetupResourceFile", "");
    }
    m_lock.Unlock(LockLabel, 48);
    return result;
}

void CMySettings::LoadGlobal()
{
    m_lock.Lock(LockLabel, 125);
    {
        CSettingsSection global(GlobalFilePath());
        if (global.Found())
        {
            m_globalSettings = global.GetInt("GlobalSettings", 0);
            m_telephoneLine = global.GetInt("TelephoneLine", 0);
        }
    }
    {
        CSettingsSection config(MakerConfigFilePath());
        m_enableLogging = config.GetInt("EnableLogging", 0);
    }
    m_lock.Unlock(LockLabel, 168);
}

bool CMySettings::SaveGlobal()
{
    m_lock.Lock(LockLabel, 220);
    WriteResult result = WriteResult::NoSection;
    {
        CSettingsSection global(GlobalFilePath(), WritePolicy::UpdateOnly);
        if (global.Found())
        {
            global.SetInt("GlobalSettings", m_globalSettings);
            global.SetInt("TelephoneLine", 1);
            global.SetInt("LockGainControl", 0);
            result = global.Save();
        }
    }
    m_lock.Unlock(LockLabel, 276);
    return result == WriteResult::Written;
}

bool CMySettings::CanSave()
{
    const std::string product = ProductFolder();
    const std::string maker = MakerFolder();
    return FolderIsWritable(product) && FolderIsWritable(maker) &&
           FileIsReplaceable(product + "global.xml") && FileIsReplaceable(maker + "voip-sip.xml") &&
           FileIsReplaceable(maker + "cloud.xml");
}
