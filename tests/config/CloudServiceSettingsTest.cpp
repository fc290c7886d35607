/*
 * Checks CloudServiceSettings, which loads its values from cloud.xml, normalises them, and writes
 * the full set back on Save, together with CFieldKey, which reads the key for the two password
 * fields. The fixture installs a valid key file before each test; a test then plants a cloud.xml,
 * constructs the settings object, which loads it, and inspects getters, saved file and log.
 * Without a usable key the passwords read as empty, their stored forms stay untouched and Save
 * returns false. Later tests pin the exact bytes of the file and show that a save replaces it in
 * one step.
 */
#include "config/CloudServiceSettings.h"
#include "ConfigFixture.h"
#include "FileSizeLimit.h"
#include "config/CFieldKey.h"
#include "platform/Registry.h"

#include <regex>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Sixteen characters; the key file tests below refuse both a shorter and a longer text.
const char TestKey[] = "Corvane-Test-Key";
// The stored forms of "secret" and of the empty text under TestKey; see
// CipherTest for how they were computed independently.
const char StoredSecret[] = "YH7GXC26Y5CVO91YJ78NY56LC0";
// An empty password is stored as text of its own, so the expected files below show this value and
// not an empty element.
const char StoredEmpty[] = "2AAX8MY99H29B4SHY4EMXMCKF1";

class CloudTest : public ConfigTest
{
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        WriteKey(TestKey, 0600);
    }
    void WriteKey(const std::string& content, mode_t mode) const
    {
        ASSERT_TRUE(TempRoot::WriteFile(KeyFile(), content));
        // The mode is set after writing, so that it does not depend on the umask. The tests rely
        // on it exactly, because access bits decide whether the key is accepted.
        ASSERT_EQ(chmod(KeyFile().c_str(), mode), 0);
    }
    std::string KeyFile() const { return m_root.SystemConfig() + "/Brennisk/field.key"; }
    std::string File() const { return MakerFolder() + "cloud.xml"; }
    void WriteCloud(const std::vector<std::pair<std::string, std::string>>& keys) const
    {
        TempRoot::WriteFile(File(), SettingsXml(keys));
    }
    // The keys of the saved file in order, with their texts.
    std::vector<std::pair<std::string, std::string>> SavedKeys() const
    {
        std::vector<std::pair<std::string, std::string>> keys;
        const std::string text = TempRoot::ReadFile(File());
        // Matches either an element with plain text, whose end tag must repeat the name, or an
        // empty element. The profile and section tags carry attributes and so do not match.
        // Entities in the text are left as they stand in the file.
        const std::regex element(R"(<(\w+)>([^<]*)</\1>|<(\w+)/>)");
        // The default-constructed second iterator marks the end. For an empty element group 1 is
        // unmatched, so the name comes from group 3 and group 2 yields an empty text.
        for (std::sregex_iterator it(text.begin(), text.end(), element), end; it != end; ++it)
            keys.emplace_back((*it)[1].matched ? (*it)[1].str() : (*it)[3].str(), (*it)[2].str());
        return keys;
    }
    std::string Saved(const std::string& key) const
    {
        for (const auto& [name, value] : SavedKeys())
        {
            if (name == key)
                return value;
        }
        // Cannot be mistaken for a stored text, since the pattern above stops at the first opening
        // angle bracket.
        return "<absent>";
    }
};

TEST_F(CloudTest, NothingStoredGivesTheDefaults)
{
    CloudServiceSettings s;
    EXPECT_FALSE(s.GetEnabled());
    EXPECT_EQ(s.GetRecordOn(), 0);
    EXPECT_EQ(s.GetServerName(), "cloud.brennisk.com");
    EXPECT_EQ(s.GetServerProtocol(), 1);
    EXPECT_EQ(s.GetServerPort(), 80);
    EXPECT_EQ(s.GetEventScript(), "listen_event.php");
    EXPECT_EQ(s.GetClientRetransmitDelay(), 5);
    EXPECT_EQ(s.GetStagingArea(), m_root.CommonAppData() + "/Brennisk/css-stage");
    EXPECT_EQ(s.GetUploadTimeout(), 0);
    EXPECT_EQ(s.GetProxyAddress(), 0u);
    EXPECT_EQ(s.GetPassword(), "");
    // A missing cloud.xml is a normal state and must leave no trace in the log.
    EXPECT_EQ(LogText(), "");
}

