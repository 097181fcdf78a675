/*
 * Checks the free helper functions for time, text, disk space, UTF-8, message codes and drawing
 * points by calling them with fixed input and comparing exact results. Many outputs are filled
 * with a marker value first, so a check can tell "left alone" from "written". The disk tests run
 * on a fresh temporary directory and allow for free space that moves while they run. The
 * round-trip tests feed one function's result into its inverse. No test here relies on another
 * having run before it.
 */
#include "core/ToolFunction.h"
#include "platform/os/DiskSpace.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTime>

#include <cstring>
#include <string>

TEST(ToolFunctionTime, DatePartsRoundTrip)
{
    // 29 February exists only in leap years, so a conversion that ignores them would shift the day
    // or month.
    const time_t t = DatePartsToTime(2024, 2, 29, 13, 45, 59);
    // 0 is the result for a date that cannot be converted, so a larger value must be in hand
    // before it is split again.
    ASSERT_GT(t, 0);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    TimeToDateParts(t, &y, &mo, &d, &h, &mi, &s);
    EXPECT_EQ(y, 2024);
    EXPECT_EQ(mo, 2);
    EXPECT_EQ(d, 29);
    EXPECT_EQ(h, 13);
    EXPECT_EQ(mi, 45);
    EXPECT_EQ(s, 59);
    EXPECT_EQ(DatePartsToTime(1960, 1, 1, 0, 0, 0), 0);   // before the 32-bit range
}

TEST(ToolFunctionText, SplitByColon)
{
    // The markers "L" and "R" show whether a failed split wrote to its outputs.
    QString l = "L", r = "R";
    EXPECT_EQ(SplitByColon("1001:3", &l, &r), 0);
    EXPECT_EQ(l, "1001");
    EXPECT_EQ(r, "3");
    // Only the first colon splits: "1:2:3" gives "1" and keeps "2:3" whole on the right.
    EXPECT_EQ(SplitByColon("1:2:3", &l, &r), 0);
    EXPECT_EQ(l, "1");
    EXPECT_EQ(r, "2:3");
    // An empty left part, an empty text and a text with no colon are refused, and neither output
    // may change.
    for (const char *bad : {":3", "", "13"}) {
        l = "L";
        r = "R";
        EXPECT_EQ(SplitByColon(bad, &l, &r), -1) << bad;
        EXPECT_EQ(l, "L");
        EXPECT_EQ(r, "R");
    }
}

TEST(ToolFunctionText, ParseResolution)
{
    struct Case { const char *text; int w, h; };
    // A star at the start or no star at all leaves the -1 markers. With a star further in, a side
    // that is no number reads as 0, so "abc*480" gives 0 and 480.
    const Case cases[] = {
        {"1920 * 1080", 1920, 1080},
        {"704*576", 704, 576},
        {"abc*480", 0, 480},
        {"*1080", -1, -1},        // untouched
        {"1920x1080", -1, -1},
    };
    for (const Case &c : cases) {
        int w = -1, h = -1;
        ParseResolution(c.text, &w, &h);
        EXPECT_EQ(w, c.w) << c.text;
        EXPECT_EQ(h, c.h) << c.text;
    }
}

TEST(ToolFunctionText, DriveName)
{
    // The drive name comes back in lower case without its colon; a path with no drive gives an
    // empty text.
    EXPECT_EQ(GetDriveName("E:/rec"), "e");
    EXPECT_EQ(GetDriveName("rec"), "");
}

