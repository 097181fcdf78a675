#pragma once
// The index of the recording and picture files the client writes on local disks (StoryageInfo.db):
// answers local record searches, takes a row per finished local recording and snapshot, and on
// request deletes the oldest manual recordings of the record folder until its drive has room.
//
// The clean-up runs on the index's own CMyThread. It deletes only ManualRecord rows whose file
// lies inside the manual record folder (links and ".." resolved), oldest first, at most 10 files
// a pass, testing the free space after each pass. A pass that removes nothing ends the request.

#include "adapters/common/ZelkApi.h"
#include "logic/LogicMsg.h"
#include "store/StoryageInfoDb.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class CMyThread;

// What the index takes from outside; the defaults reach the client settings and the disk.
struct RecordIndexEnv {
    // The database file; default "<Organization folder>/StoryageInfo.db" ("" when there is none).
    QString databasePath;
    // Storage/HandleRecordPath and Storage/MiniLimitSpace (MiB), read when a clean-up starts.
    std::function<QString()> recordFolder;
    std::function<int()> miniLimitMiB;
    // 0 more than limit MiB free, -2 not more, -1 unreadable (as CheckDiskFreeSpace).
    std::function<int(const QString& folder, uint64_t limitMiB)> checkFreeSpace;
    // Removes one file; true when it is gone.
    std::function<bool(const QString& path)> removeFile;
    // Posts one message into the UI mailbox.
    std::function<void(const Inner_Msg_t&)> postMailbox;
    // Seconds since 1970.
    std::function<int64_t()> clock;

    static RecordIndexEnv Defaults();
};

class CRecordFileIndex {
public:
    static CRecordFileIndex* GetInstance();
    static void DeleteInstance();
    // The environment of the next instance GetInstance creates (tests give their own).
    static void SetDefaultEnv(const RecordIndexEnv& env);

    explicit CRecordFileIndex(const RecordIndexEnv& env);
    ~CRecordFileIndex();
    CRecordFileIndex(const CRecordFileIndex&) = delete;
    CRecordFileIndex& operator=(const CRecordFileIndex&) = delete;

    // Entries of files that still exist, written into out (never more than capacity); rows whose
    // file is gone are deleted. Number written, 0 none, -1 when the statement failed.
    int Query(KX_Record_Query_Info cond, KX_Record_File_Info* out, int capacity);
    bool Insert(KX_Record_File_Info entry);
    // kind non-zero: request of kind 1 (50 rows read a pass), else kind 0 (10 rows). Starts the
    // clean-up thread when it does not run; with wait, returns when the thread has ended.
    void StartCleanup(int kind, bool wait);
    void StopCleanup();
    bool CleanupRunning();
    // Notify 5 (operator log, kind 10) with the text into the UI mailbox.
    void PostOperatorLog(const QString& text);

    static int CleanupOldRecords(void* user);

    CStoryageInfoDb& Db() { return m_db; }

private:
    void CleanupLoop();
    // One pass of a request; true when the request is done.
    bool CleanupPass(int readLimit, const QString& folder, const QString& drive, const QStringList& prefixes,
                     const QString& realFolder, uint64_t limitMiB);

    RecordIndexEnv m_env;
    CStoryageInfoDb m_db;
    std::unique_ptr<CMyThread> m_thread;
    std::mutex m_threadLock;           // start and end of the clean-up thread, request hand-over
    bool m_running = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_request[2];
};
