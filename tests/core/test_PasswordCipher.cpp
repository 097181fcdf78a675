/*
 * Checks how passwords are stored: prefix and secret are joined, padded with zero bytes to whole
 * 8-byte blocks, enciphered with Blowfish and written as upper-case hex digits. Deciphering
 * reverses this and drops as many leading bytes as the given prefix has. Most tests go through two
 * helpers that lend a 256-byte buffer and return strings. Those about refusals and buffer sizes
 * call the functions directly and fill the output with a marker byte first, to see that a refused
 * call leaves its start unchanged.
 */
#include "core/BlowFish.h"
#include "core/PasswordCipher.h"
#include "core/ToolFunction.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Encrypt(const char *plain, const char *prefix, bool *ok = nullptr)
{
    // Zeroed so that a refused call, which leaves the buffer alone, comes back as an empty string.
    char out[256] = {};
    const bool r = EncryptPassword(plain, out, prefix);
    if (ok)
        *ok = r;
    return out;
}

// The secret is overwritten even when the call is refused, so callers must look at the result
// before using it.
bool Decrypt(const std::string &stored, const char *prefix, std::string *secret)
{
    char out[256] = {};
    const bool r = DecryptPassword(stored.c_str(), out, prefix);
    *secret = out;
    return r;
}

bool IsUpperHex(const std::string &s)
{
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

}  // namespace

TEST(PasswordCipher, StoredFormLengthPadsToNextBlockAlways)
{
    struct Case { const char *prefix; const char *plain; size_t digits; };
    // For n bytes of prefix and secret the form has 16 * (n / 8 + 1) digits, with whole-number
    // division. "admin" and "65535" make 10 bytes, so two blocks and 32 digits. At least one zero
    // byte therefore always follows the text.
    const Case cases[] = {
        {"", "", 16},                 // one block of zero bytes
        {"", "1234567", 16},
        {"", "12345678", 32},         // exactly 8 bytes gains a whole zero block
        {"admin", "65535", 32},       // 10 bytes
        {"mubrelok", "blue", 32},
    };
    for (const Case &c : cases) {
        bool ok = false;
        const std::string stored = Encrypt(c.plain, c.prefix, &ok);
        EXPECT_TRUE(ok) << c.prefix << "+" << c.plain;
        EXPECT_EQ(stored.size(), c.digits) << c.prefix << "+" << c.plain;
        EXPECT_TRUE(IsUpperHex(stored)) << stored;
    }
}

TEST(PasswordCipher, DefaultKeyGivesTheBlowfishStoredForm)
{
    // An empty prefix and text encipher one all-zero block under the default key.
    const QByteArray key = QByteArray::fromHex(kDefaultPasswordCipherKeyHex);
    ASSERT_EQ(key.size(), 8);
    EXPECT_EQ(PasswordCipherKey(), key);
    unsigned char zero[8] = {}, cipher[8] = {};
    // Calling the cipher directly on the same block gives an expected value that does not depend
    // on the password functions.
    CBlowFish(reinterpret_cast<const unsigned char *>(key.constData()), 8).Encrypt(zero, cipher, 8);
    EXPECT_EQ(QByteArray(Encrypt("", "").c_str()),
              QByteArray(reinterpret_cast<char *>(cipher), 8).toHex().toUpper());
    // Same input twice: same stored form (no random element).
    EXPECT_EQ(Encrypt("secret", "admin"), Encrypt("secret", "admin"));
    // The prefix salts: equal secrets of different users differ.
    EXPECT_NE(Encrypt("secret", "alice"), Encrypt("secret", "bobby"));
}

TEST(PasswordCipher, RoundTripAndPrefixSkippedByLength)
{
    // The enciphered text is the 13 bytes "adminp@ssw0rd". A five-byte prefix leaves the whole
    // secret, while six bytes also take its first letter.
    const std::string stored = Encrypt("p@ssw0rd", "admin");
    std::string secret;
    ASSERT_TRUE(Decrypt(stored, "admin", &secret));
    EXPECT_EQ(secret, "p@ssw0rd");

    ASSERT_TRUE(Decrypt(stored, "xxxxx", &secret));   // same length: not checked
    EXPECT_EQ(secret, "p@ssw0rd");

    ASSERT_TRUE(Decrypt(stored, "admin1", &secret));  // one byte longer
    EXPECT_EQ(secret, "@ssw0rd");

    const std::string empty = Encrypt("", "admin");
    // Here the deciphered text is exactly as long as the prefix, which is accepted and leaves an
    // empty secret.
    ASSERT_TRUE(Decrypt(empty, "admin", &secret));
    EXPECT_EQ(secret, "");
}