TEST_F(CloudTest, DefaultHostNameIsAnInstallationSetting)
{
    ASSERT_TRUE(CRegistryKey::WriteString(Hive::LocalMachine, CloudServiceSettings::kDefaultsKeyPath,
                                          "CloudServerName", "backup.example.net"));
    EXPECT_EQ(CloudServiceSettings().GetServerName(), "backup.example.net");
    // The same registry value now holds a blank, a slash and angle brackets, which no host name
    // may contain, so the built-in name is used again.
    ASSERT_TRUE(CRegistryKey::WriteString(Hive::LocalMachine, CloudServiceSettings::kDefaultsKeyPath,
                                          "CloudServerName", "evil host/<x>"));
    EXPECT_EQ(CloudServiceSettings().GetServerName(), "cloud.brennisk.com");
}

TEST_F(CloudTest, LoadInterpretsEveryStoredForm)
{
    // Covers forms that are read differently from one another: Enabled accepts TRUE, while
    // UseProxy needs lower case and stays false. ProxyPort is cut to 16 bits, so 70000 - 65536
    // gives 4464.
    WriteCloud({{"Enabled", "TRUE"},
                {"UseProxy", "TRUE"},
                {"UseWindowsProxyProfile", "true"},
                {"ServerProtocol", "https"},
                {"ServerName", "srv.example"},
                {"SiteCode", "S-1"},
                {"UserName", "user"},
                {"Password", StoredSecret},
                {"ProxyPassword", StoredEmpty},
                {"ProxyPort", "70000"},
                {"StagingArea", "/srv/stage"},
                {"UploadTimeout", "30"},
                {"ClientRetransmitDelay", "9"}});
    CloudServiceSettings s;
    EXPECT_TRUE(s.GetEnabled());
    EXPECT_FALSE(s.GetUseProxy());
    EXPECT_TRUE(s.GetUseWindowsProxyProfile());
    EXPECT_EQ(s.GetServerProtocol(), 2);
    // No ServerPort is stored, so the port follows from the protocol.
    EXPECT_EQ(s.GetServerPort(), 443);
    EXPECT_EQ(s.GetServerName(), "srv.example");
    EXPECT_EQ(s.GetSiteCode(), "S-1");
    // StoredSecret is decrypted with the key the fixture installed.
    EXPECT_EQ(s.GetPassword(), "secret");
    EXPECT_EQ(s.GetProxyPassword(), "");
    EXPECT_EQ(s.GetProxyPort(), 4464);
    EXPECT_EQ(s.GetStagingArea(), "/srv/stage");
    EXPECT_EQ(s.GetUploadTimeout(), 30);
    EXPECT_EQ(s.GetClientRetransmitDelay(), 9);
}

TEST_F(CloudTest, ProtocolAndPortNormalisation)
{
    // Protocol names are matched exactly, so HTTPS and gopher fall back to http. A port that is
    // missing, 0 or 65535 is replaced by the protocol's own port, which is why ftp with 65535
    // gives 21; 65534 and 2121 are kept.
    const struct
    {
        const char* protocol;
        const char* port;
        int id;
        int expectedPort;
    } cases[] = {
        {"https", nullptr, 2, 443},  {"HTTPS", nullptr, 1, 80}, {"ftp", "65535", 3, 21},
        {"http", "65534", 1, 65534}, {"gopher", "0", 1, 80},    {"ftp", "2121", 3, 2121},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.protocol) + " " + (c.port ? c.port : "-"));
        std::vector<std::pair<std::string, std::string>> keys{{"ServerProtocol", c.protocol}};
        // A null port leaves the key out of the file, which is a different case from an empty or
        // zero value.
        if (c.port != nullptr)
            keys.emplace_back("ServerPort", c.port);
        WriteCloud(keys);
        CloudServiceSettings s;
        EXPECT_EQ(s.GetServerProtocol(), c.id);
        EXPECT_EQ(s.GetServerPort(), c.expectedPort);
    }
}

