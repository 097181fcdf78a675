#pragma once
// Public interface of the video window grid library: the enumerations that the client and
// the library speak about windows with, the grid widget CVistrel and the library's exported
// functions. Everything else inside the library is hidden.

#include <cstdint>

#include <QList>
#include <QMap>
#include <QPoint>
#include <QString>
#include <QWidget>

#if defined(VISTREL_BUILDING)
#define VISTREL_EXPORT __attribute__((visibility("default")))
#else
#define VISTREL_EXPORT
#endif

// Kind of a grid, given to its constructor.
enum _WND_TYPE
{
    WND_TYPE_MONITOR = 0,   // live view
    WND_TYPE_ALARM = 1,     // alarm pop-up
    WND_TYPE_PLAYBACK = 2,  // playback
    WND_TYPE_TOUR = 3,      // tour
};

// How a page shows its windows.
enum __WND_SHOW_MODE
{
    WND_SHOW_ALL = 0,       // all windows of the page in the layout
    WND_SHOW_ONE = 1,       // one window per page
    WND_SHOW_ENLARGED = 2,  // one window enlarged over the whole display area
};

// Picture scale type of a window (width:height).
enum WndScase
{
    WND_SCALE_STREAM = 0,  // the stream's own size, once known; fill until then
    WND_SCALE_FILL = 1,
    WND_SCALE_1_1 = 2,
    WND_SCALE_4_3 = 3,
    WND_SCALE_3_4 = 4,
    WND_SCALE_5_4 = 5,
    WND_SCALE_4_5 = 6,
    WND_SCALE_16_9 = 7,
    WND_SCALE_9_16 = 8,
    WND_SCALE_64_9 = 9,
    WND_SCALE_9_64 = 10,
};

// View of the playback bar: 1 the time ruler, any other value the file-position slider.
enum PlaybackViewType
{
    PLAYBACK_VIEW_FILE = 0,
    PLAYBACK_VIEW_TIME = 1,
};

// Kind of a message to one window (carried with an int and a text).
enum WndMessage_type
{
    WND_MSG_SPEED = 1,        // the int is a speed code; playback windows only
    WND_MSG_TITLE_PART1 = 3,
    WND_MSG_TITLE_PART2 = 4,
    WND_MSG_TEXT = 5,         // text shown on the picture
};

// Button kinds reported with a window number, and check states.
enum Btn_type_EX
{
    BTN_STOP = 0,
    BTN_RECORD = 1,
    BTN_UNUSED_2 = 2,
    BTN_SNAPSHOT = 3,
    BTN_AUDIO = 4,
    BTN_INSTANT_PLAYBACK = 5,
    BTN_ZOOM = 6,
    BTN_PREV_PAGE = 7,
    BTN_NEXT_PAGE = 8,
    BTN_CLOSE_VIDEO = 9,
    BTN_SAVE_VIEW = 10,
    BTN_UNUSED_11 = 11,
    BTN_END_REMOTE = 12,
    BTN_OPEN_FILE = 13,
    BTN_PLAY = 14,
    BTN_FAST = 15,
    BTN_SLOW = 16,
    BTN_PLAYBACK_CONFIG = 17,
    BTN_SWITCH_VIEW = 18,
    BTN_SPLIT_1 = 19,
    BTN_SPLIT_4 = 20,
    BTN_SPLIT_6 = 21,
    BTN_SPLIT_8 = 22,
    BTN_SPLIT_9 = 23,
    BTN_DOWNLOAD = 24,
    BTN_ALARM_STOP = 25,
    BTN_CLIP = 26,
};

// Text of a playback speed code; empty for a code outside the table.
inline const char* SpeedCodeText(int code)
{
    switch (code)
    {
    case 128: return "1/8X";
    case 256: return "1/4X";
    case 512: return "1/2X";
    case 0:
    case 1024: return "1X";
    case 2048: return "2X";
    case 4096: return "4X";
    case 8192: return "8X";
    default: return "";
    }
}

// The close request of a picture label, addressed by its native window id.
constexpr uint32_t kVistrelCloseMessage = 11024;

extern "C" {
// Posts message to the picture label whose native window id is window, from any thread.
// The label receives it on the GUI thread; for kVistrelCloseMessage it asks its window to
// close its video. 1 when posted, 0 for another message or when there is no application.
// A window id that is no picture label (any more) is ignored on arrival.
VISTREL_EXPORT int32_t Vistrel_PostWindowMessage(uint32_t window, uint32_t message);
}

