/*
 * Bridges Qt strings and the password cipher's C-string buffers. Secret and prefix go in as UTF-8,
 * the stored form travels as Latin-1, and each result comes back through a zeroed 256-byte buffer.
 * The output argument is written only on success.
 */
#include "core/SettingsCipher.h"

#include <QByteArray>

#include "core/PasswordCipher.h"

namespace SettingsCipher {

bool Encipher(const QString& strPlain, const QString& strPrefix, QString& strStored)
{
    const QByteArray plain = strPlain.toUtf8();
    const QByteArray prefix = strPrefix.toUtf8();
    char out[256] = {};
    if (!EncryptPassword(plain.constData(), out, prefix.constData()))
        return false;
    strStored = QString::fromLatin1(out);
    return true;
}

bool Decipher(const QString& strStored, const QString& strPrefix, QString& strPlain)
{
    const QByteArray stored = strStored.toLatin1();
    const QByteArray prefix = strPrefix.toUtf8();
    char out[256] = {};
    if (strStored.isEmpty() || !DecryptPassword(stored.constData(), out, prefix.constData()))
        return false;
    strPlain = QString::fromUtf8(out);
    return true;
}

bool SetKeyFromSetting(const QString& strKeyHex)
{
    if (strKeyHex.isEmpty())
        return true;
    const QByteArray key = QByteArray::fromHex(strKeyHex.toLatin1());
    // fromHex skips characters that are not hexadecimal digits, so text without one, such as
    // "xyz", decodes to nothing and is refused.
    if (key.isEmpty())
        return false;
    return SetPasswordCipherKey(key);
}


} // namespace SettingsCipher