TEST_F(CloudTest, ProxyAddressForms)
{
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"192.168.1.10", 0xC0A8010A},
        {"192.168.1.300", 0xC0A8012C},
        {"192.168.1", 0},
        {"192-168-1-10", 0xC0A8010A},
        {" 10 . 0 . 0 . 5", 0x0A000005},
        {"a.b.c.d", 0},
        {"", 0},
    };
    for (const auto& [text, address] : cases)
    {
        WriteCloud({{"ProxyAddress", text}});
        EXPECT_EQ(CloudServiceSettings().GetProxyAddress(), address) << text;
    }
    EXPECT_EQ(CloudServiceSettings::FormatAddress(0xC0A8012C), "192.168.1.44");
}

TEST_F(CloudTest, RecordOnTokensAndTheirSyntaxErrors)
{
    // outgoing counts 2, incoming 4 and lost 16, in any letter case, so lost with incoming makes
    // 20. Empty tokens are skipped without a message. Tokens are not trimmed: the one with a
    // leading blank is reported and ignored, and the remaining outgoing gives 2.
    const struct
    {
        const char* text;
        int bits;
        const char* logged;
    } cases[] = {
        {"Incoming;OUTGOING", 6, nullptr},
        {";;incoming;", 4, nullptr},
        {" incoming;outgoing", 2, "Token: ' incoming'."},
        {"lost;bogus;incoming", 20, "Token: 'bogus'."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Removes the log of the previous round; otherwise a row that expects an empty log would
        // see the message of an earlier one.
        std::filesystem::remove(m_logFolder + "Test.txt");
        WriteCloud({{"RecordOn", c.text}});
        CloudServiceSettings s;
        EXPECT_EQ(s.GetRecordOn(), c.bits);
        if (c.logged == nullptr)
            EXPECT_EQ(LogText(), "");
        else
            EXPECT_NE(
                LogText().find(std::string("CloudServiceSettings: Syntax error in setting for parameter "
                                           "'RecordOn'. ") +
                               c.logged + "\n"),
                std::string::npos)
                << LogText();
    }
}

TEST_F(CloudTest, SaveWritesEveryKeyInOrderAndKeepsTheLostBit)
{
    WriteCloud({{"RecordOn", "lost;Incoming;OUTGOING"}});
    CloudServiceSettings s;
    // The values are already in memory, so with the file gone Save has to write all keys itself,
    // in its own order. The lost bit can now come only from what was loaded.
    std::filesystem::remove(File());
    s.SetUserName("user");
    s.SetPassword("secret");
    s.SetProxyAddress(0xC0A8012C);
    s.SetProxyPort(8080);
    s.SetUseProxy(true);
    EXPECT_TRUE(s.Save());
    // RecordOn is written in a fixed order with a separator after the last token, whatever order
    // and letter case it was read in. The password fields appear in their stored form, the empty
    // one included.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Enabled", "false"},
        {"ServerName", "cloud.brennisk.com"},
        {"ServerProtocol", "http"},
        {"SiteCode", ""},
        {"ServerPort", "80"},
        {"EventScript", "listen_event.php"},
        {"UserName", "user"},
        {"Password", StoredSecret},
        {"ClientRetransmitDelay", "5"},
        {"UseProxy", "true"},
        {"UseWindowsProxyProfile", "false"},
        {"ProxyUserName", ""},
        {"ProxyPassword", StoredEmpty},
        {"ProxyAddress", "192.168.1.44"},
        {"ProxyPort", "8080"},
        {"RecordOn", "outgoing;incoming;lost;"},
        {"StagingArea", m_root.CommonAppData() + "/Brennisk/css-stage"},
        {"UploadTimeout", "0"},
    };
    EXPECT_EQ(SavedKeys(), expected);
    // What was saved loads back as it was.
    CloudServiceSettings again;
    EXPECT_EQ(again.GetPassword(), "secret");
    // The three bits together make 22, so lost survives although no setter in this test touched
    // it.
    EXPECT_EQ(again.GetRecordOn(), 2 | 4 | 16);
    EXPECT_EQ(again.GetProxyAddress(), 0xC0A8012Cu);
}

