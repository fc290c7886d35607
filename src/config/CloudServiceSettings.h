#pragma once
#include "config/CSettings.h"

#include <cstdint>
#include <string>

// The cloud backup settings in cloud.xml, which the recorder service reads.
// Loaded once at construction; Save rewrites every key. The two passwords
// are plain in memory and stored only encrypted under the field key.
// Reached through Singleton<CloudServiceSettings>.
class CloudServiceSettings : public CSettings
{
public:
    enum Protocol
    {
        ProtocolHttp = 1,
        ProtocolHttps = 2,
        ProtocolFtp = 3
    };
    enum RecordOnToken
    {
        RecordOutgoing = 1,
        RecordIncoming = 2,
        RecordLost = 4
    };

    CloudServiceSettings();
    ~CloudServiceSettings() override;

    void Load();
    void Normalize();
    // Normalises and writes every key into one new version of cloud.xml,
    // saved once. False when the file could not be written or an encrypted
    // field could not be encrypted (no valid field key); such a field is
    // left as it was in the file, never written in clear.
    bool Save();
    // As Save, but true when cloud.xml was written: secretsKept then tells
    // that the encrypted fields kept what the file held; error says why
    // nothing was written.
    bool Save(std::string& error, bool& secretsKept);

    bool SetEncrypted(const std::string& key, const std::string& plaintext);
    std::string GetEncrypted(const std::string& key);

    bool IsRecordOn(int id) const;
    void SetRecordOn(int id, bool on);

    bool GetEnabled() const { return m_enabled; }
    void SetEnabled(bool value) { m_enabled = value; }
    int GetRecordOn() const { return m_recordOn; }
    void SetRecordOnBits(int value) { m_recordOn = value; }
    const std::string& GetSiteCode() const { return m_siteCode; }
    void SetSiteCode(const std::string& value) { m_siteCode = value; }
    const std::string& GetServerName() const { return m_serverName; }
    void SetServerName(const std::string& value) { m_serverName = value; }
    int GetServerProtocol() const { return m_serverProtocol; }
    void SetServerProtocol(int value) { m_serverProtocol = value; }
    std::uint16_t GetServerPort() const { return m_serverPort; }
    void SetServerPort(std::uint16_t value) { m_serverPort = value; }
    const std::string& GetEventScript() const { return m_eventScript; }
    void SetEventScript(const std::string& value) { m_eventScript = value; }
    const std::string& GetUserName() const { return m_userName; }
    void SetUserName(const std::string& value) { m_userName = value; }
    const std::string& GetPassword() const { return m_password; }
    void SetPassword(const std::string& value) { m_password = value; }
    int GetClientRetransmitDelay() const { return m_clientRetransmitDelay; }
    void SetClientRetransmitDelay(int value) { m_clientRetransmitDelay = value; }
    const std::string& GetStagingArea() const { return m_stagingArea; }
    void SetStagingArea(const std::string& value) { m_stagingArea = value; }
    int GetUploadTimeout() const { return m_uploadTimeout; }
    void SetUploadTimeout(int value) { m_uploadTimeout = value; }
    const std::string& GetProxyUserName() const { return m_proxyUserName; }
    void SetProxyUserName(const std::string& value) { m_proxyUserName = value; }
    const std::string& GetProxyPassword() const { return m_proxyPassword; }
    void SetProxyPassword(const std::string& value) { m_proxyPassword = value; }
    std::uint32_t GetProxyAddress() const { return m_proxyAddress; }
    void SetProxyAddress(std::uint32_t value) { m_proxyAddress = value; }
    std::uint16_t GetProxyPort() const { return m_proxyPort; }
    void SetProxyPort(std::uint16_t value) { m_proxyPort = value; }
    bool GetUseProxy() const { return m_useProxy; }
    void SetUseProxy(bool value) { m_useProxy = value; }
    bool GetUseWindowsProxyProfile() const { return m_useWindowsProxyProfile; }
    void SetUseWindowsProxyProfile(bool value) { m_useWindowsProxyProfile = value; }

    // cloud.xml in the maker's configuration folder.
    static std::string FilePath();
    // The service's host name used when "ServerName" is empty: the string
    // value "CloudServerName" of kDefaultsKeyPath in the local-machine hive
    // when it holds a host name, else kBuiltInServerName.
    static std::string DefaultServerName();
    static constexpr const char* kDefaultsKeyPath = "Software\\Brennisk\\Corvane Setup Wizard";
    static constexpr const char* kBuiltInServerName = "cloud.brennisk.com";
    static constexpr const char* kDefaultEventScript = "listen_event.php";

    // Protocol table: name and default port of an id; null / 0 when unknown.
    static const char* ProtocolName(int id);
    static std::uint16_t ProtocolPort(int id);
    static int ProtocolId(const std::string& name); // exact match; 0 when none

    // "a.b.c.d" with any one-character separators, each number's low byte;
    // 0 unless all four numbers are there.
    static std::uint32_t ParseAddress(const std::string& text);
    static std::string FormatAddress(std::uint32_t address);

private:
    // The stored form of a password under the field key; false without a valid key.
    static bool Encrypt(const std::string& plaintext, std::string& stored);

    // One row a key of cloud.xml, in the order Save writes them: the key,
    // its member and its stored form. Load and Save both walk it.
    struct Field;
    static const Field kFields[];
    void LoadField(const Field& field);
    std::string RecordOnText() const;
    void ParseRecordOn(const std::string& text);

    bool m_enabled = false;
    int m_recordOn = 0;
    std::string m_siteCode;
    std::string m_serverName;
    int m_serverProtocol = 0;
    std::uint16_t m_serverPort = 0;
    std::string m_eventScript;
    std::string m_userName;
    std::string m_password;
    int m_clientRetransmitDelay = 0;
    std::string m_stagingArea;
    int m_uploadTimeout = 0;
    std::string m_proxyUserName;
    std::string m_proxyPassword;
    std::uint32_t m_proxyAddress = 0;
    std::uint16_t m_proxyPort = 0;
    bool m_useProxy = false;
    bool m_useWindowsProxyProfile = false;
};
