/*
 * Keeps a database of recorded files in step with the disk and frees space by deleting old manual
 * recordings. The shared instance is built from an environment of settings and replaceable
 * functions, which has to be set before the first GetInstance call to reach that instance.
 * Searches run on the caller's thread, while clean-up requests are flags that one worker thread
 * serves in passes until both are clear. m_threadLock ties those flags to m_running, so a request
 * either reaches the running worker or starts a new one.
 */
#include "store/RecordFileIndex.h"

#include "core/AppContext.h"
#include "core/MyThread.h"
#include "core/ToolFunction.h"
#include "platform/os/DiskSpace.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// The read limits differ by request kind, but a pass handles at most the first kFilesPerPass rows:
// 50 rows read still means 10 handled.
constexpr int kFilesPerPass = 10;
constexpr int kReadKind0 = 10;
constexpr int kReadKind1 = 50;

CRecordFileIndex* g_instance = nullptr;
std::mutex g_envLock;
std::unique_ptr<RecordIndexEnv> g_env;

// The path with links and ".." resolved; for a path that does not exist, its nearest existing
// parent resolved and the rest cleaned.
QString ResolvedPath(const QString& path)
{
    if (path.isEmpty())
        return QString();
    QString probe = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    while (!QFileInfo::exists(probe)) {
        const QFileInfo fi(probe);
        const QString parent = fi.absolutePath();
        // The root is its own parent, so climbing further would loop forever.
        if (parent == probe)
            return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        // Missing names are collected from the end: with /rec a link to /mnt/a and no folder x in
        // it, /rec/x/y.mp4 gives y.mp4, then x/y.mp4, and finally /mnt/a/x/y.mp4.
        rest = rest.isEmpty() ? fi.fileName() : fi.fileName() + QLatin1Char('/') + rest;
        probe = parent;
    }
    QString real = QFileInfo(probe).canonicalFilePath();
    if (real.isEmpty())
        real = probe;
    return rest.isEmpty() ? real : QDir::cleanPath(real + QLatin1Char('/') + rest);
}

bool Inside(const QString& resolvedFile, const QString& resolvedFolder)
{
    // An empty folder would make the prefix a bare slash, which matches every absolute path.
    if (resolvedFolder.isEmpty())
        return false;
    // The closing slash keeps /rec2/a.mp4 from counting as inside /rec; the size test excludes the
    // folder itself.
    const QString prefix = resolvedFolder.endsWith(QLatin1Char('/')) ? resolvedFolder : resolvedFolder + QLatin1Char('/');
    return resolvedFile.startsWith(prefix) && resolvedFile.size() > prefix.size();
}

QString WithSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

}  // namespace

RecordIndexEnv RecordIndexEnv::Defaults()
{
    RecordIndexEnv env;
    const QString org = CAppContext::GetInstance()->m_Settings.m_strOrgPath;
    env.databasePath = org.isEmpty() ? QString() : org + QStringLiteral("/StoryageInfo.db");
    env.recordFolder = [] { return CAppContext::GetInstance()->m_Settings.m_strHandleRecordPath; };
    env.miniLimitMiB = [] { return CAppContext::GetInstance()->m_Settings.m_nMiniLimitSpace; };
    env.checkFreeSpace = [](const QString& folder, uint64_t limitMiB) { return CheckDiskFreeSpace(folder, limitMiB); };
    env.removeFile = [](const QString& path) { return QFile::remove(path); };
    env.postMailbox = [](const Inner_Msg_t& msg) { CAppContext::GetInstance()->PostMailboxMsg(msg); };
    env.clock = [] { return static_cast<int64_t>(std::time(nullptr)); };
    return env;
}

CRecordFileIndex* CRecordFileIndex::GetInstance()
{
    if (!g_instance) {
        RecordIndexEnv env;
        {
            // The lock covers only the copy, so the constructor opens the database without holding
            // it.
            std::lock_guard<std::mutex> lock(g_envLock);
            env = g_env ? *g_env : RecordIndexEnv::Defaults();
        }
        g_instance = new CRecordFileIndex(env);
    }
    return g_instance;
}