TEST_F(CloudTest, RecordOnBitsChangeOneAtATime)
{
    CloudServiceSettings s;
    // SetRecordOn and IsRecordOn take a bit's position, while GetRecordOn returns the mask.
    // Position 4 is lost and position 2 is incoming, so the mask goes 16, 20, 4.
    s.SetRecordOn(CloudServiceSettings::RecordLost, true);
    s.SetRecordOn(CloudServiceSettings::RecordIncoming, true);
    s.SetRecordOn(CloudServiceSettings::RecordLost, false);
    EXPECT_TRUE(s.IsRecordOn(2));
    EXPECT_FALSE(s.IsRecordOn(4));
    EXPECT_FALSE(s.IsRecordOn(1));
    // A position out of range changes nothing: the mask stays at 4.
    s.SetRecordOn(99, true);
    EXPECT_EQ(s.GetRecordOn(), 4);
}

TEST_F(CloudTest, AnEmptyUserNameClearsThePasswordBeforeSaving)
{
    CloudServiceSettings s;
    // The user name is still empty, so Save drops the password, in the object as well as in the
    // file, and still reports success.
    s.SetPassword("secret");
    EXPECT_TRUE(s.Save());
    EXPECT_EQ(Saved("Password"), StoredEmpty);
    EXPECT_EQ(s.GetPassword(), "");
}

TEST_F(CloudTest, AnUnreadableFieldIsLoggedAndReadsEmpty)
{
    // Differs from StoredSecret in the last character alone, which is enough to make the field
    // unreadable. The log names the key, and the password reads as empty.
    WriteCloud({{"UserName", "user"}, {"Password", "YH4NUA83W4WOW52FQ55CE76BCU"}});
    CloudServiceSettings s;
    EXPECT_EQ(s.GetPassword(), "");
    EXPECT_NE(
        LogText().find("*** ERROR *** CloudServiceSettings: Unreadable encrypted field in configuration. "
                       "name: Password.\n"),
        std::string::npos)
        << LogText();
}

TEST_F(CloudTest, KeyFileProblemsAreRefusedAndLogged)
{
    // The group may read the key, but others may not, and neither may write it. A single line feed
    // at the end is accepted and is not part of the key. A longer text is refused and not cut to
    // size. The row with the control character has the right length, so it fails because of that
    // character alone.
    const struct
    {
        const char* content;
        mode_t mode;
        CFieldKey::Status status;
    } cases[] = {
        {"Corvane-Test-Key", 0600, CFieldKey::Status::Valid},
        {"Corvane-Test-Key\n", 0640, CFieldKey::Status::Valid},
        {"Corvane-Test-Key\n", 0644, CFieldKey::Status::Readable},
        {"Corvane-Test-Key", 0604, CFieldKey::Status::Readable},
        {"Corvane-Test-Key", 0620, CFieldKey::Status::Writable},
        {"Corvane-Test-Key", 0602, CFieldKey::Status::Writable},
        {"short", 0600, CFieldKey::Status::Malformed},
        {"Corvane-Test-Key-longer", 0600, CFieldKey::Status::Malformed},
        {"Corvane\x01Test-Key", 0600, CFieldKey::Status::Malformed},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.content);
        WriteKey(c.content, c.mode);
        // Starts with old text, so the check shows that a refused key empties the argument and
        // does not leave an earlier key in it.
        std::string key = "old";
        EXPECT_EQ(CFieldKey::Read(key), c.status);
        EXPECT_EQ(key, c.status == CFieldKey::Status::Valid ? TestKey : "");
    }
    // A key that others can read is refused, and the log says why.
    WriteKey(TestKey, 0644);
    std::string refused;
    EXPECT_FALSE(CFieldKey::ReadLogged(refused));
    EXPECT_EQ(refused, "");
    EXPECT_NE(LogText().find("*** ERROR *** CloudServiceSettings: Field key file " + KeyFile() +
                             " refused: others may read it.\n"),
              std::string::npos)
        << LogText();
    std::filesystem::remove(KeyFile());
    std::string key;
    EXPECT_EQ(CFieldKey::Read(key), CFieldKey::Status::Missing);
    // Something that exists but is no regular file counts as Malformed, unlike a path with nothing
    // there, which is Missing.
    std::filesystem::create_directories(KeyFile());
    EXPECT_EQ(CFieldKey::Read(key), CFieldKey::Status::Malformed);
}