class CVideoWidget;
class CVideoTitleWidget;
class CMonitorToolBar;
class CPlaybackToolBar;
class QTreeWidgetItem;

// The grid of video windows the client builds for each page that shows video: a fixed
// number of windows shown a page at a time in one of the split layouts, a bottom bar by
// window type, a floating title, full screen, double-click enlarging, remote control and
// swapping two windows by dragging. The client connects to its signals and slots by their
// text, so their signatures are part of the interface. GUI thread only.
class VISTREL_EXPORT CVistrel : public QWidget
{
    Q_OBJECT
public:
    explicit CVistrel(QWidget* parent = nullptr, _WND_TYPE type = WND_TYPE_MONITOR, int count = 64);
    ~CVistrel() override;

    // Pages and layouts.
    void SetShowWndNo(int n);
    void OnNextPage();
    void OnPreviePage();

    // Windows.
    void* GetHWND(int n);
    void SetActiveWnd(int n);
    int activeWndNo() const;
    int GetCurrentWnd() const;
    void GetShowMode(__WND_SHOW_MODE& mode) const;
    void SetFunctionParam(int n, int param);
    Q_INVOKABLE void setMousMsg(int n, bool on);
    bool mousMsg(int n) const;
    void ChangeFull(bool full);

    // Per-window operations; a window number without a window is ignored.
    void SetTitle(int n, QString text);
    void SetMessage(int n, QString text);
    void SetSpeedInfo(int n, int code);
    void setAlarm(int n, QString text);
    void clearText();
    void setTour(int n, int count);
    void ResetWnd(int n);
    void EnableRefresh(int n, bool on);
    bool UpdateEnable(int n);
    void SetBtnCheck(int n, Btn_type_EX type, bool checked);
    void setBtnCheck(int n, Btn_type_EX type);
    bool btncheck(int n, Btn_type_EX type);
    int getScaseType(int n);
    void setScaseType(WndScase type, int n);
    void GetWindowRect(int n, int& width, int& height);
    void ExchangeDisplay(int a, int b);
    void OpenPlayBackSlider(int n);
    void ClosePlayBackSlider(int n);
    void SetPlayBackSliderPos(int n, int pos, qint64 time);
    void SetWndBtnState(int n, Btn_type_EX type, int value);

    // Bottom bar operations; nothing happens on grids without the bar they need.
    void addWidget(QWidget* w);
    void insertWidget(int index, QWidget* w);
    void SetToolBtnEnable(bool play, bool audio);
    void SetProgressValue(int n, int value);
    void SetVoiceValue(int n, int value);
    void ChangePlaybackViewType(PlaybackViewType type);
    void SetTimerPeriod(unsigned* colours);
    void SetTimerSliderPose(short& hour, short& minute, short& second);
    void GetSelectedTime(short& hour, short& minute, short& second, short& hour2, short& minute2, short& second2);
    QString GetSpeedInfo();

    // The floating title, called by the library's windows and title bar.
    Q_INVOKABLE void showTitle(int n);
    Q_INVOKABLE void hideTitle(int n);
    Q_INVOKABLE void hideTit();
    Q_INVOKABLE void setText(QString text, int n);
    Q_INVOKABLE void setTitleMousMsg(bool on, int n);
    Q_INVOKABLE void setChecked(Btn_type_EX type, bool checked, int n);
    Q_INVOKABLE void setTitleShow(bool show);
    Q_INVOKABLE void slot_wndBtnClick(Btn_type_EX type);
    Q_INVOKABLE int TitleWindow() const { return m_nTitleWnd; }

    // Reads the library's texts from this language file; only the first non-empty path counts.
    static void SetLanguageFile(QString path);

