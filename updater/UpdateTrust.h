#pragma once
// Trust checks of the online update: the version INI must carry a valid Ed25519 signature
// (its last line) and the installer's SHA-256; the installer's name must be a plain file name.

#include <QByteArray>
#include <QString>

struct VersionIniCheck
{
    bool bTrusted = false;
    QString strReasonKey;     // translation key of why the INI was refused
    QString strVersion;       // "TarselVersion"
    QString strFileName;      // "TarselFileName"
    QByteArray sha256;        // "TarselSha256", 32 raw bytes
    qint64 nSize = -1;        // "TarselSize" (bytes of the installer), -1 when not stated
};

// Translation keys of the refusals (shown in the updater's label).
extern const char* const kReasonNoKey;
extern const char* const kReasonBadSignature;
extern const char* const kReasonBadChecksumKey;
extern const char* const kReasonBadFileName;
extern const char* const kReasonChecksumMismatch;
extern const char* const kReasonStartFailed;
extern const char* const kReasonBadSizeKey;
extern const char* const kReasonTooLarge;
extern const char* const kReasonStalled;
extern const char* const kReasonTooSlow;
extern const char* const kReasonNetwork;     // %1: the HTTP status or the network's error
extern const char* const kReasonWriteFailed; // %1: the system's reason, e.g. the disk is full

// Hexadecimal public key (64 digits) to its 32 raw bytes; empty when not well formed.
QByteArray PublicKeyFromHex(const QString& strHex);

// Checks the downloaded INI bytes: the last line is "TarselSignature=" + base64 Ed25519 signature
// over every byte before that line. Only a verified INI is read for its keys.
VersionIniCheck CheckVersionIni(const QByteArray& iniBytes, const QByteArray& publicKey);

// 1 to 255 bytes of letters, digits, ".", "-", "_", not starting with ".".
bool IsPlainInstallerName(const QString& strName);

// SHA-256 of a file's bytes; empty when the file cannot be read.
QByteArray FileSha256(const QString& strPath);
