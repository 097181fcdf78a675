#pragma once
// CPU and memory figures of the machine and of this process, read from /proc.
// The meter takes them through ISystemLoad so tests can hand it figures of their own.

#include <cstdint>

#include <QByteArray>
#include <QString>

// System-wide times since start-up in 100-ns units. Kernel time counts idle time inside it,
// as the meter's arithmetic expects: idle = idle + iowait, user = user + nice,
// kernel = system + irq + softirq + steal + idle + iowait.
struct OsSystemTimes
{
    uint64_t idle = 0;
    uint64_t kernel = 0;
    uint64_t user = 0;
};

class ISystemLoad
{
public:
    virtual ~ISystemLoad() = default;
    // False when the times cannot be read (outputs untouched).
    virtual bool GetSystemTimes(OsSystemTimes* times) = 0;
    // Share of physical memory in use, 0-100; -1 when it cannot be read.
    virtual int GetMemoryLoad() = 0;
    // Resident size of this process in bytes; false when it cannot be read.
    // Called from the meter's working-set thread: implementations must be thread-safe.
    virtual bool GetWorkingSetBytes(uint64_t* bytes) = 0;
};

// Reads <root>/stat, <root>/meminfo and <root>/self/statm (root "/proc" by default).
// Stateless apart from the root, so any thread may call it.
class COsProcSystemLoad : public ISystemLoad
{
public:
    explicit COsProcSystemLoad(const QString& procRoot = QStringLiteral("/proc"));
    bool GetSystemTimes(OsSystemTimes* times) override;
    int GetMemoryLoad() override;
    bool GetWorkingSetBytes(uint64_t* bytes) override;

private:
    QString m_root;
};

// Parsers of the /proc texts, apart so fixtures can feed them.
// The first "cpu " line of /proc/stat; clock ticks per second turn ticks into 100-ns units.
bool OsParseProcStat(const QByteArray& text, long ticksPerSecond, OsSystemTimes* times);
// 100 x (MemTotal - MemAvailable) / MemTotal, truncated; -1 when either line is missing or
// MemTotal is 0.
int OsParseMemInfoLoad(const QByteArray& text);
// Second field of /proc/self/statm (resident pages) times the page size.
bool OsParseStatmResident(const QByteArray& text, long pageSize, uint64_t* bytes);
