#pragma once
// The video facade: turns the pages' actions on video windows and devices into messages to
// the logic layer, and the replies and notifications into window records, tree icons, titles
// and the main window's signals. Runs on the GUI thread: the pages call it there and the main
// window's dispatcher queues replies and notifications there.

#include <QPoint>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "core/WindowState.h"
#include "logic/LogicMsg.h"

class CPlayWndInfo;
class FatherTabWidget;

class CMonitorHandle
{
public:
    static CMonitorHandle* GetInstance();
    // The facade when it exists; never creates it (used by the dispatcher).
    static CMonitorHandle* Existing();
    // Deletes the facade (parked opens are dropped).
    static void ReleaseInstance();

    // Free space check of the recording folder (0 room, -2 full, -1 unreadable); tests replace it.
    static void SetDiskCheck(std::function<int(const QString& folder, uint64_t limitMiB)> check);

    // ---- Parked opens ---------------------------------------------------------------------
    int AddPendingOpen(Inner_Msg_t msg);
    int TakePendingOpen(int id, Inner_Msg_t& out);
    int PendingOpenCount();

    // ---- Opening and closing video ---------------------------------------------------------
    void OpenVideo(int devId, int channel, int stream, int wndId, int wndType, int, int, int, int,
                   int autoSwitch);
    void CloseWndVideo(int wndId, int wndType);
    void CloseChannelVideo(int devId, int channel);
    bool CloseDevVideo(int devId, bool logout);
    void CloseAllVideo();
    void LoginDevice(int devId);
    void LogoutDevice(int devId);
    void LoginOutDevice(int devId, int loginHandle, int devFac);
    void RestartDevice(int devId);
    void NotifyDeviceOffline(int devId);

    // ---- Window and device operations -------------------------------------------------------
    int SwitchWndRecord(int wndId);
    void StartWndRecord(CPlayWndInfo& info);
    void StopWndRecord(CPlayWndInfo& info);
    int StartAllWndRecord();
    void StopAllWndRecord();
    void StopChannelRecord(int devId, int channel);
    bool CaptureWnd(int wndId, const char* pathUtf8, int format);
    bool OpenSound(CPlayWndInfo& info);
    bool CloseSound(CPlayWndInfo& info);
    bool SetColor(int brightness, int contrast, int saturation, int hue);
    bool GetColor(CPlayWndInfo* info);
    bool SetVolume(CPlayWndInfo& info, int volume);
    bool GetVolume(CPlayWndInfo& info);
    void PtzControl(int page, int code, int stop, int speed);
    void StartInstantReplay(int devId, int channel, int wndId);
    void CloseInstantReplay(int devId, int channel);
    void PauseInstantReplay(int devId, int channel, bool pause);
    void SeekInstantReplay(int devId, int channel, int position);
    void StartTalk(int devId, int audioCoding, int talkValue);
    void StopTalk(int devId);
    void AutoSwitchStream(int wndId);
    void MouseClick(int wndId, int mouseType, int upDown, QPoint pos, int cellWidth, int cellHeight);
    void ChangeShowWnd(int count);
    void AddAutoLoginDevice(int devId);
    void RemoveAutoLoginDevice(int devId);
    void ReloginDevice(int devId);
    void RefreshCloudDevState(bool flag);

    // ---- Replies and notifications ----------------------------------------------------------
    int OnLogicMsgAck(const Inner_Msg_t& request, const Inner_Msg_t& reply);
    void OnLoginDeviceAck(const Inner_Msg_t& request, const Inner_Msg_t& reply);
    int OnLogicMsgNotify(const Inner_Msg_t& msg);
    void OnNotifyDevStatus(const Inner_Msg_t& msg);

private:
    CMonitorHandle() = default;
    ~CMonitorHandle() = default;

    static CPlayWndInfo* LiveRecord(int wndId);
    static int LiveWndId(const CPlayWndInfo& info) { return info.m_nPage * 1000 + info.m_nWndNo; }
    static void Send(Inner_Msg_t& msg);
    static FatherTabWidget* Hub();
    void SendClose(const CPlayWndInfo& info, int wndId, int stopRecord);
    int StartIfRoom(CPlayWndInfo& info);
    void SetRecordIcons(int devId, int channel, int state);

    void OnNotifyOpenResult(const Inner_Msg_t& msg);
    void OnNotifyAlarmLink(const Inner_Msg_t& msg);
    void OnNotifySessionEnded(const Inner_Msg_t& msg);
    void OnNotifyStall(const Inner_Msg_t& msg, bool enable);
    void OnNotifyRecordClosed(const Inner_Msg_t& msg);
    void OnNotifySnapshot(const Inner_Msg_t& msg);

    std::mutex m_pendingMutex;
    std::map<int, Inner_Msg_t> m_pending;
    std::atomic<int> m_nextId{0};
};
