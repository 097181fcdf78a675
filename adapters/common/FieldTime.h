#pragma once
// Local time and the year..second field blocks the device libraries pass around.

#include <cstdint>
#include <ctime>

// Seconds since 1970 of local date and time fields; mktime decides summer time and
// normalises out-of-range fields.
inline int64_t LocalSeconds(int year, int month, int day, int hour, int minute, int second)
{
    struct tm tmv {};
    tmv.tm_year = year - 1900;
    tmv.tm_mon = month - 1;
    tmv.tm_mday = day;
    tmv.tm_hour = hour;
    tmv.tm_min = minute;
    tmv.tm_sec = second;
    tmv.tm_isdst = -1;
    return int64_t(mktime(&tmv));
}

// Any block with year, month, day, hour, minute and second members.
template <class T>
int64_t FromFieldTime(const T& t)
{
    return LocalSeconds(int(t.year), int(t.month), int(t.day), int(t.hour), int(t.minute), int(t.second));
}

// The block of a time; members other than the six stay zero.
template <class T>
T ToFieldTime(int64_t v)
{
    const time_t tt = time_t(v);
    struct tm tmv;
    localtime_r(&tt, &tmv);
    T out{};
    out.year = decltype(out.year)(tmv.tm_year + 1900);
    out.month = decltype(out.month)(tmv.tm_mon + 1);
    out.day = decltype(out.day)(tmv.tm_mday);
    out.hour = decltype(out.hour)(tmv.tm_hour);
    out.minute = decltype(out.minute)(tmv.tm_min);
    out.second = decltype(out.second)(tmv.tm_sec);
    return out;
}
