// Fuzz target for the Base32 codec and the encrypted-field reader: foreign
// text must give a clean failure, never a write past the buffer, and encoded
// bytes must decode back to themselves.

#include "config/Base32.h"
#include "config/CFieldCipher.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Decoding into an exactly sized buffer; a guard byte behind it must survive.
    const std::size_t needed = Base32DecodedSize(text.size());
    std::vector<unsigned char> buffer(needed + 1, 0xA5);
    const std::size_t result = Base32Decode(text, buffer.data(), needed);
    Check(result == 0 || result == needed, __LINE__);
    Check(buffer[needed] == 0xA5, __LINE__);
    if (needed > 0)
    {
        std::vector<unsigned char> small(needed - 1 + 1, 0x5A);
        Check(Base32Decode(text, small.data(), needed - 1) == 0, __LINE__);
        for (unsigned char byte : small)
            Check(byte == 0x5A, __LINE__);
    }

    // Round trip of the input as data.
    const std::string encoded = Base32Encode(data, size);
    Check(encoded.size() == (size == 0 ? 0 : (size * 8 + 4) / 5 + (size % 5 == 0 ? 1 : 0)), __LINE__);
    if (size > 0)
    {
        std::vector<unsigned char> decoded(Base32DecodedSize(encoded.size()));
        Check(Base32Decode(encoded, decoded.data(), decoded.size()) == decoded.size(), __LINE__);
        Check(std::memcmp(decoded.data(), data, size) == 0, __LINE__);
    }

    // The field reader on the same text.
    std::string plain;
    CFieldCipher::DecryptField(text, "0123456789abcdef", plain);
    Check(plain.find('\0') == std::string::npos, __LINE__);
    return 0;
}
