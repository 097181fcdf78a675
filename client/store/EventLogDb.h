#pragma once
// The alarm log and the operator log of the client, in the SQLite file ProcessInfo.db.
//
// Every user has a table pair of their own: "alarm<user>" and "operater<user>", the user
// being the one logged in at the moment of each call (read afresh every time). Rows carry
// their local time as "yyyy-MM-dd hh:mm:ss", so time windows compare texts.
//
// Every value goes into a statement as a bound parameter; the per-user table names are quoted
// as identifiers, so any user name (quotes included) names its own tables and nothing else.
//
// Threads: the GUI thread, the message pump and the clean-up thread all write and read. Each
// thread gets a connection of its own to the same file (Qt's connections belong to the thread
// that made them): "ProcessInfo" for the thread that opened the database, "ProcessInfo@<thread>"
// for the others; a thread's connection is dropped when the thread ends or at Close.
//
// A clean-up thread deletes, about once a day, the rows older than the retention settings
// (Logs/AlarmLogSaveTime and Logs/SystemLogSaveTime, in days). A retention of 0 (or a value
// that is not a number) keeps the log: it never wipes a table.

#include "core/AppContext.h"   // AlarmEventItem

#include <QString>
#include <QVariant>

#include <condition_variable>
#include <deque>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

class QSqlDatabase;
struct EventLogTableHints;

// One operator log row, for writing and (as an array) for reading back.
struct OperatorLogEntry
{
    AlarmEventItem* item;     // its time field carries the row's time
    char description[256];    // zero-terminated UTF-8
};

struct AlarmLogQuery
{
    QString suffix;           // table suffix; empty: the current user
    int32_t deviceId = 0;     // 0 all devices
    int32_t channel = -1;     // -1 all channels
    int32_t alarmType = 19;   // 19 all types
    int64_t startTime = 0;    // window includes its start ...
    int64_t endTime = 0;      // ... and excludes its end (seconds since 1970)
    int32_t limit = 0;        // at most this many rows; items must have room for them
    AlarmEventItem* items = nullptr;
};

struct OperatorLogQuery
{
    QString suffix;
    int64_t startTime = 0;
    int64_t endTime = 0;
    OperatorLogEntry* entries = nullptr;
    int32_t limit = 0;
};

class CEventLogDb
{
public:
    static constexpr int kAllAlarmTypes = 19;

    CEventLogDb();
    ~CEventLogDb();
    CEventLogDb(const CEventLogDb&) = delete;
    CEventLogDb& operator=(const CEventLogDb&) = delete;

    // ---- set before Open ----
    // The database file; by default "<program folder>/../Organization/ProcessInfo.db".
    void SetDatabasePath(const QString& path);
    QString DatabasePath() const;
    // The user whose tables are used (the configuration store's current user).
    void SetUserSource(std::function<QString()> source);
    // Retention in days of alarm rows and operator rows (the client settings).
    void SetRetentionSource(std::function<void(int& alarmDays, int& systemDays)> source);
    // Current time for the daily clean-up (tests inject their own clock).
    void SetClock(std::function<time_t()> clock);
    // How often the clean-up thread tests whether a day has passed (about 9 s).
    void SetCleanupCheckInterval(int milliseconds);

    // Opens the database for the calling thread and starts the clean-up thread (whatever the
    // outcome). False when the file cannot be opened.
    bool Open();
    // Creates the current user's two tables when they do not exist yet.
    void CreateTables();
    // Drops every connection of this database. Called after the clean-up thread stopped and
    // when no other thread uses the database any more.
    void Close();

    bool InsertAlarm(AlarmEventItem item);
    bool DeleteAlarmsOfDevice(int deviceId);
    bool DeleteAlarm(AlarmEventItem item);
    // Number of rows read into query.items (at most query.limit, oldest first), or -1 (no
    // array, a negative device id or limit, or a failed statement).
    int QueryAlarms(AlarmLogQuery query);

    bool InsertOperatorLog(OperatorLogEntry entry);
    bool DeleteOperatorLog(time_t time);
    int QueryOperatorLogs(OperatorLogQuery query);

    void DropUserTables(QString userName);

    void StartCleanupThread();
    void StopCleanupThread();
    // One test of the daily clean-up at the clock's time: when more than a day has passed
    // since the last clean-up, deletes the rows older than the retention and returns true.
    bool RunCleanupCheck();
    time_t LastCleanupTime() const;

    // ---- statement writer ----
    // Statements queued by any thread and written together, in one transaction, at most once
    // every 30 s by a thread of their own. Values travel bound, never pasted into the text.
    void QueueStatement(const QString& statement, const QVariantList& values = QVariantList());
    int QueuedStatementCount() const;
    void StartStatementWriter();
    // Stops the writer; what is still queued is written first, so nothing queued is lost.
    void StopStatementWriter();
    // One pass at the clock's time: when statements wait and more than 30 s passed since the
    // last flush, the statements queued at the start of the pass are written in one transaction.
    // Returns how many were taken from the queue (a statement that fails is dropped).
    int RunStatementWriterPass(bool force = false);
    time_t LastStatementFlushTime() const;
    // Pause between passes (10 s).
    void SetStatementWriterInterval(int milliseconds);

    // "yyyy-MM-dd hh:mm:ss" local time of a time, and back (0 when not a time).
    static QString TimeText(int64_t t);
    static int64_t ParseTimeText(const QString& text);
    // The per-user table name, quoted as an SQL identifier.
    static QString QuotedTable(const char* prefix, const QString& user);

    // How the searches read their tables, counted since Open (for tests and diagnostics).
    struct SearchCounts
    {
        int tableProbes = 0;     // a table's oldest row looked up (not known from an earlier search)
        int windowProbes = 0;    // a window's extent looked up (windows from the oldest row)
        int idOrderReads = 0;    // bounded reads in id order
        int indexReads = 0;      // reads through the time index
    };
    SearchCounts Counts() const;

private:
    bool Connection(QSqlDatabase& out);
    QString TableUser(const QString& suffix) const;
    void CleanupLoop();
    void StatementWriterLoop();

    const int m_serial;
    mutable std::mutex m_configMutex;
    QString m_path;
    bool m_opened = false;
    Qt::HANDLE m_openerThread = nullptr;
    std::set<QString> m_connections;
    std::function<QString()> m_userSource;
    std::function<void(int&, int&)> m_retentionSource;
    std::function<time_t()> m_clock;
    int m_checkIntervalMs = 9000;

    // What the searches learned of each table's oldest row: it chooses how a window is read,
    // never which rows are found. Forgotten whenever rows may have gone (deletes, clean-up,
    // dropped tables, another file) or an insert comes before the oldest row.
    std::unique_ptr<EventLogTableHints> m_hints;

    std::thread m_cleanupThread;
    std::mutex m_stopMutex;
    std::condition_variable m_stopCv;
    bool m_stop = false;
    time_t m_lastCleanup = 0;

    struct QueuedStatement
    {
        QString text;
        QVariantList values;
    };
    mutable std::mutex m_queueMutex;
    std::deque<QueuedStatement> m_queue;
    time_t m_lastFlush = 0;
    std::mutex m_flushMutex;   // one pass at a time
    std::thread m_writerThread;
    std::mutex m_writerStopMutex;
    std::condition_variable m_writerStopCv;
    bool m_writerStop = false;
    int m_writerIntervalMs = 10000;
};
