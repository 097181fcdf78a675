// Version comparison and the trust checks of the version INI and the installer name.
#include "UpdaterTestUtil.h"
#include "TestSource.h"

#include "updater/MireoUpdata.h"
#include "updater/UpdateTrust.h"

using namespace updtest;

namespace {
// Checks the update decisions without a window or a network. One table feeds pairs of versions to
// the comparison; the trust tests build an INI body, sign it with test keys, and pass the bytes to
// CheckVersionIni, which returns either the parsed values or a reason for refusal. Bodies are
// edited before signing to reach the checksum rules and after signing to break the signature. The
// remaining tests cover key parsing, installer names and file hashing at their limits.
const auto* g_versionAndTrustEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);
}

struct VersionCase
{
    const char* installed;
    const char* offered;
    bool bNewer;
};

class VersionCompare : public ::testing::TestWithParam<VersionCase>
{
};

TEST_P(VersionCompare, OfferedIsNewerOnlyWithFourFieldsAndAHigherNumber)
{
    const VersionCase& c = GetParam();
    // Both strings are printed on failure, because the parameter's index alone would not show
    // which pair went wrong.
    EXPECT_EQ(MireoUpdata::isNewerVersion(QString::fromLatin1(c.installed), QString::fromLatin1(c.offered)), c.bNewer)
        << c.installed << " -> " << c.offered;
}

INSTANTIATE_TEST_SUITE_P(
    Table, VersionCompare,
    ::testing::Values(VersionCase{"1.2.3.4", "1.2.3.5", true}, VersionCase{"1.2.3.4", "1.2.3.4", false},
                      VersionCase{"1.2.3.4", "1.2.3.3", false}, VersionCase{"1.2.3.4", "1.3.0.0", true},
                      // Both sum to 1000100: the weighting is the format's, not a field-wise order.
                      VersionCase{"1.0.1.0", "1.0.0.100", false}, VersionCase{"1.2.3.4", "1.2.4", false},
                      VersionCase{"1.2.3.4", "1.2.3.4.5", false}, VersionCase{"1.2.3.4", "", false},
                      VersionCase{"", "9.9.9.9", false}, VersionCase{"0.0.0.0", "1..0.1", true},
                      VersionCase{"1.0.0.1", "1..0.1", false}, VersionCase{"0.9.0.0", "1.x.0.0", true},
                      // A 32-bit sum would overflow here.
                      VersionCase{"2147.0.0.0", "2148.0.0.0", true}, VersionCase{"2148.0.0.0", "2147.0.0.0", false}));

class TrustTest : public ::testing::Test
{
protected:
    // Members are initialized in the order declared, so installer must stay above body, which
    // hashes it.
    QByteArray key = PublicKeyFromHex(TestPublicKeyHex());
    QByteArray installer = QByteArrayLiteral("#!/bin/sh\necho installed\n");
    QByteArray body = VersionIniBody(QStringLiteral("2.0.0.0"), QStringLiteral("setup-2.0.sh"), installer);
};

TEST_F(TrustTest, AGoodIniIsTrustedAndItsKeysRead)
{
    // Stops here if the test key did not parse, since an empty key would be refused for a reason
    // unrelated to the INI.
    ASSERT_EQ(key.size(), 32);
    const VersionIniCheck c = CheckVersionIni(SignedIni(body), key);
    ASSERT_TRUE(c.bTrusted) << qPrintable(c.strReasonKey);
    EXPECT_EQ(c.strVersion, QStringLiteral("2.0.0.0"));
    EXPECT_EQ(c.strFileName, QStringLiteral("setup-2.0.sh"));
    // The parsed checksum is held as raw bytes, hence the conversion to hex before comparing.
    EXPECT_EQ(c.sha256.toHex(), Sha256Hex(installer));
}

