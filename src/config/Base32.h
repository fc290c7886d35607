#pragma once
#include <cstddef>
#include <string>

// The Base32 form the recorder reads: Crockford's alphabet, the bytes taken as
// one little-endian bit stream (bit 0 = lowest bit of the first byte), five
// bits a symbol, lowest bit first. When the bit count is a multiple of 5 one
// extra "0" symbol follows, so 5 bytes give 9 symbols. No padding.

constexpr const char* kBase32Alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// Empty text for an empty input or an alphabet that is not 32 characters.
std::string Base32Encode(const void* data, std::size_t n, const char* alphabet = nullptr);

// Bytes that a text of the given length decodes into: (5 * symbols + 7) / 8.
std::size_t Base32DecodedSize(std::size_t symbols);

// Decodes into the buffer and returns Base32DecodedSize(text.size()), or 0
// when the buffer is too small (nothing written), the text is empty, or it
// holds a character outside the alphabet and its lower-case letters (bytes
// decoded before it stay in the buffer).
std::size_t Base32Decode(const std::string& text, void* output, std::size_t capacity,
                         const char* alphabet = nullptr);
