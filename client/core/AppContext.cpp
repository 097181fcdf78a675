/*
 * Builds the process-wide context and holds what threads hand to each other: messages, outstanding
 * requests, alarm records and alarm events. Each of these lives in a map under a number from an
 * atomic counter and behind its own mutex; posting stores a copy and returns or writes the number,
 * and taking copies the entry out and erases it, so an entry is taken once. Alarm events differ:
 * callers get pointers to shared items, which are recycled through a free list. The constructor
 * sets up folders and settings in a fixed order, since each step reads what the one before it set.
 */
#include "core/AppContext.h"

#include <cstring>

#include "logic/LogicMdl.h"
#include "core/InitLanguage.h"
#include "store/XMLRoleInfo.h"
#include "store/XMLUserInfo.h"
#include "store/XMLViewInfo.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// The program's folder; also when no application object exists yet (tools, tests).
QString ProgramFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Follows the link to the running executable and drops the last path part: /opt/app/bin/client
    // gives /opt/app/bin.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

} // namespace

CAppContext* CAppContext::GetInstance()
{
    // Never deleted: the context lives until the process ends.
    static CAppContext* instance = new CAppContext;
    return instance;
}

CAppContext::CAppContext()
{
    // The window states exist from here on (m_wndTable). Folders, then Config.ini: the cipher
    // key first (secrets are deciphered while loading), the first-start defaults when they
    // are still pending, the whole settings model, and the skin's painter colours.
    m_Settings.InitFolders(ProgramFolder());
    // The user, role and view stores work on the files the folders name.
    XMLUserInfo::SetFilePath(m_Settings.m_strUserInfoFile);
    XMLRoleInfo::SetFilePath(m_Settings.m_strRoleInfoFile);
    XMLViewInfo::SetFilePath(m_Settings.m_strViewInfoFile);
    m_Settings.ApplyCipherKeySetting();
    if (m_Settings.ReadDefaultPathFlag())
        ApplyFirstStartDefaults();
    // Runs after the defaults so that the model picks up the sound files and storage folders just
    // written; ApplyFirstStartDefaults does not put those into the model's members.
    LoadClientSettings();
    m_Skin.LoadPainterColors(m_Settings.m_strQssPath);
}

QPixmap CAppContext::MakeTabPixmap(const QString& path, const QString& caption) const
{
    return CSkinImages::MakeTabPixmap(path, caption, CInitLanguage::GetInstance()->GetCurLanguageIndex());
}

QString CAppContext::GetAlarmSound(int alarmKind) const
{
    if (alarmKind < 0 || alarmKind >= CClientSettings::kAlarmSoundCount)
        return QString();
    return m_Settings.m_strAlarmSound[alarmKind];
}

CAppContext::~CAppContext()
{
    // The router goes first, so its module threads are dealt with before the records and events
    // are emptied.
    DeleteLogicMdl();
    ClearAlarmRecords();
    std::lock_guard<std::mutex> lock(m_alarmEventMutex);
    // An event is either in the map or in the free list, never in both, so the two loops delete
    // each item once.
    for (auto& e : m_alarmEvents)
        delete e.second;
    for (AlarmEventItem* item : m_freeAlarmEvents)
        delete item;
    m_alarmEvents.clear();
    m_freeAlarmEvents.clear();
}

// ---- Logic mailbox and kept requests ------------------------------------------------------

int CAppContext::PostMailboxMsg(const Inner_Msg_t* msg)
{
    if (!msg)
        return -1;
    // Ids start at 1, so they cannot be confused with the -1 returned for a null message.
    const int id = ++m_mailboxCounter;
    std::lock_guard<std::mutex> lock(m_mailboxMutex);
    m_mailbox[id] = *msg;
    return id;
}

int CAppContext::TakeFirstMailboxMsg(Inner_Msg_t* out)
{
    std::lock_guard<std::mutex> lock(m_mailboxMutex);
    if (m_mailbox.empty())
        return -1;
    // The map is sorted by id, so its first entry has the lowest number. A null out drops the
    // message.
    auto it = m_mailbox.begin();
    if (out)
        *out = it->second;
    m_mailbox.erase(it);
    return 0;
}

int CAppContext::TakeMailboxMsg(int id, Inner_Msg_t* out)
{
    std::lock_guard<std::mutex> lock(m_mailboxMutex);
    auto it = m_mailbox.find(id);
    if (it == m_mailbox.end())
        return -1;
    if (out)
        *out = it->second;
    m_mailbox.erase(it);
    return 0;
}