TEST_F(TrustTest, RefusalsTable)
{
    const QByteArray good = SignedIni(body);
    QByteArray oneByte = good;
    oneByte[body.indexOf("2.0.0.0")] = '3';
    // What follows the body is the signature line, cut out so that a case below can move it to
    // offset 20.
    const QByteArray sigLine = good.mid(body.size());

    struct Case
    {
        const char* name;
        QByteArray ini;
        QByteArray key;
        const char* reason;
    };
    // Must match the body's line exactly, newline included. Otherwise the replacements below
    // change nothing and their cases would come back trusted.
    const QByteArray shaLine = "TarselSha256=" + Sha256Hex(installer) + "\n";
    const QByteArray noSha = QByteArray(body).replace(shaLine, "");
    // This body and its two neighbours are signed after the edit, so the signature holds and the
    // checksum rule is what refuses them.
    const QByteArray sha63 = QByteArray(body).replace(shaLine, "TarselSha256=" + Sha256Hex(installer).left(63) + "\n");
    // The right length with a wrong digit, so counting characters is not enough to catch it.
    const QByteArray shaNotHex =
        QByteArray(body).replace(shaLine, "TarselSha256=" + QByteArray(64, 'g') + "\n");
    const Case cases[] = {
        {"one byte changed", oneByte, key, kReasonBadSignature},
        {"signature line not last", body.left(20) + sigLine + body.mid(20), key, kReasonBadSignature},
        {"a key after the signature", good + "TarselVersion=9.9.9.9\n", key, kReasonBadSignature},
        {"no signature", body, key, kReasonBadSignature},
        {"signature not base64", body + "TarselSignature=***\n", key, kReasonBadSignature},
        {"another key pair", SignedIni(body, QStringLiteral("other_key.pem")), key, kReasonBadSignature},
        {"checksum missing", SignedIni(noSha), key, kReasonBadChecksumKey},
        {"checksum of 63 digits", SignedIni(sha63), key, kReasonBadChecksumKey},
        {"checksum not hexadecimal", SignedIni(shaNotHex), key, kReasonBadChecksumKey},
        {"empty built-in key", good, QByteArray(), kReasonNoKey},
        {"empty file", QByteArray(), key, kReasonBadSignature},
    };
    for (const Case& c : cases) {
        const VersionIniCheck check = CheckVersionIni(c.ini, c.key);
        EXPECT_FALSE(check.bTrusted) << c.name;
        // The reason is compared as well as the verdict; otherwise a case could pass by failing at
        // a different check than the one it is meant for.
        EXPECT_EQ(check.strReasonKey, QString::fromLatin1(c.reason)) << c.name;
    }
}

TEST_F(TrustTest, CrLfLineEndsAreSignedAsTheyStand)
{
    QByteArray crlf = body;
    crlf.replace("\n", "\r\n");
    // The signature is made over the CRLF bytes. Normalizing line ends before verification would
    // change the signed data and refuse this file; the signature line's own CRLF must be accepted
    // too.
    const QByteArray ini = crlf + "TarselSignature=" + SignBase64(crlf, QStringLiteral("test_update_key.pem")) + "\r\n";
    EXPECT_TRUE(CheckVersionIni(ini, key).bTrusted);
}

TEST(PublicKeyHex, OnlySixtyFourHexDigitsMakeAKey)
{
    EXPECT_EQ(PublicKeyFromHex(TestPublicKeyHex()).size(), 32);
    EXPECT_TRUE(PublicKeyFromHex(QString()).isEmpty());
    // One digit short, while the next line has the full length but no hex digits. Both give an
    // empty key, which CheckVersionIni refuses with kReasonNoKey.
    EXPECT_TRUE(PublicKeyFromHex(TestPublicKeyHex().left(63)).isEmpty());
    EXPECT_TRUE(PublicKeyFromHex(QString(64, QLatin1Char('z'))).isEmpty());
}

// Letters, digits, dot, hyphen and underscore pass, with no leading dot and from 1 to 255
// characters. The accented letter shows that letters mean ASCII: a Unicode letter test would let
// it through. The backslash is refused on every platform, not just where it separates folders.
TEST(InstallerName, OnlyPlainNamesInsideTheDownloadFolder)
{
    const struct
    {
        QString name;
        bool bOk;
    } cases[] = {
        {QStringLiteral("setup-2.0.1_x64.run"), true}, {QStringLiteral("a"), true},
        {QStringLiteral("../x"), false}, {QStringLiteral("a/b"), false}, {QStringLiteral(".x"), false},
        {QString(), false}, {QStringLiteral("a b"), false}, {QStringLiteral("a\\b"), false},
        {QString(255, QLatin1Char('a')), true}, {QString(256, QLatin1Char('a')), false},
        {QStringLiteral("ma\u00f1ana"), false}, {QStringLiteral(".."), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPlainInstallerName(c.name), c.bOk) << qPrintable(c.name);
}

TEST(InstallerChecksum, FileSha256MatchesTheBytesAndFailsOnAMissingFile)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/f.bin";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray bytes(300000, 'q');
    f.write(bytes);
    // Writes are buffered by QFile, so without closing first the hash could be taken over an
    // incomplete file.
    f.close();
    EXPECT_EQ(FileSha256(path).toHex(), Sha256Hex(bytes));
    // An unreadable file gives an empty result, which cannot equal a 32-byte checksum, so a plain
    // comparison fails as it should.
    EXPECT_TRUE(FileSha256(dir.path() + "/missing").isEmpty());
}

