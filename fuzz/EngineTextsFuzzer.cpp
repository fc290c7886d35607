// Fuzz target for the engine texts the phone page reads: item 7 (address and
// port), item 12 (hardware address), and the URI and caller ID texts that go
// into the list and the configuration files. Texts come from traffic on the
// network, arrive in the 100-byte buffer (at most 99 bytes) and may be any bytes.

#include "config/XmlSafeText.h"
#include "pages/PhoneTexts.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

void Check(bool condition, int line)
{
    if (!condition)
    {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}

bool IsHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // As the sheet receives it: at most 99 bytes, ending at the first NUL.
    std::string text(reinterpret_cast<const char*>(data), size < 99 ? size : 99);
    text = text.substr(0, text.find('\0'));

    std::string address;
    std::string port;
    PhoneTexts::SplitAddress(text, address, port);
    Check(address.size() <= text.size() && port.size() <= text.size(), __LINE__);
    Check(text.find(port) != std::string::npos && text.find(address) != std::string::npos, __LINE__);
    if (text.find(':') == std::string::npos && text.find('[') == std::string::npos)
        Check(address == text && port == text, __LINE__);
    // A bracket in the address part means the address holds no closing bracket.
    const std::size_t colon = text.rfind(':');
    const std::string part = colon == std::string::npos ? text : text.substr(0, colon);
    if (part.find('[') != std::string::npos)
        Check(address.find(']') == std::string::npos, __LINE__);

    const std::uint64_t mac = PhoneTexts::ParseHardwareAddress(text);
    Check(mac < (std::uint64_t{1} << 48), __LINE__);
    const std::string formatted = PhoneTexts::FormatHardwareAddress(mac);
    Check(formatted.size() == 17, __LINE__);
    for (std::size_t i = 0; i < formatted.size(); ++i)
        Check(i % 3 == 2 ? formatted[i] == ':' : IsHex(formatted[i]), __LINE__);
    Check(PhoneTexts::ParseHardwareAddress(formatted) == mac, __LINE__);

    const int order = PhoneTexts::CompareBytes(text, address);
    Check(order == -PhoneTexts::CompareBytes(address, text), __LINE__);
    Check(PhoneTexts::CompareBytes(text, text) == 0, __LINE__);

    // URIs, addresses and caller IDs as the files and the list take them.
    for (const std::string* part : {&text, &address, &port})
    {
        const std::string safe = MakeXmlSafe(*part);
        Check(IsXmlSafe(safe), __LINE__);
        Check(MakeXmlSafe(safe) == safe, __LINE__);
        const QString shown = QString::fromUtf8(part->data(), static_cast<qsizetype>(part->size()));
        Check(shown.size() <= static_cast<qsizetype>(part->size()), __LINE__);
    }
    return 0;
}
