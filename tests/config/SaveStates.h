#pragma once
// Two complete states of the configuration files that the kill test and its
// saving program write in turn: cloud.xml as the cloud page's Finish saves it,
// voip-sip.xml as start-up and the phone page's Finish write it, and a value
// in the user's registry hive.

#include "config/CloudServiceSettings.h"
#include "config/DeviceConfiguration.h"
#include "platform/Registry.h"

#include <string>

namespace SaveStates
{

constexpr const char* kRegistryKey = "Software\\Brennisk\\Corvane Setup Wizard";

// Writes every file in state 0 or 1; true when every write succeeded.
inline bool Write(CloudServiceSettings& cloud, int state)
{
    const std::string tag = state == 0 ? "old" : "new";
    cloud.SetEnabled(state == 1);
    cloud.SetServerName(tag + ".backup.example.net");
    cloud.SetUserName(tag + "-user");
    cloud.SetPassword(tag + "-password");
    cloud.SetProxyUserName(tag + "-proxy");
    cloud.SetProxyPassword(tag + "-proxy-password");
    cloud.SetProxyPort(static_cast<std::uint16_t>(3128 + state));
    cloud.SetSiteCode(std::string(200, state == 0 ? 'o' : 'n'));
    bool ok = cloud.Save();

    ok = DeviceConfiguration::EnterSetupMode() == WriteResult::Written && ok;
    DeviceConfiguration::PhoneEntry phone;
    phone.port = 3;
    phone.ip = state == 0 ? "10.0.0.5" : "10.0.0.6";
    phone.portText = "5060";
    phone.mac = {2, 0, 0, 0xaa, 0xbb, static_cast<std::uint8_t>(0xc0 + state)};
    ok = DeviceConfiguration::WritePhoneEntries({phone}) == WriteResult::Written && ok;

    ok = CRegistryKey::WriteString(Hive::CurrentUser, kRegistryKey, "State", tag) && ok;
    return ok;
}

} // namespace SaveStates
