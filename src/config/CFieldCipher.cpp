/*
 * Turns a text field into its stored form and back. EncryptField fills a zeroed buffer, runs the
 * cipher over it in place and encodes the result; DecryptField reverses the steps and cuts the
 * text at the first zero byte. The working buffer is a SecretBuffer, so it is wiped on every way
 * out, exceptions included.
 */
#include "config/CFieldCipher.h"

#include "config/Base32.h"
#include "config/CAES.h"
#include "config/CFieldKey.h"
#include "support/CQvLogger.h"
#include "support/Singleton.h"

#include <cstring>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace
{

const std::size_t kBlockSize = 16;

// Wipes its bytes when it goes, since it holds plaintext.
struct SecretBuffer
{
    explicit SecretBuffer(std::size_t size) : bytes(size, '\0') {}
    ~SecretBuffer() { ::explicit_bzero(bytes.data(), bytes.size()); }
    std::vector<char> bytes;
};

// ECB over the buffer in place; false, logged, when the cipher cannot run
// (its library is missing).
bool Transform(bool encrypt, const std::string& key, char* bytes, std::size_t size)
{
    try
    {
        const char chain[kBlockSize] = {};
        CAES aes;
        aes.MakeKey(key.data(), chain, static_cast<int>(kBlockSize), static_cast<int>(kBlockSize));
        if (encrypt)
            aes.Encrypt(bytes, bytes, size, CAES::ECB);
        else
            aes.Decrypt(bytes, bytes, size, CAES::ECB);
        return true;
    }
    catch (const std::runtime_error& error)
    {
        // Only runtime_error becomes false; a std::bad_alloc passes through to the caller.
        Singleton<CQvLogger>::Instance()->Log("*** ERROR *** Cloud password field not %s: %s.\n",
                                              encrypt ? "encrypted" : "decrypted", error.what());
        return false;
    }
}

} // namespace

bool CFieldCipher::EncryptField(const std::string& plaintext, const std::string& key, std::string& stored)
{
    if (key.size() != CFieldKey::kLength)
        return false;
    // The + 1 leaves a zero byte for DecryptField to stop at: 15 characters take 16 bytes, 16
    // characters take 32.
    const std::size_t size = (plaintext.size() / kBlockSize + 1) * kBlockSize;
    SecretBuffer buffer(size);
    std::copy(plaintext.begin(), plaintext.end(), buffer.bytes.begin());
    if (!Transform(true, key, buffer.bytes.data(), size))
        return false;
    stored = Base32Encode(buffer.bytes.data(), size);
    return true;
}

bool CFieldCipher::DecryptField(const std::string& stored, const std::string& key, std::string& plaintext)
{
    plaintext.clear();
    if (key.size() != CFieldKey::kLength)
        return false;
    if (stored.empty())
        return true;
    const std::size_t decoded = Base32DecodedSize(stored.size());
    // Base32 rounds up, so 16 encrypted bytes become 26 symbols, which decode to 17 bytes and make
    // size 32. The extra block decrypts to meaningless bytes, but the zero that EncryptField put
    // before it ends the text first.
    const std::size_t size = (decoded + kBlockSize - 1) / kBlockSize * kBlockSize;
    SecretBuffer buffer(size);
    if (Base32Decode(stored, buffer.bytes.data(), size) == 0)
        return false;
    if (!Transform(false, key, buffer.bytes.data(), size))
        return false;
    std::size_t length = 0;
    // The bound matters for text with no zero byte, which then fills the whole buffer.
    while (length < size && buffer.bytes[length] != '\0')
        ++length;
    plaintext.assign(buffer.bytes.data(), length);
    return true;
}