void CRecordFileIndex::DeleteInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

void CRecordFileIndex::SetDefaultEnv(const RecordIndexEnv& env)
{
    std::lock_guard<std::mutex> lock(g_envLock);
    g_env.reset(new RecordIndexEnv(env));
}

CRecordFileIndex::CRecordFileIndex(const RecordIndexEnv& env)
    : m_env(env), m_thread(new CMyThread())
{
    m_request[0] = false;
    m_request[1] = false;
    m_db.SetDatabasePath(m_env.databasePath);
    // A failed open is only logged; the instance is still built.
    if (!m_db.Open())
        qWarning("Record index: the database cannot be opened");
    m_db.CreateTable(CStoryageInfoDb::kManualRecord);
    m_db.CreateTable(CStoryageInfoDb::kPicture);
    // Timed recordings are stored and searched too: their table must exist.
    m_db.CreateTable(CStoryageInfoDb::kTimeRecord);
}

CRecordFileIndex::~CRecordFileIndex()
{
    // The clean-up thread works on m_db, so it must end before the database closes.
    StopCleanup();
    m_db.Close();
    m_thread.reset();
}

int CRecordFileIndex::Query(KX_Record_Query_Info cond, KX_Record_File_Info* out, int capacity)
{
    if (!out || capacity <= 0)
        return 0;
    std::vector<KX_Record_File_Info> rows;
    const int n = m_db.QueryByDevice(cond, &rows);
    if (n <= 0)
        return n;
    const int kind = CStoryageInfoDb::KindOfQuery(cond);
    int written = 0;
    for (const KX_Record_File_Info& row : rows) {
        const QString path = QString::fromUtf8(row.FileName);
        if (!QFileInfo::exists(path)) {
            m_db.DeleteByPath(path, kind);
            continue;
        }
        if (written >= capacity)
            continue;  // the caller's array is full; later rows are still checked for their files
        // PictureFlag is echoed from the query, replacing whatever the row held.
        out[written] = row;
        out[written].PictureFlag = cond.PictureFlag;
        ++written;
    }
    return written;
}

bool CRecordFileIndex::Insert(KX_Record_File_Info entry)
{
    return m_db.Insert(entry);
}

// Sets the request flag first, under the lock, so a worker about to end still sees it. A running
// worker takes the request up in its loop; otherwise the same CMyThread object is started again.
void CRecordFileIndex::StartCleanup(int kind, bool wait)
{
    {
        std::lock_guard<std::mutex> lock(m_threadLock);
        m_request[kind != 0 ? 1 : 0] = true;
        if (!m_running) {
            // A thread that has just decided to end holds no lock any more: let it finish.
            m_thread->wait();
            m_stop = false;
            m_running = true;
            m_thread->SetThreadFunc(&CRecordFileIndex::CleanupOldRecords, this);
            m_thread->start(QThread::InheritPriority);
        }
    }
    // Waits outside the lock, because the worker needs m_threadLock to finish and would otherwise
    // block forever.
    if (wait)
        m_thread->wait();
}

void CRecordFileIndex::StopCleanup()
{
    // The worker notices the flag between files and passes. It leaves m_running set when stopped
    // this way, so the flag is cleared here once the thread has ended.
    m_stop = true;
    m_thread->wait();
    std::lock_guard<std::mutex> lock(m_threadLock);
    m_running = false;
}

bool CRecordFileIndex::CleanupRunning()
{
    std::lock_guard<std::mutex> lock(m_threadLock);
    return m_running;
}

void CRecordFileIndex::PostOperatorLog(const QString& text)
{
    Inner_Msg_t m = Inner_Msg_t::Make(LogicCmd::NtfEventLog, MSG_NOTIFY);
    m.SetWord(MsgOff::Value, 10);
    m.SetUWord(MsgOff::W44, static_cast<uint32_t>(m_env.clock ? m_env.clock() : std::time(nullptr)));
    m.SetText(MsgOff::Text1, text.toUtf8().constData());
    if (m_env.postMailbox)
        m_env.postMailbox(m);
}