    // Inspection.
    int WindowCount() const { return m_nWndCount; }
    int WindowsPerPage() const { return m_nPageWndCount; }
    int CurrentPage() const { return m_nCurPage; }
    int TotalPages() const { return GetTotalPages(); }
    int LayoutIndex() const { return m_nLayoutIndex; }
    int CustomLayout() const { return m_nCustom; }
    bool IsFullScreen() const { return m_nFull != 0; }
    int RemoteControlWnd() const { return m_nMouseMsgWnd; }
    QWidget* DisplayArea() const { return m_pDisplayRect; }
    CVideoWidget* Cell(int n) const { return GetVideoWidget(n); }
    CMonitorToolBar* MonitorBar() const { return m_pMonitorBar; }
    CPlaybackToolBar* PlaybackBar() const { return m_pPlaybackBar; }
    CVideoTitleWidget* FloatingTitle() const { return m_pTitle; }
    // The rectangle of in-page position pos of the current layout inside area.
    QRect PageRect(int pos, const QRect& area) const;

signals:
    void sig_wndNumberChanged(int nNum);
    void sig_activeWnd(int);
    void sig_OnRightMouseClick(int nWndIndex);
    void sig_OnWndBtnClick(int nWndIndex, Btn_type_EX btnType);
    void sig_btnStopClick(int nWndIndex, bool bPause);
    void sig_btnCloseClick(int nWndIndex);
    void sig_OnDbWndClick(int nWndIndex);
    void sig_SliderMoved(int nWndIndex, int nValue);
    void sig_SendPtzCommand(int nWndIndex, int nCommand, int nType);
    void sig_RectanglePoint(int, QPoint, QPoint);
    void sig_SelectRegion(int, QPoint, QPoint);
    void sig_DbClickWnd(int nWndIndex);
    void sig_VoiceChanged(int nWndIndex, int nValue);
    void sig_DragEvent(QTreeWidgetItem*, int);
    void sig_TimerSliderdbClicked(int nWndIndex);
    void sig_TimerSliderReleased(int nWndIndex);
    void sig_ChangeViewType(int nViewType);
    void sig_ChangeWnd(int nSrcWnd, int nDisWnd);
    void sig_btnDownload_click();
    void sig_sendMouseMsg(int, int, QPoint);
    void sig_Activechangebefor(int);
    void sig_OnStateChanged(Qt::WindowStates);
    void sig_SwitchVideo(int pageNum, int wndNum, int pageType);
    void sig_ReplaySeek(int, int);

public slots:
    void slot_changePageNo(int nNum);
    void slot_changePageNo(int type, int no);

private slots:
    void slot_setActiveWnd(int nWndIndex);
    void slot_OnRightMouseClick(int nWndIndex);
    void slot_OnWndBtnClicked(int nWndIndex, Btn_type_EX btnType);
    void slot_btnStopClick(int nWndIndex, bool bPause);
    void slot_btnCloseClick(int nWndIndex);
    void slot_OnWndBtnClicked(Btn_type_EX btnType);
    void slot_dbWndClick(int nWndIndex, int);
    void slot_SliderMoved(int);
    void slot_VoiceChanged(int);
    void slot_TimerSliderMoved();
    void slot_TimerSliderDbClick();
    void slot_MouseBtnRelease();
    void slot_wndfullScreen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int GetTotalPages() const;
    // Paints the display area again but for the windows that show video themselves; Soon: a few
    // times in the next moments, after the cells were moved or resized.
    void RepaintStillParts();
    void RepaintStillPartsSoon();
    // The cell's picture comes from its player (its own drawing is off).
    static bool ShowsVideo(const CVideoWidget* cell);
    void updatePages();
    void CalcPageRect(QRect& out, int pos, QRect area) const;
    CVideoWidget* GetVideoWidget(int n) const;
    int PointAtTheWind(QEvent* event) const;
    void HidePageWindows();
    void ShowPageInLayout();
    // Places the bottom bar and the display area for the size and full-screen state, then
    // lays the page out.
    void LayoutBars();

    int m_nCustom = 0;
    int m_nLayoutIndex = 0;
    static constexpr int kStillRepaints = 4;
    static constexpr int kStillRepaintMs = 400;
    int m_nStillTimer = 0;
    int m_nStillRepaints = 0;
    CVideoTitleWidget* m_pTitle = nullptr;
    int m_nTitleWnd = -1;
    int m_nFull = 0;
    int m_nWndCount = 0;
    int m_nPageWndCount = 0;
    QList<CVideoWidget*> m_VideoWidgets;
    __WND_SHOW_MODE m_ShowMode = WND_SHOW_ALL;
    int m_nActiveWnd = -1;
    _WND_TYPE m_WndType = WND_TYPE_MONITOR;
    CMonitorToolBar* m_pMonitorBar = nullptr;
    CPlaybackToolBar* m_pPlaybackBar = nullptr;
    QWidget* m_pDisplayRect = nullptr;
    QMap<int, int> m_DragPermission;
    bool m_bDragPressed = false;
    int m_nDragSource = 0;
    int m_nCurPage = 0;
    int m_nMouseMsgWnd = -1;
};
