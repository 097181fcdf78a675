#pragma once
// The UI-side playback controller: turns the playback page's actions into the playback requests
// 402 to 408, keeps the request records in the record-query store and the state of the nine
// playback windows, and steers each window's decode channel (75 + window) directly. Local files
// are played on this side only. Every operation runs on the GUI thread; the player's file-end
// callback is queued there, since a player must not be closed from its own callback.

#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "logic/LogicMsg.h"
#include "logic/RecordQueryStore.h"
#include "logic/RecordResult.h"

class CDecodeChannel;
class CPlayWndInfo;
struct PlaybackRecords;

using Time_Play_Info_List = std::vector<Time_Play_Info_t>;

class CPlaybackHandle : public QObject
{
    Q_OBJECT
public:
    static constexpr int kWindows = 9;
    static constexpr int kFirstChannel = 75;
    static constexpr uint32_t kNoRecord = 0x80808080u;
    static constexpr int kTimeLineEntries = 86400;
    // The logic layer reads the target path from one 256-byte text field of the message.
    static constexpr int kMaxPathBytes = MsgOff::TextSize - 1;

    static CPlaybackHandle* GetInstance();
    static CPlaybackHandle* Existing();
    static void ReleaseInstance();

    bool IsSyncPlay() const { return m_bSync; }

    // Requests to the logic layer.
    bool QueryRecord(int queryId, bool unused = false);
    bool PlaybackFile(Series_Play_Info_t request);
    // The download starts give the new request id (the session handle) through requestId.
    bool DownloadFile(Series_Play_Info_t request, const QString& path, int* requestId = nullptr);
    bool PlaybackByTime(Time_Play_Info_t request);
    bool DownloadByTime(Time_Play_Info_t request, const QString& path, int* requestId = nullptr);
    bool StopFilePlayback(int requestId, bool final);
    bool StopTimePlayback(int requestId);
    bool StopFileDownload(int requestId);
    bool StopTimeDownload(int requestId);
    bool PausePlayback(int wnd);
    bool SeekPlayback(int wnd, int position);
    bool SeekPlaybackByTime(const Time_Play_Info_t& request);
    bool PlayFast(int wnd);
    bool PlaySlow(int wnd);
    bool SendAudioEnable(int deviceId, int channel, bool on);

    // Plays the request's current entry from its local file. When the window's decode channel
    // is still held by a device playback being stopped (the logic layer closes its stream on
    // its own thread), the file opens once the channel is free, within kChannelWaitMs; true
    // then too. A later start or close of the window cancels the wait.
    bool PlayLocalFiles(Series_Play_Info_t request, bool newRequest);
    static constexpr int kChannelWaitMs = 5000;
    void CloseWndPlayback(int wnd);
    void CloseAllWndPlayback();
    void PlaybackAllByTime(const Time_Play_Info_List& requests);
    bool SetPlaybackSound(int wnd, bool on);
    bool SetVolume(int wnd, int level);
    int GetVolume(int wnd);
    bool CapturePicture(int wnd, const QString& path, int format);
    bool SetClipRecord(int wnd, const QString& path, int format, bool start);
    bool RectangleRegion(int wnd, QPoint from, QPoint to);
    bool SetDisplayRegion(int wnd, QPoint from, QPoint to, QSize size);

    static int GetRecordType(const char* fileName);
    // Colours the seconds of the entries on the given day (local time, the search day); an
    // entry begun on an earlier day colours from second 0.
    static void BuildTimeLine(uint32_t* timeLine, const PlaybackRecords& result, int64_t dayStart);
    static void BuildTimeLine(uint32_t* timeLine, const PlaybackRecords& result);
    static uint32_t RecordColour(int type);

    int OnLogicMsgAck(const Inner_Msg_t& request, const Inner_Msg_t& reply);
    int OnLogicMsgNotify(const Inner_Msg_t& msg);
    static void FileEndCallBack(int32_t port, void* user);

    // The window's state for 0 to 8, null otherwise.
    static CPlayWndInfo* WndState(int wnd);
    CDecodeChannel* Channel(int wnd) const;
    // The native window id of a playback window, made on first use (only the picture widget
    // becomes native).
    static uint32_t NativeWindow(int wnd);

    // Test seams: where decode channels come from, how all player sound stops, and the clock.
    void SetChannelSource(std::function<CDecodeChannel*(int)> source) { m_channelSource = std::move(source); }
    void SetSoundStopper(std::function<void()> stop) { m_soundStopper = std::move(stop); }
    void SetClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }
    int64_t Now() const;

signals:
    void sig_activeWnd(int);
    // A download's state for the download list (request id, state, text) and a window whose
    // buttons go back to idle; the page connects both.
    void sig_DownloadStatus(qulonglong, int, QString);
    void sig_ResetWndBtn(int);

private slots:
    void slot_FileEnd(int wnd, int requestId);

private:
    CPlaybackHandle();
    bool Send(Inner_Msg_t& msg);
    void StopAllSound();
    void ActiveWndSignal(int wnd);
    bool StartLocalFile(Series_Play_Info_t request, bool mayWait);
    void WaitForChannel(const Series_Play_Info_t& request, int token, int leftMs);

    bool m_bSync = false;
    std::function<CDecodeChannel*(int)> m_channelSource;
    std::function<void()> m_soundStopper;
    std::function<int64_t()> m_clock;
    // A local file waiting for its window's channel: the wait's token per window (0: none).
    int m_nLocalWait[kWindows] = {};
    int m_nLocalWaitRequest[kWindows] = {};
    int m_nLocalWaitTokens = 0;
};
