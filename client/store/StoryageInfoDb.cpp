/*
 * Stores record entries as rows of SQLite tables and turns rows back into entries. Each method
 * that runs a statement first asks Connection for the calling thread's handle, which is refused
 * before Open and after Close, so the path must be set and Open called first. Inserting and
 * searching choose the table by the same test of picture flag and record type, and found rows pass
 * through ReadRows and EntryFromRow. m_lock guards the path, the open flag, the opener thread and
 * the set of connection names, but is not held while a statement runs.
 */
#include "store/StoryageInfoDb.h"

#include "platform/os/DiskSpace.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <cstring>

namespace {

const char* const kConnectionName = "StoryageInfo";
// Local entries carry the device address in the first bytes of the adapter data area.
constexpr size_t kAddressBytes = 64;
// EntryFromRow reads these columns by position, so this order and its value() indexes must change
// together. Columns 2 and 8, ip and fileDriver, are fetched but not copied into the entry.
const char* const kColumns = "id,devID,ip,channelNo,startTime,endTime,recordType,filesize,fileDriver,filePath";

// Qt connection names are shared by the whole process, so an object after the first adds its
// number to the name and does not pick up another object's connection.
std::atomic<int> g_serial{0};

// The connections a thread made; dropped when the thread ends.
struct ThreadConnections {
    std::vector<QString> names;
    ~ThreadConnections()
    {
        for (const QString& n : names) {
            if (QSqlDatabase::contains(n))
                QSqlDatabase::removeDatabase(n);
        }
    }
};
thread_local ThreadConnections t_connections;

// Text of a fixed-size field up to its first NUL (never past the field).
QByteArray FieldText(const char* field, size_t size)
{
    // A completely filled field has no NUL, so the search is bounded by size.
    const void* end = std::memchr(field, 0, size);
    return QByteArray(field, end ? static_cast<int>(static_cast<const char*>(end) - field) : static_cast<int>(size));
}

// A row of the fixed column list into an entry: local flag set, every unused byte 0.
KX_Record_File_Info EntryFromRow(const QSqlQuery& q)
{
    KX_Record_File_Info e;
    std::memset(&e, 0, sizeof e);
    e.LocalFlag = 1;
    // Insert stores the id as unsigned 32 bits: DeviceId -1 is saved as 4294967295 and comes back
    // here as -1.
    e.DeviceId = static_cast<int32_t>(static_cast<uint32_t>(q.value(1).toLongLong()));
    e.Channel = static_cast<uint8_t>(q.value(3).toInt());
    e.StartTime = static_cast<int32_t>(q.value(4).toLongLong());
    e.EndTime = static_cast<int32_t>(q.value(5).toLongLong());
    e.RecordType = static_cast<uint8_t>(q.value(6).toInt());
    e.FileSize = static_cast<int32_t>(static_cast<uint32_t>(q.value(7).toLongLong()));
    QByteArray path = q.value(9).toString().toUtf8();
    // The file name field holds 255 bytes and its NUL; a longer path is cut at a character.
    int n = path.size();
    // With 254 ASCII bytes followed by a three-byte character, path[255] is a continuation byte,
    // so n steps back to 254, the character's lead byte, and the name keeps the 254 whole
    // characters.
    if (n > 255) {
        n = 255;
        while (n > 0 && (static_cast<unsigned char>(path[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(e.FileName, path.constData(), static_cast<size_t>(n));
    e.FileName[n] = '\0';
    return e;
}

// Appends to out without clearing it; with a null out the rows are only counted.
int ReadRows(QSqlQuery& q, std::vector<KX_Record_File_Info>* out)
{
    int n = 0;
    while (q.next()) {
        if (out)
            out->push_back(EntryFromRow(q));
        ++n;
    }
    return n;
}

}  // namespace

CStoryageInfoDb::CStoryageInfoDb() : m_serial(++g_serial) {}

CStoryageInfoDb::~CStoryageInfoDb()
{
    Close();
}

void CStoryageInfoDb::SetDatabasePath(const QString& path)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_path = path;
}

QString CStoryageInfoDb::DatabasePath() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_path;
}

const char* CStoryageInfoDb::TableName(int kind)
{
    switch (kind) {
    case kManualRecord:
        return "ManualRecord";
    case kTimeRecord:
        return "TimeRecord";
    default:
        return "Picture";
    }
}

QString CStoryageInfoDb::CreateStatement(int kind)
{
    // AUTOINCREMENT gives a new row an id above all earlier ones, so ORDER BY id in the queries
    // means order of insertion.
    return QStringLiteral(
               "CREATE TABLE %1 (id INTEGER PRIMARY KEY AUTOINCREMENT,devID INTEGER NOT NULL, ip VARCHAR(256) "
               "NOT NULL,channelNo INTEGER NOT NULL, startTime INTEGER NOT NULL, endTime INTEGER NOT NULL, "
               "recordType INTEGER NOT NULL, filesize INTEGER NOT NULL, fileDriver VARCHAR(256) NOT "
               "NULL,filePath VARCHAR(256) NOT NULL)")
        .arg(QLatin1String(TableName(kind)));
}

int CStoryageInfoDb::KindOfEntry(const KX_Record_File_Info& entry)
{
    if (entry.PictureFlag)
        return kPicture;
    return entry.RecordType == 4 ? kManualRecord : kTimeRecord;
}

int CStoryageInfoDb::KindOfQuery(const KX_Record_Query_Info& cond)
{
    if (cond.PictureFlag)
        return kPicture;
    return cond.RecordType == 4 ? kManualRecord : kTimeRecord;
}

bool CStoryageInfoDb::Connection(QSqlDatabase& out)
{
    QString path;
    QString name = QLatin1String(kConnectionName);
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!m_opened)
            return false;
        path = m_path;
        // A QSqlDatabase connection may be used only in the thread that created it, so the name
        // tells threads apart too. Object number 2 in a second thread with id 0x1a2b gets
        // StoryageInfo#2@1a2b.
        if (m_serial > 1)
            name += QLatin1Char('#') + QString::number(m_serial);
        if (QThread::currentThreadId() != m_openerThread)
            name += QLatin1Char('@') + QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 16);
    }
    if (!QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Another thread's connection may hold the file for a moment: wait rather than fail.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        // The name is noted twice: the thread's list removes the connection when the thread ends,
        // the object's set lets Close remove it earlier.
        t_connections.names.push_back(name);
        std::lock_guard<std::mutex> g(m_lock);
        m_connections.insert(name);
    }
    // A connection that already exists keeps the file name it was made with, so a new path takes
    // effect only after Close and another Open.
    out = QSqlDatabase::database(name, true);
    return out.isOpen();
}

