/*
 * Keeps the cloud backup settings as typed members and moves them to and from cloud.xml through
 * one table, kFields, whose rows pair a key with a member and a text form. Construction names the
 * file, loads each row and then fills the gaps in Normalize, in that order. The member setters
 * change memory only; Save normalises again, turns the rows back into text and hands them over in
 * one write. Secrets pass through Encrypt and GetEncrypted on the way, so a missing field key
 * affects just those rows.
 */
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
#include <variant>

namespace
{

struct ProtocolEntry
{
    const char* name;
    int id;
    std::uint16_t port;
};

// The ids match the Protocol enum, and the ports are the defaults Normalize fills in for a port
// left unset.
const ProtocolEntry kProtocols[] = {{"http", 1, 80}, {"https", 2, 443}, {"ftp", 3, 21}};

struct TokenEntry
{
    const char* token;
    int id;
};

// Save writes them in this order.
const TokenEntry kTokens[] = {{"outgoing", 1}, {"incoming", 2}, {"lost", 4}};

// Accepts letters, digits, hyphens and dots, up to the 253 characters a DNS name can have. A URL
// or "host:8080" fails on the slash or colon.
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

struct CloudServiceSettings::Field
{
    enum Form
    {
        Flag,        // "true" or "false"; read exactly
        AnyCaseFlag, // as Flag, but read ignoring case
        Text,
        Secret,    // encrypted under the field key
        Number,    // decimal
        Port,      // decimal, kept in 16 bits
        Protocol,  // a name of the protocol table
        Address,   // a.b.c.d
        TokenList, // the RecordOn tokens, each followed by ";"
        Folder     // text; an empty one is the default staging folder
    };
    using Member = std::variant<bool CloudServiceSettings::*, int CloudServiceSettings::*,
                                std::uint16_t CloudServiceSettings::*, std::uint32_t CloudServiceSettings::*,
                                std::string CloudServiceSettings::*>;

    const char* key;
    Form form;
    // std::get throws when the member's type is not the one its form expects: bool for the flags,
    // std::uint16_t for Port, std::uint32_t for Address, int for Number and Protocol, std::string
    // for Text, Secret and Folder. TokenList rows bypass it and use m_recordOn directly.
    Member member;
};

// A setting without a row here is neither loaded nor saved, and a new form also needs a case in
// both LoadField and Save.
const CloudServiceSettings::Field CloudServiceSettings::kFields[] = {
    {"Enabled", Field::AnyCaseFlag, &CloudServiceSettings::m_enabled},
    {"ServerName", Field::Text, &CloudServiceSettings::m_serverName},
    {"ServerProtocol", Field::Protocol, &CloudServiceSettings::m_serverProtocol},
    {"SiteCode", Field::Text, &CloudServiceSettings::m_siteCode},
    {"ServerPort", Field::Port, &CloudServiceSettings::m_serverPort},
    {"EventScript", Field::Text, &CloudServiceSettings::m_eventScript},
    {"UserName", Field::Text, &CloudServiceSettings::m_userName},
    {"Password", Field::Secret, &CloudServiceSettings::m_password},
    {"ClientRetransmitDelay", Field::Number, &CloudServiceSettings::m_clientRetransmitDelay},
    {"UseProxy", Field::Flag, &CloudServiceSettings::m_useProxy},
    {"UseWindowsProxyProfile", Field::Flag, &CloudServiceSettings::m_useWindowsProxyProfile},
    {"ProxyUserName", Field::Text, &CloudServiceSettings::m_proxyUserName},
    {"ProxyPassword", Field::Secret, &CloudServiceSettings::m_proxyPassword},
    {"ProxyAddress", Field::Address, &CloudServiceSettings::m_proxyAddress},
    {"ProxyPort", Field::Port, &CloudServiceSettings::m_proxyPort},
    {"RecordOn", Field::TokenList, &CloudServiceSettings::m_recordOn},
    {"StagingArea", Field::Folder, &CloudServiceSettings::m_stagingArea},
    {"UploadTimeout", Field::Number, &CloudServiceSettings::m_uploadTimeout},
};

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
    if (key.Open(Hive::LocalMachine, kDefaultsKeyPath) && key.ReadString("CloudServerName", name) &&
        IsHostName(name))
        return name;
    return kBuiltInServerName;
}

