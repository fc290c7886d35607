#include "config/CloudServiceSettings.h"

#include "config/CFieldCipher.h"
#include "config/CFieldKey.h"
#include "platform/Registry.h"
#include "support/CQvLogger.h"
#include "support/Folders.h"
#include "support/Singleton.h"

#include <cctype>
#include <cstdlib>
#include <strings.h>

namespace
{

struct ProtocolEntry
{
    const char* name;
    int id;
    std::uint16_t port;
};

const ProtocolEntry Protocols[] = {{"http", 1, 80}, {"https", 2, 443}, {"ftp", 3, 21}};

struct TokenEntry
{
    const char* token;
    int id;
};

// Save writes them in this order.
const TokenEntry Tokens[] = {{"outgoing", 1}, {"incoming", 2}, {"lost", 4}};

bool IsHostName(const std::string& text)
{
    if (text.empty() || text.size() > 253 || text.front() == '.' || text.front() == '-')
        return false;
    for (const char c : text)
    {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '-' && c != '.')
            return false;
    }
    return true;
}

// One unsigned number as "%u" reads it, after optional white space.
bool ScanNumber(const char*& p, unsigned long& value)
{
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p)) != 0)
        ++p;
    char* end = nullptr;
    value = std::strtoul(p, &end, 10);
    if (end == p)
        return false;
    p = end;
    return true;
}

// Any one character, after optional white space.
bool ScanSeparator(const char*& p)
{
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p)) != 0)
        ++p;
    if (*p == '\0')
        return false;
    ++p;
    return true;
}

void LogAlways(const char* format, const char* argument)
{
    Singleton<CQvLogger>::Instance()->Log(format, argument);
}

} // namespace

CloudServiceSettings::CloudServiceSettings()
{
    SetFileName(FilePath());
    Load();
    Normalize();
}

CloudServiceSettings::~CloudServiceSettings() = default;

std::string CloudServiceSettings::FilePath()
{
    std::string company;
    std::string product;
    GetFolderNames(company, product);
    return GetConfigurationFolder(company, "", true) + "cloud.xml";
}

std::string CloudServiceSettings::DefaultServerName()
{
    CRegistryKey key;
    std::string name;
    if (key.Open(Hive::LocalMachine, DefaultsKeyPath) && key.ReadString("CloudServerName", name) &&
        IsHostName(name))
        return name;
    return BuiltInServerName;
}

const char* CloudServiceSettings::ProtocolName(int id)
{
    for (const ProtocolEntry& entry : Protocols)
    {
        if (entry.id == id)
            return entry.name;
    }
    return nullptr;
}

std::uint16_t CloudServiceSettings::ProtocolPort(int id)
{
    for (const ProtocolEntry& entry : Protocols)
    {
        if (entry.id == id)
            return entry.port;
    }
    return 0;
}

int CloudServiceSettings::ProtocolId(const std::string& name)
{
    for (const ProtocolEntry& entry : Protocols)
    {
        if (name == entry.name)
            return entry.id;
    }
    return 0;
}

std::uint32_t CloudServiceSettings::ParseAddress(const std::string& text)
{
    const char* p = text.c_str();
    std::uint32_t address = 0;
    for (int i = 0; i < 4; ++i)
    {
        unsigned long number = 0;
        if ((i > 0 && !ScanSeparator(p)) || !ScanNumber(p, number))
            return 0;
        address = (address << 8) | static_cast<std::uint32_t>(number & 0xFF);
    }
    return address;
}

