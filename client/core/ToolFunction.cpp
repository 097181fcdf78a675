/*
 * Gathers independent helpers for times, text, paths, disk space, command and stream codes, and
 * octagon points. They keep no changing state between calls. Many return their results through
 * pointers that may be null, and several leave the output untouched when the input does not fit,
 * so the caller's initial value then stands.
 */
#include "core/ToolFunction.h"

#include <QTime>

#include "core/DebugOutput.h"
#include "core/PasswordCipher.h"
#include "platform/os/DiskSpace.h"
#include "platform/os/TextCodec.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <QCoreApplication>
#include <QDir>

void TimeToDateParts(time_t t, int *year, int *month, int *day, int *hour, int *minute, int *second)
{
    struct tm parts {};
    // A time that cannot be converted leaves every output as it was.
    if (!localtime_r(&t, &parts))
        return;
    // The tm structure counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 is
    // January 2024.
    if (year) *year = parts.tm_year + 1900;
    if (month) *month = parts.tm_mon + 1;
    if (day) *day = parts.tm_mday;
    if (hour) *hour = parts.tm_hour;
    if (minute) *minute = parts.tm_min;
    if (second) *second = parts.tm_sec;
}

time_t DatePartsToTime(int year, int month, int day, int hour, int minute, int second)
{
    struct tm parts {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // -1 lets mktime work out whether daylight saving applies on that date; a fixed 0 would move
    // summer times in zones that have it.
    parts.tm_isdst = -1;
    // mktime carries fields that are out of range, so 31 April becomes 1 May. Its failure value -1
    // ends in the zero return below.
    const time_t t = mktime(&parts);
    // Times travel as unsigned 32-bit values: anything outside that range is no time.
    if (t < 0 || static_cast<int64_t>(t) > int64_t(0xFFFFFFFFu))
        return 0;
    return t;
}

int SplitByColon(const QString &text, QString *left, QString *right)
{
    const int pos = text.indexOf(QLatin1Char(':'));
    // A colon in first place is refused, as the left part would be empty. Only the first colon
    // splits: "a:b:c" gives "a" and "b:c", and "a:" succeeds with an empty right part.
    if (text.isEmpty() || pos <= 0)
        return -1;
    if (left) *left = text.left(pos);
    if (right) *right = text.mid(pos + 1);
    return 0;
}

void ParseResolution(const QString &text, int *width, int *height)
{
    QString compact = text;
    compact.remove(QLatin1Char(' '));
    compact.remove(QLatin1Char('\t'));
    const int pos = compact.indexOf(QLatin1Char('*'));
    // "1920 * 1080" has become "1920*1080" by now and gives 1920 and 1080. Without a star, or with
    // nothing before it, both outputs stay as they are; a part that is not a number reads as 0.
    if (pos <= 0)
        return;
    if (width) *width = compact.left(pos).toInt();
    if (height) *height = compact.mid(pos + 1).toInt();
}

QString GetDriveName(const QString &path)
{
    const int pos = path.indexOf(QLatin1Char(':'));
    if (pos < 0)
        return QString();
    return path.left(pos).toLower();
}

bool GetDiskSpace(uint64_t *value, const QString &path, int unit)
{
    uint64_t total = 0;
    uint64_t freeBytes = 0;
    if (!OsQueryDiskSpace(path, &total, &freeBytes)) {
        if (value) *value = 0;
        return false;
    }
    if (value) {
        // Unit 0 is the total space in GiB and unit 1 the free space in MiB, both rounded down by
        // the shift. Another unit yields 0, yet the call still returns true.
        if (unit == 0)
            *value = total >> 30;
        else if (unit == 1)
            *value = freeBytes >> 20;
        else
            *value = 0;
    }
    return true;
}

int CheckDiskFreeSpace(const QString &path, uint64_t limitMiB)
{
    uint64_t freeMiB = 0;
    if (!GetDiskSpace(&freeMiB, path, 1))
        return -1;
    // The limit itself is not enough: 500 MiB free against a limit of 500 gives -2. A failed query
    // gives -1 instead.
    return freeMiB > limitMiB ? 0 : -2;
}

// Returns the length that the lead byte announces, 8 for a byte that cannot lead or a sequence cut
// by the terminating zero, and -1 for null. The lead's low bits start the value and each later
// byte adds six: E2 82 AC gives 2, then 130, then 0x20AC, with length 3. Later bytes are masked
// but not checked for their 10 prefix.
int DecodeUtf8Char(uint16_t *codePoint, const unsigned char *bytes)
{
    if (!bytes)
        return -1;
    const unsigned char lead = bytes[0];
    int len;
    uint32_t value;
    if (lead < 0x80) { len = 1; value = lead; }
    else if (lead >= 0xC0 && lead <= 0xDF) { len = 2; value = lead & 0x1F; }
    else if (lead >= 0xE0 && lead <= 0xEF) { len = 3; value = lead & 0x0F; }
    else if (lead >= 0xF0 && lead <= 0xF7) { len = 4; value = lead & 0x07; }
    else if (lead >= 0xF8 && lead <= 0xFB) { len = 5; value = lead & 0x03; }
    else if (lead >= 0xFC && lead <= 0xFD) { len = 6; value = lead & 0x01; }
    else return 8;
    // Never read past the terminating zero of a cut sequence.
    for (int i = 1; i < len; ++i) {
        if (bytes[i] == 0)
            return 8;
        value = (value << 6) | (bytes[i] & 0x3F);
    }
    if (codePoint)
        *codePoint = static_cast<uint16_t>(value);
    return len;
}

// Writes one to three bytes without a terminating zero and returns their number. Three are enough
// for a 16-bit value: 0x20AC becomes E2 82 AC. Zero, a null buffer or too little room gives -1.
int EncodeUtf8Char(unsigned char *buffer, size_t size, uint16_t cp)
{
    if (cp == 0 || !buffer)
        return -1;
    if (cp < 0x80) {
        if (size < 1) return -1;
        buffer[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        if (size < 2) return -1;
        buffer[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        buffer[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (size < 3) return -1;
    buffer[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
    buffer[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    buffer[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 3;
}

bool Utf8ToLocal8Bit(const char *utf8, char *out, size_t outSize)
{
    if (!utf8 || !out || outSize == 0)
        return false;
    // The local encoding is UTF-8: each well-formed character is copied as it is.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(utf8);
    size_t written = 0;
    bool complete = true;
    while (*p) {
        uint16_t cp = 0;
        const int len = DecodeUtf8Char(&cp, p);
        // The decoder's 8 and -1 fall out here, and so do its lengths of 5 and 6. The loop then
        // checks the 10 prefix of each following byte, which the decoder leaves open. Only the
        // length is used, so four-byte characters are copied whole although cp has 16 bits.
        bool valid = len >= 1 && len <= 4;
        for (int i = 1; valid && i < len; ++i)
            valid = (p[i] & 0xC0) == 0x80;
        if (!valid) {
            // Skipping a single byte lets the scan pick up again at the next valid character.
            // Skipped bytes do not make the result false; only lack of room does.
            ++p;
            continue;
        }
        // The extra 1 keeps room for the terminating zero, and a character is copied whole or not
        // at all. With outSize 4 and two two-byte characters, the first needs 3 and fits, the
        // second needs 5 and ends the copy.
        if (written + len + 1 > outSize) {
            complete = false;
            break;
        }
        std::memcpy(out + written, p, len);
        written += len;
        p += len;
    }
    out[written] = '\0';
    return complete;
}

QString Local8BitToQString(const char *local)
{
    return local ? OsFromLocal8Bit(QByteArray(local)) : QString();
}

// The position is the command number in both directions. The newline is part of the text, so
// ParseBackupCommand matches only with it.
static const char *const kBackupCommands[] = {
    "qprocess::start\n", "qprocess::pause\n",   "qprocess::resum\n",
    "qprocess::quite\n", "qprocess::restart\n", "qprocess::status\n",
};

void GetBackupCommand(int number, QString *text)
{
    if (text && number >= 0 && number < 6)
        *text = QString::fromLatin1(kBackupCommands[number]);
}

void ParseBackupCommand(const QString &text, int *number)
{
    for (int i = 0; i < 6; ++i) {
        if (text == QLatin1String(kBackupCommands[i])) {
            if (number) *number = i;
            return;
        }
    }
}

// Codes 1 and 21 share index 0, and 2 and 22 share index 1, so the index alone cannot lead back to
// the code; IndexToStreamCode needs its flag for that. Code 21 gives index 0, which returns as 21
// with the flag and as 1 without.
void StreamCodeToIndex(int code, int *index)
{
    if (!index)
        return;
    switch (code) {
    case 1: case 21: *index = 0; break;
    case 2: case 22: *index = 1; break;
    case 31: *index = 2; break;
    case 30: *index = 3; break;
    default: break;
    }
}

void IndexToStreamCode(int index, int *code, bool flag)
{
    if (!code)
        return;
    static const int kFlagged[] = {21, 22, 31, 30};
    if (flag) {
        if (index >= 0 && index < 4) *code = kFlagged[index];
    } else {
        // Without the flag only indexes 0 and 1 have a code; 2 and 3 leave the output as it was.
        if (index == 0) *code = 1;
        else if (index == 1) *code = 2;
    }
}

void DebugPrint(const char *format, ...)
{
    // The debug output: silent unless the "mireo.debug" category is switched on.
    if (!format || !lcDebugOutput().isDebugEnabled())
        return;
    char buffer[256];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 255 characters plus the terminating zero.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    QByteArray line(buffer);
    // The logging call ends the line itself, so the text's own newlines at the end would print
    // blank lines.
    while (line.endsWith('\n'))
        line.chop(1);
    qCDebug(lcDebugOutput, "%s", line.constData());
}

void SplitPath(const QString &path, QString *folder, QString *fileName)
{
    const int pos = path.lastIndexOf(QLatin1Char('/'));
    // The folder keeps its slash: "/a/b.txt" gives "/a/" and "b.txt". Without a slash pos is -1,
    // so the folder is empty and the file name is the whole path.
    if (folder) *folder = path.left(pos + 1);
    if (fileName) *fileName = path.mid(pos + 1);
}

QString ToParentRelativePath(const QString &path)
{
    QDir parent(QCoreApplication::applicationDirPath());
    parent.cdUp();
    QString rest = path;
    const QString parentPath = parent.absolutePath();
    if (!parentPath.isEmpty())
        rest.remove(parentPath);
    return QStringLiteral("..") + rest;
}

int CopyToLatin1(const QString &text, char *buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    const QByteArray latin = text.toLatin1();
    // One byte is reserved for the terminating zero, so a size of 4 holds three characters. The
    // return value is the number copied, without the zero.
    if (latin.size() > size - 1) {
        std::memcpy(buffer, latin.constData(), size - 1);
        buffer[size - 1] = '\0';
        return size - 1;
    }
    std::memcpy(buffer, latin.constData(), latin.size());
    buffer[latin.size()] = '\0';
    return latin.size();
}

void GetOctagonPoints(int a, int points[16])
{
    if (!points)
        return;
    // Gives eight x, y pairs around the origin at a distance of about a. For a = 30, b is 20 and d
    // is the root of 900 - 400, cut to 22, so the points run (-20, -22), (0, -30), (20, -22), (30,
    // 0) and on round to (-30, 0).
    const int b = static_cast<int>(a / 1.5);
    const double sq = double(a) * a - double(b) * b;
    const int d = static_cast<int>(std::sqrt(sq > 0 ? sq : 0));
    const int xy[16] = {-b, -d, 0, -a, b, -d, a, 0, b, d, 0, a, -b, d, -a, 0};
    std::memcpy(points, xy, sizeof xy);
}

namespace {

void OffsetPointsFrom(int first, int a, int out[8], const int record[16])
{
    if (!out || !record)
        return;
    out[0] = a;
    out[1] = a;
    for (int i = 0; i < 6; ++i) {
        // The index wraps round the 16 values, so a start at 12 reads 12 to 15 and then 0 and 1.
        // The output is the point (a, a) followed by three record points moved by a.
        const int value = record[(first + i) % 16];
        // Added as unsigned because signed overflow is undefined, while unsigned sums wrap.
        out[2 + i] = static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(value));
    }
}

}  // namespace

// The starts lie two points apart but three points are read, so neighbouring shapes share a point:
// start 0 ends with values 4 and 5, where start 4 begins.
void OffsetPoints0(int a, int out[8], const int record[16]) { OffsetPointsFrom(0, a, out, record); }
void OffsetPoints4(int a, int out[8], const int record[16]) { OffsetPointsFrom(4, a, out, record); }
void OffsetPoints8(int a, int out[8], const int record[16]) { OffsetPointsFrom(8, a, out, record); }
void OffsetPoints12(int a, int out[8], const int record[16]) { OffsetPointsFrom(12, a, out, record); }

bool HexEncodeUpper(const unsigned char *bytes, char *out, size_t outSize, size_t count)
{
    return BytesToHex(bytes, count, out, outSize);
}

bool HexDecodeUpper(const char *text, unsigned char *out, size_t outSize, size_t *count)
{
    return HexToBytes(text, out, outSize, count);
}

bool EncryptToHex(const char *text, char *hex, size_t hexSize)
{
    return EncryptPassword(text, hex, hexSize, "");
}

bool DecryptFromHex(const char *hex, char *text, size_t textSize)
{
    return DecryptPassword(hex, text, textSize, "");
}

// ---- End of the day

QTime EndOfDayShownTime(int hour, int minute, int second)
{
    // QTime has no hour 24, so the stored end of day is shown as 23:59:59; EndOfDayToStored turns
    // it back into 24:00:00.
    if (hour >= 24)
        return QTime(23, 59, 59);
    const QTime t(hour, minute, second);
    return t.isValid() ? t : QTime(0, 0, 0);
}

void EndOfDayToStored(const QTime &typed, int32_t *hour, int32_t *minute, int32_t *second)
{
    // Seconds are ignored, so 23:59:00 is stored as 24:00:00 too. The three pointers must not be
    // null.
    if (typed.hour() == 23 && typed.minute() == 59) {
        *hour = 24;
        *minute = 0;
        *second = 0;
        return;
    }
    *hour = typed.hour();
    *minute = typed.minute();
    *second = typed.second();
}
