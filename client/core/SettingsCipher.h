#pragma once
// The one place where Config.ini secrets are enciphered for storage and deciphered on load.

#include <QString>

namespace SettingsCipher {

// Stored form of a secret under a prefix; false when it cannot be enciphered (the caller
// then stores nothing rather than the clear text).
bool Encipher(const QString& strPlain, const QString& strPrefix, QString& strStored);
// The secret of a stored form; false when the text is not a stored form.
bool Decipher(const QString& strStored, const QString& strPrefix, QString& strPlain);
// Hands the cipher key setting (hexadecimal text) to the cipher; empty keeps the default.
bool SetKeyFromSetting(const QString& strKeyHex);

} // namespace SettingsCipher