TEST(PasswordCipher, MalformedStoredFormsAreRefusedWithoutOutput)
{
    const std::string good = Encrypt("secret", "user");
    std::string lower = good;
    for (char &c : lower)
        c = char(tolower(c));
    // Had the form no letters, its lower-case copy would be the same valid text and that case
    // would test nothing.
    ASSERT_NE(lower, good);
    // Valid digits and one whole block too many, so the length is the sole reason to refuse it.
    // Likewise the case with a blank keeps a valid length of 16.
    const std::string tooLong(kMaxStoredPasswordDigits + 16, 'A');
    const std::string cases[] = {
        "",                          // empty stored form
        good.substr(0, good.size() - 1),  // odd length
        lower,                       // lower-case digits
        good.substr(0, 14) + " A",   // a blank
        "0123456789AB",              // 12 digits: 6 bytes, not a whole block
        tooLong,                     // longer than any stored form
    };
    for (const std::string &c : cases) {
        char out[256];
        memset(out, 0x5A, sizeof out);
        EXPECT_FALSE(DecryptPassword(c.c_str(), out, "user")) << c;
        EXPECT_EQ(out[0], 0x5A) << c;
    }
}

TEST(PasswordCipher, DecipheredTextShorterThanPrefixIsRefused)
{
    // The text is two bytes long: a three-byte prefix cannot be skipped, and a two-byte one leaves
    // nothing.
    const std::string stored = Encrypt("ab", "");
    std::string secret;
    EXPECT_FALSE(Decrypt(stored, "abc", &secret));
    EXPECT_TRUE(Decrypt(stored, "ab", &secret));
    EXPECT_EQ(secret, "");
}

