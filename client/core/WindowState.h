#pragma once
// The record of one video window (what it shows and where it draws) and the table of all of
// them: 4 x 75 live, 75 alarm pop-up, 9 playback, 1 configuration preview, 2 e-map views.
// The records are created once and never deleted; windows are only reset and refilled.

#include <QString>
#include <cstdint>

class QWidget;

class CPlayWndInfo
{
public:
    static constexpr int kTimeMapEntries = 86400;  // one colour per second of the day
    static constexpr int kTimeMapBytes = kTimeMapEntries * 4;
    static constexpr int kLocalFileChars = 264;

    explicit CPlayWndInfo(int nWndNo);
    CPlayWndInfo(int nWndNo, int nPage);
    ~CPlayWndInfo();
    CPlayWndInfo(const CPlayWndInfo&) = delete;
    CPlayWndInfo& operator=(const CPlayWndInfo&) = delete;

    // Clears what the window shows; widget, window number, handle, playback mode and page stay.
    void Reset();
    // Binds the grid cell; its widget gets one token of the process-wide table, the form in
    // which messages carry it. Binding another widget ends the old token.
    void BindWidget(QWidget* pWidget, uint32_t hWnd);
    // The device's name (or its address when the name is empty); false when the device is gone.
    bool GetDevName(QString& out) const;
    // Copies what the window shows, not what belongs to the cell.
    void CopyFrom(const CPlayWndInfo& other);
    bool IsSameSource(const CPlayWndInfo& other) const;
    bool IsChannel(int32_t nDevId, int nChannel) const;
    void SetTimeMap(const void* pMap);

    QWidget* m_pWidget = nullptr;   // render widget of the grid cell; null until bound
    int m_nWndNo = 0;
    uint32_t m_hWnd = 0;            // native window id the decoder draws into
    uint32_t m_nWidgetToken = 0;    // token of m_pWidget, 0 when unbound
    int m_nOpened = 0;
    int m_nPlayState = 0;           // 0 idle, 1 live, 2 playback
    int m_nWndType = 0;             // 1 live, 2 alarm, 3 tour, 4 configuration preview, 5 e-map
    int m_nStream = 0;              // 1 main, 2 sub
    int m_nPlayMode = 0;            // playback: 0 one file, 1 by time
    bool m_bReconnect = false;
    int m_nRefusals = 0;            // open refusals in a row while the window waits to reopen
    bool m_bReopenLogged = false;   // the reconnect pass logged its reopen of this window
    int32_t m_nDevID = 0;
    int m_nChannel = 0;
    int m_nSpeed = 1024;
    int m_nAutoStream = 0;
    uint32_t m_nPlaybackReqId = 0;
    uint32_t m_nRangeStart = 0;
    uint32_t m_nRangeEnd = 0;
    int m_nPosMark = 0;
    bool m_bPlayFlag1 = false;
    bool m_bPlayFlag2 = false;
    bool m_bRecord = false;
    bool m_bSoundOn = false;
    bool m_bChannelInRange = false;
    bool m_bAudio = false;
    int m_nMouseFunc = -1;
    bool m_bPlaybackStarted = false;
    uint32_t m_nAlarmOpenTime = 0;
    int m_nAlarmHold = 0;
    CPlayWndInfo* m_pLinked = nullptr;
    char m_szLocalFile[kLocalFileChars] = {};
    uint32_t* m_pTimeMap = nullptr;
    QString m_strTitle;
    int m_nPage = 0;
};

// Other parts of the client call the same record by this name.
using CWindowState = CPlayWndInfo;

class CWindowTable
{
public:
    static constexpr int kLivePages = 4;
    static constexpr int kWndPerPage = 75;
    static constexpr int kAlarmWnds = 75;
    static constexpr int kPlaybackWnds = 9;
    static constexpr int kEmapWnds = 2;

    CWindowTable();
    // Frees every window record (and the time maps they hold).
    ~CWindowTable();
    CWindowTable(const CWindowTable&) = delete;
    CWindowTable& operator=(const CWindowTable&) = delete;

    CWindowState* GetLiveWndState(int nPage, int nIndex) const;
    void BindLiveWnd(QWidget* pWidget, uint32_t hWnd, int nIndex, int nPage);
    CWindowState* FindLiveWndByChannel(int32_t nDevId, int nChannel) const;
    CWindowState* GetAlarmWndState(int nIndex) const;
    void BindAlarmWnd(QWidget* pWidget, uint32_t hWnd, int nIndex);
    CWindowState* GetPlaybackWndState(int nIndex) const;
    void BindPlaybackWnd(QWidget* pWidget, uint32_t hWnd, int nIndex);
    CWindowState* FindPlaybackWndByChannel(int32_t nDevId, int nChannel) const;
    CWindowState* GetConfigWndState() const;
    CWindowState* GetEmapWndState(int nIndex) const;

private:
    CWindowState* m_pLive[kLivePages][kWndPerPage];
    CWindowState* m_pPlayback[kPlaybackWnds];
    CWindowState* m_pAlarm[kAlarmWnds];
    CWindowState* m_pConfig;
    CWindowState* m_pEmap[kEmapWnds];
};
