#include "ConfigFixture.h"
#include "config/DeviceConfiguration.h"

namespace dc = DeviceConfiguration;

namespace
{

class DeviceTest : public ConfigTest
{
protected:
    std::string Sip() const { return MakerFolder() + "voip-sip.xml"; }
    std::string Conf() const { return MakerFolder() + "voip-conf.xml"; }
};

TEST_F(DeviceTest, PathsLieInTheMakersFolder)
{
    // The other tests plant and read files at these same paths, so a moved folder shows here
    // first.
    EXPECT_EQ(dc::SipFilePath(), Sip());
    EXPECT_EQ(dc::ConfFilePath(), Conf());
}

TEST_F(DeviceTest, SetupModeRecreatesTheSipFileAndExitUpdatesIt)
{
    // The stale phone and capture keys must be gone after entering, which shows that the file is
    // replaced and not merged.
    TempRoot::WriteFile(Sip(), SettingsXml({{"PhoneIP_3", "10.0.0.9"}, {"CaptureDevice", "eth1"}}));
    EXPECT_EQ(dc::EnterSetupMode(), WriteResult::Written);
    EXPECT_EQ(TempRoot::ReadFile(Sip()), SettingsXml({{"SetupMode", "true"}, {"EnableLogging", "true"}}));
    EXPECT_EQ(dc::LeaveSetupMode(false), WriteResult::Written);
    EXPECT_EQ(TempRoot::ReadFile(Sip()), SettingsXml({{"SetupMode", "false"}, {"EnableLogging", "false"}}));
}

TEST_F(DeviceTest, ExitLeavesAMissingOrSectionlessSipFileAlone)
{
    EXPECT_EQ(dc::LeaveSetupMode(true), WriteResult::NoSection);
    EXPECT_FALSE(TempRoot::Exists(Sip()));
    // Well-formed XML with a differently named section counts as having none, and its text must
    // survive unchanged.
    const std::string other = "<profile><section name=\"other\"/></profile>";
    TempRoot::WriteFile(Sip(), other);
    EXPECT_EQ(dc::LeaveSetupMode(true), WriteResult::NoSection);
    EXPECT_EQ(TempRoot::ReadFile(Sip()), other);
}

TEST_F(DeviceTest, NetworkSettingsReadWithDefaultsAndMissingFilesChangeNothing)
{
    // Both start values differ from the defaults false and 0, so an untouched output can be told
    // from a defaulted one.
    bool mode = true;
    int card = 7;
    EXPECT_FALSE(dc::ReadNetworkSettings(mode, card));
    EXPECT_TRUE(mode);
    EXPECT_EQ(card, 7);
    // With the section present but both keys absent, the read succeeds and overwrites true and 7
    // with false and 0.
    TempRoot::WriteFile(Conf(), SettingsXml({{"Other", "1"}}));
    EXPECT_TRUE(dc::ReadNetworkSettings(mode, card));
    EXPECT_FALSE(mode);
    EXPECT_EQ(card, 0);
    TempRoot::WriteFile(Conf(), SettingsXml({{"EtherMode", "True"}, {"EtherCard", "3"}}));
    EXPECT_TRUE(dc::ReadNetworkSettings(mode, card));
    EXPECT_TRUE(mode);
    EXPECT_EQ(card, 3);
}

TEST_F(DeviceTest, StoringTheCaptureInterfaceWritesBothFiles)
{
    TempRoot::WriteFile(Conf(), SettingsXml({{"EtherMode", "true"}, {"EtherCard", "0"}}));
    dc::EnterSetupMode();
    WriteResult sip = WriteResult::NoSection;
    // The return value reports voip-conf.xml, while the result for voip-sip.xml comes back through
    // the pointer, which may be null.
    EXPECT_EQ(dc::StoreCaptureInterface(2, "enp3s0", &sip), WriteResult::Written);
    EXPECT_EQ(sip, WriteResult::Written);
    EXPECT_EQ(TempRoot::ReadFile(Sip()),
              SettingsXml({{"SetupMode", "true"}, {"EnableLogging", "true"}, {"CaptureDevice", "enp3s0"}}));
    EXPECT_EQ(TempRoot::ReadFile(Conf()), SettingsXml({{"EtherMode", "true"}, {"EtherCard", "2"}}));
}

TEST_F(DeviceTest, WithoutNetworkFileTheInterfaceIndexIsNotStored)
{
    // Setup mode was not entered here, yet voip-sip.xml appears with the setup-mode keys: storing
    // an interface creates it when missing. The empty name becomes an empty element.
    EXPECT_EQ(dc::StoreCaptureInterface(0, "", nullptr), WriteResult::NoSection);
    EXPECT_FALSE(TempRoot::Exists(Conf()));
    EXPECT_EQ(TempRoot::ReadFile(Sip()),
              SettingsXml({{"SetupMode", "true"}, {"EnableLogging", "true"}, {"CaptureDevice", ""}}));
}

TEST_F(DeviceTest, InterfaceNamesFromTheEngineCannotBreakTheFile)
{
    // XML 1.0 forbids the character 0x01, and 0xfe never occurs in UTF-8. Together they leave one
    // U+FFFD, and the angle brackets are escaped.
    dc::StoreCaptureInterface(0, "eth\x01\xfe<0>", nullptr);
    const std::string text = TempRoot::ReadFile(Sip());
    EXPECT_TRUE(ParsesStrictly(text));
    EXPECT_NE(text.find("<CaptureDevice>eth\xEF\xBF\xBD&lt;0&gt;</CaptureDevice>"), std::string::npos)
        << text;
}

TEST_F(DeviceTest, PhoneEntriesAreWrittenInOrderWithTheirForms)
{
    dc::EnterSetupMode();
    dc::PhoneEntry first;
    first.port = 12;
    first.ip = "10.0.0.5";
    first.portText = "5060";
    first.mac = {0x02, 0x00, 0x00, 0xaa, 0xbb, 0xcc};
    dc::PhoneEntry second;
    second.port = 3;
    second.uri = "sip:201@pbx";
    second.ip = "fe80::1";
    second.portText = "5062";
    second.vlan = static_cast<std::int16_t>(100);
    // Port 12 stays ahead of port 3, so entries keep the caller's order. The first has no URI and
    // gets no PhoneURI_12; an unset VLAN is written as -1 and an unset MAC as zeros.
    EXPECT_EQ(dc::WritePhoneEntries({first, second}), WriteResult::Written);
    EXPECT_EQ(TempRoot::ReadFile(Sip()), SettingsXml({{"SetupMode", "true"},
                                                      {"EnableLogging", "true"},
                                                      {"FilterOnMAC", "true"},
                                                      {"PhoneIP_12", "10.0.0.5"},
                                                      {"PhonePort_12", "5060"},
                                                      {"PhoneVLAN_12", "-1"},
                                                      {"PhoneMAC_12", "02:00:00:aa:bb:cc"},
                                                      {"PhoneURI_3", "sip:201@pbx"},
                                                      {"PhoneIP_3", "fe80::1"},
                                                      {"PhonePort_3", "5062"},
                                                      {"PhoneVLAN_3", "100"},
                                                      {"PhoneMAC_3", "00:00:00:00:00:00"}}));
    // A second finish updates the same elements.
    first.ip = "10.0.0.6";
    EXPECT_EQ(dc::WritePhoneEntries({first}), WriteResult::Written);
    // Finding PhonePort_12 directly after the new address shows that the value changed in place
    // and was not appended.
    EXPECT_NE(TempRoot::ReadFile(Sip()).find("<PhoneIP_12>10.0.0.6</PhoneIP_12>\n        <PhonePort_12>"),
              std::string::npos);
    EXPECT_EQ(dc::LeaveSetupMode(true), WriteResult::Written);
    // Phone 3 was not in the second list, yet it outlasts both that write and leaving setup mode.
    EXPECT_NE(TempRoot::ReadFile(Sip()).find("<PhoneMAC_3>"), std::string::npos);
}

TEST_F(DeviceTest, PhonesAreNotWrittenWhenTheSipFileWasDeleted)
{
    dc::EnterSetupMode();
    std::filesystem::remove(Sip());
    dc::PhoneEntry phone;
    phone.port = 1;
    // Unlike storing an interface, writing phones does not recreate a missing file.
    EXPECT_EQ(dc::WritePhoneEntries({phone}), WriteResult::NoSection);
    EXPECT_EQ(dc::LeaveSetupMode(false), WriteResult::NoSection);
    EXPECT_FALSE(TempRoot::Exists(Sip()));
}

} // namespace
