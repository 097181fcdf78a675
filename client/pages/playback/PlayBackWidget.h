#pragma once
// The playback page (tab 7): the device and local search panels on the left, nine playback
// windows with their playback bar on the right, the search results dialog and the download
// list. Operator actions go through the playback controller; the logic layer's replies and
// events (handed over on the GUI thread by the main window) change window states and widgets.

#include <QDateTime>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "logic/LogicMsg.h"
#include "logic/RecordQueryStore.h"
#include "pages/playback/DownloadDialog.h"
#include "pages/playback/PlaybackRecords.h"
#include "vistrel/Vistrel.h"

class QAction;
class QMenu;
class QStackedWidget;
class CTabIconButton;
class CPlaybackMenuwnd;
class CSeachResultsDialog;
class CAppContext;

class CPlayBackWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CPlayBackWidget(QWidget* parent = nullptr);
    ~CPlayBackWidget() override;

    int OnLogicMsgAck(const Inner_Msg_t& request, const Inner_Msg_t& reply);
    int OnLogicMsgNotify(const Inner_Msg_t& msg);
    void ShowWndMessage(int nWnd, const QString& text);
    void ShowDownloadStatus(qulonglong requestId, int state, const QString& text);
    void ResetWndBtnStatus(int nWnd);
    int AddDownLoadTask(DownLoad_Task_t* task);
    void ShowRecords(const PlaybackRecords& result);
    // Path of a snapshot (kind 1) or clip (kind 2) of a window; false when none can be made.
    bool BuildFileName(int kind, int nWnd, QString& out, int format);
    // The window's context menu (the caller owns it); entries carry their action codes.
    QMenu* BuildContextMenu(int nWnd);
    void SetWndBtnState(int nWnd, Btn_type_EX btn, int state);

    CVistrel* Grid() const { return m_pGrid; }
    CPlaybackMenuwnd* DevicePanel() const { return m_pDevicePanel; }
    CPlaybackMenuwnd* LocalPanel() const { return m_pLocalPanel; }
    CSeachResultsDialog* ResultsDialog() const { return m_pResults; }
    CDownloadDialog* DownloadList() const { return m_pDownload; }
    bool DeviceTabSelected() const { return m_bDeviceTab; }
    QStackedWidget* Stack() const { return m_pStack; }
    CTabIconButton* DeviceButton() const { return m_pBtnDevice; }
    CTabIconButton* LocalButton() const { return m_pBtnLocal; }
    const std::vector<uint32_t>& PageTimeLine() const { return m_TimeLine; }
    QString ClipPath(int nWnd) const;
    // Test seam: where the open-file dialog's choice comes from.
    void SetFileChooser(std::function<QString()> chooser) { m_fileChooser = std::move(chooser); }
    // Test seam: the clip time dialog's answer (accepted, with the clip record to fill).
    void SetClipAsker(std::function<bool(KX_Record_File_Info&)> asker) { m_clipAsker = std::move(asker); }

signals:
    void sig_btnDownload_click();
    void sig_wndPose(int, qulonglong, bool);
    void sig_Messagebox(QString);
    void sig_ShowDevRecords(PlaybackRecords);
    void sig_SetSpeedInfo(int, int);
    void sig_SetWndBtnStatus(int, Btn_type_EX, int);
    void sig_ClearSearchResult();
    void sig_ResetWndBtnStatus(int);
    void sig_ShowwndNo(int);
    void sig_SetWndMessage(int, QString);
    void sig_FlushDownLoadStatus(qulonglong, int, QString);

public slots:
    void DelDeviceFromDevWidget(int devId, int orgId);
    void slot_OnRefreshWnd(int nWnd, bool enable);
    void btnDeviceOrbtnLocal_click();
    void slo_btnDevice_leave();
    void slo_btnDevice_enter();
    void slo_btnLocal_leave();
    void slo_btnLocal_enter();
    void slo_btnDownload_click();
    void slot_onActiveWnd(int nWnd);
    void slot_SetSpeedInfo(int nWnd, int code);
    void slot_SliderMoved(int nWnd, int pos);
    void slot_VoiceChange(int nWnd, int level);
    void slot_BtnClicked(int nWnd, Btn_type_EX btn);
    void slot_OnRBtnWnd(int nWnd);
    void slot_OnMenuTriggered(QAction* action);
    void slot_RectanglePoint(int nWnd, QPoint from, QPoint to);
    void slot_PlaybackRange(int nWnd, QPoint from, QPoint to);
    void slot_StartTimePlayback();
    void slot_SeekTimePlayback(int nWnd);
    void slot_SetWndBtnStatus(int nWnd, Btn_type_EX btn, int state);
    void slot_Messagebox(QString text);
    void slot_ResetWndBtnStatus(int nWnd);
    void slot_ShowSearchResult();
    void slot_StartFilePlayback(Series_Play_Info_t request);
    void slot_chanelListChange(int devId, int channel, QDateTime beg, QDateTime end, int queryId);
    void slot_SetWndMessage(int nWnd, QString text);
    void slot_SetWndPose(int nWnd, qulonglong pos, bool byTime);
    void slot_OpenDownFile(QString path);
    void slot_FlushDownLoadStatus(qulonglong requestId, int state, QString text);
    void slot_onSearched(int devId, int channel, QString text, int source);
    void slot_SetToolBtnEnable(bool play, bool audio);
    void slot_DbClickWnd(int nWnd);

private:
    void BuildForm();
    void ApplyTabLook();
    void UpdatePlaybackViewType(int nWnd);
    void OnQueryReply(const Inner_Msg_t& request, const Inner_Msg_t& reply);
    void OnPositionReport(int mode, int requestId, int pos, int total);
    void OnFailureEvent(int mode, int requestId, const Inner_Msg_t& msg);
    void ToggleZoom(int nWnd);
    void ClipDownload(int nWnd);
    void PlayOneFile(int nWnd, const QString& path);
    QString TabSheet(bool checked) const;

    CAppContext* m_pContext = nullptr;
    CVistrel* m_pGrid = nullptr;
    CPlaybackMenuwnd* m_pDevicePanel = nullptr;
    CPlaybackMenuwnd* m_pLocalPanel = nullptr;
    CSeachResultsDialog* m_pResults = nullptr;
    CDownloadDialog* m_pDownload = nullptr;
    QStackedWidget* m_pStack = nullptr;
    CTabIconButton* m_pBtnDevice = nullptr;
    CTabIconButton* m_pBtnLocal = nullptr;
    bool m_bDeviceTab = true;
    int m_nLastQueryDev = 0;
    int m_nLastQueryChannel = 0;
    std::vector<uint32_t> m_TimeLine;
    QString m_strTextColor;
    QString m_strDimColor;
    QString m_strClipPath[9];
    std::function<QString()> m_fileChooser;
    std::function<bool(KX_Record_File_Info&)> m_clipAsker;
};
