// Date-time helpers of the MP4 support library. A packed date-time is one 32-bit word:
// second bits 0-5, minute 6-11, hour 12-16, day 17-21, month 22-25, year - 2000 bits 26-31.
#ifndef MIREO_MP4_SUPPORT_DATETIME_H
#define MIREO_MP4_SUPPORT_DATETIME_H

#include <cstdint>
#include <string>

namespace mp4s {

struct DateTimeRecord {
    int32_t year = 2000;
    int32_t month = 1;
    int32_t day = 1;
    int32_t weekday = 6;   // 0 Sunday; 2000-01-01 was a Saturday
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t milliseconds = 0;
};

uint32_t PackDateTime(const DateTimeRecord& t);
DateTimeRecord UnpackDateTime(uint32_t packed);
// 0 equal, 1 a later than b, -1 a earlier than b.
int ComparePacked(uint32_t a, uint32_t b);
uint32_t NowPacked();

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Seconds since 2000-01-01 00:00:00 and back.
int64_t SecondsSince2000(uint32_t packed);
uint32_t PackedFromSecondsSince2000(int64_t seconds);
uint32_t AddSeconds(uint32_t packed, int64_t seconds);
int64_t DiffSeconds(uint32_t a, uint32_t b);   // a - b

// 24-hour to 12-hour (1-12) and back.
int To12Hour(int hour24, bool* pm);
int To24Hour(int hour12, bool pm);

void GetLocalTime(DateTimeRecord* t);

// Text settings: date order 0 y-m-d, 1 m-d-y, 2 d-m-y; hour mode 1 = 12-hour with AM/PM;
// separator 0 ".", 2 "/", anything else "-".
void SetDateTimeFormat(int dateOrder, int hourMode, int separator);
// flags: 0x10 time only; 1 two-digit year; 4 compact digits; 8 date only; 2 drops the seconds.
std::string FormatDateTime(const DateTimeRecord& t, int flags);

} // namespace mp4s

#endif
