/*
 * Turns prefix + secret into hexadecimal Blowfish cipher text and back, using fixed stack buffers
 * and one process-wide key. EncryptPassword checks the length, pads with zeros, enciphers and
 * writes digits; DecryptPassword takes the steps in reverse and cuts the prefix off by its length.
 * Both fetch the key through PasswordCipherKey, whose first call fixes it, so a configured key has
 * to be set before either runs. Standard exceptions from the cipher step become a false return.
 */
#include "core/PasswordCipher.h"

#include "core/BlowFish.h"

#include <cstring>
#include <exception>
#include <mutex>

namespace {

std::mutex g_keyMutex;
// False until the key is first set or read; from then on g_key no longer changes. g_keyMutex
// guards both.
bool g_keyFixed = false;
QByteArray g_key;

// Work areas hold secrets: wipe them in a way the optimiser keeps.
void WipeBytes(void *p, size_t n)
{
    volatile unsigned char *b = static_cast<volatile unsigned char *>(p);
    while (n--)
        *b++ = 0;
}

// 95 allowed bytes pad to 96, stored as 192 digits, hence 96 bytes here.
constexpr size_t kMaxCipherBytes = kMaxStoredPasswordDigits / 2;

}  // namespace

bool SetPasswordCipherKey(const QByteArray &key)
{
    if (key.isEmpty() || static_cast<size_t>(key.size()) > CBlowFish::kMaxKeyLength)
        return false;
    std::lock_guard<std::mutex> lock(g_keyMutex);
    // Setting the same key again succeeds; a different one is refused, even if only the default
    // was fixed by a read.
    if (g_keyFixed)
        return key == g_key;
    g_key = key;
    g_keyFixed = true;
    return true;
}

QByteArray PasswordCipherKey()
{
    std::lock_guard<std::mutex> lock(g_keyMutex);
    if (!g_keyFixed) {
        g_key = QByteArray::fromHex(kDefaultPasswordCipherKeyHex);
        g_keyFixed = true;
    }
    return g_key;
}

bool BytesToHex(const unsigned char *bytes, size_t n, char *out, size_t outSize)
{
    static const char kDigits[] = "0123456789ABCDEF";
    if (n == 0)
        return true;
    // Dividing outSize rather than doubling n keeps a huge n from overflowing the comparison.
    if (!bytes || !out || outSize / 2 < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    return true;
}

static int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Lower-case "a" to "f" end here too, so HexToBytes refuses them.
    return -1;
}

bool HexToBytes(const char *text, unsigned char *out, size_t outSize, size_t *outCount)
{
    if (!text)
        return false;
    const size_t len = std::strlen(text);
    if (len % 2 != 0)
        return false;
    // An empty text skips the loop and returns true with *outCount untouched, so callers preset
    // the count. On a bad digit, the bytes decoded before it stay in out.
    for (size_t i = 0; i < len / 2; ++i) {
        const int hi = HexDigitValue(text[2 * i]);
        const int lo = HexDigitValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0 || i >= outSize || !out)
            return false;
        out[i] = static_cast<unsigned char>((hi << 4) | lo);
        if (outCount)
            *outCount = i + 1;
    }
    return true;
}

bool PasswordFitsStoredForm(const char *plain, const char *prefix)
{
    if (!plain || !prefix)
        return false;
    return std::strlen(prefix) + std::strlen(plain) <= kPasswordRoundTripLimit;
}

bool EncryptPassword(const char *plain, char *out, size_t outSize, const char *prefix)
{
    if (!out || !PasswordFitsStoredForm(plain, prefix))
        return false;
    const size_t prefixLen = std::strlen(prefix);
    const size_t plainLen = std::strlen(plain);
    const size_t n = prefixLen + plainLen;
    // 0 to 7 bytes give 8, 8 gives 16 and 95 gives 96. The zero byte is what marks the end of the
    // text when deciphering.
    const size_t padded = (n / 8) * 8 + 8;  // always at least one zero byte
    // Two digits per byte plus the terminator: 10 bytes pad to 16 and need 33 characters.
    if (outSize < 2 * padded + 1)
        return false;

    unsigned char block[kMaxCipherBytes] = {};
    unsigned char cipher[kMaxCipherBytes] = {};
    std::memcpy(block, prefix, prefixLen);
    std::memcpy(block + prefixLen, plain, plainLen);

    bool ok = false;
    try {
        const QByteArray key = PasswordCipherKey();
        const CBlowFish fish(reinterpret_cast<const unsigned char *>(key.constData()),
                             static_cast<size_t>(key.size()), CipherBlock());
        fish.Encrypt(block, cipher, padded, CBlowFish::ModeECB);
        ok = BytesToHex(cipher, padded, out, outSize);
        if (ok)
            out[2 * padded] = '\0';
    } catch (const std::exception &) {
        ok = false;
    }
    // Placed after the catch so the plain text is wiped on success and failure alike.
    WipeBytes(block, sizeof block);
    return ok;
}

bool DecryptPassword(const char *stored, char *out, size_t outSize, const char *prefix)
{
    if (!stored || !out || !prefix || outSize == 0)
        return false;
    const size_t digits = std::strlen(stored);
    if (digits == 0 || digits > kMaxStoredPasswordDigits)
        return false;

    unsigned char cipher[kMaxCipherBytes + 1] = {};
    size_t count = 0;
    if (!HexToBytes(stored, cipher, kMaxCipherBytes, &count) || count == 0 || count % 8 != 0)
        return false;

    // The extra byte stays zero, so strlen stops inside the array even if a wrong key yields 96
    // bytes without a zero.
    unsigned char plain[kMaxCipherBytes + 1] = {};
    bool ok = false;
    try {
        const QByteArray key = PasswordCipherKey();
        const CBlowFish fish(reinterpret_cast<const unsigned char *>(key.constData()),
                             static_cast<size_t>(key.size()), CipherBlock());
        fish.Decrypt(cipher, plain, count, CBlowFish::ModeECB);
        const size_t textLen = std::strlen(reinterpret_cast<const char *>(plain));
        const size_t prefixLen = std::strlen(prefix);
        // The length test comes first because the unsigned subtraction would wrap. The strict "<"
        // leaves room for the terminator: 10 characters with a 3-byte prefix leave 7 and need an
        // outSize of at least 8.
        if (textLen >= prefixLen && textLen - prefixLen < outSize) {
            const size_t secretLen = textLen - prefixLen;
            std::memcpy(out, plain + prefixLen, secretLen);
            out[secretLen] = '\0';
            ok = true;
        }
    } catch (const std::exception &) {
        ok = false;
    }
    WipeBytes(plain, sizeof plain);
    return ok;
}
