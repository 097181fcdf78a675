// The cipher key is a setting (Cipher/Key in Config.ini); it must reach the cipher before the
// first secret is deciphered. Own program: the key can be set once per process.

#include "core/ClientSettings.h"
#include "core/PasswordCipher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(SettingsCipherKey, ConfiguredKeyIsUsedForSecrets)
{
    QTemporaryDir tmp;
    QDir(tmp.path()).mkpath("bin");
    QDir(tmp.path()).mkpath("Organization");
    QFile f(tmp.filePath("Organization/Config.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Cipher]\nKey=0011223344556677\n");
    f.close();

    CClientSettings s;
    s.InitFolders(tmp.filePath("bin"));
    s.ApplyCipherKeySetting();
    EXPECT_EQ(PasswordCipherKey(), QByteArray::fromHex("0011223344556677"));

    s.m_strDevPassword = "secret";
    ASSERT_TRUE(s.SaveClientSettings());
    CClientSettings r;
    r.InitFolders(tmp.filePath("bin"));
    r.LoadClientSettings();
    EXPECT_EQ(r.m_strDevPassword, "secret");
}

} // namespace
