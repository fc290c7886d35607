#pragma once
#include "config/CSettingsSection.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The device configuration files that the wizard hands to the recording
// engine and the recorder, both in the maker's configuration folder:
//
// voip-conf.xml, how the device is attached:
//   EtherMode   boolean  true = network mode (read only)
//   EtherCard   integer  index of the capture network interface
//
// voip-sip.xml, the engine's run-time switches, capture interface and phones:
//   SetupMode        boolean  true while the wizard runs
//   EnableLogging    boolean  engine logging
//   CaptureDevice    string   network interface name as the engine reports it
//   FilterOnMAC      the text "true"
//   PhoneURI_<n>     string   only when known
//   PhoneIP_<n>      string   without brackets for IPv6
//   PhonePort_<n>    string   decimal text as received
//   PhoneVLAN_<n>    integer  "%hd"; -1 when no VLAN was reported
//   PhoneMAC_<n>     string   "%02x:%02x:%02x:%02x:%02x:%02x"
// where <n> is the engine port the phone was seen on, "%d".
namespace DeviceConfiguration
{

constexpr const char* kMakerName = "Brennisk";
constexpr const char* kConfFileName = "voip-conf.xml";
constexpr const char* kSipFileName = "voip-sip.xml";

constexpr const char* kKeyEtherMode = "EtherMode";
constexpr const char* kKeyEtherCard = "EtherCard";
constexpr const char* kKeySetupMode = "SetupMode";
constexpr const char* kKeyEnableLogging = "EnableLogging";
constexpr const char* kKeyCaptureDevice = "CaptureDevice";
constexpr const char* kKeyFilterOnMAC = "FilterOnMAC";
constexpr const char* kKeyPhoneURI = "PhoneURI_";
constexpr const char* kKeyPhoneIP = "PhoneIP_";
constexpr const char* kKeyPhonePort = "PhonePort_";
constexpr const char* kKeyPhoneVLAN = "PhoneVLAN_";
constexpr const char* kKeyPhoneMAC = "PhoneMAC_";

// Full paths; the folder is created when missing.
std::string ConfigurationFolder();
std::string ConfFilePath();
std::string SipFilePath();

// A phone to record, as the phone list holds it.
struct PhoneEntry
{
    int port = 0;
    std::string uri;
    std::string ip;
    std::string portText;
    std::int16_t vlan = -1;
    std::array<std::uint8_t, 6> mac{};
};

// Start-up: voip-sip.xml is deleted and written anew with SetupMode and
// EnableLogging true.
WriteResult EnterSetupMode();
// Exit: SetupMode false and EnableLogging as given, update-only.
WriteResult LeaveSetupMode(bool recorderLogging);

// EtherMode and EtherCard of voip-conf.xml. False (both left as they were)
// when the file or its settings section is missing.
bool ReadNetworkSettings(bool& etherMode, int& etherCard);

// Network mode Next on the welcome page: voip-sip.xml is deleted and written
// anew with SetupMode, EnableLogging and CaptureDevice; then EtherCard goes
// into voip-conf.xml, update-only. The result is that of voip-conf.xml; the
// sip file's result goes to sipResult when given.
WriteResult StoreCaptureInterface(int index, const std::string& name, WriteResult* sipResult = nullptr);

// Phone page Finish: FilterOnMAC and the keys of every given phone, in order,
// update-only.
WriteResult WritePhoneEntries(const std::vector<PhoneEntry>& phones);

// Forms of the phone values as the files hold them.
std::string FormatMac(const std::array<std::uint8_t, 6>& mac);
std::string PhoneKey(const char* prefix, int port);

} // namespace DeviceConfiguration
