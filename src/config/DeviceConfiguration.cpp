/*
 * Passes the capture interface, logging switch and phones to the recording engine through two
 * settings files. RecreateSipFile starts voip-sip.xml from nothing; LeaveSetupMode and
 * WritePhoneEntries only update it, so they need it to exist with its section. voip-conf.xml is
 * never created here, only read or updated.
 */
#include "config/DeviceConfiguration.h"

#include "support/Folders.h"

#include <cstdio>

namespace DeviceConfiguration
{

std::string ConfigurationFolder()
{
    return GetConfigurationFolder(kMakerName, "", true);
}

std::string ConfFilePath()
{
    return ConfigurationFolder() + kConfFileName;
}

std::string SipFilePath()
{
    return ConfigurationFolder() + kSipFileName;
}

std::string FormatMac(const std::array<std::uint8_t, 6>& mac)
{
    // Six pairs of hex digits, five colons and the closing null make 18.
    char text[18];
    std::snprintf(text, sizeof(text), "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4],
                  mac[5]);
    return text;
}

std::string PhoneKey(const char* prefix, int port)
{
    return std::string(prefix) + std::to_string(port);
}

namespace
{

// A new file with just the setup-mode keys, as deleting the file and writing
// them with update-or-create would give, but in one replacement: a crash in
// between must not leave the engine without the file.
WriteResult RecreateSipFile(const std::string* captureDevice)
{
    // Phone entries and other keys of the old file are gone after this save, so they have to be
    // written later.
    CSettingsSection section(SipFilePath(), WritePolicy::Replace);
    section.SetBool(kKeySetupMode, true);
    section.SetBool(kKeyEnableLogging, true);
    if (captureDevice != nullptr)
        section.SetString(kKeyCaptureDevice, *captureDevice);
    return section.Save();
}

} // namespace

WriteResult EnterSetupMode()
{
    return RecreateSipFile(nullptr);
}

WriteResult LeaveSetupMode(bool recorderLogging)
{
    CSettingsSection section(SipFilePath(), WritePolicy::UpdateOnly);
    section.SetBool(kKeySetupMode, false);
    section.SetBool(kKeyEnableLogging, recorderLogging);
    return section.Save();
}

bool ReadNetworkSettings(bool& etherMode, int& etherCard)
{
    CSettingsSection section(ConfFilePath());
    if (!section.Found())
        return false;
    etherMode = section.GetBool(kKeyEtherMode, false);
    etherCard = section.GetInt(kKeyEtherCard, 0);
    return true;
}

WriteResult StoreCaptureInterface(int index, const std::string& name, WriteResult* sipResult)
{
    // The section inside is destroyed on return, so the shared document is free for voip-conf.xml
    // below. A failure here does not stop the second write.
    const WriteResult sip = RecreateSipFile(&name);
    if (sipResult != nullptr)
        *sipResult = sip;
    CSettingsSection section(ConfFilePath(), WritePolicy::UpdateOnly);
    section.SetInt(kKeyEtherCard, index);
    return section.Save();
}

WriteResult WritePhoneEntries(const std::vector<PhoneEntry>& phones)
{
    CSettingsSection section(SipFilePath(), WritePolicy::UpdateOnly);
    if (!section.Found())
        return WriteResult::NoSection;
    section.SetString(kKeyFilterOnMAC, "true");
    for (const PhoneEntry& phone : phones)
    {
        // Without a URI, one already stored for this port stays. Phones with the same port share
        // their keys, so the later one's values win.
        if (!phone.uri.empty())
            section.SetString(PhoneKey(kKeyPhoneURI, phone.port), phone.uri);
        section.SetString(PhoneKey(kKeyPhoneIP, phone.port), phone.ip);
        section.SetString(PhoneKey(kKeyPhonePort, phone.port), phone.portText);
        section.SetInt(PhoneKey(kKeyPhoneVLAN, phone.port), phone.vlan);
        section.SetString(PhoneKey(kKeyPhoneMAC, phone.port), FormatMac(phone.mac));
    }
    return section.Save();
}

} // namespace DeviceConfiguration
