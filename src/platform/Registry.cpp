/*
 * Keeps typed settings in one text file per hive and reads that file afresh for each lookup. Open
 * only records the normalised key path; Find later compares it with the section headers, matches
 * value names in lower case and unescapes the values. Writes go through WriteValue, which edits
 * the lines in memory and lets WriteFileAtomically replace the file, under a lock that orders the
 * writers of this process only. Reader and writer must agree on which line holds a value, or a
 * write would change a line that is not the one read.
 */
#include "platform/Registry.h"

#include "platform/SafeFile.h"
#include "platform/StandardFolders.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace
{

// Writers in this process go one after another; each write replaces the file whole.
std::mutex& WriteLock()
{
    static std::mutex lock;
    return lock;
}

std::string Lower(const std::string& text)
{
    std::string result(text);
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which bytes above 0x7f become where char is signed.
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// Key paths compare without case, ignoring leading, trailing and doubled "\".
std::string NormalKey(const std::string& path)
{
    std::string result;
    for (char c : path)
    {
        // A backslash is skipped at the start or after another one, so "\Software\\App\" becomes
        // "software\app". At most one can be left at the end, and the check after the loop removes
        // it.
        if (c == '\\' && (result.empty() || result.back() == '\\'))
            continue;
        result += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (!result.empty() && result.back() == '\\')
        result.pop_back();
    return result;
}

bool ReadHive(Hive hive, std::string& content)
{
    std::ifstream file(CRegistryKey::HiveFile(hive), std::ios::binary);
    if (!file)
        return false;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    // tellg gives -1 on failure, so the sign is tested before the cast would turn it into a huge
    // number.
    if (size < 0 || static_cast<std::size_t>(size) > CRegistryKey::kMaximumHiveSize)
        return false;
    file.seekg(0);
    content.assign(static_cast<std::size_t>(size), '\0');
    file.read(content.data(), size);
    // The file may have shrunk since its size was taken; cutting to gcount drops the zero bytes
    // that were never filled.
    content.resize(static_cast<std::size_t>(file.gcount()));
    return true;
}

// A final newline adds no extra line: "a\n" gives one line. WriteValue ends each line with a
// newline, so repeated writes do not grow the file by blank lines. Dropping the carriage return
// lets files with CRLF endings match as well.
std::vector<std::string> Lines(const std::string& content)
{
    std::vector<std::string> lines;
    std::istringstream stream(content);
    std::string line;
    while (std::getline(stream, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A section header "[path]"; false for any other line.
bool SectionName(const std::string& line, std::string& path)
{
    // The size test comes first because front() and back() are undefined on an empty string. "[]"
    // passes with an empty path, which matches no key, since Open and WriteValue refuse empty
    // paths.
    if (line.size() < 2 || line.front() != '[' || line.back() != ']')
        return false;
    path = line.substr(1, line.size() - 2);
    return true;
}

// Escapes what would break the one-line form: a raw newline would split the value over two lines,
// and a raw quote would end it early. Other control bytes become two hex digits, so byte 1 is
// written as \x01, which Unquote reads back. Bytes from 0x80 up pass unchanged, which keeps UTF-8
// text intact.
std::string Quote(const std::string& text)
{
    std::string result = "\"";
    for (unsigned char c : text)
    {
        switch (c)
        {
        case '"':
            result += "\\\"";
            break;
        case '\\':
            result += "\\\\";
            break;
        case '\n':
            result += "\\n";
            break;
        case '\r':
            result += "\\r";
            break;
        case '\t':
            result += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7f)
            {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\x%02x", c);
                result += escape;
            }
            else
                result += static_cast<char>(c);
        }
    }
    return result + "\"";
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Parses a quoted text starting at position; leaves position after the closing quote.
bool Unquote(const std::string& line, std::size_t& position, std::string& text)
{
    if (position >= line.size() || line[position] != '"')
        return false;
    text.clear();
    for (++position; position < line.size(); ++position)
    {
        const char c = line[position];
        if (c == '"')
        {
            ++position;
            return true;
        }
        if (c != '\\')
        {
            text += c;
            continue;
        }
        // A backslash that ends the line has nothing to escape, so the text counts as
        // unterminated.
        if (++position >= line.size())
            return false;
        switch (line[position])
        {
        case 'n':
            text += '\n';
            break;
        case 'r':
            text += '\r';
            break;
        case 't':
            text += '\t';
            break;
        case 'x':
        {
            // Both digits must lie inside the line: with the x at index 5 they stand at 6 and 7,
            // so the line needs at least 8 characters.
            if (position + 2 >= line.size())
                return false;
            const int high = HexDigit(line[position + 1]);
            const int low = HexDigit(line[position + 2]);
            if (high < 0 || low < 0)
                return false;
            text += static_cast<char>(high * 16 + low);
            position += 2;
            break;
        }
        // Handles the escaped quote and backslash, and keeps the character after an unknown
        // escape, so \q reads as q.
        default:
            text += line[position];
        }
    }
    return false;
}

// A value line: "name"=dword:hhhhhhhh or "name"="text".
bool ParseValueLine(const std::string& line, std::string& name, RegistryValueType& type,
                    std::uint32_t& number, std::string& text)
{
    std::size_t position = 0;
    if (!Unquote(line, position, name) || position >= line.size() || line[position] != '=')
        return false;
    ++position;
    // For a line ending in "=" position equals line.size() here; compare accepts that and sees an
    // empty rest, and Unquote below then fails.
    if (line.compare(position, 6, "dword:") == 0)
    {
        const std::string digits = line.substr(position + 6);
        // Eight hex digits fill 32 bits, so this limit keeps the value from overflowing. The
        // digits 0000012c give 1 * 256 + 2 * 16 + 12 = 300.
        if (digits.empty() || digits.size() > 8)
            return false;
        std::uint32_t value = 0;
        for (char c : digits)
        {
            const int digit = HexDigit(c);
            if (digit < 0)
                return false;
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        type = RegistryValueType::Number;
        number = value;
        return true;
    }
    if (!Unquote(line, position, text) || position != line.size())
        return false;
    type = RegistryValueType::String;
    return true;
}

std::string ValueLine(const std::string& name, const std::string& data)
{
    return Quote(name) + "=" + data;
}

// A key path must not be able to end its section line or open another one.
bool IsValidKeyPath(const std::string& path)
{
    for (unsigned char c : path)
    {
        if (c < 0x20 || c == 0x7f || c == '[' || c == ']')
            return false;
    }
    return true;
}

// Expects data already in file form, from Quote or as dword text, because it goes into the line
// unescaped.
bool WriteValue(Hive hive, const std::string& path, const std::string& name, const std::string& data)
{
    const std::string wanted = NormalKey(path);
    if (wanted.empty() || !IsValidKeyPath(path))
        return false;
    // Held from the read to the replacement: otherwise two threads could edit the same old
    // content, and the later write would drop the earlier one's value.
    std::lock_guard<std::mutex> guard(WriteLock());

    std::string content;
    ReadHive(hive, content);
    std::vector<std::string> lines = Lines(content);

    // Find the value where the reader finds it: a key may stand in more than one
    // section, and the last line of a name wins. Everything else stays as it is.
    const std::size_t none = lines.size();
    std::size_t valueLine = none;
    std::size_t sectionEnd = none; // end of the last section of the key
    bool inSection = false;
    bool haveSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        std::string section;
        if (SectionName(lines[i], section))
        {
            if (inSection)
                sectionEnd = i;
            inSection = NormalKey(section) == wanted;
            if (inSection)
                sectionEnd = none;
            haveSection = haveSection || inSection;
            continue;
        }
        if (!inSection)
            continue;
        std::string existing;
        std::size_t position = 0;
        // Only the name has to parse, so a line with a damaged value is still found and replaced;
        // Find counts such a line too.
        if (Unquote(lines[i], position, existing) && Lower(existing) == Lower(name))
            valueLine = i;
    }
    if (valueLine != none)
        lines[valueLine] = ValueLine(name, data);
    else
    {
        if (haveSection)
        {
            // Insert after the last non-empty line of the section.
            std::size_t at = sectionEnd;
            // Keeps the blank lines between sections below the new value: in the example above, at
            // moves from 3 to 2. The key's own header is not empty, so the search stops there at
            // the latest.
            while (at > 0 && lines[at - 1].empty())
                --at;
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), ValueLine(name, data));
        }
        else
        {
            if (!lines.empty() && !lines.back().empty())
                lines.emplace_back();
            lines.push_back("[" + path + "]");
            lines.push_back(ValueLine(name, data));
        }
    }

    const std::string file = CRegistryKey::HiveFile(hive);
    const std::string folder = file.substr(0, file.rfind('/'));
    // WriteFileAtomically opens the folder but does not create it, so the folder has to exist
    // first.
    if (!CreateFolderTree(folder))
        return false;
    std::string text;
    for (const std::string& line : lines)
        text += line + '\n';
    std::string error;
    return WriteFileAtomically(file, text, error);
}

} // namespace

CRegistryKey::CRegistryKey() = default;

CRegistryKey::~CRegistryKey() = default;

std::string CRegistryKey::HiveFile(Hive hive)
{
    const std::string folder =
        hive == Hive::LocalMachine ? SystemConfigurationFolder() : UserConfigurationFolder();
    return folder + "/corvane/registry.ini";
}

bool CRegistryKey::Open(Hive hive, const std::string& path)
{
    // Closing first means that a failed Open leaves the key closed instead of still pointing at
    // the previous path.
    Close();
    const std::string wanted = NormalKey(path);
    std::string content;
    if (wanted.empty() || !ReadHive(hive, content))
        return false;
    for (const std::string& line : Lines(content))
    {
        std::string section;
        if (SectionName(line, section) && NormalKey(section) == wanted)
        {
            m_open = true;
            m_hive = hive;
            m_path = wanted;
            return true;
        }
    }
    return false;
}

void CRegistryKey::Close()
{
    m_open = false;
    m_path.clear();
}

bool CRegistryKey::Find(const std::string& name, Value& value) const
{
    if (!m_open)
        return false;
    // Read afresh, like a live key: the file may have changed since Open.
    std::string content;
    if (!ReadHive(m_hive, content))
        return false;
    const std::string wanted = Lower(name);
    bool inSection = false;
    bool found = false;
    for (const std::string& line : Lines(content))
    {
        std::string section;
        if (SectionName(line, section))
        {
            inSection = NormalKey(section) == m_path;
            continue;
        }
        if (!inSection)
            continue;
        std::string valueName;
        std::size_t position = 0;
        if (!Unquote(line, position, valueName) || Lower(valueName) != wanted)
            continue;
        // The last line of a name wins; one that cannot be parsed makes the value unreadable.
        Value parsed;
        // A failed parse may already have filled some fields, so they are reset. Find still
        // reports the value as found: QueryValue then gives type None and size 0, while ReadNumber
        // and ReadString fail.
        if (!ParseValueLine(line, valueName, parsed.type, parsed.number, parsed.text))
            parsed = Value();
        value = parsed;
        found = true;
    }
    return found;
}

bool CRegistryKey::QueryValue(const std::string& name, RegistryValueType& type, std::size_t& size) const
{
    Value value;
    if (!Find(name, value))
        return false;
    type = value.type;
    switch (value.type)
    {
    case RegistryValueType::Number:
        size = sizeof(std::uint32_t);
        break;
    case RegistryValueType::String:
        size = value.text.size() + 1;
        break;
    default:
        size = 0;
    }
    return true;
}

bool CRegistryKey::ReadNumber(const std::string& name, std::uint32_t& value) const
{
    Value found;
    if (!Find(name, found) || found.type != RegistryValueType::Number)
        return false;
    value = found.number;
    return true;
}

// A zero byte can enter the text through \x00 in the file. Without one, find gives npos and substr
// takes the whole text.
bool CRegistryKey::ReadString(const std::string& name, std::string& value) const
{
    Value found;
    if (!Find(name, found) || found.type != RegistryValueType::String)
        return false;
    // Like the stored text read up to its terminating zero.
    value = found.text.substr(0, found.text.find('\0'));
    return true;
}

bool CRegistryKey::WriteNumber(Hive hive, const std::string& path, const std::string& name,
                               std::uint32_t value)
{
    char data[16];
    // Pads to eight digits: 300 becomes dword:0000012c, whose 14 characters and terminating zero
    // fit in data.
    std::snprintf(data, sizeof data, "dword:%08x", value);
    return WriteValue(hive, path, name, data);
}

bool CRegistryKey::WriteString(Hive hive, const std::string& path, const std::string& name,
                               const std::string& value)
{
    return WriteValue(hive, path, name, Quote(value));
}
