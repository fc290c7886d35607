/*
 * Cleans and checks UTF-8 text bound for XML, keeping no state between calls. The cleaning and
 * checking loops walk the text through one decoder, which tells how many bytes to advance, or 0
 * for bytes that form no sequence; a second test then rules out well-formed characters that XML
 * forbids. The name check runs the text check first and builds on its result, while the line-end
 * conversion looks at CR and LF bytes alone.
 */
#include "config/XmlSafeText.h"

#include <cstdint>

namespace
{

const char kReplacementCharacter[] = "\xEF\xBF\xBD";

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at text[i] and its code point;
// 0 when the bytes there do not form one.
std::size_t DecodeAt(const std::string& text, std::size_t i, std::uint32_t& codePoint)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    if (lead < 0x80)
    {
        codePoint = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    }
    else
        return 0;
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k)
    {
        const auto byte = static_cast<unsigned char>(text[i + k]);
        if (!IsContinuation(byte))
            return 0;
        // Each continuation byte adds six bits: E2 82 AC starts at 0x2, becomes 0x82 and ends as
        // 0x20AC.
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    // The lead byte alone does not catch these: E0 80 80 yields 0, below the 0x800 minimum, ED A0
    // 80 yields the surrogate 0xD800, and F4 90 80 80 yields 0x110000.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

bool IsXmlCharacter(std::uint32_t c)
{
    if (c < 0x20)
        return c == 0x09 || c == 0x0A || c == 0x0D;
    return c != 0xFFFE && c != 0xFFFF;
}

} // namespace

std::string MakeXmlSafe(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size())
    {
        std::uint32_t codePoint = 0;
        const std::size_t length = DecodeAt(text, i, codePoint);
        if (length == 0)
        {
            result += kReplacementCharacter;
            // Advancing by a single byte lets decoding restart at the next one: a cut-off E2 82 at
            // the end gives two replacement characters.
            ++i;
            continue;
        }
        if (IsXmlCharacter(codePoint))
            result.append(text, i, length);
        i += length;
    }
    return result;
}

bool IsXmlSafe(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size())
    {
        std::uint32_t codePoint = 0;
        const std::size_t length = DecodeAt(text, i, codePoint);
        if (length == 0 || !IsXmlCharacter(codePoint))
            return false;
        i += length;
    }
    return true;
}

std::string MakeXmlSafeName(const std::string& name)
{
    std::string result;
    result.reserve(name.size());
    std::size_t i = 0;
    while (i < name.size())
    {
        std::uint32_t codePoint = 0;
        const std::size_t length = DecodeAt(name, i, codePoint);
        // The bytes 01 61 02 give "_a.", so the position in the input decides which substitute is
        // used.
        if (length == 0 || !IsXmlCharacter(codePoint))
            result += i == 0 ? '_' : '.';
        else
            result.append(name, i, length);
        i += length == 0 ? 1 : length;
    }
    return result;
}

bool IsXmlName(const std::string& name)
{
    // Once the text is known to be well-formed, a byte from 0x80 up in the loop below belongs to a
    // valid character, so testing single bytes is enough.
    if (name.empty() || !IsXmlSafe(name))
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
    {
        const auto c = static_cast<unsigned char>(name[i]);
        const bool start =
            c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
        const bool later = (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!start && (i == 0 || !later))
            return false;
    }
    return true;
}

std::string NormaliseLineEnds(const std::string& text)
{
    if (text.find('\r') == std::string::npos)
        return text;
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\r')
            result += text[i];
        else
        {
            result += '\n';
            // Skips the LF of a pair so that it is not written as well: CR CR LF gives two line
            // feeds, not three.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        }
    }
    return result;
}
