#pragma once
// The process-wide application context, reached through CAppContext::GetInstance.
// It is created on the GUI thread before other threads start and lives until the process ends.
//
// Member groups are laid out one after another, each in its own marked block, so that
// a group can be added without touching the others. Each group that other threads use
// carries its own lock, held only to copy one entry in or out.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "logic/LogicMsg.h"

#include "core/ClientSettings.h"
#include "core/SharedUiState.h"
#include "core/SkinImages.h"
#include "core/UserRights.h"
#include "core/WindowState.h"

#include <QIcon>
#include <QPixmap>
#include <QString>

class QWidget;

class CLogicMdl;

// One armed alarm handed from the alarm checker to the UI: five 32-bit words. Word 4 is the
// token (core/PtrToken.h) of the record's own copy of the alarm kind's linkage, registered
// as owned; whoever takes the record takes the linkage with PtrToken::TakeAs and deletes it.
struct AlarmLinkRecord
{
    int32_t id;          // written by CAppContext::PostAlarmRecord
    int32_t deviceId;
    int32_t channel;
    int32_t alarmKind;
    uint32_t linkToken;  // owned linkage copy, as a token
};
static_assert(sizeof(AlarmLinkRecord) == 20, "AlarmLinkRecord is five 32-bit words");
static_assert(offsetof(AlarmLinkRecord, linkToken) == 16, "linkage token in word 4");

// One alarm or operator event for the event page; allocated once, never freed.
struct AlarmEventItem
{
    int32_t id;
    int32_t deviceId;
    uint8_t channel;    // 0-based
    uint8_t alarmKind;
    uint8_t isNew;      // 1 when created for an alarm
    uint8_t released;   // 1 once released
    int32_t state;      // 0 when created
    int32_t time;       // seconds since 1970
    int32_t reserved;
};
static_assert(sizeof(AlarmEventItem) == 24, "AlarmEventItem is 24 bytes");
static_assert(offsetof(AlarmEventItem, channel) == 8, "channel byte at 8");
static_assert(offsetof(AlarmEventItem, state) == 12, "state at 12");
static_assert(offsetof(AlarmEventItem, time) == 16, "time at 16");

class CAppContext
{
public:
    // Creates the context on the first call; every later call returns the same object.
    static CAppContext* GetInstance();

    ~CAppContext();
    CAppContext(const CAppContext&) = delete;
    CAppContext& operator=(const CAppContext&) = delete;

    // ---- Logic mailbox and kept requests ------------------------------------------------
    // Messages for the UI: stored under rising ids, taken oldest first by the message pump.
    int PostMailboxMsg(const Inner_Msg_t* msg);
    int PostMailboxMsg(const Inner_Msg_t& msg) { return PostMailboxMsg(&msg); }
    int TakeFirstMailboxMsg(Inner_Msg_t* out);   // 0, or -1 when empty (out untouched)
    int TakeMailboxMsg(int id, Inner_Msg_t* out);
    int MailboxCount();

    // The UI's outstanding requests: numbers the request (sequence word) and keeps a copy.
    void KeepPendingRequest(Inner_Msg_t* msg);
    int TakePendingRequest(int seq, Inner_Msg_t* out);  // 0, or -1 when not kept
    // The next number of the same counter: ids of playback starts and record queries.
    int NextSequence() { return ++m_sequenceCounter; }

    // The router: created (with its five module threads) on the first call.
    CLogicMdl* GetLogicMdl();
    void DeleteLogicMdl();

    // ---- Alarm-linkage records ------------------------------------------------------------
    int PostAlarmRecord(AlarmLinkRecord* record);       // writes and returns the new id
    int TakeAlarmRecord(int id, AlarmLinkRecord* out);  // 0, or -1 when absent
    void ClearAlarmRecords();                           // deletes every remaining linkage

    // ---- Alarm events -----------------------------------------------------------------------
    AlarmEventItem* NewAlarmEvent();
    AlarmEventItem* FindAlarmEvent(int id);
    void ReleaseAlarmEvent(int id);

    // ---- Further member groups (settings, window states, skins, ...) go below -------------

