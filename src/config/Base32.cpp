/*
 * Converts between bytes and text by position in one bit stream. Encoding picks the five bits of
 * each symbol straight out of the data, while decoding gathers symbols in an accumulator and takes
 * whole bytes off its low end. Both ask ChooseAlphabet first and give up with an empty result when
 * it returns null.
 */
#include "config/Base32.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace
{

const char* ChooseAlphabet(const char* alphabet)
{
    if (alphabet == nullptr)
        return kBase32Alphabet;
    return std::strlen(alphabet) == 32 ? alphabet : nullptr;
}

} // namespace

std::string Base32Encode(const void* data, std::size_t n, const char* alphabet)
{
    const char* symbols = ChooseAlphabet(alphabet);
    if (symbols == nullptr || data == nullptr || n == 0)
        return std::string();
    const auto* bytes = static_cast<const unsigned char*>(data);
    const std::size_t bits = n * 8;
    std::string text;
    text.reserve(bits / 5 + 2);
    for (std::size_t position = 0; position < bits; position += 5)
    {
        // Bits past the end count as zero. Example: the byte 0xFF gives 31 from bits 0 to 4 and 7
        // from the other three, so the text is "Z7".
        unsigned value = 0;
        for (unsigned bit = 0; bit < 5; ++bit)
        {
            const std::size_t p = position + bit;
            if (p < bits && ((bytes[p / 8] >> (p % 8)) & 1U) != 0)
                value |= 1U << bit;
        }
        text += symbols[value];
    }
    if (bits % 5 == 0)
        text += symbols[0]; // the recorder expects this extra symbol
    return text;
}

std::size_t Base32DecodedSize(std::size_t symbols)
{
    // Rounding up can add a byte: 9 symbols give 5 + 12 / 8 = 6, although 5 bytes were encoded.
    return symbols / 8 * 5 + ((symbols % 8) * 5 + 7) / 8; // (5 * symbols + 7) / 8 without overflow
}

std::size_t Base32Decode(const std::string& text, void* output, std::size_t capacity, const char* alphabet)
{
    const char* symbols = ChooseAlphabet(alphabet);
    const std::size_t size = Base32DecodedSize(text.size());
    if (symbols == nullptr || output == nullptr || size == 0 || capacity < size)
        return 0;

    std::array<int, 256> values;
    values.fill(-1);
    for (int i = 0; i < 32; ++i)
    {
        const auto symbol = static_cast<unsigned char>(symbols[i]);
        values[symbol] = i;
        if (std::isalpha(symbol) != 0 && symbol < 0x80)
            values[static_cast<unsigned char>(std::tolower(symbol))] = i;
    }

    auto* bytes = static_cast<unsigned char*>(output);
    std::size_t written = 0;
    std::uint32_t accumulator = 0;
    unsigned pending = 0; // bits in the accumulator
    for (const char c : text)
    {
        const int value = values[static_cast<unsigned char>(c)];
        if (value < 0)
            return 0; // not Base32
        // At most 7 bits wait here before a symbol is added, so the accumulator never holds more
        // than 12.
        accumulator |= static_cast<std::uint32_t>(value) << pending;
        pending += 5;
        if (pending >= 8)
        {
            bytes[written++] = static_cast<unsigned char>(accumulator & 0xFF);
            accumulator >>= 8;
            pending -= 8;
        }
    }
    // Leftover bits make one last byte with zeros on top; 8 symbols are exactly 5 bytes and leave
    // none.
    if (written < size)
        bytes[written++] = static_cast<unsigned char>(accumulator & 0xFF);
    return size;
}
