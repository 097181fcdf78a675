/*
 * Converts between calendar fields, a 32-bit packed date-time and a count of seconds since 2000,
 * and turns calendar fields into text. Date arithmetic goes from packed to seconds, adds or
 * subtracts, and packs again, so carries across days, months and years come out of the two
 * second-count conversions. Packed values carry no time zone; NowPacked stores local time.
 * Formatting reads process-wide atomics that SetDateTimeFormat changes for later calls.
 */
#include "mp4/support/DateTime.h"

#include <atomic>
#include <cstdio>
#include <ctime>

namespace mp4s {

namespace {
// Days before each month in a common year; both conversions add the leap day themselves for months
// after February.
const int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
std::atomic<int> g_dateOrder{0};
std::atomic<int> g_hourMode{0};
std::atomic<int> g_separator{1};
}

// The year goes into the top bits and the second into the lowest, which is why packed words
// compare as plain integers in time order. Six year bits cover 2000 to 2063; weekday and
// milliseconds are not kept.
uint32_t PackDateTime(const DateTimeRecord& t)
{
    return (uint32_t(t.year - 2000) & 0x3F) << 26 | (uint32_t(t.month) & 0x0F) << 22 |
           (uint32_t(t.day) & 0x1F) << 17 | (uint32_t(t.hour) & 0x1F) << 12 |
           (uint32_t(t.minute) & 0x3F) << 6 | (uint32_t(t.second) & 0x3F);
}

DateTimeRecord UnpackDateTime(uint32_t p)
{
    // The weekday keeps its default of 6 when the day is 0 or the month is outside 1 to 12.
    // Otherwise day count 0 gives (0 + 6) % 7 = 6, Saturday, and day count 1 gives 0, Sunday.
    DateTimeRecord t;
    t.second = int32_t(p & 0x3F);
    t.minute = int32_t((p >> 6) & 0x3F);
    t.hour = int32_t((p >> 12) & 0x1F);
    t.day = int32_t((p >> 17) & 0x1F);
    t.month = int32_t((p >> 22) & 0x0F);
    t.year = int32_t(p >> 26) + 2000;
    // day of week by counting days from a Saturday
    if (t.month >= 1 && t.month <= 12 && t.day >= 1)
        t.weekday = int32_t((SecondsSince2000(p) / 86400 + 6) % 7);
    return t;
}

int ComparePacked(uint32_t a, uint32_t b) { return a == b ? 0 : (a > b ? 1 : -1); }

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Odd fields are tolerated: a month outside 1 to 12 adds no days, and day 0 counts like day 1. For
// 2000-03-01 the table gives 59, the leap day makes 60, and the result is 60 * 86400 = 5184000.
int64_t SecondsSince2000(uint32_t packed)
{
    const int year = int(packed >> 26) + 2000;
    const int month = int((packed >> 22) & 0x0F);
    const int day = int((packed >> 17) & 0x1F);
    int64_t days = 0;
    for (int y = 2000; y < year; ++y)
        days += IsLeapYear(y) ? 366 : 365;
    if (month >= 1 && month <= 12) {
        days += kDaysBefore[month - 1];
        if (month > 2 && IsLeapYear(year))
            ++days;
    }
    if (day >= 1)
        days += day - 1;
    return days * 86400 + int64_t((packed >> 12) & 0x1F) * 3600 + int64_t((packed >> 6) & 0x3F) * 60 +
           int64_t(packed & 0x3F);
}

uint32_t PackedFromSecondsSince2000(int64_t seconds)
{
    // Times before 2000 have no packed form, so they become 2000-01-01 00:00:00.
    if (seconds < 0)
        seconds = 0;
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    DateTimeRecord t;
    int year = 2000;
    for (;;) {
        const int len = IsLeapYear(year) ? 366 : 365;
        if (days < len)
            break;
        days -= len;
        ++year;
    }
    int month = 12;
    const bool leap = IsLeapYear(year);
    for (int m = 1; m <= 12; ++m) {
        // In a leap year each month start after February moves up by one. Day 59 of 2000 lies in
        // February's range of 31 to 59 and becomes the 29th; day 60 starts March.
        const int before = kDaysBefore[m - 1] + (leap && m > 2 ? 1 : 0);
        const int next = m < 12 ? kDaysBefore[m] + (leap && m + 1 > 2 ? 1 : 0) : 366;
        if (days >= before && days < next) {
            month = m;
            days -= before;
            break;
        }
    }
    t.year = year;
    t.month = month;
    t.day = int32_t(days) + 1;
    t.hour = int32_t(rest / 3600);
    t.minute = int32_t(rest % 3600 / 60);
    t.second = int32_t(rest % 60);
    return PackDateTime(t);
}

uint32_t AddSeconds(uint32_t packed, int64_t seconds)
{
    return PackedFromSecondsSince2000(SecondsSince2000(packed) + seconds);
}

int64_t DiffSeconds(uint32_t a, uint32_t b) { return SecondsSince2000(a) - SecondsSince2000(b); }

int To12Hour(int hour24, bool* pm)
{
    if (pm)
        *pm = hour24 >= 12;
    // Hours 0 and 12 both leave 0 here and are shown as 12, while 13 becomes 1.
    const int h = hour24 % 12;
    return h == 0 ? 12 : h;
}

// The modulo turns 12 into 0 first, so 12 AM gives 0 and 12 PM gives 12.
int To24Hour(int hour12, bool pm) { return (hour12 % 12) + (pm ? 12 : 0); }

void GetLocalTime(DateTimeRecord* t)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm lt;
    localtime_r(&ts.tv_sec, &lt);
    t->year = lt.tm_year + 1900;
    t->month = lt.tm_mon + 1;
    t->day = lt.tm_mday;
    t->weekday = lt.tm_wday;
    t->hour = lt.tm_hour;
    t->minute = lt.tm_min;
    t->second = lt.tm_sec;
    t->milliseconds = int32_t(ts.tv_nsec / 1000000);
}