// Without a usable key nothing is ever stored in clear: the encrypted keys
// keep what they held and Save says it failed.
TEST_F(CloudTest, WithoutAValidKeyPasswordsAreNeverWrittenAndSaveReportsIt)
{
    WriteCloud({{"UserName", "user"}, {"Password", StoredSecret}});
    // The key text is still right, but others may read and write the file, so it is refused on its
    // mode alone.
    WriteKey(TestKey, 0666);
    CloudServiceSettings s;
    EXPECT_EQ(s.GetPassword(), "");
    // Taken before the setters and Save run, so both messages must come from loading.
    const std::string log = LogText();
    EXPECT_NE(log.find("Field key file " + KeyFile() + " refused"), std::string::npos) << log;
    EXPECT_NE(log.find("Unreadable encrypted field in configuration. name: Password."), std::string::npos);

    s.SetPassword("hunter2-password");
    s.SetProxyPassword("proxy-secret");
    s.SetProxyUserName("proxy");
    // False does not mean that nothing was written: the proxy user name below reaches the file,
    // while the password fields are skipped.
    EXPECT_FALSE(s.Save());
    EXPECT_EQ(Saved("Password"), StoredSecret);
    // The file held no ProxyPassword, and none is added, not even an empty one, since that could
    // pass for a stored value.
    EXPECT_EQ(Saved("ProxyPassword"), "<absent>");
    EXPECT_EQ(Saved("ProxyUserName"), "proxy");
    // Both the file and the log are searched, for the new passwords as well as for the key.
    for (const std::string& text : {TempRoot::ReadFile(File()), LogText()})
    {
        EXPECT_EQ(text.find("hunter2"), std::string::npos);
        EXPECT_EQ(text.find("proxy-secret"), std::string::npos);
        EXPECT_EQ(text.find(TestKey), std::string::npos);
    }
}

TEST_F(CloudTest, TextsFromOutsideCannotBreakTheFile)
{
    CloudServiceSettings s;
    // Control characters are dropped, markup characters come back unchanged through escaping, and
    // the byte 0xff returns as U+FFFD.
    s.SetSiteCode("site\x01\x02<&>\xff");
    s.SetUserName("user\x1b");
    EXPECT_TRUE(s.Save());
    EXPECT_TRUE(ParsesStrictly(TempRoot::ReadFile(File())));
    CloudServiceSettings again;
    EXPECT_EQ(again.GetSiteCode(), "site<&>\xEF\xBF\xBD");
    EXPECT_EQ(again.GetUserName(), "user");
}

} // namespace

