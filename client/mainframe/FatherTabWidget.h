#pragma once
// Main window: the tab widget that hosts the pages, the bridge to the logic layer (sending,
// the UI delivery callback and the message pump) and the signal hub the pages connect to by
// signature text. Pages reach it through FatherTabWidget::MainWindow().
//
// Threads: the pump thread takes the mailbox oldest first. It handles device alarms, device
// saves and the log writers itself and queues everything else, in mailbox order, to the GUI
// thread, so window records change on the GUI thread only.

#include <QString>
#include <QStringList>
#include <QTabWidget>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include <QDateTime>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QVector>

#include "core/MyThread.h"
#include "mainframe/TabType.h"
#include "mainframe/TitleArea.h"
#include "store/DeviceRecord.h"
#include "store/StoreTypes.h"
#include "logic/ConfigRecords.h"
#include "logic/LogicMsg.h"

#include "adapters/common/ZelkApi.h"
#include "vistrel/Vistrel.h"

class QTreeWidgetItem;
class CPlayWndInfo;
class CAlarmVideoDlg;
class CEMapDlg;
class CAlarmEventDialog;
class CAction;
class ChildTabWidget;
class CMyLabel;
class CPUandRAM;
class CHintDialog;
class FatherTabBar;
class QTimer;

class FatherTabWidget : public QTabWidget
{
    Q_OBJECT
public:
    // MainWindow: the whole main window (tab strip, floating windows, meter, clock, timers,
    // logic layer, shutdown). BridgeOnly: the logic bridge and signal hub alone, for tools and
    // tests of the bridge.
    enum class Build { MainWindow, BridgeOnly };
    static constexpr int kFloatingWindows = 17;

    explicit FatherTabWidget(QWidget* parent = nullptr, Build build = Build::MainWindow);
    ~FatherTabWidget() override;

    // Replaces starting the logic layer during construction (tests); null restores StartLogic.
    static void SetLogicStarter(std::function<void(FatherTabWidget*)> starter);
    // Replaces the modal question box of the exit and the user switch (tests): returns what
    // the box's exec() would (1 OK); null restores the box.
    static void SetQuestionAnswerer(std::function<int(const QString& text)> answerer);
    // How long closing waits for local recordings to stop (15 s by default).
    static void SetRecordStopDeadline(int ms);
    // Told the name of each shutdown step as it completes (tests); null for none.
    static void SetShutdownTrace(std::function<void(const char* step)> trace);

    // The process-wide main window; null before the first and after the last one.
    static FatherTabWidget* MainWindow();

    // Opens the start pages (Basic/Init, Basic/RecoverPreview); called once before show.
    void RestoreLastPage();
    // The logged-in user may view the channel ("device:channel"): the built-in administrator, or
    // bit 0 of the channel's right mask.
    bool HasChannelRight(const QString& channelKey) const;

    // ---- Tabs --------------------------------------------------------------------------------
    int OpenTabForRestore(tab_type type);
    void AddNewTab();
    void UpdateTabStyle();
    void OpenDeviceConfigTab(int devId);
    FatherTabBar* Bar() const { return m_pTabBar; }
    int VisibleTabCount() const { return m_nVisibleTabCount; }
    QString TabName(int index) const;
    ChildTabWidget* FloatingWindow(int i) const { return (i >= 0 && i < kFloatingWindows) ? m_pChildWnd[i] : nullptr; }
    // Tabs over this window and every floating window.
    int OpenTabCount() const;
    QList<CAction*> MakeTabListActions();
    // Hands the page of a tab to another tab window (drop point global, as the bars report).
    bool InTopStrip(const QWidget* window, const QPoint& global) const;

    // ---- Device and organization operations --------------------------------------------------
    int AddDevice(CDeviceRecord info);
    int DelDevice(CDeviceRecord info);
    int UpdateDevice(CDeviceRecord info);
    int AddGroupOrg(OrgRecord* org);
    int EditGroupOrg(OrgRecord org);
    int DelGroupOrg(OrgRecord org);
    void LoginAllDevices();

    // ---- Start-up and shutdown ---------------------------------------------------------------
    // One pass of the daily device time check at the given local time.
    void CheckDeviceTime(const QDateTime& now);
    // Stops every local recording; false when some did not stop before the deadline.
    bool StopAllLocalRecords();
    void Shutdown();
    MainTitleLayout MainLayout() const;
    int Hovered() const { return m_nHovered; }
    bool IsDragging() const { return m_bDragging; }
    bool CpuRed() const { return m_bCpuRed; }
    CMyLabel* ClockLabel() const { return m_pClockLabel; }
    CPUandRAM* Meter() const { return m_pCpuRam; }
    QString ClockText() const { return m_strClockText; }

