#pragma once
#include <string>

// The stored form of an encrypted configuration field: the text, zero bytes
// up to the next multiple of 16 (always at least one), AES-128 in ECB mode
// under the 16-byte field key, then Base32. The recorder service reads and
// writes the same form.
class CFieldCipher
{
public:
    // False only for a key that is not 16 bytes.
    static bool EncryptField(const std::string& plaintext, const std::string& key, std::string& stored);
    // An empty text gives the empty plaintext. False for a key that is not 16
    // bytes or a text that is not Base32.
    static bool DecryptField(const std::string& stored, const std::string& key, std::string& plaintext);
};
