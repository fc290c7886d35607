#pragma once
#include <cstdint>
#include <string>

// The engine's texts about a phone, as the phone page reads them. They come
// from traffic on the network, so every function takes any bytes.
namespace PhoneTexts
{

// Item 7, "address:port": split at the last ':'; an address in square
// brackets (IPv6) loses them, an unterminated bracket runs to the end of the
// address part. Without any ':' both parts are the whole text.
void SplitAddress(const std::string& text, std::string& address, std::string& port);

// Item 12, "%02x:%02x:%02x:%02x:%02x:%02x": byte k (text order) at bits
// 8k to 8k + 7. Reading stops at the first field that is not one or two hex
// digits or at a missing ':'; the bytes not read are 0; anything after the
// sixth field is ignored.
std::uint64_t ParseHardwareAddress(const std::string& text);
std::string FormatHardwareAddress(std::uint64_t address);

// Byte by byte, unsigned; a text that begins another comes first.
int CompareBytes(const std::string& a, const std::string& b);

} // namespace PhoneTexts
