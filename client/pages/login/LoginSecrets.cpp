/*
 * Translates between plain secrets and their stored forms, using the user name as prefix for
 * passwords and rights and the salt for answers. The login check runs its cheap refusals before it
 * reads and deciphers the stored password. Failures come back as empty text, false or 0.
 */
#include "pages/login/LoginSecrets.h"

#include "core/AppContext.h"
#include "core/PasswordCipher.h"
#include "core/SettingsCipher.h"
#include "store/XMLUserInfo.h"

namespace LoginSecrets {

QString AnswerSalt()
{
    const QString strSalt = CAppContext::GetInstance()->m_Settings.ReadConfigText(QStringLiteral("Cipher/AnswerSalt"));
    return strSalt.isEmpty() ? QString::fromLatin1(kDefaultAnswerSalt) : strSalt;
}

bool AnswerFits(const QString& strAnswer)
{
    return PasswordFitsStoredForm(strAnswer.toUtf8().constData(), AnswerSalt().toUtf8().constData());
}

QString Encipher(const QString& strSecret, const QString& strPrefix)
{
    QString strStored;
    if (!SettingsCipher::Encipher(strSecret, strPrefix, strStored))
        return QString();
    return strStored;
}

QString EncipherAnswer(const QString& strAnswer)
{
    return Encipher(strAnswer, AnswerSalt());
}

bool CheckCredentials(const QString& strUser, const QString& strPassword)
{
    // The user store matches an empty name to its first user: refuse it before the look-up.
    if (strUser.isEmpty())
        return false;
    // Measures UTF-8 bytes, not characters. The temporary byte arrays live until the call ends, so
    // the pointers stay valid.
    if (!PasswordFitsStoredForm(strPassword.toUtf8().constData(), strUser.toUtf8().constData()))
        return false;
    if (!XMLUserInfo::UserExists(strUser))
        return false;
    QString strStoredPlain;
    if (!SettingsCipher::Decipher(XMLUserInfo::GetUserPwd(strUser), strUser, strStoredPlain))
        return false;
    return strStoredPlain == strPassword;
}

quint64 MenuRightsOf(const QString& strUser)
{
    QString strRight;
    if (!SettingsCipher::Decipher(XMLUserInfo::GetUserRight(strUser), strUser, strRight))
        return 0;
    const int n = CClientSettings::LeadingInt(strRight);
    // Negative numbers must not reach the cast: -1 would become a mask with all 64 bits set.
    return n > 0 ? quint64(n) : 0;
}

} // namespace LoginSecrets