    // ---- Logic bridge ------------------------------------------------------------------------
    // Any thread. Requests get their sequence number and kept copy first. Always 0.
    int SendLogicMsg(Inner_Msg_t* msg);
    // The UI delivery callback: copies the message into the mailbox (user = the main window).
    static int OnLogicMsgCallback(Inner_Msg_t* msg, void* user);
    // What the logic side needs before the router starts: P2P server, adapter descriptions for
    // the store, adapters and players, decode channels, DDNS, cloud device credentials.
    static void PrepareLogicSide();
    // PrepareLogicSide, the router with its modules, and this window's delivery callback.
    void StartLogic();
    // Ends the pump and waits for it (no time limit).
    void StopLogicMsgPump();
    // From here on nothing is sent and device alarms are dropped: the logic layer and the
    // alarm handler are being released and must not be brought back.
    void BeginShutdown();
    bool IsShuttingDown() const { return m_bShutdown.load(); }
    // Wakes the pump early (a message was posted).
    void WakeLogicMsgPump();
    // The dispatcher, run by the pump for every message taken. Always 0.
    int HandleLogicMsg(Inner_Msg_t* msg);
    // Times the pump found the mailbox empty and waited (diagnostics).
    int PumpIdleWaits() const { return m_nIdleWaits.load(); }
    // Replaces the logic layer as receiver of sent messages (tools and tests); null restores it.
    void SetLogicSink(std::function<void(const Inner_Msg_t&)> sink);

    // ---- Emit-only operations ---------------------------------------------------------------
    void SetActiveWnd(int nWnd) { emit sig_setActiceWnd(nWnd); }
    void StartReconnectTimer() { emit sig_startReconnectTimer(); }
    void SetWndTitle(int nWnd, int nWndType, const QString& text) { emit sig_SetWndTitle(nWnd, nWndType, text); }
    void SetWndMessage(int nWnd, int nWndType, const QString& text) { emit sig_SetWndMessage(nWnd, nWndType, text); }
    void EmitLogicMsgNotify(Inner_Msg_t& msg) { emit sig_OnLogicMsgNotify(msg); }
    void SetFunctionParam(int nWnd, int nValue) { emit sig_SetFunctionParam(nWnd, nValue); }
    void CreateDevChannelItem(QTreeWidgetItem* item, int devId, int channels, int alarmOut, bool camera)
    {
        emit sig_CreateDevChannelItem(item, devId, channels, alarmOut, camera);
    }
    void SetDevImage(int devId, int state, bool camera) { emit sig_SetDevImage(devId, state, camera); }
    void SetChannelImage(int devId, int channel, int state, bool bIpc, bool bAlarm)
    {
        emit sig_SetChannelImage(devId, channel, state, bIpc, bAlarm);
    }
    void FreshRtMonitor(int nWnd) { emit sig_freshRtMonitor(nWnd); }
    void RefreshWndBtnStatus(CPlayWndInfo* info) { emit sig_RefreshWndBtnStatus(info); }
    void SetWndBtnState(int nWnd, Btn_type_EX btn, int state) { emit sig_SetWndBtnState(nWnd, btn, state); }
    void EmitLoginDevice(int devId) { emit sig_LoginDevice(devId); }
    void ChangeShowWnd(int count) { emit sig_ChangeShowWnd(count); }
    void ShowAlarmVideoDlg() { emit sig_showAlarmVideoDlg(true); }
    void ShowEmap() { emit sig_ShowEmap(); }
    void SetToolBtnEnable(bool a, bool b) { emit sig_SetToolBtnEnable(a, b); }
    void UpdateCmbTourPlan() { emit sig_updateCmbTourPlan(); }
    void UpdateView() { emit sig_updateView(); }
    void BackStatusChange() { emit sig_BackStatusChange(); }
    void DropDevice(int devId, int orgId) { emit sig_DropDevice(devId, orgId); }
    void DropGroup(int childId, int parentId) { emit sig_DropGroup(childId, parentId); }
    void ResetWnd(int nWnd, int nWndType);
    void EnableRefreshWnd(int nWnd, bool bEnable, int nWndType);
    void EmitLogoutDevice(int devId, int orgId, bool flag);

