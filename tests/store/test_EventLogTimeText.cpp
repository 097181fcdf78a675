// The event log's stored time text: written and read with the C library, it must give what
// Qt's local date-time conversion gives for the same texts and times (old files keep working).
#include "store/EventLogDb.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cstdlib>
#include <ctime>

namespace {

const char kFormat[] = "yyyy-MM-dd hh:mm:ss";

struct ZoneGuard {
    explicit ZoneGuard(const char* tz)
    {
        const char* old = std::getenv("TZ");
        had = old != nullptr;
        if (had)
            saved = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ZoneGuard()
    {
        if (had)
            setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    bool had = false;
    std::string saved;
};

}  // namespace

TEST(EventLogTimeText, MatchesQtForTimesAndTexts)
{
    for (const char* tz : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "CST-8"}) {
        SCOPED_TRACE(tz);
        ZoneGuard zone(tz);
        // a spread of times over decades, including both sides of a summer-time change
        for (int64_t t : {int64_t(0), int64_t(86399), int64_t(951782400), int64_t(1679792400), int64_t(1679795999),
                          int64_t(1698541200), int64_t(1700000000), int64_t(2147483647)}) {
            SCOPED_TRACE(t);
            const QString mine = CEventLogDb::TimeText(t);
            EXPECT_EQ(mine, QDateTime::fromSecsSinceEpoch(t).toString(QLatin1String(kFormat)));
            EXPECT_EQ(CEventLogDb::ParseTimeText(mine), t);
        }
        struct Text {
            const char* text;
            bool valid;
        } texts[] = {
            {"2023-05-17 14:30:45", true},  {"2000-02-29 00:00:00", true},  {"1999-12-31 23:59:59", true},
            {"2023-02-29 12:00:00", false}, {"2023-13-01 12:00:00", false}, {"2023-05-17 24:00:00", false},
            {"2023-05-17 14:60:00", false}, {"2023-05-17T14:30:45", false}, {"2023-5-17 14:30:45", false},
            {"2023-05-17 14:30:45x", false}, {"", false},                   {"nonsense", false},
        };
        for (const Text& x : texts) {
            SCOPED_TRACE(x.text);
            const QDateTime qt = QDateTime::fromString(QLatin1String(x.text), QLatin1String(kFormat));
            EXPECT_EQ(qt.isValid(), x.valid);
            EXPECT_EQ(CEventLogDb::ParseTimeText(QLatin1String(x.text)), qt.isValid() ? qt.toSecsSinceEpoch() : 0);
        }
    }
}