uint32_t NowPacked()
{
    DateTimeRecord t;
    GetLocalTime(&t);
    return PackDateTime(t);
}

void SetDateTimeFormat(int dateOrder, int hourMode, int separator)
{
    g_dateOrder = dateOrder;
    g_hourMode = hourMode;
    g_separator = separator;
}

std::string FormatDateTime(const DateTimeRecord& t, int flags)
{
    const int order = g_dateOrder;
    const bool twelve = g_hourMode == 1;
    const char sep = g_separator == 0 ? '.' : (g_separator == 2 ? '/' : '-');
    bool pm = false;
    const int hour = twelve ? To12Hour(t.hour, &pm) : t.hour;
    char buf[64];
    // The first matching flag picks the layout, in the order 0x10, 1, 4, 8.
    if (flags & 0x10) {
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", hour, t.minute, t.second);
    } else {
        // first and second date part for the month-first and day-first orders
        const int a = order == 2 ? t.day : t.month;
        const int b = order == 2 ? t.month : t.day;
        if (flags & 1) {
            if (order == 0)
                std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d %02d:%02d:%02d", t.year - 2000, sep,
                              t.month, sep, t.day, hour, t.minute, t.second);
            else
                std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d %02d:%02d:%02d", a, sep, b, sep,
                              t.year - 2000, hour, t.minute, t.second);
        } else if (flags & 4) {
            if (order == 0)
                std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day,
                              hour, t.minute, t.second);
            else
                std::snprintf(buf, sizeof buf, "%02d%02d%04d%02d%02d%02d", a, b, t.year, hour,
                              t.minute, t.second);
        } else if (flags & 8) {
            if (order == 0)
                std::snprintf(buf, sizeof buf, "%04d%c%02d%c%02d", t.year, sep, t.month, sep, t.day);
            else
                std::snprintf(buf, sizeof buf, "%02d%c%02d%c%04d", a, sep, b, sep, t.year);
        } else {
            if (order == 0)
                std::snprintf(buf, sizeof buf, "%04d%c%02d%c%02d %02d:%02d:%02d", t.year, sep,
                              t.month, sep, t.day, hour, t.minute, t.second);
            else
                std::snprintf(buf, sizeof buf, "%02d%c%02d%c%04d %02d:%02d:%02d", a, sep, b, sep,
                              t.year, hour, t.minute, t.second);
        }
    }
    std::string s(buf);
    if ((flags & 2) && s.size() >= 3)
        s.resize(s.size() - 3);
    // The mark goes on after the seconds are cut, or the cut would eat it: 13:05:09 with flags
    // 0x12 goes from 01:05:09 to 01:05 to 01:05PM.
    if (twelve && !(flags & 8))
        s += pm ? "PM" : "AM";
    return s;
}

} // namespace mp4s
