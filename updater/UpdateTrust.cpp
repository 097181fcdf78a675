/*
 * Decides whether a fetched version INI may be acted on and supplies the checks for the installer
 * it names. CheckVersionIni splits off the signature line, verifies the Ed25519 signature over the
 * bytes before it with OpenSSL, then lets QSettings parse those same bytes from a temporary file.
 * A failure on the way returns a reason key with bTrusted still false. The installer's name and
 * hash are not judged there: a caller has to run IsPlainInstallerName on strFileName and compare
 * FileSha256 with the sha256 field.
 */
#include "updater/UpdateTrust.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryFile>

#include <openssl/evp.h>

#include <memory>

// Constants at namespace scope are private to their source file unless declared extern before, so
// the header with those declarations must stay included above.
const char* const kReasonNoKey = "Updata.This program has no update key; updates are refused";
const char* const kReasonBadSignature = "Updata.The version file is not signed by the update server";
const char* const kReasonBadChecksumKey = "Updata.The version file gives no valid installer checksum";
const char* const kReasonBadFileName = "Updata.The installer name is not allowed";
const char* const kReasonChecksumMismatch = "Updata.The installer does not match its checksum and was deleted";
const char* const kReasonStartFailed = "Updata.The installer could not be started";
const char* const kReasonBadSizeKey = "Updata.The version file gives no valid installer size";
const char* const kReasonTooLarge = "Updata.The download is larger than allowed and was deleted";
const char* const kReasonStalled = "Updata.The update server stopped sending; the download was deleted";
const char* const kReasonTooSlow = "Updata.The update server sends too slowly; the download was deleted";
const char* const kReasonNetwork = "Updata.The download failed (%1); nothing was kept";
const char* const kReasonWriteFailed = "Updata.The download could not be written to disk (%1) and was deleted";

namespace {

const QByteArray kSignatureKey = QByteArrayLiteral("TarselSignature=");

// Checked before decoding because QByteArray::fromHex skips invalid characters instead of failing.
bool IsHexText(const QByteArray& text, int nDigits)
{
    if (text.size() != nDigits)
        return false;
    for (char c : text) {
        const bool bHex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!bHex)
            return false;
    }
    return true;
}

bool VerifyEd25519(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey)
{
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(publicKey.constData()), 32),
        &EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The digest argument is null because Ed25519 does its own hashing; the message is then passed
    // whole in a single call.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // OpenSSL returns 1 for a match and zero or a negative number otherwise, so a plain truth test
    // would accept errors.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            static_cast<size_t>(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            static_cast<size_t>(message.size())) == 1;
}

// Splits the INI into the signed bytes and the signature; false when the signature line is
// missing or anything but a final line break follows it.
bool SplitSigned(const QByteArray& bytes, QByteArray& signedPart, QByteArray& signature)
{
    QByteArray body = bytes;
    // Takes off one final line break, "\n" or "\r\n". A further blank line would become the last
    // line and fail the prefix test.
    if (body.endsWith('\n'))
        body.chop(1);
    if (body.endsWith('\r'))
        body.chop(1);
    // Without a line break lastIndexOf gives -1 and the line starts at 0. For
    // "a=1\nTarselSignature=..." it starts at 4, so the signed bytes are "a=1\n", line break
    // included.
    const int nLineStart = body.lastIndexOf('\n') + 1;
    const QByteArray lastLine = body.mid(nLineStart);
    if (!lastLine.startsWith(kSignatureKey))
        return false;
    signedPart = bytes.left(nLineStart);
    const QByteArray b64 = lastLine.mid(kSignatureKey.size()).trimmed();
    // Strict decoding, as the default mode would skip invalid characters.
    auto decoded = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    signature = *decoded;
    return true;
}

}  // namespace

// Blanks around the digits are tolerated. An empty result makes CheckVersionIni refuse with
// kReasonNoKey.
QByteArray PublicKeyFromHex(const QString& strHex)
{
    const QByteArray hex = strHex.trimmed().toLatin1();
    if (!IsHexText(hex, 64))
        return QByteArray();
    return QByteArray::fromHex(hex);
}

// Callers must test bTrusted first: a refusal over the checksum or size comes after version and
// file name have been filled in.
VersionIniCheck CheckVersionIni(const QByteArray& iniBytes, const QByteArray& publicKey)
{
    VersionIniCheck check;
    if (publicKey.size() != 32) {
        check.strReasonKey = QString::fromLatin1(kReasonNoKey);
        return check;
    }
    QByteArray signedPart;
    QByteArray signature;
    if (!SplitSigned(iniBytes, signedPart, signature) || !VerifyEd25519(signedPart, signature, publicKey)) {
        check.strReasonKey = QString::fromLatin1(kReasonBadSignature);
        return check;
    }

    // Only the verified bytes are read, through the same INI reader the format was made for.
    QTemporaryFile tmp;
    // QSettings opens the file by its name, so the bytes have to be flushed out of this object's
    // buffer first.
    if (!tmp.open() || tmp.write(signedPart) != signedPart.size() || !tmp.flush()) {
        check.strReasonKey = QString::fromLatin1(kReasonBadSignature);
        return check;
    }
    QSettings ini(tmp.fileName(), QSettings::IniFormat);
    // Qt wants the codec set before any value is read.
    ini.setIniCodec("UTF-8");
    check.strVersion = ini.value(QStringLiteral("TarselVersion")).toString();
    check.strFileName = ini.value(QStringLiteral("TarselFileName")).toString();
    const QByteArray shaHex = ini.value(QStringLiteral("TarselSha256")).toString().toLatin1();
    if (!IsHexText(shaHex, 64)) {
        check.strReasonKey = QString::fromLatin1(kReasonBadChecksumKey);
        return check;
    }
    check.sha256 = QByteArray::fromHex(shaHex);
    // An optional size: the download stops past it.
    if (ini.contains(QStringLiteral("TarselSize"))) {
        const QString strSize = ini.value(QStringLiteral("TarselSize")).toString().trimmed();
        // toLongLong also takes a leading sign, so "+500" is refused here. Text that is no number,
        // overflow and zero fail the next test; a missing key leaves nSize at -1.
        const bool bDigitFirst = !strSize.isEmpty() && strSize.at(0).isDigit();
        bool bOk = false;
        const qint64 nSize = strSize.toLongLong(&bOk, 10);
        if (!bDigitFirst || !bOk || nSize <= 0) {
            check.strReasonKey = QString::fromLatin1(kReasonBadSizeKey);
            return check;
        }
        check.nSize = nSize;
    }
    check.bTrusted = true;
    return check;
}

// Path separators, colons, blanks and non-ASCII bytes fall outside the allowed set:
// "dir/setup.exe" fails at the slash, "../setup.exe" at its first dot.
bool IsPlainInstallerName(const QString& strName)
{
    const QByteArray name = strName.toUtf8();
    if (name.isEmpty() || name.size() > 255 || name.startsWith('.'))
        return false;
    for (char c : name) {
        const bool bOk = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                         || c == '.' || c == '-' || c == '_';
        if (!bOk)
            return false;
    }
    return true;
}

QByteArray FileSha256(const QString& strPath)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return QByteArray();
    QByteArray chunk;
    while (!(chunk = file.read(1 << 16)).isEmpty()) {
        if (EVP_DigestUpdate(ctx.get(), chunk.constData(), static_cast<size_t>(chunk.size())) != 1)
            return QByteArray();
    }
    // read returns an empty array both at the end and on an error; without this test a half-read
    // file would yield a digest.
    if (file.error() != QFileDevice::NoError)
        return QByteArray();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int nLen = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &nLen) != 1)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(nLen));
}