    // ---- Log writers, hints --------------------------------------------------------------------
    void InsertAlarmInfo(Inner_Msg_t msg);
    void InsertOperateLog(Inner_Msg_t msg);
    // Any thread.
    void ShowTipMessage(const QString& text, bool bShow, int nKind);

    // ---- Backup program, restart, alarm badge -------------------------------------------------
    void ResumeBackUp();
    void PauseBackUp();
    void StartBackUp(bool bTimeRecord);
    void RestartApplication();
    // Replaces quitting and starting the program file again after the restart was accepted
    // (tests, which must not end their own process); null restores them.
    void SetRestartLauncher(std::function<void(const QString& program)> launcher);
    void RefreshAlarmCount();
    void RefreshAlarmEventDialog();

    bool OverloadWarning() const { return m_bOverloadWarning; }

    // Dialogs of the main window (null until made); the window does not own them here.
    CAlarmVideoDlg* AlarmVideoDlg() const { return m_pAlarmVideoDlg; }
    void SetAlarmVideoDlg(CAlarmVideoDlg* dlg) { m_pAlarmVideoDlg = dlg; }
    CEMapDlg* EMapDlg() const { return m_pEMapDlg; }
    void SetEMapDlg(CEMapDlg* dlg) { m_pEMapDlg = dlg; }
    CAlarmEventDialog* AlarmEventDialog() const { return m_pAlarmEventDialog; }
    void SetAlarmEventDialog(CAlarmEventDialog* dlg) { m_pAlarmEventDialog = dlg; }

signals:
    void sig_AddDevice(int lDevID);
    void sig_DelDevTreeItem(int lDevID, bool bDeletParentNode);
    void sig_DelOrgItem(int OrgID, bool bDeletParentNode);
    void sig_DelDevice(int lDevID, int lorgID);
    void sig_UpdateDevice(int lDevID);
    void sig_DropDevice(int, int);
    void sig_AddGroupOrg(int lOrgID);
    void sig_DelGroupOrg(int lOrgID);
    void sig_EditGroupOrg(int lOrgID);
    void sig_DropGroup(int nchileId, int nfatherId);
    void sig_startReconnectTimer();
    void sig_SetWndTitle(int, int, QString);
    void sig_SetWndMessage(int, int nWndType, QString);
    void sig_OnLogicMsgNotify(Inner_Msg_t&);
    void sig_resetWnd(int);
    void sig_resetAlarmWnd(int);
    void sig_CreateDevChannelItem(QTreeWidgetItem*, int, int, int, bool);
    void sig_SetDevImage(int, int, bool);
    void sig_SetChannelImage(int, int, int, bool bIpc, bool bAlarm);
    void sig_setActiceWnd(int nWnd);
    void sig_SetFunctionParam(int, int);
    void sig_EnableRefresWnd(int, bool);
    void sig_PlaybackEnableRefresWnd(int, bool);
    void sig_CFGEnableRefresWnd(int, bool);
    void sig_EmapEnableRefresWnd(int, bool);
    void sig_ChangeDevInfoResult(int nResult, LOGININFO linfo, KX_NET_CONFIGURE cfg);
    // The record travels by value: a copy owned by the receiver would leak or be freed twice.
    void sig_ChangeOverNetDevInfoResult(int nResult, LOGININFO linfo, KX_CONFIG_NET_COMMON cfg);
    void sig_LogoutDevice(int ID, int lOrgID);
    void sig_LoginDevice(int ID);
    void sig_InsertAlarmInfo(int);
    void sig_showTipMessage(QString, int);
    void sig_ChangeShowWnd(int);
    void sig_showAlarmVideoDlg(bool);
    void sig_BackStatusChange();
    void sig_ShowEmap();
    void sig_SetToolBtnEnable(bool, bool);
    void sig_setColor(int, int, int, int);
    void sig_ptzOnLogicMsgAck(Inner_Msg_t, Inner_Msg_t&);
    void sig_setVoice(int);
    void sig_changePageNo(int, int);
    void sig_updateCmbTourPlan();
    void sig_DanaResult(int, int);
    void sig_UpgradeResult(int);
    void sig_DevStutasResult(int);
    void sig_ReplayChange(int, bool);
    void sig_ReplayPos(int, int, qint64);
    void sig_AliLoginResult(int, int);
    void sig_tabown(QString);
    void sig_previewown(QString);
    void sig_searchResult(int, int, int);
    void sig_updateView();
    // Declared and emitted; no page listens.
    void sig_freshRtMonitor(int);
    void sig_RefreshWndBtnStatus(CPlayWndInfo*);
    void sig_SetWndBtnState(int, Btn_type_EX, int);
    void sig_InsertOperateInfo(int, QString);

public slots:
    void slot_TabOpen(tab_type tabType, int type = 0);
    void RemoveSubTabSlot(int index);
    void SetTabSelectedSlot();
    void slot_ShowRemoteConfigure(CDeviceRecord* pInfo);
    void ShowText_addtab();
    void ShowText_tab_list();
    void ShowText_close();
    void ShowText_max();
    void ShowText_reinstate();
    void ShowText_min();
    void ShowText_cpu();
    void ShowText_setting();
    void ShowText_user();
    void ShowText_eventnum();
    void ShowText_eventvoice();
    void slo_Lock_click();
    void slo_Switch_click();
    void slo_Help_click();
    void slo_About_click();
    void on_closeBtn_clicked(bool bExit = false, bool bShowTip = true);
    void slo_red();
    void slo_normal();
    void slot_full(bool flag);
    void TimerUpdate();
    void SavePreview();
    void slo_tabDrag(int index, QPoint global);
    void sloself_tabDrag(int index, QPoint global);
    void slo_tabcount0();
    void slo_tabown(QString title);
    void slo_previewown(QString title);
    void slot_showTipMessage(QString text, int nKind);
    void slot_ShowAlarmVistrel(bool);
    void slot_ShowEmap();
    void slot_CFGEnableRefresWnd(int nWnd, bool bEnable);
    void slot_EmapEnableRefresWnd(int nWnd, bool bEnable);
    void slot_SendBackUpProgress(int nType);
    void slot_hintbutton_click();

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;

private:
    void BuildMainWindow();
    void TearDownMainWindow();
    // The store's trouble with data.xml at its load, shown once after the window appears.
    void ShowStoreLoadError();
    // A run of failed saves of data.xml (the saver retries them), shown once per run.
    void ShowStoreSaveError();
    // Saves data.xml, LastPage.xml and preview.xml; one line per file that could not be written.
    QStringList SaveSessionFiles();
    // At exit, while the window is still there: saves those files and shows what failed.
    void SaveAndReportAtExit();
    int Ask(const QString& text);
    void ShowTooltipIfOn(int button, const char* key);
    void ToggleMaximise();
    void RunUserMenu();
    void RunTabListMenu();
    void BringForward(QTabWidget* w, int index, int visibleCount);
    void HandToFloating(QTabWidget* from, int index, const QPoint& global, bool fromMain);
    void RestorePages();
    void RestorePreview();
    static int RecordStopThreadFunc(void* user);
    void StopRecordsLoop();
    static int PumpThreadFunc(void* user);
    void LogicMsgPump();
    // Run on the GUI thread, in mailbox order.
    void RouteReply(const Inner_Msg_t& request, Inner_Msg_t reply);
    void RouteNotify(Inner_Msg_t msg);
    void QueueToGui(std::function<void()> fn);

