/*
 * Builds three cipher modes on libcrypto's ECB functions, which it looks up at run time. MakeKey
 * must succeed first: it creates one context for each direction and sets the chain block. Encrypt
 * and Decrypt then pass the data block by block through Transform and, in CBC and CFB, leave the
 * last ciphertext block in m_chain, so a message may be split over several calls. Both directions
 * share that chain, so a new message or a change of direction needs ResetChain or MakeKey before
 * it.
 */
#include "config/CAES.h"

#include <openssl/evp.h>

#include <cstring>
#include <dlfcn.h>
#include <stdexcept>
#include <string>

namespace
{

// libcrypto is loaded when the first key is made (the cloud page), not at
// start: the other pages never need it.
struct Crypto
{
    // Taking the types from the OpenSSL declarations keeps the pointers in step with the header
    // without linking against the library.
    decltype(&EVP_CIPHER_CTX_new) ctxNew = nullptr;
    decltype(&EVP_CIPHER_CTX_free) ctxFree = nullptr;
    decltype(&EVP_CIPHER_CTX_set_padding) setPadding = nullptr;
    decltype(&EVP_aes_128_ecb) aes128 = nullptr;
    decltype(&EVP_aes_192_ecb) aes192 = nullptr;
    decltype(&EVP_aes_256_ecb) aes256 = nullptr;
    decltype(&EVP_EncryptInit_ex) encryptInit = nullptr;
    decltype(&EVP_DecryptInit_ex) decryptInit = nullptr;
    decltype(&EVP_EncryptUpdate) encryptUpdate = nullptr;
    decltype(&EVP_DecryptUpdate) decryptUpdate = nullptr;
    std::string error; // empty once every entry point is there

    Crypto()
    {
        // Never closed: the entry points stay valid until the process ends.
        void* library = ::dlopen(CORVANE_LIBCRYPTO_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!library)
        {
            const char* why = ::dlerror();
            error = std::string("Cipher not available: ") + (why ? why : CORVANE_LIBCRYPTO_SONAME);
            return;
        }
        // Casts to the type of the member passed in. Only the first missing name is kept in error,
        // though the later lookups still run.
        const auto find = [&](auto& entry, const char* name)
        {
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(::dlsym(library, name));
            if (!entry && error.empty())
            {
                error = "Cipher not available: " CORVANE_LIBCRYPTO_SONAME " has no ";
                error += name;
            }
        };
        find(ctxNew, "EVP_CIPHER_CTX_new");
        find(ctxFree, "EVP_CIPHER_CTX_free");
        find(setPadding, "EVP_CIPHER_CTX_set_padding");
        find(aes128, "EVP_aes_128_ecb");
        find(aes192, "EVP_aes_192_ecb");
        find(aes256, "EVP_aes_256_ecb");
        find(encryptInit, "EVP_EncryptInit_ex");
        find(decryptInit, "EVP_DecryptInit_ex");
        find(encryptUpdate, "EVP_EncryptUpdate");
        find(decryptUpdate, "EVP_DecryptUpdate");
    }
};

// The loaded library; raises std::runtime_error saying why when it is missing.
const Crypto& Library()
{
    // Built once, even when several threads arrive together. A failed load is remembered as well,
    // so later calls throw again without another attempt.
    static const Crypto crypto;
    if (!crypto.error.empty())
        throw std::runtime_error(crypto.error);
    return crypto;
}

} // namespace

// Holds the expanded key once for each direction, since an EVP context is set up for either
// encryption or decryption. Members are initialised in the order written, so crypto must stay in
// front of the two contexts that are created through it.
struct CAES::Contexts
{
    const Crypto& crypto = Library();
    EVP_CIPHER_CTX* encrypt = crypto.ctxNew();
    EVP_CIPHER_CTX* decrypt = crypto.ctxNew();

    Contexts()
    {
        if (encrypt == nullptr || decrypt == nullptr)
        {
            // A constructor that throws gets no destructor call, so a context that was created is
            // freed here. EVP_CIPHER_CTX_free accepts null for the other.
            Release();
            throw std::bad_alloc();
        }
    }
    ~Contexts() { Release(); }
    void Release()
    {
        crypto.ctxFree(encrypt); // also wipes the expanded key
        crypto.ctxFree(decrypt);
        encrypt = decrypt = nullptr;
    }
};

CAES::CAES() = default;

// Wipes the chain blocks; the expanded keys follow when m_contexts is destroyed after this body.
CAES::~CAES()
{
    ::explicit_bzero(m_initialChain.data(), m_initialChain.size());
    ::explicit_bzero(m_chain.data(), m_chain.size());
}