const char* CloudServiceSettings::ProtocolName(int id)
{
    for (const ProtocolEntry& entry : kProtocols)
    {
        if (entry.id == id)
            return entry.name;
    }
    return nullptr;
}

std::uint16_t CloudServiceSettings::ProtocolPort(int id)
{
    for (const ProtocolEntry& entry : kProtocols)
    {
        if (entry.id == id)
            return entry.port;
    }
    return 0;
}

int CloudServiceSettings::ProtocolId(const std::string& name)
{
    for (const ProtocolEntry& entry : kProtocols)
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

// Overwrites unsaved changes and leaves the members as the file gives them; Normalize has to
// follow to replace a zero port or an unknown protocol.
void CloudServiceSettings::Load()
{
    for (const Field& field : kFields)
        LoadField(field);
}

void CloudServiceSettings::LoadField(const Field& field)
{
    auto& self = *this;
    switch (field.form)
    {
    case Field::Flag:
        self.*std::get<bool CloudServiceSettings::*>(field.member) = GetBool(field.key);
        break;
    case Field::AnyCaseFlag:
        self.*std::get<bool CloudServiceSettings::*>(field.member) =
            strcasecmp(GetValue(field.key).c_str(), "true") == 0;
        break;
    case Field::Text:
        self.*std::get<std::string CloudServiceSettings::*>(field.member) = GetValue(field.key);
        break;
    case Field::Secret:
        self.*std::get<std::string CloudServiceSettings::*>(field.member) = GetEncrypted(field.key);
        break;
    case Field::Number:
        self.*std::get<int CloudServiceSettings::*>(field.member) = GetInt(field.key);
        break;
    case Field::Port:
        // The cast keeps the low 16 bits, so 65616 becomes 80 and -1 becomes 65535, which
        // Normalize treats as unset.
        self.*std::get<std::uint16_t CloudServiceSettings::*>(field.member) =
            static_cast<std::uint16_t>(GetInt(field.key));
        break;
    case Field::Protocol:
        self.*std::get<int CloudServiceSettings::*>(field.member) = ProtocolId(GetValue(field.key));
        break;
    case Field::Address:
        self.*std::get<std::uint32_t CloudServiceSettings::*>(field.member) =
            ParseAddress(GetValue(field.key));
        break;
    case Field::TokenList:
        ParseRecordOn(GetValue(field.key));
        break;
    case Field::Folder:
    {
        std::string& folder = self.*std::get<std::string CloudServiceSettings::*>(field.member);
        folder = GetValue(field.key);
        // The default is filled in here and not in Normalize, so an empty folder set later is
        // saved empty and becomes the default at the next load.
        if (folder.empty())
        {
            std::string common;
            std::string company;
            std::string product;
            GetSystemFolder(1, common);
            GetFolderNames(company, product);
            folder = common + "/" + company + "/css-stage";
        }
        break;
    }
    }
}

// The bit number equals the token id, so "outgoing;lost;" sets bits 1 and 4 and gives 2 + 16 = 18.
// Starting from 0 drops the bits of an earlier load. Empty pieces are skipped, case is ignored,
// repeats change nothing, and an unknown token is logged while the others still count. Blanks are
// not trimmed, so " lost" is unknown.
void CloudServiceSettings::ParseRecordOn(const std::string& text)
{
    m_recordOn = 0;
    std::size_t start = 0;
    while (start <= text.size())
    {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string piece = text.substr(start, end - start);
        if (!piece.empty())
        {
            bool known = false;
            for (const TokenEntry& entry : kTokens)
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
}

// Just the table's tokens are written, so 18 gives "outgoing;lost;" and a bit that has no token is
// not in the text.
std::string CloudServiceSettings::RecordOnText() const
{
    std::string text;
    for (const TokenEntry& entry : kTokens)
    {
        if (IsRecordOn(entry.id))
            text += std::string(entry.token) + ";";
    }
    return text;
}

void CloudServiceSettings::Normalize()
{
    // Save calls Normalize too, so the default name lands in the file, and a later change of the
    // registry value no longer reaches it.
    if (m_serverName.empty())
        m_serverName = DefaultServerName();
    if (ProtocolName(m_serverProtocol) == nullptr)
        m_serverProtocol = ProtocolHttp;
    // The protocol has to be settled first, because the port follows it: https with port 0 or
    // 65535 gets 443, and an unknown protocol with port 0 gets http and 80.
    if (m_serverPort == 0 || m_serverPort == 65535)
        m_serverPort = ProtocolPort(m_serverProtocol);
    if (m_eventScript.empty())
        m_eventScript = kDefaultEventScript;
    // A password without a user name is dropped, in memory and so at the next Save; the proxy
    // password is not treated this way.
    if (m_userName.empty())
        m_password.clear();
    if (m_clientRetransmitDelay == 0)
        m_clientRetransmitDelay = 5;
}

bool CloudServiceSettings::IsRecordOn(int id) const
{
    // Ids stop at 30 so that the shift stays clear of the sign bit of a 32-bit int.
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

// Writes this one key at once and leaves the member alone; a later Save writes the member's value
// over it.
bool CloudServiceSettings::SetEncrypted(const std::string& key, const std::string& plaintext)
{
    std::string stored;
    return Encrypt(plaintext, stored) && WriteValue(key, stored);
}

// An empty result can mean no stored value, no readable field key or a failed decryption. The last
// two are logged with the key's name, not its content.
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

// False does not mean the file is unchanged: it may have been written with the encrypted fields
// kept as they were.
bool CloudServiceSettings::Save()
{
    std::string error;
    bool secretsKept = false;
    return Save(error, secretsKept) && !secretsKept;
}

bool CloudServiceSettings::Save(std::string& error, bool& secretsKept)
{
    // Must come first: it leaves m_serverProtocol at a known id, so ProtocolName below cannot
    // return null, which a std::string must not be assigned from.
    Normalize();
    // One new document with every key, saved once: a crash or a kill leaves
    // cloud.xml entirely old or entirely new, never a new server with an old
    // password.
    std::vector<std::pair<std::string, std::string>> values;
    bool encrypted = true;
    const auto& self = *this;
    for (const Field& field : kFields)
    {
        std::string text;
        switch (field.form)
        {
        case Field::Flag:
        case Field::AnyCaseFlag:
            text = self.*std::get<bool CloudServiceSettings::*>(field.member) ? "true" : "false";
            break;
        case Field::Text:
        case Field::Folder:
            text = self.*std::get<std::string CloudServiceSettings::*>(field.member);
            break;
        case Field::Secret:
            if (!Encrypt(self.*std::get<std::string CloudServiceSettings::*>(field.member), text))
            {
                encrypted = false; // the key keeps what the file held
                // Acts on the loop and not the switch, so this row never reaches emplace_back
                // while the remaining rows are still collected.
                continue;
            }
            break;
        case Field::Number:
            text = std::to_string(self.*std::get<int CloudServiceSettings::*>(field.member));
            break;
        case Field::Port:
            text = std::to_string(self.*std::get<std::uint16_t CloudServiceSettings::*>(field.member));
            break;
        case Field::Protocol:
            text = ProtocolName(self.*std::get<int CloudServiceSettings::*>(field.member));
            break;
        case Field::Address:
            text = FormatAddress(self.*std::get<std::uint32_t CloudServiceSettings::*>(field.member));
            break;
        case Field::TokenList:
            text = RecordOnText();
            break;
        }
        values.emplace_back(field.key, std::move(text));
    }
    // Set before the write and whatever its outcome, so it tells something about the file just
    // when this returns true.
    secretsKept = !encrypted;
    return WriteValues(values, error);
}