int CAppContext::MailboxCount()
{
    std::lock_guard<std::mutex> lock(m_mailboxMutex);
    return static_cast<int>(m_mailbox.size());
}

void CAppContext::KeepPendingRequest(Inner_Msg_t* msg)
{
    if (!msg)
        return;
    std::lock_guard<std::mutex> lock(m_keptMutex);
    // The number goes into the caller's message before the copy is kept, so the message sent and
    // the copy carry the same one and TakePendingRequest can match them. NextSequence draws from
    // the same counter, so kept numbers may have gaps.
    msg->sequence = ++m_sequenceCounter;
    m_keptRequests[msg->sequence] = *msg;
}

int CAppContext::TakePendingRequest(int seq, Inner_Msg_t* out)
{
    std::lock_guard<std::mutex> lock(m_keptMutex);
    auto it = m_keptRequests.find(seq);
    if (it == m_keptRequests.end())
        return -1;
    if (out)
        *out = it->second;
    m_keptRequests.erase(it);
    return 0;
}

CLogicMdl* CAppContext::GetLogicMdl()
{
    if (!m_logicMdl)
        m_logicMdl = new CLogicMdl;
    return m_logicMdl;
}

void CAppContext::DeleteLogicMdl()
{
    // The member is cleared before the delete, so it never points to a router being destroyed.
    // Without a router the call does nothing.
    CLogicMdl* mdl = m_logicMdl;
    m_logicMdl = nullptr;
    delete mdl;
}

// ---- Alarm-linkage records ----------------------------------------------------------------

int CAppContext::PostAlarmRecord(AlarmLinkRecord* record)
{
    if (!record)
        return -1;
    const int id = ++m_alarmRecordCounter;
    // Written before the copy is stored, so the caller's record and the stored one agree. From
    // here the map's copy holds the linkage token.
    record->id = id;
    std::lock_guard<std::mutex> lock(m_alarmRecordMutex);
    m_alarmRecords[id] = *record;
    return id;
}

int CAppContext::TakeAlarmRecord(int id, AlarmLinkRecord* out)
{
    std::lock_guard<std::mutex> lock(m_alarmRecordMutex);
    auto it = m_alarmRecords.find(id);
    if (it == m_alarmRecords.end())
        return -1;
    if (out)
        *out = it->second;
    // Erasing the record does not destroy its linkage; the token now belongs to the taker.
    m_alarmRecords.erase(it);
    return 0;
}

void CAppContext::ClearAlarmRecords()
{
    // The records are swapped out under the lock and their linkages destroyed after it is
    // released, so other threads do not wait for the deletions.
    std::map<int, AlarmLinkRecord> records;
    {
        std::lock_guard<std::mutex> lock(m_alarmRecordMutex);
        records.swap(m_alarmRecords);
    }
    for (auto& r : records)
        PtrToken::Destroy(r.second.linkToken);
}

// ---- Alarm events -------------------------------------------------------------------------

AlarmEventItem* CAppContext::NewAlarmEvent()
{
    std::lock_guard<std::mutex> lock(m_alarmEventMutex);
    AlarmEventItem* item = nullptr;
    if (!m_freeAlarmEvents.empty()) {
        // Takes the item released longest ago, so a recently released one keeps its contents for
        // as long as possible.
        item = m_freeAlarmEvents.front();
        m_freeAlarmEvents.erase(m_freeAlarmEvents.begin());
    } else {
        item = new AlarmEventItem;
    }
    // A fresh id even for a reused item: an id the event page still holds must never
    // name a different event.
    std::memset(item, 0, sizeof *item);
    item->id = ++m_alarmEventCounter;
    m_alarmEvents[item->id] = item;
    return item;
}

AlarmEventItem* CAppContext::FindAlarmEvent(int id)
{
    std::lock_guard<std::mutex> lock(m_alarmEventMutex);
    auto it = m_alarmEvents.find(id);
    // The pointer outlives the lock. Releasing the event does not free the memory, but the item
    // may be handed out again for another event, so keep the id and look it up again rather than
    // storing the pointer.
    return it == m_alarmEvents.end() ? nullptr : it->second;
}

void CAppContext::ReleaseAlarmEvent(int id)
{
    std::lock_guard<std::mutex> lock(m_alarmEventMutex);
    auto it = m_alarmEvents.find(id);
    if (it == m_alarmEvents.end())
        return;
    // Once out of the map the id is no longer found, so a second release does nothing and the item
    // enters the free list once.
    it->second->released = 1;
    m_freeAlarmEvents.push_back(it->second);
    m_alarmEvents.erase(it);
}