TEST(PasswordCipher, RoundTripLimitIsEnforced)
{
    const std::string prefix(15, 'u');
    // The limit counts prefix and secret together. It is 95 bytes, as the UTF-8 test below
    // brackets it, so 80 remain for the secret here. Those 95 bytes and one zero byte fill 12
    // blocks, which gives 192 digits, the longest stored form.
    const std::string atLimit(kPasswordRoundTripLimit - prefix.size(), 's');
    const std::string overLimit = atLimit + "s";

    EXPECT_TRUE(PasswordFitsStoredForm(atLimit.c_str(), prefix.c_str()));
    EXPECT_FALSE(PasswordFitsStoredForm(overLimit.c_str(), prefix.c_str()));

    bool ok = false;
    const std::string stored = Encrypt(atLimit.c_str(), prefix.c_str(), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(stored.size(), kMaxStoredPasswordDigits);
    std::string secret;
    ASSERT_TRUE(Decrypt(stored, prefix.c_str(), &secret));
    EXPECT_EQ(secret, atLimit);

    char out[256];
    memset(out, 0x5A, sizeof out);
    // EncryptPassword applies the limit itself, so a caller that skips PasswordFitsStoredForm gets
    // a refusal, not a cut secret.
    EXPECT_FALSE(EncryptPassword(overLimit.c_str(), out, prefix.c_str()));
    EXPECT_EQ(out[0], 0x5A);
}

TEST(PasswordCipher, OutputBuffersAreChecked)
{
    // 16 digits need 17 bytes with the terminator.
    char small[16];
    memset(small, 0x5A, sizeof small);
    EXPECT_FALSE(EncryptPassword("", small, ""));
    EXPECT_EQ(small[0], 0x5A);
    char fits[17] = {};
    EXPECT_TRUE(EncryptPassword("", fits, ""));
    EXPECT_EQ(strlen(fits), 16u);

    // A device record's 64-byte password field takes at most 63 bytes of secret.
    const std::string secret63(63, 'x');
    const std::string secret64(64, 'x');
    char device[64];
    // The size check applies to the secret after the prefix is dropped: "op" and 63 bytes decipher
    // to 65 bytes, yet the secret and its terminator fit the 64-byte field.
    EXPECT_TRUE(DecryptPassword(Encrypt(secret63.c_str(), "op").c_str(), device, "op"));
    EXPECT_EQ(std::string(device), secret63);
    memset(device, 0x5A, sizeof device);
    EXPECT_FALSE(DecryptPassword(Encrypt(secret64.c_str(), "op").c_str(), device, "op"));
    EXPECT_EQ(device[0], 0x5A);
}

TEST(PasswordCipher, Utf8SecretsCountTheirBytes)
{
    const char *secret = "p\xC3\xA4ss\xE5\xAF\x86\xE7\xA0\x81\xF0\x9F\x94\x91";  // ä, two CJK, one 4-byte
    // The prefix is two characters but six bytes. Skipping by characters would leave four stray
    // bytes in front of the secret.
    const std::string stored = Encrypt(secret, "\xE7\x94\xA8\xE6\x88\xB7");
    std::string back;
    ASSERT_TRUE(Decrypt(stored, "\xE7\x94\xA8\xE6\x88\xB7", &back));
    EXPECT_EQ(back, secret);
    EXPECT_EQ(QString::fromUtf8(back.c_str()), QString::fromUtf8(secret));

    // 31 three-byte characters (93 bytes) plus a 3-byte prefix: 96 bytes, over the limit.
    std::string wide;
    for (int i = 0; i < 31; ++i)
        wide += "\xE5\xAF\x86";
    EXPECT_FALSE(PasswordFitsStoredForm(wide.c_str(), "abc"));
    EXPECT_TRUE(PasswordFitsStoredForm(wide.c_str(), "ab"));
}

TEST(PasswordCipher, HexCodecDigitsAndCounts)
{
    const unsigned char bytes[] = {0x00, 0x0F, 0xA5, 0xFF};
    // The call is told of 8 bytes and succeeds, so the terminator is not part of its count. The
    // ninth byte, zeroed here, ends the string for the comparison.
    char hex[9] = {};
    ASSERT_TRUE(BytesToHex(bytes, 4, hex, 8));
    EXPECT_STREQ(hex, "000FA5FF");
    char tiny[7];
    EXPECT_FALSE(BytesToHex(bytes, 4, tiny, sizeof tiny));

    unsigned char back[4] = {};
    size_t count = 0;
    ASSERT_TRUE(HexToBytes("000FA5FF", back, sizeof back, &count));
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(memcmp(back, bytes, 4), 0);

    count = 0;
    EXPECT_FALSE(HexToBytes("00A5zz11", back, sizeof back, &count));
    // A refused text may already have changed the buffer and the count, so callers must go by the
    // return value.
    EXPECT_EQ(count, 2u);  // bytes before the bad pair were decoded
    EXPECT_FALSE(HexToBytes("0011223344", back, sizeof back, &count));  // 5 bytes into 4
    EXPECT_FALSE(HexToBytes("ABC", back, sizeof back, &count));
}

TEST(PasswordCipher, UnprefixedFormEqualsEmptyPrefix)
{
    char a[256] = {}, b[256] = {};
    ASSERT_TRUE(EncryptToHex("hello", a, sizeof a));
    ASSERT_TRUE(EncryptPassword("hello", b, ""));
    EXPECT_STREQ(a, b);
    char text[100] = {};
    ASSERT_TRUE(DecryptFromHex(a, text, sizeof text));
    EXPECT_STREQ(text, "hello");
}

TEST(PasswordCipher, ConcurrentUseGivesTheSameResults)
{
    struct Item { std::string prefix, plain, stored; };
    std::vector<Item> items;
    for (int i = 0; i < 16; ++i) {
        // The expected forms are made before any thread starts, so the threads compare against
        // results of single-threaded use.
        Item it{"user" + std::to_string(i), "secret-" + std::to_string(i * 37), {}};
        it.stored = Encrypt(it.plain.c_str(), it.prefix.c_str());
        items.push_back(it);
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop goes on changing it. The items
        // are shared by reference and merely read.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                // The threads start five items apart, at 0, 5, 10 and 15, so they tend to work on
                // different items at once. Fifty rounds take each thread through all 16 items at
                // least three times.
                const Item &it = items[(t * 5 + round) % items.size()];
                if (Encrypt(it.plain.c_str(), it.prefix.c_str()) != it.stored)
                    ++failures;
                std::string secret;
                if (!Decrypt(it.stored, it.prefix.c_str(), &secret) || secret != it.plain)
                    ++failures;
            }
        });
    }
    // Joining comes before the count is read and before the items the threads refer to go out of
    // scope.
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
}
