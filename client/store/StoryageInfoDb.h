#pragma once
// The local record index's SQLite file, StoryageInfo.db: three tables of identical columns, one
// row per local recording or snapshot. Every value goes into a statement as a bound parameter.
// Each thread gets a connection of its own to the file ("StoryageInfo" for the thread that opened
// it, "StoryageInfo@<thread>" for the others), dropped when the thread ends or at Close.

#include "adapters/common/ZelkApi.h"

#include <QString>
#include <QStringList>

#include <mutex>
#include <set>
#include <vector>

class QSqlDatabase;

class CStoryageInfoDb {
public:
    enum TableKind { kManualRecord = 0, kTimeRecord = 1, kPicture = 2 };

    CStoryageInfoDb();
    ~CStoryageInfoDb();
    CStoryageInfoDb(const CStoryageInfoDb&) = delete;
    CStoryageInfoDb& operator=(const CStoryageInfoDb&) = delete;

    // The database file (set before Open); an empty path cannot be opened.
    void SetDatabasePath(const QString& path);
    QString DatabasePath() const;

    bool Open();
    void Close();
    // Creates the table of the kind; fails quietly when it exists.
    void CreateTable(int kind);
    // Rows of the condition's device, channel and record type that overlap its time window
    // (start no later than its end, end no earlier than its start), at most its maximum count,
    // in table order. Number appended, -1 when the statement failed.
    int QueryByDevice(KX_Record_Query_Info cond, std::vector<KX_Record_File_Info>* out);
    // Rows whose file lies on the drive (mount point), in table order, at most limit; with
    // folders given, only rows whose path starts with one of them.
    int QueryByDrive(const QString& drive, std::vector<KX_Record_File_Info>* out, int limit, int kind,
                     const QStringList& folders = QStringList());
    bool Insert(KX_Record_File_Info entry);
    void DeleteByPath(const QString& path, int kind);
    // The names of the tables the file holds (sorted).
    QStringList Tables();

    static const char* TableName(int kind);
    static QString CreateStatement(int kind);
    // Table of an entry to insert: Picture when its picture flag is set, else ManualRecord for
    // record type 4, else TimeRecord. A search reads the same table for its condition.
    static int KindOfEntry(const KX_Record_File_Info& entry);
    static int KindOfQuery(const KX_Record_Query_Info& cond);

private:
    bool Connection(QSqlDatabase& out);

    const int m_serial;
    mutable std::mutex m_lock;
    QString m_path;
    bool m_opened = false;
    Qt::HANDLE m_openerThread = nullptr;
    std::set<QString> m_connections;
};
