#pragma once
// How the login dialogs check and store the administrator's secrets: user passwords and
// rights behind the user name, security answers behind the answer salt (setting
// Cipher/AnswerSalt). Every stored form must decipher again, so secrets that would not
// (prefix and secret over the cipher's round-trip limit) are refused, never cut.

#include <QString>

namespace LoginSecrets {

constexpr const char* kDefaultAnswerSalt = "mubrelok";
constexpr const char* kAdminName = "admin";

// The answer salt: Config.ini Cipher/AnswerSalt, the default when it is empty.
QString AnswerSalt();
// Whether an answer fits behind the salt.
bool AnswerFits(const QString& strAnswer);
// Stored form of an answer; empty when it does not fit.
QString EncipherAnswer(const QString& strAnswer);
// Stored form of a secret behind a prefix; empty when it does not fit.
QString Encipher(const QString& strSecret, const QString& strPrefix);

// The user exists and the password equals the one stored for it. An empty name, a stored
// password that is empty or does not decipher, and a name and password that together exceed
// the round-trip limit never match.
bool CheckCredentials(const QString& strUser, const QString& strPassword);
// The user's menu-rights mask (its stored right deciphered; 0 when it does not decipher).
quint64 MenuRightsOf(const QString& strUser);

} // namespace LoginSecrets