    // ---- Window-state table -----------------------------------------------------------------
    // Live windows by page (0-3) and index (0-74); the other kinds by index. Every getter
    // returns null outside its range.
    CWindowState* GetLiveWndState(int page, int index) const { return m_wndTable.GetLiveWndState(page, index); }
    void BindLiveWnd(QWidget* widget, uint32_t value, int index, int page) { m_wndTable.BindLiveWnd(widget, value, index, page); }
    CWindowState* FindLiveWndByChannel(int32_t devId, int channel) const { return m_wndTable.FindLiveWndByChannel(devId, channel); }
    CWindowState* GetAlarmWndState(int index) const { return m_wndTable.GetAlarmWndState(index); }
    void BindAlarmWnd(QWidget* widget, uint32_t value, int index) { m_wndTable.BindAlarmWnd(widget, value, index); }
    CWindowState* GetPlaybackWndState(int index) const { return m_wndTable.GetPlaybackWndState(index); }
    void BindPlaybackWnd(QWidget* widget, uint32_t value, int index) { m_wndTable.BindPlaybackWnd(widget, value, index); }
    CWindowState* FindPlaybackWndByChannel(int32_t devId, int channel) const { return m_wndTable.FindPlaybackWndByChannel(devId, channel); }
    CWindowState* GetConfigWndState() const { return m_wndTable.GetConfigWndState(); }
    CWindowState* GetEmapWndState(int index) const { return m_wndTable.GetEmapWndState(index); }

    // ---- Shared UI state ----------------------------------------------------------------------
    int GetFreeLiveViewIndex() const { return m_UiState.GetFreeLiveViewIndex(); }

    // ---- User rights --------------------------------------------------------------------------
    void BuildDeviceRightMap() { m_Rights.BuildDeviceRightMap(); }

    // ---- Folders and the settings model of Config.ini ---------------------------------------
    void LoadClientSettings() { m_Settings.LoadClientSettings(); }
    const CClientSettings& GetClientSettings() const { return m_Settings; }
    void ApplyFirstStartDefaults() { m_Settings.ApplyFirstStartDefaults(); }

    // ---- Skin: painter colours, tree icons, tab-bar pictures ------------------------------
    void LoadSkinImages() { m_Skin.LoadSkinImages(m_Settings.m_strSkinPath); }
    QString GetTreeIconPath(const QString& name) const { return CSkinImages::GetTreeIconPath(m_Settings.m_strSkinPath, name); }
    QIcon GetTreeIcon(int kind, int state) const { return m_Skin.GetTreeIcon(kind, state); }
    static QPixmap CutPixmapH(const QString& path, int count, int index) { return CSkinImages::CutPixmapH(path, count, index); }
    static QPixmap CutPixmapV(const QString& path, int count, int index) { return CSkinImages::CutPixmapV(path, count, index); }
    QPixmap MakeTabPixmap(const QString& path, const QString& caption) const;
    // The alarm sound file of an alarm kind; empty for none.
    QString GetAlarmSound(int alarmKind) const;

    // ---- Cloud result texts -------------------------------------------------------------------
    // The operator's text of a cloud service result code in the current language: a fixed table
    // of translation keys, else "%1(%2)" with "Unknow error" and the code. Reads no state.
    static QString ErrorCodeText(int code);

private:
    CAppContext();

    // ---- Logic mailbox and kept requests ------------------------------------------------
    std::mutex m_mailboxMutex;
    std::map<int, Inner_Msg_t> m_mailbox;
    std::atomic<int> m_mailboxCounter{0};

    std::mutex m_keptMutex;
    std::map<int, Inner_Msg_t> m_keptRequests;
    std::atomic<int> m_sequenceCounter{0};

    CLogicMdl* m_logicMdl = nullptr;

    // ---- Alarm-linkage records ------------------------------------------------------------
    std::mutex m_alarmRecordMutex;
    std::map<int, AlarmLinkRecord> m_alarmRecords;
    std::atomic<int> m_alarmRecordCounter{0};

    // ---- Alarm events -----------------------------------------------------------------------
    // Guarded: items are made on the message pump's thread and looked up on the GUI thread.
    std::mutex m_alarmEventMutex;
    std::map<int, AlarmEventItem*> m_alarmEvents;
    std::vector<AlarmEventItem*> m_freeAlarmEvents;
    std::atomic<int> m_alarmEventCounter{0};

    // ---- Further member groups (settings, window states, skins, ...) go below -------------

    // ---- Window-state table -----------------------------------------------------------------
    CWindowTable m_wndTable;

public:
    // Read directly by the pages; written on the GUI thread only.
    // ---- Shared UI state ----------------------------------------------------------------------
    CSharedUiState m_UiState;
    // ---- User rights --------------------------------------------------------------------------
    CUserRights m_Rights;
    // ---- Folders and the settings model of Config.ini ---------------------------------------
    CClientSettings m_Settings;
    // ---- Style number, painter colours, tree icons and tab-bar pictures ---------------------
    CSkinImages m_Skin;
};
