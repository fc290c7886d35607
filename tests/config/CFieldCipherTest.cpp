/*
 * Checks a block cipher, a Base32 text form and the field encryption that joins the two. The
 * cipher is held against published vectors, the text and field forms against fixed strings, and
 * most of them are also run backwards to recover the input. Misuse is checked through the exact
 * exception messages or through false and zero results. The last test starts its own program again
 * in a changed environment, because a missing library can only be staged before the loader runs.
 */
#include "config/CFieldCipher.h"
#include "config/Base32.h"
#include "config/CAES.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

// Reads two digits per byte, so "0a" becomes the byte 10. A leftover odd digit is ignored, and a
// pair such as "zz" makes stoi throw.
std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

std::string ToHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // The loop variable is unsigned so that the byte 0xff picks digit 15 twice; a signed char
    // would shift to a negative index.
    for (unsigned char c : bytes)
    {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Takes the cipher by reference because its chain value moves on with each call. The output is
// exactly as long as the input and no padding is added, so callers pass whole blocks.
std::string Apply(CAES& aes, bool encrypt, const std::string& input, int mode)
{
    std::string output(input.size(), '\0');
    if (encrypt)
        aes.Encrypt(input.data(), output.data(), input.size(), mode);
    else
        aes.Decrypt(input.data(), output.data(), input.size(), mode);
    return output;
}

// Turns an exception into its message so that it can be compared in one line. An empty result
// means that nothing was thrown; anything not derived from std::exception passes through.
std::string ThrownBy(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return "";
}

// FIPS-197 appendix C.1.
TEST(CipherTest, BlockTransformMatchesFips197)
{
    CAES aes;
    const std::string key = FromHex("000102030405060708090a0b0c0d0e0f");
    aes.MakeKey(key.data(), nullptr, 16, 16);
    // AES uses ten rounds for a 16-byte key.
    EXPECT_EQ(aes.GetRounds(), 10);
    const std::string plain = FromHex("00112233445566778899aabbccddeeff");
    std::string cipher(16, '\0');
    aes.EncryptBlock(plain.data(), cipher.data());
    EXPECT_EQ(ToHex(cipher), "69c4e0d86a7b0430d8cdb78070b4c55a");
    std::string back(16, '\0');
    aes.DecryptBlock(cipher.data(), back.data());
    EXPECT_EQ(back, plain);
}

// NIST SP 800-38A, F.1.1, F.1.3, F.1.5, F.2.1 and F.3.13 (first blocks).
TEST(CipherTest, ModesMatchSp80038a)
{
    const std::string plain = FromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const std::string iv = FromHex("000102030405060708090a0b0c0d0e0f");
    const struct
    {
        const char* key;
        int mode;
        const char* cipher;
    } cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c", CAES::ECB,
         "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
         "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
        {"2b7e151628aed2a6abf7158809cf4f3c", CAES::CBC,
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
        {"2b7e151628aed2a6abf7158809cf4f3c", CAES::CFB,
         "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
         "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6"},
        {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", CAES::ECB, "bd334f1d6e45f25ff712a214571fa5cc"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", CAES::ECB,
         "f3eed1bdb5d2a03c064b5a7e3db181f8"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + " mode " + std::to_string(c.mode));
        const std::string key = FromHex(c.key);
        const std::string expected = FromHex(c.cipher);
        // The cases with longer keys list a single cipher block, so the 64-byte plaintext is cut
        // to 16 bytes for them.
        const std::string input = plain.substr(0, expected.size());
        CAES aes;
        aes.MakeKey(key.data(), iv.data(), static_cast<int>(key.size()), 16);
        EXPECT_EQ(ToHex(Apply(aes, true, input, c.mode)), c.cipher);
        // Encrypting has moved the chain on. Without going back to the initial vector, CBC and CFB
        // would decrypt the first block wrongly.
        aes.ResetChain();
        EXPECT_EQ(Apply(aes, false, expected, c.mode), input);
    }
}

TEST(CipherTest, TheChainCarriesOverFromOneCallToTheNext)
{
    const std::string key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const std::string iv = FromHex("000102030405060708090a0b0c0d0e0f");
    const std::string plain(64, 'p');
    for (int mode : {CAES::CBC, CAES::CFB})
    {
        CAES whole;
        whole.MakeKey(key.data(), iv.data());
        const std::string once = Apply(whole, true, plain, mode);
        CAES split;
        split.MakeKey(key.data(), iv.data());
        // The same 64 bytes go in as 16 and then 48. If the second call started again from the
        // initial vector, the result would differ from byte 16 onwards.
        std::string twice = Apply(split, true, plain.substr(0, 16), mode);
        twice += Apply(split, true, plain.substr(16), mode);
        EXPECT_EQ(once, twice) << mode;
    }
    // Unknown modes work as ECB.
    CAES ecb;
    ecb.MakeKey(key.data(), iv.data());
    CAES other;
    other.MakeKey(key.data(), iv.data());
    // Seven stands for no known mode. The two objects are separate so that neither call can
    // influence the other.
    EXPECT_EQ(Apply(ecb, true, plain, CAES::ECB), Apply(other, true, plain, 7));
}

TEST(CipherTest, MisuseRaisesTheDocumentedMessages)
{
    const std::string key(32, 'k');
    char out[32];
    CAES fresh;
    EXPECT_EQ(ThrownBy([&] { fresh.EncryptBlock(key.data(), out); }), "Object not Initialized");
    EXPECT_EQ(ThrownBy([&] { fresh.Encrypt(key.data(), out, 16); }), "Object not Initialized");
    // Arguments with several faults at once pin the order of the checks: this call has a bad
    // pointer and two bad lengths, and the pointer is reported. The next has two bad lengths, and
    // the key length is reported before the block length.
    EXPECT_EQ(ThrownBy([&] { fresh.MakeKey(nullptr, nullptr, 17, 17); }), "Empty key");
    EXPECT_EQ(ThrownBy([&] { fresh.MakeKey(key.data(), nullptr, 20, 17); }), "Incorrect key length");
    EXPECT_EQ(ThrownBy([&] { fresh.MakeKey(key.data(), nullptr, 16, 20); }), "Incorrect block length");
    EXPECT_EQ(ThrownBy([&] { fresh.MakeKey(key.data(), nullptr, 16, 32); }), "Incorrect block length");
    // The failed MakeKey calls above must leave the object as unusable as a new one.
    EXPECT_EQ(ThrownBy([&] { fresh.DecryptBlock(key.data(), out); }), "Object not Initialized");
    CAES aes;
    aes.MakeKey(key.data(), nullptr, 24);
    EXPECT_EQ(ThrownBy([&] { aes.Encrypt(key.data(), out, 20); }), "Data not multiple of Block Size");
    // Zero is refused as well, although it is arithmetically a multiple of the block size.
    EXPECT_EQ(ThrownBy([&] { aes.Decrypt(key.data(), out, 0); }), "Data not multiple of Block Size");
    // Two whole blocks are accepted, which shows that the refusals before did not spoil the key.
    EXPECT_EQ(ThrownBy([&] { aes.Encrypt(key.data(), out, 32); }), "");
}

TEST(CipherTest, Base32EncodesLittleEndianWithTheExtraSymbol)
{
    // The bytes form one little-endian number that is cut into 5-bit groups from the low end.
    // "abc" is 0x636261, its groups are 1, 19, 24, 6 and 6, and these select 1, K, R, 6 and 6.
    // Five zero bytes fill eight symbols exactly and still get a ninth, while empty input gives no
    // symbol.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"abc", "1KR66"},
        {std::string(5, '\0'), "000000000"},
        {"\xff", "Z7"},
        {std::string(10, '\xff'), "ZZZZZZZZZZZZZZZZ0"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(Base32Encode(bytes.data(), bytes.size()), text) << ToHex(bytes);
    for (const std::size_t n : {16u, 32u, 48u, 80u})
    {
        const std::string bytes(n, 'x');
        // The length is 8n/5 rounded down, plus one: 16 bytes give 25 + 1, and 80 bytes give 128 +
        // 1, where the last symbol is the extra one.
        const std::size_t expected = n == 16 ? 26 : n == 32 ? 52 : n == 48 ? 77 : 129;
        EXPECT_EQ(Base32Encode(bytes.data(), n).size(), expected) << n;
    }
}

TEST(CipherTest, Base32DecodesWhatItEncodesInEitherCase)
{
    std::string bytes;
    // Since 37 is odd, the 80 bytes all differ, and they include values above 127 that are
    // negative where char is signed.
    for (int i = 0; i < 80; ++i)
        bytes += static_cast<char>(i * 37);
    for (std::size_t n = 1; n <= bytes.size(); ++n)
    {
        const std::string text = Base32Encode(bytes.data(), n);
        std::string lower = text;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The cast gives both pointers the same type; without it the element type of the braced
        // list could not be deduced.
        for (const std::string* form : {&text, static_cast<const std::string*>(&lower)})
        {
            // The size follows from the number of symbols and can exceed n: three bytes become
            // five symbols, whose 25 bits need four bytes. That is why only the first n bytes are
            // compared below.
            std::vector<char> out(Base32DecodedSize(form->size()));
            ASSERT_EQ(Base32Decode(*form, out.data(), out.size()), out.size());
            EXPECT_EQ(std::string(out.data(), n), bytes.substr(0, n)) << n;
        }
    }
}

TEST(CipherTest, Base32RefusesForeignCharactersAndSmallBuffers)
{
    char out[64] = {};
    // O, I, L and U are not in the alphabet and are not read as the digits they resemble. One
    // foreign character, even at the very end, makes the result 0 for the whole text.
    for (const char* text :
         {"1KR6O", "1kr6i", "1KR6L", "1KR6U", "1KR-6", "1KR 6", "1KR\xc3\xa9", "=", "1KR\n"})
        EXPECT_EQ(Base32Decode(text, out, sizeof(out)), 0u) << text;
    std::string tight(3, '#');
    EXPECT_EQ(Base32Decode("1KR66", tight.data(), 3), 0u) << "needs four bytes";
    // The refusal comes before the first byte is stored, so the caller's buffer keeps its content.
    EXPECT_EQ(tight, "###");
    EXPECT_EQ(Base32Decode("", out, sizeof(out)), 0u);
    EXPECT_EQ(Base32Decode("1KR66", nullptr, 100), 0u);
    EXPECT_EQ(Base32Encode("abc", 3, "short"), "");
}

// Expected texts made without this code: the padded plaintext encrypted with
//   openssl enc -aes-128-ecb -K 436f7276616e652d546573742d4b6579 -nopad
// (the key "Corvane-Test-Key") and encoded by a separate Python Base32:
//   A = "0123456789ABCDEFGHJKMNPQRSTVWXYZ"; v = int.from_bytes(ct, "little")
//   "".join(A[(v >> p) & 31] for p in range(0, 8 * len(ct), 5)) + ("0" if len(ct) % 5 == 0 else "")
TEST(CipherTest, FieldFormMatchesAnIndependentComputation)
{
    const std::string key = "Corvane-Test-Key";
    // Padding adds at least one byte. Empty text and 15 characters therefore both fill one block
    // and give 26 symbols, while 16 characters need a second block and give 52.
    const std::pair<std::string, std::string> cases[] = {
        {"", "2AAX8MY99H29B4SHY4EMXMCKF1"},
        {"secret", "YH7GXC26Y5CVO91YJ78NY56LC0"},
        {"0123456789abcde", "3GE6FCPWYP0EV4ZA1ZB0Y0WCF2"},
        {"0123456789abcdef", "KQ4Q0A8BSE7VT0TXBZ59H53PTPGJA72NFAAM8T29EM7H3D75VWB0"},
    };
    for (const auto& [plain, stored] : cases)
    {
        std::string text;
        ASSERT_TRUE(CFieldCipher::EncryptField(plain, key, text));
        EXPECT_EQ(text, stored) << plain;
        // Starting from "x" shows that an empty plaintext is really stored and not just left over.
        std::string back = "x";
        ASSERT_TRUE(CFieldCipher::DecryptField(stored, key, back));
        EXPECT_EQ(back, plain);
    }
}

TEST(CipherTest, FieldDecryptionHandlesEmptyShortenedAndForeignTexts)
{
    const std::string key = "Corvane-Test-Key";
    std::string plain = "x";
    EXPECT_TRUE(CFieldCipher::DecryptField("", key, plain));
    EXPECT_EQ(plain, "");
    // This is the stored form of "secret" with its last 6 replaced by the letter O, which makes
    // the whole field unreadable.
    EXPECT_FALSE(CFieldCipher::DecryptField("YH2WWJ41J5ZJD59ZX49BD16YSO", key, plain));
    EXPECT_TRUE(CFieldCipher::DecryptField("yh2wwj41j5zjd59zx49bd16ys6", key, plain));
    EXPECT_EQ(plain, "secret");
    // Shortened by hand: unusable bytes, but no failure and no overrun.
    EXPECT_TRUE(CFieldCipher::DecryptField("YH2WWJ41J5", key, plain));
    // A thousand symbols come to 625 bytes, one more than 39 blocks of 16, and the call still
    // reports success.
    EXPECT_TRUE(CFieldCipher::DecryptField(std::string(1000, 'Z'), key, plain));
    // A key of five characters or none is refused in both directions.
    EXPECT_FALSE(CFieldCipher::EncryptField("a", "short", plain));
    EXPECT_FALSE(CFieldCipher::DecryptField("2AAX8MY99H29B4SHY4EMXMCKF1", "", plain));
}

// A system without libcrypto: the cipher says which library it lacks and
// the field functions fail instead of ending the program. The library's
// name is taken, in a child run of this test, by a library that has none of
// its entry points (the loader searches LD_LIBRARY_PATH first).
TEST(CipherTest, WithoutItsLibraryTheCipherSaysSoAndTheFieldsFail)
{
    // The child run enters here: the variable makes the same test do the checks instead of forking
    // once more.
    if (std::getenv("CORVANE_TEST_NO_LIBCRYPTO"))
    {
        std::string stored;
        EXPECT_FALSE(CFieldCipher::EncryptField("secret", "0123456789abcdef", stored));
        std::string plain;
        EXPECT_FALSE(CFieldCipher::DecryptField("2AAX8MY99H29B4SHY4EMXMCKF1", "0123456789abcdef", plain));
        CAES aes;
        try
        {
            aes.MakeKey("0123456789abcdef", nullptr);
            ADD_FAILURE() << "a key without the cipher's library";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_NE(std::string(error.what()).find("Cipher not available: libcrypto"), std::string::npos)
                << error.what();
        }
        return;
    }
    char pattern[] = "/tmp/corvane-no-libcrypto-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    const char* bin = std::getenv("CORVANE_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    std::filesystem::copy_file(std::filesystem::path(bin) / "libcorvane_audio.so", folder / "libcrypto.so.3");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The loader reads LD_LIBRARY_PATH when a program starts, so the child has to replace itself
    // with a fresh copy of the test program; setting the variable in the running process would not
    // change its libraries.
    if (child == 0)
    {
        ::setenv("LD_LIBRARY_PATH", folder.c_str(), 1);
        ::setenv("CORVANE_TEST_NO_LIBCRYPTO", "1", 1);
        char filter[] = "--gtest_filter=CipherTest.WithoutItsLibraryTheCipherSaysSoAndTheFieldsFail";
        // The first entry only fills the place of the program name, and the second is the option
        // that limits the child to this test.
        char* arguments[] = {filter, filter, nullptr};
        ::execv("/proc/self/exe", arguments);
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The folder must outlast the child, which loads the library from it.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(WIFEXITED(status));
    // A failed check in the child gives a non-zero exit code, and 127 means that the program could
    // not be started again.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