bool CStoryageInfoDb::Open()
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_path.isEmpty())
            return false;
        // Connection refuses to work while this is false, so it is set before the first attempt.
        // The lock has to be released by then, because Connection takes it again.
        m_opened = true;
        m_openerThread = QThread::currentThreadId();
    }
    QSqlDatabase db;
    if (Connection(db))
        return true;
    Close();
    return false;
}

void CStoryageInfoDb::Close()
{
    std::set<QString> names;
    {
        std::lock_guard<std::mutex> g(m_lock);
        names.swap(m_connections);
        m_opened = false;
    }
    for (const QString& n : names) {
        if (QSqlDatabase::contains(n)) {
            {
                // The inner block destroys this handle before removeDatabase, which requires that
                // no copy of the connection is still in use.
                QSqlDatabase db = QSqlDatabase::database(n, false);
                db.close();
            }
            QSqlDatabase::removeDatabase(n);
        }
    }
}

void CStoryageInfoDb::CreateTable(int kind)
{
    QSqlDatabase db;
    if (!Connection(db))
        return;
    QSqlQuery q(db);
    q.exec(CreateStatement(kind));
}

QStringList CStoryageInfoDb::Tables()
{
    QSqlDatabase db;
    if (!Connection(db))
        return QStringList();
    QStringList names = db.tables(QSql::Tables);
    // SQLite creates this table itself to serve AUTOINCREMENT.
    names.removeAll(QStringLiteral("sqlite_sequence"));
    names.sort();
    return names;
}