std::string CloudServiceSettings::FormatAddress(std::uint32_t address)
{
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

void CloudServiceSettings::Load()
{
    m_enabled = strcasecmp(GetValue("Enabled").c_str(), "true") == 0;
    m_serverName = GetValue("ServerName");
    m_serverProtocol = ProtocolId(GetValue("ServerProtocol"));
    m_siteCode = GetValue("SiteCode");
    m_serverPort = static_cast<std::uint16_t>(GetInt("ServerPort"));
    m_eventScript = GetValue("EventScript");
    m_userName = GetValue("UserName");
    m_password = GetEncrypted("Password");
    m_clientRetransmitDelay = GetInt("ClientRetransmitDelay");
    m_proxyUserName = GetValue("ProxyUserName");
    m_proxyPassword = GetEncrypted("ProxyPassword");
    m_proxyAddress = ParseAddress(GetValue("ProxyAddress"));
    m_proxyPort = static_cast<std::uint16_t>(GetInt("ProxyPort"));
    m_useProxy = GetBool("UseProxy");
    m_useWindowsProxyProfile = GetBool("UseWindowsProxyProfile");

    m_recordOn = 0;
    const std::string recordOn = GetValue("RecordOn");
    std::size_t start = 0;
    while (start <= recordOn.size())
    {
        std::size_t end = recordOn.find(';', start);
        if (end == std::string::npos)
            end = recordOn.size();
        const std::string piece = recordOn.substr(start, end - start);
        if (!piece.empty())
        {
            bool known = false;
            for (const TokenEntry& entry : Tokens)
            {
                if (strcasecmp(piece.c_str(), entry.token) == 0)
                {
                    m_recordOn |= 1 << entry.id;
                    known = true;
                }
            }
            if (!known)
                LogAlways(
                    "CloudServiceSettings: Syntax error in setting for parameter 'RecordOn'. Token: '%s'.\n",
                    piece.c_str());
        }
        start = end + 1;
    }

    m_stagingArea = GetValue("StagingArea");
    if (m_stagingArea.empty())
    {
        std::string common;
        std::string company;
        std::string product;
        GetSystemFolder(1, common);
        GetFolderNames(company, product);
        m_stagingArea = common + "/" + company + "/css-stage";
    }
    m_uploadTimeout = GetInt("UploadTimeout");
}

void CloudServiceSettings::Normalize()
{
    if (m_serverName.empty())
        m_serverName = DefaultServerName();
    if (ProtocolName(m_serverProtocol) == nullptr)
        m_serverProtocol = ProtocolHttp;
    if (m_serverPort == 0 || m_serverPort == 65535)
        m_serverPort = ProtocolPort(m_serverProtocol);
    if (m_eventScript.empty())
        m_eventScript = DefaultEventScript;
    if (m_userName.empty())
        m_password.clear();
    if (m_clientRetransmitDelay == 0)
        m_clientRetransmitDelay = 5;
}

bool CloudServiceSettings::IsRecordOn(int id) const
{
    return id >= 0 && id < 31 && (m_recordOn & (1 << id)) != 0;
}

void CloudServiceSettings::SetRecordOn(int id, bool on)
{
    if (id < 0 || id >= 31)
        return;
    if (on)
        m_recordOn |= 1 << id;
    else
        m_recordOn &= ~(1 << id);
}

bool CloudServiceSettings::Encrypt(const std::string& plaintext, std::string& stored)
{
    std::string fieldKey;
    return CFieldKey::ReadLogged(fieldKey) && CFieldCipher::EncryptField(plaintext, fieldKey, stored);
}

bool CloudServiceSettings::SetEncrypted(const std::string& key, const std::string& plaintext)
{
    std::string stored;
    return Encrypt(plaintext, stored) && WriteValue(key, stored);
}

std::string CloudServiceSettings::GetEncrypted(const std::string& key)
{
    const std::string stored = GetValue(key);
    if (stored.empty())
        return std::string();
    std::string fieldKey;
    std::string plaintext;
    if (!CFieldKey::ReadLogged(fieldKey) || !CFieldCipher::DecryptField(stored, fieldKey, plaintext))
    {
        LogAlways(
            "*** ERROR *** CloudServiceSettings: Unreadable encrypted field in configuration. name: %s.\n",
            key.c_str());
        return std::string();
    }
    return plaintext;
}

bool CloudServiceSettings::Save()
{
    std::string error;
    bool secretsKept = false;
    return Save(error, secretsKept) && !secretsKept;
}

bool CloudServiceSettings::Save(std::string& error, bool& secretsKept)
{
    Normalize();
    std::string recordOn;
    for (const TokenEntry& entry : Tokens)
    {
        if (IsRecordOn(entry.id))
            recordOn += std::string(entry.token) + ";";
    }
    // One new document with every key, saved once: a crash or a kill leaves
    // cloud.xml entirely old or entirely new, never a new server with an old
    // password.
    std::vector<std::pair<std::string, std::string>> values;
    bool encrypted = true;
    auto secret = [&](const char* key, const std::string& plaintext)
    {
        std::string stored;
        if (Encrypt(plaintext, stored))
            values.emplace_back(key, stored);
        else
            encrypted = false; // the key keeps what the file held
    };
    values.emplace_back("Enabled", m_enabled ? "true" : "false");
    values.emplace_back("ServerName", m_serverName);
    values.emplace_back("ServerProtocol", ProtocolName(m_serverProtocol));
    values.emplace_back("SiteCode", m_siteCode);
    values.emplace_back("ServerPort", std::to_string(m_serverPort));
    values.emplace_back("EventScript", m_eventScript);
    values.emplace_back("UserName", m_userName);
    secret("Password", m_password);
    values.emplace_back("ClientRetransmitDelay", std::to_string(m_clientRetransmitDelay));
    values.emplace_back("UseProxy", m_useProxy ? "true" : "false");
    values.emplace_back("UseWindowsProxyProfile", m_useWindowsProxyProfile ? "true" : "false");
    values.emplace_back("ProxyUserName", m_proxyUserName);
    secret("ProxyPassword", m_proxyPassword);
    values.emplace_back("ProxyAddress", FormatAddress(m_proxyAddress));
    values.emplace_back("ProxyPort", std::to_string(m_proxyPort));
    values.emplace_back("RecordOn", recordOn);
    values.emplace_back("StagingArea", m_stagingArea);
    values.emplace_back("UploadTimeout", std::to_string(m_uploadTimeout));
    secretsKept = !encrypted;
    return WriteValues(values, error);
}
