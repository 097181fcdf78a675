/*
 * Turns three /proc texts into CPU times, a memory percentage and this process's resident size.
 * COsProcSystemLoad reads a file under its root and hands the bytes to a parser that keeps no
 * state. A file that cannot be opened arrives as an empty text, which the parsers reject, so a
 * failed read and malformed content end in the same failure result.
 */
#include "platform/os/SystemLoad.h"

#include <unistd.h>

#include <QFile>
#include <QList>

namespace {

QByteArray ReadProcFile(const QString& path)
{
    // /proc files report size 0: read until the end instead of by size.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Leaves *out as it was when the field does not parse.
bool ToU64(const QByteArray& field, uint64_t* out)
{
    bool ok = false;
    const qulonglong v = field.toULongLong(&ok);
    if (ok)
        *out = v;
    return ok;
}

} // namespace

bool OsParseProcStat(const QByteArray& text, long ticksPerSecond, OsSystemTimes* times)
{
    // The check on the tick rate also catches the -1 that sysconf returns on failure.
    if (!times || ticksPerSecond <= 0)
        return false;
    for (const QByteArray& line : text.split('\n')) {
        // The trailing space selects the total line and skips per-core lines such as "cpu0 ...".
        if (!line.startsWith("cpu "))
            continue;
        const QList<QByteArray> f = line.simplified().split(' ');
        // cpu user nice system idle iowait irq softirq [steal ...]; older kernels stop early.
        if (f.size() < 5)
            return false;
        uint64_t v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        for (int i = 1; i < f.size() && i <= 8; ++i) {
            if (!ToU64(f[i], &v[i - 1]))
                return false;
        }
        // At 100 ticks per second the scale is 100000, so "cpu 10 2 3 80 5 1 1 0" gives user 12,
        // idle 85 and kernel 90 ticks, stored as 1200000, 8500000 and 9000000.
        const uint64_t user = v[0] + v[1];
        const uint64_t idle = v[3] + v[4];
        const uint64_t kernel = v[2] + v[5] + v[6] + v[7] + idle;
        // Ticks to 100-ns units; the tick rate divides 10^7 for every usual value.
        const uint64_t scale = 10000000ULL / static_cast<uint64_t>(ticksPerSecond);
        times->idle = idle * scale;
        times->kernel = kernel * scale;
        times->user = user * scale;
        return true;
    }
    return false;
}

int OsParseMemInfoLoad(const QByteArray& text)
{
    uint64_t total = 0, avail = 0;
    bool haveTotal = false, haveAvail = false;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 2)
            continue;
        if (f[0] == "MemTotal:")
            haveTotal = ToU64(f[1], &total);
        else if (f[0] == "MemAvailable:")
            haveAvail = ToU64(f[1], &avail);
    }
    // An available figure above the total would wrap the unsigned subtraction below.
    if (!haveTotal || !haveAvail || total == 0 || avail > total)
        return -1;
    // The units cancel out: 16000000 total with 4000000 available gives 75.
    return static_cast<int>(100 * (total - avail) / total);
}

bool OsParseStatmResident(const QByteArray& text, long pageSize, uint64_t* bytes)
{
    if (!bytes || pageSize <= 0)
        return false;
    const QList<QByteArray> f = text.simplified().split(' ');
    uint64_t pages = 0;
    // "5000 1200 ..." with 4096-byte pages yields 1200 x 4096 = 4915200 bytes.
    if (f.size() < 2 || !ToU64(f[1], &pages))
        return false;
    *bytes = pages * static_cast<uint64_t>(pageSize);
    return true;
}

COsProcSystemLoad::COsProcSystemLoad(const QString& procRoot)
    : m_root(procRoot)
{
}

bool COsProcSystemLoad::GetSystemTimes(OsSystemTimes* times)
{
    return OsParseProcStat(ReadProcFile(m_root + QStringLiteral("/stat")), sysconf(_SC_CLK_TCK), times);
}

int COsProcSystemLoad::GetMemoryLoad()
{
    return OsParseMemInfoLoad(ReadProcFile(m_root + QStringLiteral("/meminfo")));
}

bool COsProcSystemLoad::GetWorkingSetBytes(uint64_t* bytes)
{
    return OsParseStatmResident(ReadProcFile(m_root + QStringLiteral("/self/statm")), sysconf(_SC_PAGESIZE), bytes);
}