int CRecordFileIndex::CleanupOldRecords(void* user)
{
    static_cast<CRecordFileIndex*>(user)->CleanupLoop();
    return 0;
}

void CRecordFileIndex::CleanupLoop()
{
    // Folder and limit are read once per thread; a settings change takes effect when the next
    // thread starts.
    const QString folder = m_env.recordFolder ? m_env.recordFolder() : QString();
    const int limitSetting = m_env.miniLimitMiB ? m_env.miniLimitMiB() : 0;
    // A limit of 0 or less becomes 1 MiB; a negative number cast to unsigned would be a huge limit
    // that no drive could meet.
    const uint64_t limitMiB = limitSetting > 0 ? static_cast<uint64_t>(limitSetting) : 1;
    const QString realFolder = ResolvedPath(folder);
    const QString drive = OsMountPoint(folder);
    // Rows name their files as the recorder wrote them: under the folder as set, or as resolved.
    QStringList prefixes;
    if (!folder.isEmpty()) {
        prefixes << WithSlash(QDir::cleanPath(folder));
        if (!realFolder.isEmpty() && !prefixes.contains(WithSlash(realFolder)))
            prefixes << WithSlash(realFolder);
    }
    for (;;) {
        if (m_stop)
            break;
        if (m_request[0] && CleanupPass(kReadKind0, folder, drive, prefixes, realFolder, limitMiB))
            m_request[0] = false;
        if (m_stop)
            break;
        if (m_request[1] && CleanupPass(kReadKind1, folder, drive, prefixes, realFolder, limitMiB))
            m_request[1] = false;
        // Testing the flags and clearing m_running under one lock leaves no gap in which
        // StartCleanup could set a flag that nobody serves.
        std::lock_guard<std::mutex> lock(m_threadLock);
        if (!m_request[0] && !m_request[1]) {
            m_running = false;  // a later request starts a new thread
            break;
        }
    }
}

bool CRecordFileIndex::CleanupPass(int readLimit, const QString& folder, const QString& drive,
                                   const QStringList& prefixes, const QString& realFolder, uint64_t limitMiB)
{
    if (folder.isEmpty() || drive.isEmpty())
        return true;
    std::vector<KX_Record_File_Info> rows;
    // No matching rows, or a failed query, ends the request, since there is nothing to delete.
    if (m_db.QueryByDrive(drive, &rows, readLimit, CStoryageInfoDb::kManualRecord, prefixes) <= 0)
        return true;
    int removed = 0;
    const int handled = std::min<int>(kFilesPerPass, static_cast<int>(rows.size()));
    for (int i = 0; i < handled && !m_stop; ++i) {
        const QString path = QString::fromUtf8(rows[static_cast<size_t>(i)].FileName);
        if (!Inside(ResolvedPath(path), realFolder))
            continue;  // a link out of the record folder: never follow it
        // exists() follows links and is false for a dangling one, so the link itself is tested as
        // well.
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
            if (!m_env.removeFile || !m_env.removeFile(path))
                continue;  // kept with its row; met again by the next pass
        }
        m_db.DeleteByPath(path, CStoryageInfoDb::kManualRecord);
        // A row whose file was already gone counts too, so a pass that only clears such rows still
        // makes progress.
        ++removed;
    }
    // Without this exit, rows that cannot be removed would be read again in every pass and the
    // loop would never end.
    if (removed == 0) {
        qWarning("Record index: clean-up removed no file of the record folder; the request ends");
        return true;
    }
    // Only 0 ends the request here; any other result asks for another pass.
    const int space = m_env.checkFreeSpace ? m_env.checkFreeSpace(folder, limitMiB) : -1;
    return space == 0;
}