// Works on a local Contexts until every call has succeeded, so an exception leaves an earlier key
// and chain in use. The key must point to keyLength bytes and a non-null chain to 16.
void CAES::MakeKey(const char* key, const char* chain, int keyLength, int blockSize)
{
    if (key == nullptr)
        throw std::runtime_error("Empty key");
    if (keyLength != 16 && keyLength != 24 && keyLength != 32)
        throw std::runtime_error("Incorrect key length");
    // Rijndael's 24- and 32-byte blocks are not AES and not used here.
    if (blockSize != kDefaultBlockSize)
        throw std::runtime_error("Incorrect block length");

    auto contexts = std::make_unique<Contexts>();
    const Crypto& crypto = contexts->crypto;
    const EVP_CIPHER* cipher = keyLength == 16   ? crypto.aes128()
                               : keyLength == 24 ? crypto.aes192()
                                                 : crypto.aes256();
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key);
    // Padding has to be off: with it, decryption holds back the latest block, and Transform would
    // find nothing written.
    if (crypto.encryptInit(contexts->encrypt, cipher, nullptr, keyBytes, nullptr) != 1 ||
        crypto.decryptInit(contexts->decrypt, cipher, nullptr, keyBytes, nullptr) != 1 ||
        crypto.setPadding(contexts->encrypt, 0) != 1 || crypto.setPadding(contexts->decrypt, 0) != 1)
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

// MakeKey sets the flag last, so passing this check also means that m_contexts is not null, which
// Transform relies on.
void CAES::CheckInitialized() const
{
    if (!m_initialized)
        throw std::runtime_error("Object not Initialized");
}

// Runs exactly one block. No final call is needed, because ECB without padding delivers a full
// block at once and carries nothing over, which lets the same context serve all later blocks.
void CAES::Transform(bool encrypt, const unsigned char* in, unsigned char* out)
{
    int written = 0;
    const Crypto& crypto = m_contexts->crypto;
    const int ok = encrypt ? crypto.encryptUpdate(m_contexts->encrypt, out, &written, in, kDefaultBlockSize)
                           : crypto.decryptUpdate(m_contexts->decrypt, out, &written, in, kDefaultBlockSize);
    if (ok != 1 || written != kDefaultBlockSize)
        throw std::runtime_error("Cipher failure");
}

// Works on one raw block and neither reads nor changes the chain.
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
    // Checked before the loop, so a wrong length throws with nothing written and the chain
    // unchanged. Empty input is refused too.
    if (n == 0 || n % static_cast<std::size_t>(m_blockSize) != 0)
        throw std::runtime_error("Data not multiple of Block Size");
    const auto* source = reinterpret_cast<const unsigned char*>(in);
    auto* target = reinterpret_cast<unsigned char*>(result);
    Block block;
    for (std::size_t offset = 0; offset < n; offset += kDefaultBlockSize)
    {
        // Copy first: in and result may be the same buffer.
        std::memcpy(block.data(), source + offset, block.size());
        if (mode == CBC)
        {
            // CBC mixes in the previous ciphertext block before the cipher, so equal plaintext
            // blocks come out different.
            for (std::size_t i = 0; i < block.size(); ++i)
                block[i] ^= m_chain[i];
            Transform(true, block.data(), target + offset);
            std::memcpy(m_chain.data(), target + offset, m_chain.size());
        }
        else if (mode == CFB)
        {
            // CFB never runs the cipher on the data itself: it encrypts the chain block and XORs
            // the result with the plaintext.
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
    for (std::size_t offset = 0; offset < n; offset += kDefaultBlockSize)
    {
        std::memcpy(block.data(), source + offset, block.size());
        if (mode == CBC)
        {
            Transform(false, block.data(), target + offset);
            for (std::size_t i = 0; i < block.size(); ++i)
                target[offset + i] ^= m_chain[i];
            // The saved copy is needed here: target now holds plaintext and, when working in
            // place, has overwritten the ciphertext that the next block depends on.
            m_chain = block;
        }
        else if (mode == CFB)
        {
            Block stream;
            // Decryption also encrypts the chain block, because XOR with the same stream a second
            // time restores the plaintext.
            Transform(true, m_chain.data(), stream.data());
            for (std::size_t i = 0; i < block.size(); ++i)
                target[offset + i] = static_cast<unsigned char>(block[i] ^ stream[i]);
            m_chain = block;
        }
        else
            Transform(false, block.data(), target + offset);
    }
}
