#pragma once
// Stateless helpers shared across the client: calendar parts, small text parsers, disk
// space, UTF-8 and local 8-bit text, the backup program's command texts and stream codes.

#include <cstddef>
#include <cstdint>
#include <ctime>

#include <QString>

class QTime;

// ---- Time
// Local calendar parts of a time (month 1..12). Outputs stay untouched when the time
// cannot be converted; any output pointer may be null.
void TimeToDateParts(time_t t, int *year, int *month, int *day, int *hour, int *minute, int *second);
// Local time of calendar parts; 0 when they give no time in 0..2^32-1.
time_t DatePartsToTime(int year, int month, int day, int hour, int minute, int second);

// ---- End of the day of arming and record periods
// It is stored as 24:00:00. A time edit cannot show 24:00:00, so it shows 23:59:59; an end typed
// as 23:59 (any second) is stored as 24:00:00 again. Painters take an end of 86399 s (the all-day
// default ends so) as 86400.
constexpr int kSecondsPerDay = 86400;
// The time an edit shows for stored hour, minute and second.
QTime EndOfDayShownTime(int hour, int minute, int second);
// Stored end of a typed end.
void EndOfDayToStored(const QTime &typed, int32_t *hour, int32_t *minute, int32_t *second);
// End in seconds as painted.
inline int EndOfDayPainted(int endSeconds) { return endSeconds == kSecondsPerDay - 1 ? kSecondsPerDay : endSeconds; }

// ---- Texts
// "1001:3" -> "1001", "3", returns 0. A text that is empty or whose first ':' is the first
// character or missing returns -1 and leaves the outputs untouched.
int SplitByColon(const QString &text, QString *left, QString *right);
// "1920 * 1080" -> 1920, 1080 (blanks removed; a part that is not a number gives 0).
// Without '*' after the first character the outputs stay untouched.
void ParseResolution(const QString &text, int *width, int *height);
// Text before the first ':' in lower case ("E:/rec" -> "e"); empty without ':'.
QString GetDriveName(const QString &path);

// ---- Disk (the "drive" of a path is the file system that holds it)
// unit 0: total size in GiB; unit 1: free space in MiB; another unit gives 0.
// False (value 0) when the file system cannot be queried.
bool GetDiskSpace(uint64_t *value, const QString &path, int unit);
// 0 when more than limitMiB MiB are free, -2 when limitMiB or less, -1 when the file
// system cannot be queried.
int CheckDiskFreeSpace(const QString &path, uint64_t limitMiB);

// ---- UTF-8 and local 8-bit text (the local encoding is UTF-8)
// Length of the UTF-8 sequence at bytes and its code point kept to 16 bits: 1..6 by the
// lead byte, 8 (nothing written) for a byte that cannot lead or a sequence cut by the
// terminating zero, -1 for a null pointer.
int DecodeUtf8Char(uint16_t *codePoint, const unsigned char *bytes);
// Writes 1 to 3 bytes for a code point; -1 for 0, a null buffer or too small a size.
int EncodeUtf8Char(unsigned char *buffer, size_t size, uint16_t codePoint);
// Converts a zero-terminated UTF-8 text to the local encoding, character by character,
// skipping a byte that cannot start a character. Writes a terminator; stops before a
// character that would not fit with it and returns false then.
bool Utf8ToLocal8Bit(const char *utf8, char *out, size_t outSize);
QString Local8BitToQString(const char *local);

// ---- Commands of the outside backup program
// 0 start, 1 pause, 2 resume, 3 quit, 4 restart, 5 status (each text ends with "\n").
void GetBackupCommand(int number, QString *text);
void ParseBackupCommand(const QString &text, int *number);

// ---- Stream codes
// 1, 21 -> 0; 2, 22 -> 1; 31 -> 2; 30 -> 3; another code leaves the index untouched.
void StreamCodeToIndex(int code, int *index);
// With flag: 0..3 -> 21, 22, 31, 30; without: 0 -> 1, 1 -> 2; others leave code untouched.
void IndexToStreamCode(int index, int *code, bool flag);

// ---- Further helpers of the same family
// Formats (at most 255 bytes) and writes the text to the debug output: the "mireo.debug"
// category (core/DebugOutput.h), silent unless switched on.
void DebugPrint(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Folder up to and including the last '/', file name after it.
void SplitPath(const QString &path, QString *folder, QString *fileName);
// ".." followed by the path with every occurrence of the application folder's parent removed.
QString ToParentRelativePath(const QString &path);
// Latin-1 form of the text into buffer, cut to size-1 bytes and terminated; returns the
// number of characters copied.
int CopyToLatin1(const QString &text, char *buffer, int size);
// Eight points (x, y) of an octagon of radius a: b = a/1.5, d = sqrt(a^2 - b^2).
void GetOctagonPoints(int a, int points[16]);
// The OffsetPoints family: out[0] and out[1] are a; out[2..7] are a plus six consecutive ints
// of the 16-int record (such as the points of GetOctagonPoints), taken from its ints 0..5,
// 4..9, 8..13, or 12..15 followed by 0 and 1. Sums wrap as 32-bit integers. Null pointers
// leave everything untouched.
void OffsetPoints0(int a, int out[8], const int record[16]);
void OffsetPoints4(int a, int out[8], const int record[16]);
void OffsetPoints8(int a, int out[8], const int record[16]);
void OffsetPoints12(int a, int out[8], const int record[16]);
// Unprefixed password stored form (same cipher and key as EncryptPassword).
bool HexEncodeUpper(const unsigned char *bytes, char *out, size_t outSize, size_t count);
bool HexDecodeUpper(const char *text, unsigned char *out, size_t outSize, size_t *count);
bool EncryptToHex(const char *text, char *hex, size_t hexSize);
bool DecryptFromHex(const char *hex, char *text, size_t textSize);
