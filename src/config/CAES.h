#pragma once
#include <array>
#include <cstddef>
#include <memory>

// The Rijndael block cipher with 16-byte blocks (AES-128/192/256 by key
// length) in ECB, CBC and full-block CFB modes. The block transform is
// OpenSSL's; this class adds the modes and the chain block that carries over
// from one call to the next. Misuse raises std::runtime_error with the
// message texts below.
class CAES
{
public:
    enum Mode
    {
        ECB = 0,
        CBC = 1,
        CFB = 2
    };

    static constexpr int kDefaultBlockSize = 16;
    static constexpr int kMaxBlockSize = 32;

    CAES();
    virtual ~CAES();

    CAES(const CAES&) = delete;
    CAES& operator=(const CAES&) = delete;

    // Errors, in this order: "Empty key", "Incorrect key length" (not 16, 24
    // or 32), "Incorrect block length" (anything but 16). A null chain is a
    // zero block.
    void MakeKey(const char* key, const char* chain, int keyLength = kDefaultBlockSize,
                 int blockSize = kDefaultBlockSize);
    // Restores the running chain block to MakeKey's chain argument.
    void ResetChain();

    // "Object not Initialized" before MakeKey.
    void EncryptBlock(const char* in, char* result);
    void DecryptBlock(const char* in, char* result);
    // n must be a positive multiple of the block size ("Data not multiple of
    // Block Size"). Unknown modes work as ECB.
    void Encrypt(const char* in, char* result, std::size_t n, int mode = ECB);
    void Decrypt(const char* in, char* result, std::size_t n, int mode = ECB);

    int GetKeyLength() const { return m_keyLength; }
    int GetBlockSize() const { return m_blockSize; }
    int GetRounds() const { return m_rounds; }

private:
    struct Contexts;
    using Block = std::array<unsigned char, kDefaultBlockSize>;

    void CheckInitialized() const;
    void Transform(bool encrypt, const unsigned char* in, unsigned char* out);

    bool m_initialized = false;
    int m_keyLength = 0;
    int m_blockSize = 0;
    int m_rounds = 0;
    std::unique_ptr<Contexts> m_contexts;
    Block m_initialChain{};
    Block m_chain{};
};
