#include "config/CAES.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <stdexcept>

struct CAES::Contexts
{
    EVP_CIPHER_CTX* encrypt = EVP_CIPHER_CTX_new();
    EVP_CIPHER_CTX* decrypt = EVP_CIPHER_CTX_new();

    Contexts()
    {
        if (encrypt == nullptr || decrypt == nullptr)
        {
            Release();
            throw std::bad_alloc();
        }
    }
    ~Contexts() { Release(); }
    void Release()
    {
        EVP_CIPHER_CTX_free(encrypt); // also wipes the expanded key
        EVP_CIPHER_CTX_free(decrypt);
        encrypt = decrypt = nullptr;
    }
};

CAES::CAES() = default;

CAES::~CAES()
{
    OPENSSL_cleanse(m_initialChain.data(), m_initialChain.size());
    OPENSSL_cleanse(m_chain.data(), m_chain.size());
}

void CAES::MakeKey(const char* key, const char* chain, int keyLength, int blockSize)
{
    if (key == nullptr)
        throw std::runtime_error("Empty key");
    if (keyLength != 16 && keyLength != 24 && keyLength != 32)
        throw std::runtime_error("Incorrect key length");
    // Rijndael's 24- and 32-byte blocks are not AES and not used here.
    if (blockSize != DefaultBlockSize)
        throw std::runtime_error("Incorrect block length");

    const EVP_CIPHER* cipher = keyLength == 16   ? EVP_aes_128_ecb()
                               : keyLength == 24 ? EVP_aes_192_ecb()
                                                 : EVP_aes_256_ecb();
    auto contexts = std::make_unique<Contexts>();
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key);
    if (EVP_EncryptInit_ex(contexts->encrypt, cipher, nullptr, keyBytes, nullptr) != 1 ||
        EVP_DecryptInit_ex(contexts->decrypt, cipher, nullptr, keyBytes, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(contexts->encrypt, 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(contexts->decrypt, 0) != 1)
        throw std::runtime_error("Cipher not available");

    m_contexts = std::move(contexts);
    m_keyLength = keyLength;
    m_blockSize = blockSize;
    m_rounds = keyLength / 4 + 6; // 10, 12 or 14 with 16-byte blocks
    m_initialChain.fill(0);
    if (chain != nullptr)
        std::memcpy(m_initialChain.data(), chain, m_initialChain.size());
    m_chain = m_initialChain;
    m_initialized = true;
}

void CAES::ResetChain()
{
    m_chain = m_initialChain;
}

void CAES::CheckInitialized() const
{
    if (!m_initialized)
        throw std::runtime_error("Object not Initialized");
}

void CAES::Transform(bool encrypt, const unsigned char* in, unsigned char* out)
{
    int written = 0;
    const int ok = encrypt ? EVP_EncryptUpdate(m_contexts->encrypt, out, &written, in, DefaultBlockSize)
                           : EVP_DecryptUpdate(m_contexts->decrypt, out, &written, in, DefaultBlockSize);
    if (ok != 1 || written != DefaultBlockSize)
        throw std::runtime_error("Cipher failure");
}

void CAES::EncryptBlock(const char* in, char* result)
{
    CheckInitialized();
    Transform(true, reinterpret_cast<const unsigned char*>(in), reinterpret_cast<unsigned char*>(result));
}

void CAES::DecryptBlock(const char* in, char* result)
{
    CheckInitialized();
    Transform(false, reinterpret_cast<const unsigned char*>(in), reinterpret_cast<unsigned char*>(result));
}

void CAES::Encrypt(const char* in, char* result, std::size_t n, int mode)
{
    CheckInitialized();
    if (n == 0 || n % static_cast<std::size_t>(m_blockSize) != 0)
        throw std::runtime_error("Data not multiple of Block Size");
    const auto* source = reinterpret_cast<const unsigned char*>(in);
    auto* target = reinterpret_cast<unsigned char*>(result);
    Block block;
    for (std::size_t offset = 0; offset < n; offset += DefaultBlockSize)
    {
        // Copy first: in and result may be the same buffer.
        std::memcpy(block.data(), source + offset, block.size());
        if (mode == CBC)
        {
            for (std::size_t i = 0; i < block.size(); ++i)
                block[i] ^= m_chain[i];
            Transform(true, block.data(), target + offset);
            std::memcpy(m_chain.data(), target + offset, m_chain.size());
        }
        else if (mode == CFB)
        {
            Block stream;
            Transform(true, m_chain.data(), stream.data());
            for (std::size_t i = 0; i < block.size(); ++i)
                target[offset + i] = static_cast<unsigned char>(block[i] ^ stream[i]);
            std::memcpy(m_chain.data(), target + offset, m_chain.size());
        }
        else
            Transform(true, block.data(), target + offset);
    }
}

void CAES::Decrypt(const char* in, char* result, std::size_t n, int mode)
{
    CheckInitialized();
    if (n == 0 || n % static_cast<std::size_t>(m_blockSize) != 0)
        throw std::runtime_error("Data not multiple of Block Size");
    const auto* source = reinterpret_cast<const unsigned char*>(in);
    auto* target = reinterpret_cast<unsigned char*>(result);
    Block block;
    for (std::size_t offset = 0; offset < n; offset += DefaultBlockSize)
    {
        std::memcpy(block.data(), source + offset, block.size());
        if (mode == CBC)
        {
            Transform(false, block.data(), target + offset);
            for (std::size_t i = 0; i < block.size(); ++i)
                target[offset + i] ^= m_chain[i];
            m_chain = block;
        }
        else if (mode == CFB)
        {
            Block stream;
            Transform(true, m_chain.data(), stream.data());
            for (std::size_t i = 0; i < block.size(); ++i)
                target[offset + i] = static_cast<unsigned char>(block[i] ^ stream[i]);
            m_chain = block;
        }
        else
            Transform(false, block.data(), target + offset);
    }
}
