#include "core/SettingsCipher.h"

#include <QByteArray>

#if __has_include("core/PasswordCipher.h")
#include "core/PasswordCipher.h"
#define MIREO_HAS_PASSWORD_CIPHER 1
#endif

namespace SettingsCipher {

#ifdef MIREO_HAS_PASSWORD_CIPHER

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
    if (key.isEmpty())
        return false;
    return SetPasswordCipherKey(key);
}

#else

// Without the cipher no secret may be written: refuse, so nothing lands in the clear.
bool Encipher(const QString&, const QString&, QString&) { return false; }
bool Decipher(const QString&, const QString&, QString&) { return false; }
bool SetKeyFromSetting(const QString&) { return false; }

#endif

} // namespace SettingsCipher
