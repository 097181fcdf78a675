// The cipher key is read once: this file runs in its own process so the key it sets does
// not touch the other cipher tests.
#include "core/BlowFish.h"
#include "core/PasswordCipher.h"

#include <gtest/gtest.h>

#include <string>

TEST(PasswordCipherKey, SettingReplacesDefaultUntilFirstUse)
{
    const QByteArray otherKey = QByteArray::fromHex("0011223344556677");
    EXPECT_FALSE(SetPasswordCipherKey(QByteArray()));            // empty key refused
    EXPECT_FALSE(SetPasswordCipherKey(QByteArray(57, 'k')));     // longer than Blowfish takes
    ASSERT_TRUE(SetPasswordCipherKey(otherKey));
    EXPECT_EQ(PasswordCipherKey(), otherKey);

    char stored[256] = {};
    ASSERT_TRUE(EncryptPassword("secret", stored, "admin"));

    // Once in use the key cannot change: stored forms would no longer decipher.
    EXPECT_FALSE(SetPasswordCipherKey(QByteArray::fromHex(kDefaultPasswordCipherKeyHex)));
    EXPECT_EQ(PasswordCipherKey(), otherKey);

    // The empty stored form is the key's encipherment of one zero block.
    char empty[256] = {};
    ASSERT_TRUE(EncryptPassword("", empty, ""));
    unsigned char zero[8] = {}, cipher[8] = {};
    CBlowFish(reinterpret_cast<const unsigned char *>(otherKey.constData()), 8).Encrypt(zero, cipher, 8);
    EXPECT_EQ(QByteArray(empty), QByteArray(reinterpret_cast<char *>(cipher), 8).toHex().toUpper());

    char secret[256] = {};
    ASSERT_TRUE(DecryptPassword(stored, secret, "admin"));
    EXPECT_EQ(std::string(secret), "secret");
}