TEST(ToolFunctionDisk, SpaceOfExistingAndMissingPaths)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    uint64_t totalGiB = 0, freeMiB = 0, other = 7;
    // The last argument picks the figure: 1 is free space in MiB, 0 is total space in GiB. Another
    // value such as 5 still succeeds but writes 0 over the 7.
    ASSERT_TRUE(GetDiskSpace(&freeMiB, dir.path(), 1));
    ASSERT_TRUE(GetDiskSpace(&totalGiB, dir.path(), 0));
    EXPECT_TRUE(GetDiskSpace(&other, dir.path(), 5));
    EXPECT_EQ(other, 0u);
    uint64_t totalBytes = 0, freeBytes = 0;
    ASSERT_TRUE(OsQueryDiskSpace(dir.path(), &totalBytes, &freeBytes));
    // Shifting by 30 divides by 1,073,741,824 and rounds down, so 1.5 GiB would count as 1. The
    // total can be compared exactly because it holds still, unlike the free space.
    EXPECT_EQ(totalGiB, totalBytes >> 30);
    EXPECT_LE(freeBytes, totalBytes);

    // A folder not made yet is measured on the file system that will hold it.
    uint64_t missingFree = 0;
    EXPECT_TRUE(GetDiskSpace(&missingFree, dir.path() + "/not/yet/made", 1));

    uint64_t v = 9;
    // An empty path fails and still overwrites the 9 with 0, so callers must test the return value
    // to tell failure from a full disk. The limit check reports this failure as -1, apart from the
    // -2 for too little space.
    EXPECT_FALSE(GetDiskSpace(&v, QString(), 1));
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(CheckDiskFreeSpace(QString(), 10), -1);
}

TEST(ToolFunctionDisk, FreeSpaceLimitBoundary)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    uint64_t freeMiB = 0;
    ASSERT_TRUE(GetDiskSpace(&freeMiB, dir.path(), 1));
    if (freeMiB == 0)
        GTEST_SKIP() << "no free space to compare with";
    // The free space can move between calls; a few MiB of slack keep the test stable.
    EXPECT_EQ(CheckDiskFreeSpace(dir.path(), 0), 0);
    // Asking for 1024 MiB more than was measured keeps the answer at -2 even if other programs
    // free some space meanwhile.
    EXPECT_EQ(CheckDiskFreeSpace(dir.path(), freeMiB + 1024), -2);
    // Exactly at the limit a small change either way decides the result, so both answers pass, but
    // -1 for a failed query does not.
    const int atLimit = CheckDiskFreeSpace(dir.path(), freeMiB);
    EXPECT_TRUE(atLimit == -2 || atLimit == 0);
}

TEST(ToolFunctionUtf8, DecodeLengthsAndCodePoints)
{
    struct Case { const char *bytes; int len; uint16_t cp; };
    // Length 8 marks bytes that form no character. A four-byte character is longer than the 16-bit
    // output can hold, so only its low half remains: 0x1F511 becomes 0xF511.
    const Case cases[] = {
        {"A", 1, 0x41},
        {"\xC3\xA4", 2, 0xE4},
        {"\xE5\xAF\x86", 3, 0x5BC6},
        {"\xF0\x9F\x94\x91", 4, uint16_t(0x1F511)},
        {"\x80", 8, 0xFFFF},
        {"\xFE", 8, 0xFFFF},
        {"\xE5\xAF", 8, 0xFFFF},   // cut by the terminator
    };
    for (const Case &c : cases) {
        uint16_t cp = 0xFFFF;
        EXPECT_EQ(DecodeUtf8Char(&cp, reinterpret_cast<const unsigned char *>(c.bytes)), c.len) << c.bytes;
        EXPECT_EQ(cp, c.cp) << c.bytes;
    }
    EXPECT_EQ(DecodeUtf8Char(nullptr, nullptr), -1);
}

TEST(ToolFunctionUtf8, EncodeRoundTripsThroughDecode)
{
    // The values sit on both sides of each length step: 0x7F takes one byte and 0x80 two, 0x7FF
    // takes two and 0x800 three.
    for (uint16_t cp : {uint16_t(0x41), uint16_t(0x7F), uint16_t(0x80), uint16_t(0x7FF),
                        uint16_t(0x800), uint16_t(0x5BC6), uint16_t(0xFFFF)}) {
        // The encoder is told of three bytes only; the fourth stays 0 and ends the text for the
        // decoder.
        unsigned char buf[4] = {};
        const int n = EncodeUtf8Char(buf, 3, cp);
        ASSERT_GT(n, 0) << cp;
        EXPECT_EQ(n, cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3);
        uint16_t back = 0;
        EXPECT_EQ(DecodeUtf8Char(&back, buf), n);
        EXPECT_EQ(back, cp);
    }
    unsigned char buf[3];
    // Code point 0 is refused, and so is a character of three bytes when only two are offered.
    EXPECT_EQ(EncodeUtf8Char(buf, 3, 0), -1);
    EXPECT_EQ(EncodeUtf8Char(buf, 2, 0x5BC6), -1);
}