int CStoryageInfoDb::QueryByDevice(KX_Record_Query_Info cond, std::vector<KX_Record_File_Info>* out)
{
    QSqlDatabase db;
    if (!Connection(db))
        return -1;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE devID = ? AND channelNo = ? AND recordType = ? AND "
                             "startTime <= ? AND endTime >= ? ORDER BY id LIMIT ?")
                  .arg(QLatin1String(kColumns), QLatin1String(TableName(KindOfQuery(cond)))));
    q.addBindValue(static_cast<qlonglong>(static_cast<uint32_t>(cond.DeviceId)));
    q.addBindValue(cond.Channel);
    q.addBindValue(cond.RecordType);
    // The first time placeholder belongs to startTime, so the window's end is bound first. For a
    // window of 100 to 200, a row of 150 to 250 matches (150 <= 200, 250 >= 100) and one of 201 to
    // 300 does not.
    q.addBindValue(cond.EndTime);
    q.addBindValue(cond.StartTime);
    // SQLite takes a negative LIMIT as no limit; the clamp makes a count of zero or less return no
    // rows.
    q.addBindValue(cond.MaxCount > 0 ? cond.MaxCount : 0);
    if (!q.exec())
        return -1;
    return ReadRows(q, out);
}

int CStoryageInfoDb::QueryByDrive(const QString& drive, std::vector<KX_Record_File_Info>* out, int limit, int kind,
                                  const QStringList& folders)
{
    QSqlDatabase db;
    if (!Connection(db))
        return -1;
    QString where = QStringLiteral("fileDriver = ?");
    if (!folders.isEmpty()) {
        // Each folder adds two placeholders, its length and its text, bound below between the
        // drive and the limit. Comparing with substr takes % and _ literally, where LIKE would
        // treat them as wildcards.
        QStringList parts;
        for (int i = 0; i < folders.size(); ++i)
            parts << QStringLiteral("substr(filePath, 1, ?) = ?");
        where += QStringLiteral(" AND (") + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY id LIMIT ?")
                  .arg(QLatin1String(kColumns), QLatin1String(TableName(kind)), where));
    q.addBindValue(drive);
    for (const QString& f : folders) {
        q.addBindValue(f.length());
        q.addBindValue(f);
    }
    q.addBindValue(limit > 0 ? limit : 0);
    if (!q.exec())
        return -1;
    return ReadRows(q, out);
}

bool CStoryageInfoDb::Insert(KX_Record_File_Info entry)
{
    QSqlDatabase db;
    if (!Connection(db))
        return false;
    const QString path = QString::fromUtf8(FieldText(entry.FileName, sizeof entry.FileName));
    const QString address =
        QString::fromUtf8(FieldText(reinterpret_cast<const char*>(entry.AdapterData), kAddressBytes));
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO %1 (devID,ip,channelNo,startTime,endTime,recordType,fileSize,fileDriver,"
                             "filePath) VALUES(?,?,?,?,?,?,?,?,?)")
                  .arg(QLatin1String(TableName(KindOfEntry(entry)))));
    q.addBindValue(static_cast<qlonglong>(static_cast<uint32_t>(entry.DeviceId)));
    q.addBindValue(address);
    q.addBindValue(static_cast<int>(entry.Channel));
    q.addBindValue(entry.StartTime);
    q.addBindValue(entry.EndTime);
    q.addBindValue(static_cast<int>(entry.RecordType));
    q.addBindValue(static_cast<qlonglong>(RecordFileSize(entry)));
    // The drive is worked out from the path, so QueryByDrive finds the row only when it is given
    // the text OsMountPoint returned here.
    q.addBindValue(OsMountPoint(path));
    q.addBindValue(path);
    return q.exec();
}

void CStoryageInfoDb::DeleteByPath(const QString& path, int kind)
{
    QSqlDatabase db;
    if (!Connection(db))
        return;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM %1 WHERE filePath = ?").arg(QLatin1String(TableName(kind))));
    q.addBindValue(path);
    q.exec();
}
