#include "config/CFieldCipher.h"

#include "config/Base32.h"
#include "config/CAES.h"
#include "config/CFieldKey.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <vector>

namespace
{

const std::size_t kBlockSize = 16;

// Wipes its bytes when it goes, since it holds plaintext.
struct SecretBuffer
{
    explicit SecretBuffer(std::size_t size) : bytes(size, '\0') {}
    ~SecretBuffer() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    std::vector<char> bytes;
};

} // namespace

bool CFieldCipher::EncryptField(const std::string& plaintext, const std::string& key, std::string& stored)
{
    if (key.size() != CFieldKey::Length)
        return false;
    const std::size_t size = (plaintext.size() / kBlockSize + 1) * kBlockSize;
    SecretBuffer buffer(size);
    std::copy(plaintext.begin(), plaintext.end(), buffer.bytes.begin());
    const char chain[kBlockSize] = {};
    CAES aes;
    aes.MakeKey(key.data(), chain, static_cast<int>(kBlockSize), static_cast<int>(kBlockSize));
    aes.Encrypt(buffer.bytes.data(), buffer.bytes.data(), size, CAES::ECB);
    stored = Base32Encode(buffer.bytes.data(), size);
    return true;
}

bool CFieldCipher::DecryptField(const std::string& stored, const std::string& key, std::string& plaintext)
{
    plaintext.clear();
    if (key.size() != CFieldKey::Length)
        return false;
    if (stored.empty())
        return true;
    const std::size_t decoded = Base32DecodedSize(stored.size());
    const std::size_t size = (decoded + kBlockSize - 1) / kBlockSize * kBlockSize;
    SecretBuffer buffer(size);
    if (Base32Decode(stored, buffer.bytes.data(), size) == 0)
        return false;
    const char chain[kBlockSize] = {};
    CAES aes;
    aes.MakeKey(key.data(), chain, static_cast<int>(kBlockSize), static_cast<int>(kBlockSize));
    aes.Decrypt(buffer.bytes.data(), buffer.bytes.data(), size, CAES::ECB);
    std::size_t length = 0;
    while (length < size && buffer.bytes[length] != '\0')
        ++length;
    plaintext.assign(buffer.bytes.data(), length);
    return true;
}