namespace
{

// The bytes of cloud.xml after Save, pinned: the recorder service reads this
// file, so how it is written must not drift.
class CloudBytesTest : public CloudTest
{
protected:
    // Sets most values and leaves EventScript, ClientRetransmitDelay, UseProxy and ProxyPassword
    // at their defaults, so the expected files show both kinds. The user name must not be empty,
    // or Save would clear the password.
    static void Fill(CloudServiceSettings& s)
    {
        s.SetEnabled(true);
        s.SetServerName("backup.example.net");
        s.SetServerProtocol(CloudServiceSettings::ProtocolHttps);
        // Port 0 asks for the protocol's own port, so 443 appears in the file.
        s.SetServerPort(0);
        s.SetSiteCode("Site <7> & \"more\"");
        s.SetUserName("user");
        s.SetPassword("secret");
        s.SetUseWindowsProxyProfile(true);
        s.SetProxyUserName("proxy");
        s.SetProxyAddress(0x0A000001);
        s.SetProxyPort(3128);
        s.SetRecordOnBits(2 | 4);
        s.SetStagingArea("/srv/stage");
        s.SetUploadTimeout(30);
    }
};

TEST_F(CloudBytesTest, ANewFileListsEveryKeyInSaveOrder)
{
    CloudServiceSettings s;
    Fill(s);
    EXPECT_TRUE(s.Save());
    // Angle brackets and the ampersand are escaped in text, while double quotes stay as they are.
    EXPECT_EQ(TempRoot::ReadFile(File()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<profile version=\"1\">\n"
              "    <section name=\"settings\">\n"
              "        <Enabled>true</Enabled>\n"
              "        <ServerName>backup.example.net</ServerName>\n"
              "        <ServerProtocol>https</ServerProtocol>\n"
              "        <SiteCode>Site &lt;7&gt; &amp; \"more\"</SiteCode>\n"
              "        <ServerPort>443</ServerPort>\n"
              "        <EventScript>listen_event.php</EventScript>\n"
              "        <UserName>user</UserName>\n"
              "        <Password>YH7GXC26Y5CVO91YJ78NY56LC0</Password>\n"
              "        <ClientRetransmitDelay>5</ClientRetransmitDelay>\n"
              "        <UseProxy>false</UseProxy>\n"
              "        <UseWindowsProxyProfile>true</UseWindowsProxyProfile>\n"
              "        <ProxyUserName>proxy</ProxyUserName>\n"
              "        <ProxyPassword>2AAX8MY99H29B4SHY4EMXMCKF1</ProxyPassword>\n"
              "        <ProxyAddress>10.0.0.1</ProxyAddress>\n"
              "        <ProxyPort>3128</ProxyPort>\n"
              "        <RecordOn>outgoing;incoming;</RecordOn>\n"
              "        <StagingArea>/srv/stage</StagingArea>\n"
              "        <UploadTimeout>30</UploadTimeout>\n"
              "    </section>\n"
              "</profile>\n");
}

TEST_F(CloudBytesTest, AnExistingFileKeepsItsOrderItsOtherKeysAndSectionsAndItsByteOrderMark)
{
    // The settings section has its own order, an extra key with an attribute, an empty Password
    // and a comment inside Enabled. The other section has a ServerName too, which must not be
    // touched.
    TempRoot::WriteFile(File(),
                        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- kept -->\n<root version=\"7\">\n"
                        "<section name=\"other\"><ServerName>x</ServerName></section>\n"
                        "<section name=\"settings\">\n  <UploadTimeout>9</UploadTimeout>\n"
                        "  <Extra a=\"b\">keep</Extra>\n  <Password/>\n  <ServerName>old</ServerName>\n"
                        "  <Enabled>false<!-- c --></Enabled>\n</section>\n</root>\n");
    CloudServiceSettings s;
    Fill(s);
    EXPECT_TRUE(s.Save());
    // Keys already there are filled in place and missing ones follow in save order, so
    // ServerProtocol comes right after Enabled. The comment above the root, the root's name and
    // version and the extra key survive; the comment inside Enabled goes with the replaced text.
    // Indentation is laid out anew, and the declaration gains its encoding.
    EXPECT_EQ(TempRoot::ReadFile(File()),
              "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!-- kept -->\n"
              "<root version=\"7\">\n"
              "    <section name=\"other\">\n"
              "        <ServerName>x</ServerName>\n"
              "    </section>\n"
              "    <section name=\"settings\">\n"
              "        <UploadTimeout>30</UploadTimeout>\n"
              "        <Extra a=\"b\">keep</Extra>\n"
              "        <Password>YH7GXC26Y5CVO91YJ78NY56LC0</Password>\n"
              "        <ServerName>backup.example.net</ServerName>\n"
              "        <Enabled>true</Enabled>\n"
              "        <ServerProtocol>https</ServerProtocol>\n"
              "        <SiteCode>Site &lt;7&gt; &amp; \"more\"</SiteCode>\n"
              "        <ServerPort>443</ServerPort>\n"
              "        <EventScript>listen_event.php</EventScript>\n"
              "        <UserName>user</UserName>\n"
              "        <ClientRetransmitDelay>5</ClientRetransmitDelay>\n"
              "        <UseProxy>false</UseProxy>\n"
              "        <UseWindowsProxyProfile>true</UseWindowsProxyProfile>\n"
              "        <ProxyUserName>proxy</ProxyUserName>\n"
              "        <ProxyPassword>2AAX8MY99H29B4SHY4EMXMCKF1</ProxyPassword>\n"
              "        <ProxyAddress>10.0.0.1</ProxyAddress>\n"
              "        <ProxyPort>3128</ProxyPort>\n"
              "        <RecordOn>outgoing;incoming;</RecordOn>\n"
              "        <StagingArea>/srv/stage</StagingArea>\n"
              "    </section>\n"
              "</root>\n");
}

TEST_F(CloudBytesTest, WithoutAValidKeyTheEncryptedKeysKeepWhatTheyHeld)
{
    // ProxyPassword is present and Password is absent, so one run shows both outcomes: the first
    // keeps its stored text and its place, and the second gets no element. The plain keys are
    // updated around them.
    WriteCloud({{"ProxyPassword", StoredSecret}, {"SiteCode", "a"}});
    WriteKey(TestKey, 0666);
    CloudServiceSettings s;
    Fill(s);
    EXPECT_FALSE(s.Save());
    EXPECT_EQ(TempRoot::ReadFile(File()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<profile version=\"1\">\n"
              "    <section name=\"settings\">\n"
              "        <ProxyPassword>YH7GXC26Y5CVO91YJ78NY56LC0</ProxyPassword>\n"
              "        <SiteCode>Site &lt;7&gt; &amp; \"more\"</SiteCode>\n"
              "        <Enabled>true</Enabled>\n"
              "        <ServerName>backup.example.net</ServerName>\n"
              "        <ServerProtocol>https</ServerProtocol>\n"
              "        <ServerPort>443</ServerPort>\n"
              "        <EventScript>listen_event.php</EventScript>\n"
              "        <UserName>user</UserName>\n"
              "        <ClientRetransmitDelay>5</ClientRetransmitDelay>\n"
              "        <UseProxy>false</UseProxy>\n"
              "        <UseWindowsProxyProfile>true</UseWindowsProxyProfile>\n"
              "        <ProxyUserName>proxy</ProxyUserName>\n"
              "        <ProxyAddress>10.0.0.1</ProxyAddress>\n"
              "        <ProxyPort>3128</ProxyPort>\n"
              "        <RecordOn>outgoing;incoming;</RecordOn>\n"
              "        <StagingArea>/srv/stage</StagingArea>\n"
              "        <UploadTimeout>30</UploadTimeout>\n"
              "    </section>\n"
              "</profile>\n");
}

} // namespace

namespace
{

// Finish on the cloud page replaces cloud.xml once, with every key: a kill at
// any moment leaves it entirely old or entirely new.
TEST_F(CloudBytesTest, SaveReplacesTheFileOnceAndAFailedSaveChangesNothing)
{
    CloudServiceSettings s;
    Fill(s);
    ASSERT_TRUE(s.Save());
    const std::string old = TempRoot::ReadFile(File());

    // Created after the first save, so that the replacements counted are those of the second.
    // Non-blocking mode makes read fail once the queue is empty, which ends the loop below;
    // otherwise it would wait forever.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, MakerFolder().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    s.SetServerName("other.example.net");
    s.SetPassword("changed");
    ASSERT_TRUE(s.Save());
    int replaced = 0;
    // The buffer is read as inotify_event records, so it needs their alignment.
    alignas(inotify_event) char buffer[8192];
    ssize_t got = 0;
    while ((got = read(watch, buffer, sizeof buffer)) > 0)
    {
        for (char* p = buffer; p < buffer + got;)
        {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            // Counts renames onto cloud.xml. A file rewritten in place raises IN_CLOSE_WRITE
            // instead, which would leave the count at 0. The name is present only when len is not
            // zero.
            if ((event->mask & IN_MOVED_TO) != 0 && event->len > 0 && std::string(event->name) == "cloud.xml")
                ++replaced;
            // Records differ in length: a fixed header and then len bytes for the name, padding
            // included.
            p += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    // One replacement for the whole set of keys; saving key by key would show as several.
    EXPECT_EQ(replaced, 1);
    const std::string changed = TempRoot::ReadFile(File());
    EXPECT_NE(changed.find("other.example.net"), std::string::npos);

    // A disk that fills up during the save: the file stays as it was, whole.
    s.SetSiteCode(std::string(64 * 1024, 's'));
    bool result = true;
    {
        // The site code of 64 KiB cannot fit under 4096 bytes, so this save has to fail partway.
        const FileSizeLimit full(4096);
        ASSERT_TRUE(full.Applied());
        result = s.Save();
    }
    EXPECT_FALSE(result);
    // Compared with the result of the second save, the last one that succeeded; the check below
    // confirms that it differs from the first.
    EXPECT_EQ(TempRoot::ReadFile(File()), changed);
    EXPECT_NE(old, changed);
}

} // namespace
