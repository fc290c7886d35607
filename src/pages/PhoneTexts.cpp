/*
 * Takes apart, rebuilds and compares phone address texts without reporting errors: input that does
 * not fit gives shorter or zero results. ParseHardwareAddress and FormatHardwareAddress share one
 * layout, the first byte of the text in the lowest bits, so a complete address survives the round
 * trip in lower case. The functions keep no state between calls.
 */
#include "pages/PhoneTexts.h"

#include <cctype>
#include <cstdio>

namespace PhoneTexts
{

void SplitAddress(const std::string& text, std::string& address, std::string& port)
{
    // "[a::1]:50" splits at index 6 into port "50" and part "[a::1]", which then loses its
    // brackets. An IPv6 text without a port would be split inside the address.
    const std::size_t colon = text.rfind(':');
    std::string part = text;
    if (colon == std::string::npos)
        port = text;
    else
    {
        port = text.substr(colon + 1);
        part = text.substr(0, colon);
    }
    const std::size_t open = part.find('[');
    if (open == std::string::npos)
    {
        address = part;
        return;
    }
    const std::size_t close = part.find(']', open + 1);
    address = part.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}

namespace
{
int HexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

std::uint64_t ParseHardwareAddress(const std::string& text)
{
    std::uint64_t address = 0;
    std::size_t at = 0;
    for (int k = 0; k < 6; ++k)
    {
        if (k > 0)
        {
            if (at >= text.size() || text[at] != ':')
                break;
            ++at;
        }
        // As the scanf conversion: leading white space, then up to two digits.
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        int value = 0;
        int digits = 0;
        // A third digit is left unread; the next round finds it where ':' must stand and stops.
        while (digits < 2 && at < text.size())
        {
            const int digit = HexValue(static_cast<unsigned char>(text[at]));
            if (digit < 0)
                break;
            value = value * 16 + digit;
            ++digits;
            ++at;
        }
        if (digits == 0)
            break;
        // "1:2" gives 0x0201: 1 at bits 0 to 7, 2 at bits 8 to 15.
        address |= static_cast<std::uint64_t>(value) << (8 * k);
    }
    return address;
}

std::string FormatHardwareAddress(std::uint64_t address)
{
    // Six pairs of digits and five colons make 17 characters, plus the terminating zero. Bits
    // above 47 are masked away.
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", static_cast<unsigned>(address & 0xFF),
                  static_cast<unsigned>((address >> 8) & 0xFF), static_cast<unsigned>((address >> 16) & 0xFF),
                  static_cast<unsigned>((address >> 24) & 0xFF),
                  static_cast<unsigned>((address >> 32) & 0xFF),
                  static_cast<unsigned>((address >> 40) & 0xFF));
    return text;
}

int CompareBytes(const std::string& a, const std::string& b)
{
    // std::string compares as unsigned bytes (char_traits<char> uses memcmp).
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

} // namespace PhoneTexts