TEST(ToolFunctionUtf8, ToLocal8BitSkipsStrayBytesAndChecksSize)
{
    char out[64] = {};
    // The stray 0x80 is dropped and the rest kept. The literal is split before "a.mp4" because "a"
    // is a hex digit and would otherwise join the \x86 escape.
    ASSERT_TRUE(Utf8ToLocal8Bit("/rec/\x80\xE5\xAF\x86" "a.mp4", out, sizeof out));
    EXPECT_STREQ(out, "/rec/\xE5\xAF\x86" "a.mp4");

    // "ab" needs 2 bytes, the next character 3 and the terminator 1, which makes 6 for a buffer of
    // 5. The whole character is left out and the call reports false.
    char small[5];
    EXPECT_FALSE(Utf8ToLocal8Bit("ab\xE5\xAF\x86", small, sizeof small));
    EXPECT_STREQ(small, "ab");   // only whole characters, terminated

    EXPECT_EQ(Local8BitToQString("\xE5\xAF\x86"), QString(QChar(0x5BC6)));
}

TEST(ToolFunctionMisc, BackupCommandsRoundTrip)
{
    for (int i = 0; i < 6; ++i) {
        QString text;
        GetBackupCommand(i, &text);
        ASSERT_TRUE(text.endsWith('\n'));
        int n = -1;
        ParseBackupCommand(text, &n);
        EXPECT_EQ(n, i);
    }
    QString text = "keep";
    GetBackupCommand(6, &text);
    EXPECT_EQ(text, "keep");
    int n = 42;
    ParseBackupCommand("qprocess::start", &n);   // without the line end
    EXPECT_EQ(n, 42);
    GetBackupCommand(2, &text);
    // The text is compared exactly, spelling and line end included, because the parser recognises
    // a command by its full text.
    EXPECT_EQ(text, "qprocess::resum\n");
}

TEST(ToolFunctionMisc, StreamCodes)
{
    // Two codes can share an index, as 1 and 21 do, so the way back needs a flag to choose between
    // them. The unknown code 5 leaves the 77 in place.
    const std::pair<int, int> toIndex[] = {{1, 0}, {21, 0}, {2, 1}, {22, 1}, {31, 2}, {30, 3}, {5, 77}};
    for (const auto &c : toIndex) {
        int index = 77;
        StreamCodeToIndex(c.first, &index);
        EXPECT_EQ(index, c.second) << c.first;
    }
    const int flagged[] = {21, 22, 31, 30};
    for (int i = 0; i < 4; ++i) {
        int code = -1;
        IndexToStreamCode(i, &code, true);
        EXPECT_EQ(code, flagged[i]);
    }
    int code = -1;
    IndexToStreamCode(0, &code, false);
    EXPECT_EQ(code, 1);
    IndexToStreamCode(1, &code, false);
    EXPECT_EQ(code, 2);
    // Without the flag only indexes 0 and 1 have a code here, so index 2 leaves the 2 from the
    // call before.
    IndexToStreamCode(2, &code, false);
    EXPECT_EQ(code, 2);   // untouched
    IndexToStreamCode(4, &code, true);
    EXPECT_EQ(code, 2);
}