    CMyThread m_pumpThread;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bShutdown{false};
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeCond;
    bool m_bWakePending = false;
    bool m_bStoreErrorShown = false;
    bool m_bExitSaved = false;   // the exit saved the session files already
    std::atomic<int> m_nIdleWaits{0};

    std::mutex m_sinkMutex;
    std::function<void(const Inner_Msg_t&)> m_sink;

    std::function<void(const QString&)> m_restartLauncher;

    const Build m_build;
    QString m_strClockText;
    CMyLabel* m_pClockLabel = nullptr;
    int m_nHovered = 0;
    QList<CAction*> m_TabListActions;
    FatherTabBar* m_pTabBar = nullptr;
    int m_nVisibleTabCount = 0;
    int m_nTabCapacity = 0;
    QRect m_normalGeometry;
    CPUandRAM* m_pCpuRam = nullptr;
    QPointer<CHintDialog> m_pOverloadToast;  // the overload warning on screen, if any
    bool m_bCpuRed = false;
    QPoint m_pointerPos;
    bool m_bDragging = false;
    ChildTabWidget* m_pChildWnd[kFloatingWindows] = {};
    int m_nCoarseTimer = 0;
    CMyThread m_recordThread;
    std::mutex m_recordMutex;
    std::condition_variable m_recordCond;
    bool m_bRecordAbort = false;
    bool m_bOverloadWarning = true;
    CAlarmVideoDlg* m_pAlarmVideoDlg = nullptr;
    CEMapDlg* m_pEMapDlg = nullptr;
    CAlarmEventDialog* m_pAlarmEventDialog = nullptr;
};
