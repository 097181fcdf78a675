#pragma once
// Stored form of the secrets the client keeps in its own files (user passwords and rights,
// remembered login password, security answers, device passwords): upper-case hexadecimal
// text of the Blowfish ECB cipher text of prefix + secret, zero-padded to the next multiple
// of 8 bytes and always by at least one zero byte. The prefix (user, role or device user
// name, or a fixed salt) is skipped by length when deciphering, not checked.
//
// All functions are reentrant; any thread may call them at once.

#include <cstddef>

#include <QByteArray>

// Prefix plus secret may hold at most this many bytes (UTF-8) for a stored form that can
// be deciphered again; longer input is refused. Password fields enforce the same limit.
constexpr size_t kPasswordRoundTripLimit = 95;
// Longest stored form: (95 / 8 * 8 + 8) bytes of cipher text, two digits each.
constexpr size_t kMaxStoredPasswordDigits = 2 * ((kPasswordRoundTripLimit / 8) * 8 + 8);

// Default of the cipher key setting (8 bytes, first byte first).
constexpr const char *kDefaultPasswordCipherKeyHex = "5a3c7e91b2d4f608";

// Sets the cipher key from the settings. Accepted only before the first encipher or
// decipher (the key is read once; changing it later would orphan every stored form) and
// only for 1 to 56 bytes. Returns whether the key was taken.
bool SetPasswordCipherKey(const QByteArray &key);
// The key in use (the default until a setting replaced it); reading it fixes it.
QByteArray PasswordCipherKey();

// Writes 2n upper-case hexadecimal digits, high nibble first, no terminator.
// False (nothing written) when outSize < 2n.
bool BytesToHex(const unsigned char *bytes, size_t n, char *out, size_t outSize);
// Decodes pairs of "0"-"9"/"A"-"F" digits of a zero-terminated text. False for a null or
// odd-length text, at the first other character, or when more than outSize bytes would
// result. *outCount (may be null) is updated after each decoded byte.
bool HexToBytes(const char *text, unsigned char *out, size_t outSize, size_t *outCount);

// True when prefix + plain fit the round-trip limit.
bool PasswordFitsStoredForm(const char *plain, const char *prefix);

// Writes the stored form of prefix + plain and a terminating zero into out.
// False, with nothing written, for null arguments, input over kPasswordRoundTripLimit,
// an output buffer too small for the digits and terminator, or a cipher failure.
bool EncryptPassword(const char *plain, char *out, size_t outSize, const char *prefix);
// Writes the secret deciphered from a stored form and a terminating zero into out.
// False, with nothing written, for an empty or malformed stored form (odd length, other
// than upper-case digits, not whole blocks, longer than any stored form), a deciphered
// text shorter than the prefix, or an output buffer too small for the secret.
bool DecryptPassword(const char *stored, char *out, size_t outSize, const char *prefix);

template <size_t N>
inline bool EncryptPassword(const char *plain, char (&out)[N], const char *prefix)
{
    return EncryptPassword(plain, out, N, prefix);
}

template <size_t N>
inline bool DecryptPassword(const char *stored, char (&out)[N], const char *prefix)
{
    return DecryptPassword(stored, out, N, prefix);
}