TEST(ToolFunctionMisc, PathsLatinAndOctagon)
{
    QString folder, file;
    SplitPath("/a/b/c.mp4", &folder, &file);
    EXPECT_EQ(folder, "/a/b/");
    EXPECT_EQ(file, "c.mp4");

    char buf[5];
    // Four characters and the terminator fill the five bytes; the result counts characters without
    // the terminator.
    EXPECT_EQ(CopyToLatin1("abcdefg", buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(CopyToLatin1("ab", buf, sizeof buf), 2);
    EXPECT_STREQ(buf, "ab");

    int pts[16];
    GetOctagonPoints(30, pts);
    // Eight x,y pairs run round the centre, starting at (-20, -22) and ending at (-30, 0).
    const int expected[16] = {-20, -22, 0, -30, 20, -22, 30, 0, 20, 22, 0, 30, -20, 22, -30, 0};
    EXPECT_EQ(std::memcmp(pts, expected, sizeof pts), 0);
}

TEST(ToolFunctionMisc, OffsetPointsFamilyAddsSixIntsOfTheRecord)
{
    int record[16];
    for (int i = 0; i < 16; ++i)
        record[i] = (i + 1) * 10;   // 10, 20, ..., 160
    // Each result starts with the centre as a pair, then six record values plus the offset, from
    // the index in the function's name. OffsetPoints4 starts at record[4], so 50 + 5 gives 55.
    // OffsetPoints12 runs past the end and goes on at record[0], hence 15 and 25 last.
    const struct {
        void (*fn)(int, int*, const int*);
        int expected[8];
    } cases[] = {
        {OffsetPoints0, {5, 5, 15, 25, 35, 45, 55, 65}},
        {OffsetPoints4, {5, 5, 55, 65, 75, 85, 95, 105}},
        {OffsetPoints8, {5, 5, 95, 105, 115, 125, 135, 145}},
        {OffsetPoints12, {5, 5, 135, 145, 155, 165, 15, 25}},
    };
    for (const auto& c : cases) {
        int out[8];
        // The fill pattern matches no expected value, so a slot the function forgets to write
        // fails the comparison.
        std::memset(out, 0x7f, sizeof out);
        c.fn(5, out, record);
        EXPECT_EQ(std::memcmp(out, c.expected, sizeof out), 0) << out[2] << " " << out[7];
    }

    // Octagon points moved to a centre; sums at the ends of the range wrap instead of
    // overflowing; null pointers change nothing.
    int pts[16];
    GetOctagonPoints(30, pts);
    int out[8];
    OffsetPoints0(100, out, pts);
    const int moved[8] = {100, 100, 80, 78, 100, 70, 120, 78};
    EXPECT_EQ(std::memcmp(out, moved, sizeof out), 0);
    record[0] = 1;
    OffsetPoints0(2147483647, out, record);
    EXPECT_EQ(out[2], -2147483647 - 1);
    int untouched[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    OffsetPoints4(9, untouched, nullptr);
    OffsetPoints8(9, nullptr, record);
    EXPECT_EQ(untouched[0], 1);
    EXPECT_EQ(untouched[7], 8);
}

TEST(EndOfDay, StoredShownAndPaintedConsistently)
{
    // QTime cannot hold 24:00:00, so the stored end of day is shown as 23:59:59.
    EXPECT_EQ(QTime(23, 59, 59), EndOfDayShownTime(24, 0, 0));
    EXPECT_EQ(QTime(8, 0, 0), EndOfDayShownTime(8, 0, 0));
    // The minute 23:59 stands for the end of the day and is stored as 24:00:00, with seconds of 0
    // or 59 alike; 23:58:59 is kept as typed.
    const struct
    {
        QTime typed;
        int h, m, s;
    } ends[] = {
        {QTime(23, 59, 0), 24, 0, 0}, {QTime(23, 59, 59), 24, 0, 0}, {QTime(23, 58, 59), 23, 58, 59},
        {QTime(10, 30, 15), 10, 30, 15}, {QTime(0, 0, 0), 0, 0, 0},
    };
    for (const auto& e : ends) {
        int32_t h = -1, m = -1, s = -1;
        EndOfDayToStored(e.typed, &h, &m, &s);
        EXPECT_EQ(e.h, h) << e.typed.toString().toStdString();
        EXPECT_EQ(e.m, m) << e.typed.toString().toStdString();
        EXPECT_EQ(e.s, s) << e.typed.toString().toStdString();
    }
    // A day has 24 * 3600 = 86400 seconds. Only its last second, 86399, is stretched to the full
    // end, so 86398 stays and 86400 is not raised again.
    EXPECT_EQ(86400, EndOfDayPainted(86399));
    EXPECT_EQ(86398, EndOfDayPainted(86398));
    EXPECT_EQ(86400, EndOfDayPainted(86400));
}
