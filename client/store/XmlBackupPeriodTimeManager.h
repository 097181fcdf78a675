#pragma once
// The weekly periods of the PC-side backup recording, kept in backupPeriod.xml:
//   <BackupManager><Weeks><Week WeekNo="0"><Period Status StartTime EndTime type/></Week></Weeks>
//   </BackupManager>
// Used on the GUI thread only.

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <vector>

class CXmlBackupPeriod
{
public:
    CXmlBackupPeriod(int index, int status, int startTime, int endTime, int type);
    virtual ~CXmlBackupPeriod();

    int32_t index;       // position within its day
    int32_t Status;
    int32_t StartTime;   // seconds since midnight
    int32_t EndTime;
    int32_t type;
};

class CXmlBackupWeek
{
public:
    explicit CXmlBackupWeek(int weekNo);
    virtual ~CXmlBackupWeek();

    CXmlBackupPeriod* AddPeriod(int index, int status, int startTime, int endTime, int type);
    CXmlBackupPeriod* FindPeriod(int index);
    CXmlBackupPeriod* FirstPeriod();
    CXmlBackupPeriod* NextPeriod();
    int PeriodCount() const { return static_cast<int>(m_periods.size()); }

    int32_t WeekNo;

private:
    std::vector<std::unique_ptr<CXmlBackupPeriod>> m_periods;
    size_t m_cursor = 0;
};

class CXmlBackupPeriodTimeManager
{
public:
    CXmlBackupPeriodTimeManager();
    virtual ~CXmlBackupPeriodTimeManager();

    // 0; -101 null path; -102 not loaded; -201 no root. A file that exists but could not be
    // read is set aside, so the next save does not overwrite it.
    int Load(const char* path);
    // 0; -101 no path given by a load; -102 not written (the old file stays whole).
    int Save();

    CXmlBackupWeek* FindWeek(int weekNo);
    CXmlBackupWeek* AddWeek(int weekNo);
    void ClearWeeks();
    CXmlBackupWeek* FirstWeek();
    CXmlBackupWeek* NextWeek();
    int WeekCount() const { return static_cast<int>(m_weeks.size()); }

private:
    QByteArray m_path;
    std::vector<std::unique_ptr<CXmlBackupWeek>> m_weeks;
    size_t m_cursor = 0;
};
