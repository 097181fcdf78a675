/*
 * Builds the playback page and turns clicks, ruler moves and menu choices into calls on the
 * CPlaybackHandle singleton. The state of each of the nine windows lives in CPlayWndInfo, fetched
 * anew by index, and the active index lives in the application context. Requests start from the
 * ruler, the results dialog or a chosen file, get a window assigned here and go to the handle; its
 * signals come back to update buttons and download rows. Running requests are looked up in
 * CRecordQueryStore by the id kept in the window state.
 */
#include "pages/playback/PlayBackWidget.h"

#include <QAction>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QStackedWidget>
#include <QTemporaryFile>
#include <QUrl>
#include <QVBoxLayout>

#include <cstring>

#include "core/AppContext.h"
#include "logic/DecodeChannel.h"
#include "logic/LiveFileNames.h"
#include "mainframe/FatherTabWidget.h"
#include "pages/playback/PlaybackHandle.h"
#include "pages/playback/PlaybackMenuwnd.h"
#include "pages/playback/PlaybackUi.h"
#include "pages/playback/SeachResultsDialog.h"
#include "pages/playback/TimeClipDialog.h"
#include "widgets/HintDialog.h"
#include "pages/playback/TabIconButton.h"

using playbackui::Tr;

namespace {
CPlayWndInfo* State(int wnd)
{
    return CPlaybackHandle::WndState(wnd);
}
// State 2 is playback from a device and 3 playback of local files; 0 is an idle window. A missing
// state counts as not playing.
bool Playing(const CPlayWndInfo* st)
{
    return st && (st->m_nPlayState == 2 || st->m_nPlayState == 3);
}
}  // namespace

// The ruler map has 86400 entries, one for each second of a day, and starts with no records.
CPlayBackWidget::CPlayBackWidget(QWidget* parent) : QWidget(parent), m_TimeLine(86400, CPlaybackHandle::kNoRecord)
{
    RegisterPlaybackTypes();
    // Registering the type lets signals carry a Btn_type_EX through queued connections as well.
    // This and the context pointer come before BuildForm, which connects the signals and reads the
    // settings.
    qRegisterMetaType<Btn_type_EX>("Btn_type_EX");
    m_pContext = CAppContext::GetInstance();
    BuildForm();
}

// The download dialog is created without a parent, so Qt does not delete it with the page. The
// panels, the grid and the results dialog are children and go with it.
CPlayBackWidget::~CPlayBackWidget()
{
    delete m_pDownload;
}

// The selected tab gets the bright text colour and the other the dim one; hovering shows the
// bright colour in both cases.
QString CPlayBackWidget::TabSheet(bool checked) const
{
    const QString skin = m_pContext->m_Settings.m_strSkinPath;
    return QStringLiteral("QPushButton{border-image: url(") + skin
           + (checked ? QStringLiteral("/Playback/checktab.png);color:") : QStringLiteral("/Playback/unchecktab.png);color:"))
           + (checked ? m_strTextColor : m_strDimColor) + QStringLiteral(";}QPushButton:hover{color:") + m_strTextColor
           + QStringLiteral(";}");
}

void CPlayBackWidget::BuildForm()
{
    setObjectName(QStringLiteral("CPlayBackWidgetClass"));
    resize(856, 558);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setWindowTitle(QStringLiteral("CPlayBackWidget"));
    const QString skin = m_pContext->m_Settings.m_strSkinPath;
    QFile qss(m_pContext->m_Settings.m_strQssPath + QStringLiteral("/playbacksheet.qss"));
    // The marker ".*?" is replaced as plain text, not as a pattern, so the sheet's picture paths
    // point into the current skin. Without the file the page keeps its default look.
    if (qss.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(qss.readAll()).replace(QStringLiteral(".*?"), skin));
    // Both colours must be set before ApplyTabLook runs below, since TabSheet writes them into the
    // tab styles.
    m_strTextColor = m_pContext->m_Settings.m_nStyle == 1 ? QStringLiteral("#ebebeb") : QStringLiteral("#000000");
    m_strDimColor = QStringLiteral("#7e7e7e");

    auto* outer = new QHBoxLayout(this);
    outer->setObjectName(QStringLiteral("horizontalLayout_3"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    outer->addWidget(central);
    auto* h = new QHBoxLayout(central);
    h->setObjectName(QStringLiteral("horizontalLayout"));
    h->setSpacing(0);
    h->setContentsMargins(1, 1, 1, 1);
    auto* left = new QWidget(central);
    left->setObjectName(QStringLiteral("widget"));
    left->setMinimumSize(210, 0);
    left->setMaximumSize(210, 16777215);
    auto* video = new QWidget(central);
    video->setObjectName(QStringLiteral("widget_2"));
    video->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    h->addWidget(left);
    h->addWidget(video, 1);

    auto* lv = new QVBoxLayout(left);
    lv->setObjectName(QStringLiteral("verticalLayout"));
    lv->setSpacing(0);
    lv->setContentsMargins(0, 0, 0, 0);
    auto* tabs = new QHBoxLayout;
    tabs->setObjectName(QStringLiteral("horizontalLayout_2"));
    tabs->setSpacing(0);
    m_pBtnDevice = new CTabIconButton(left);
    m_pBtnDevice->setObjectName(QStringLiteral("btnDevice"));
    m_pBtnDevice->setFixedHeight(40);
    m_pBtnLocal = new CTabIconButton(left);
    m_pBtnLocal->setObjectName(QStringLiteral("btnLocal"));
    m_pBtnLocal->setFixedHeight(40);
    tabs->addWidget(m_pBtnDevice);
    tabs->addWidget(m_pBtnLocal);
    lv->addLayout(tabs);
    m_pStack = new QStackedWidget(left);
    m_pStack->setObjectName(QStringLiteral("stackedWidget"));
    auto* devPage = new QWidget(m_pStack);
    devPage->setObjectName(QStringLiteral("DevicePage"));
    auto* locPage = new QWidget(m_pStack);
    locPage->setObjectName(QStringLiteral("LocalPage"));
    m_pStack->addWidget(devPage);
    m_pStack->addWidget(locPage);
    lv->addWidget(m_pStack, 1);

    m_pBtnDevice->setText(Tr("PlayBack.Device"));
    m_pBtnLocal->setText(Tr("PlayBack.Local"));
    m_bDeviceTab = true;
    // Needs the buttons, the colours and both pages in the stack, because it selects the page by
    // index: 0 for the device, 1 for local files.
    ApplyTabLook();

    auto* devLayout = new QGridLayout(devPage);
    devLayout->setContentsMargins(0, 0, 0, 0);
    auto* locLayout = new QGridLayout(locPage);
    locLayout->setContentsMargins(0, 0, 0, 0);
    m_pDevicePanel = new CPlaybackMenuwnd(devPage, 0);
    devLayout->addWidget(m_pDevicePanel, 0, 0);
    m_pLocalPanel = new CPlaybackMenuwnd(locPage, 1);
    locLayout->addWidget(m_pLocalPanel, 0, 0);
    m_pResults = new CSeachResultsDialog(this);
    m_pResults->resize(600, 400);

    auto* videoLayout = new QGridLayout(video);
    videoLayout->setContentsMargins(0, 0, 0, 0);
    videoLayout->setSpacing(2);
    videoLayout->setSizeConstraint(QLayout::SetMaximumSize);
    m_pGrid = new CVistrel(this, WND_TYPE_PLAYBACK, 9);
    videoLayout->addWidget(m_pGrid, 0, 0);
    m_pGrid->SetShowWndNo(9);
    // Connected ahead of the other signals because the emit on the next line must already reach
    // the panel; otherwise it would not learn of the nine windows shown at the start.
    connect(this, &CPlayBackWidget::sig_ShowwndNo, m_pDevicePanel, &CPlaybackMenuwnd::slot_ShowWndNo);
    emit sig_ShowwndNo(9);
    for (int i = 0; i < CPlaybackHandle::kWindows; ++i) {
        auto* w = static_cast<QWidget*>(m_pGrid->GetHWND(i));
        // The native window is made when the window first plays (CPlaybackHandle::NativeWindow):
        // an idle page then moves freely between the main window and the floating windows.
        if (w)
            m_pContext->BindPlaybackWnd(w, 0, i);
    }

    m_pDownload = new CDownloadDialog(nullptr);
    m_pDownload->resize(750, 500);
    m_pGrid->ResetWnd(0);
    // The dialog works with the device panel from here on; local results reach it through the
    // connections below.
    m_pResults->SetQueryPanel(m_pDevicePanel);

    connect(this, &CPlayBackWidget::sig_btnDownload_click, this, &CPlayBackWidget::slo_btnDownload_click);
    connect(this, &CPlayBackWidget::sig_wndPose, this, &CPlayBackWidget::slot_SetWndPose);
    connect(this, &CPlayBackWidget::sig_Messagebox, this, &CPlayBackWidget::slot_Messagebox);
    connect(this, &CPlayBackWidget::sig_ShowDevRecords, m_pResults, &CSeachResultsDialog::slot_InsertRecords);
    connect(this, &CPlayBackWidget::sig_SetSpeedInfo, this, &CPlayBackWidget::slot_SetSpeedInfo);
    connect(this, &CPlayBackWidget::sig_SetWndBtnStatus, this, &CPlayBackWidget::slot_SetWndBtnStatus);
    connect(this, &CPlayBackWidget::sig_ClearSearchResult, m_pResults, &CSeachResultsDialog::slot_ClearResult);
    // One signal feeds another: a clear from the local panel takes the same way to the results
    // dialog as an empty device search.
    connect(m_pLocalPanel, &CPlaybackMenuwnd::sig_ClearResult, this, &CPlayBackWidget::sig_ClearSearchResult);
    connect(this, &CPlayBackWidget::sig_ResetWndBtnStatus, this, &CPlayBackWidget::slot_ResetWndBtnStatus);
    connect(this, &CPlayBackWidget::sig_SetWndMessage, this, &CPlayBackWidget::slot_SetWndMessage);
    connect(this, &CPlayBackWidget::sig_FlushDownLoadStatus, this, &CPlayBackWidget::slot_FlushDownLoadStatus);

    // MainWindow may give null, and the page then simply runs without these three signals.
    if (FatherTabWidget* w = FatherTabWidget::MainWindow()) {
        connect(w, &FatherTabWidget::sig_PlaybackEnableRefresWnd, this, &CPlayBackWidget::slot_OnRefreshWnd);
        connect(w, &FatherTabWidget::sig_SetToolBtnEnable, this, &CPlayBackWidget::slot_SetToolBtnEnable);
        connect(w, &FatherTabWidget::sig_DelDevice, this, &CPlayBackWidget::DelDeviceFromDevWidget);
    }
    connect(m_pBtnDevice, &QPushButton::clicked, this, &CPlayBackWidget::btnDeviceOrbtnLocal_click);
    connect(m_pBtnLocal, &QPushButton::clicked, this, &CPlayBackWidget::btnDeviceOrbtnLocal_click);
    connect(m_pBtnDevice, &CTabIconButton::sig_mouseLeave, this, &CPlayBackWidget::slo_btnDevice_leave);
    connect(m_pBtnDevice, &CTabIconButton::sig_mouseEnter, this, &CPlayBackWidget::slo_btnDevice_enter);
    connect(m_pBtnLocal, &CTabIconButton::sig_mouseLeave, this, &CPlayBackWidget::slo_btnLocal_leave);
    connect(m_pBtnLocal, &CTabIconButton::sig_mouseEnter, this, &CPlayBackWidget::slo_btnLocal_enter);
    // The grid, the results dialog and the page's own signal all end in the same slot, so the
    // download dialog opens the same way from each.
    connect(m_pGrid, &CVistrel::sig_btnDownload_click, this, &CPlayBackWidget::slo_btnDownload_click);
    connect(m_pResults, &CSeachResultsDialog::sig_btnDownload_click, this, &CPlayBackWidget::slo_btnDownload_click);
    connect(m_pGrid, &CVistrel::sig_activeWnd, this, &CPlayBackWidget::slot_onActiveWnd);
    connect(m_pGrid, &CVistrel::sig_SliderMoved, this, &CPlayBackWidget::slot_SliderMoved);
    connect(m_pGrid, &CVistrel::sig_VoiceChanged, this, &CPlayBackWidget::slot_VoiceChange);
    connect(m_pGrid, &CVistrel::sig_OnWndBtnClick, this, &CPlayBackWidget::slot_BtnClicked);
    connect(m_pGrid, &CVistrel::sig_OnRightMouseClick, this, &CPlayBackWidget::slot_OnRBtnWnd);
    connect(m_pGrid, &CVistrel::sig_RectanglePoint, this, &CPlayBackWidget::slot_RectanglePoint);
    connect(m_pGrid, &CVistrel::sig_SelectRegion, this, &CPlayBackWidget::slot_PlaybackRange);
    connect(m_pGrid, &CVistrel::sig_TimerSliderdbClicked, this, &CPlayBackWidget::slot_StartTimePlayback);
    connect(m_pGrid, &CVistrel::sig_TimerSliderReleased, this, &CPlayBackWidget::slot_SeekTimePlayback);
    connect(m_pGrid, &CVistrel::sig_DbClickWnd, this, &CPlayBackWidget::slot_DbClickWnd);
    connect(m_pDevicePanel, &CPlaybackMenuwnd::sig_ShowSearchResults, this, &CPlayBackWidget::slot_ShowSearchResult);
    connect(m_pLocalPanel, &CPlaybackMenuwnd::sig_ShowSearchResults, this, &CPlayBackWidget::slot_ShowSearchResult);
    connect(m_pResults, &CSeachResultsDialog::sig_startfilePlayback, this, &CPlayBackWidget::slot_StartFilePlayback);
    connect(m_pDevicePanel, &CPlaybackMenuwnd::sig_chanelListChange, this, &CPlayBackWidget::slot_chanelListChange);
    connect(m_pLocalPanel, &CPlaybackMenuwnd::sig_setWndPose, this, &CPlayBackWidget::slot_SetWndPose);
    connect(m_pDownload, &CDownloadDialog::sig_OpenDownFile, this, &CPlayBackWidget::slot_OpenDownFile);
    // A new device search reaches two receivers: the page switches to the time ruler, and the
    // results dialog is told as well.
    connect(m_pDevicePanel, &CPlaybackMenuwnd::sig_Searched, this, &CPlayBackWidget::slot_onSearched);
    connect(m_pDevicePanel, &CPlaybackMenuwnd::sig_Searched, m_pResults, &CSeachResultsDialog::slot_onSearched);
    connect(m_pDevicePanel, &CPlaybackMenuwnd::sig_MultiChecked, m_pResults, &CSeachResultsDialog::slot_onMultiChecked);
    connect(m_pDevicePanel, &CPlaybackMenuwnd::sig_chanelListChange, m_pResults,
            &CSeachResultsDialog::slot_chanelListChange);
    connect(m_pLocalPanel, &CPlaybackMenuwnd::sig_Searched, m_pResults, &CSeachResultsDialog::slot_onSearched);
    connect(m_pLocalPanel, &CPlaybackMenuwnd::sig_InsertRecords, m_pResults, &CSeachResultsDialog::slot_InsertRecords);
    connect(m_pResults, &CSeachResultsDialog::sig_ShowDevQueryResult, m_pDevicePanel,
            &CPlaybackMenuwnd::slot_ShowLastQueryResult);

    // The handle reports back through these signals. Download states pass through
    // ShowDownloadStatus, which emits sig_FlushDownLoadStatus, so they share one path with the
    // failures found in OnFailureEvent.
    CPlaybackHandle* handle = CPlaybackHandle::GetInstance();
    connect(handle, &CPlaybackHandle::sig_DownloadStatus, this, &CPlayBackWidget::ShowDownloadStatus);
    connect(handle, &CPlaybackHandle::sig_ResetWndBtn, this, &CPlayBackWidget::ResetWndBtnStatus);
    connect(handle, &CPlaybackHandle::sig_activeWnd, this, &CPlayBackWidget::slot_onActiveWnd);
}

// Derives the page, icons and styles from m_bDeviceTab alone, so callers change the flag first and
// then call this.
void CPlayBackWidget::ApplyTabLook()
{
    const QString skin = m_pContext->m_Settings.m_strSkinPath;
    m_pStack->setCurrentIndex(m_bDeviceTab ? 0 : 1);
    m_pBtnDevice->SetIconName(skin + (m_bDeviceTab ? "/Playback/TreeDevice_n.png" : "/Playback/TreeDevice_d.png"));
    m_pBtnDevice->setStyleSheet(TabSheet(m_bDeviceTab));
    m_pBtnLocal->SetIconName(skin + (m_bDeviceTab ? "/Playback/TreeLocal_d.png" : "/Playback/TreeLocal_n.png"));
    m_pBtnLocal->setStyleSheet(TabSheet(!m_bDeviceTab));
}

// Both tab buttons share this slot, and a click flips the tab whichever of the two it came from.
void CPlayBackWidget::btnDeviceOrbtnLocal_click()
{
    m_bDeviceTab = !m_bDeviceTab;
    ApplyTabLook();
}

void CPlayBackWidget::slo_btnDevice_enter()
{
    m_pBtnDevice->SetIconName(m_pContext->m_Settings.m_strSkinPath + "/Playback/TreeDevice_n.png");
}

void CPlayBackWidget::slo_btnDevice_leave()
{
    // Hovering lends the button its selected icon. Leaving takes it back only while the other tab
    // is open, or the selected tab would lose its icon.
    if (!m_bDeviceTab)
        m_pBtnDevice->SetIconName(m_pContext->m_Settings.m_strSkinPath + "/Playback/TreeDevice_d.png");
}

void CPlayBackWidget::slo_btnLocal_enter()
{
    m_pBtnLocal->SetIconName(m_pContext->m_Settings.m_strSkinPath + "/Playback/TreeLocal_n.png");
}

void CPlayBackWidget::slo_btnLocal_leave()
{
    if (m_bDeviceTab)
        m_pBtnLocal->SetIconName(m_pContext->m_Settings.m_strSkinPath + "/Playback/TreeLocal_d.png");
}

// Path of the window's latest clip recording. It is set when recording starts and kept after the
// stop; a window number outside 0 to 8 gives an empty string.
QString CPlayBackWidget::ClipPath(int nWnd) const
{
    return nWnd >= 0 && nWnd < 9 ? m_strClipPath[nWnd] : QString();
}

// Ignores window numbers outside 0 to 8, which slot_SetWndBtnStatus passes on to the grid
// unchecked.
void CPlayBackWidget::SetWndBtnState(int nWnd, Btn_type_EX btn, int state)
{
    if (nWnd >= 0 && nWnd < 9)
        m_pGrid->SetWndBtnState(nWnd, btn, state);
}

// ---- Window activation and buttons -------------------------------------------------------------

void CPlayBackWidget::UpdatePlaybackViewType(int nWnd)
{
    // An idle window follows the open tab, a playing one follows what it plays: playback by time
    // gets the ruler, files get the progress view. A window without state gets the ruler too.
    CPlayWndInfo* st = State(nWnd);
    const bool time = !st || (st->m_nPlayState == 2 && st->m_nPlayMode == 1) || (st->m_nPlayState == 0 && m_bDeviceTab);
    m_pGrid->ChangePlaybackViewType(time ? PLAYBACK_VIEW_TIME : PLAYBACK_VIEW_FILE);
    // The source is 1 just for an idle window while the local tab is open; a missing state gives
    // 0.
    m_pResults->SetRecordSource(st && st->m_nPlayState == 0 && !m_bDeviceTab ? 1 : 0);
}

// Makes the window active and brings the sound, the ruler and the tool buttons in line with its
// stored state. It runs on clicks in the grid and when the handle itself activates a window.
void CPlayBackWidget::slot_onActiveWnd(int nWnd)
{
    if (nWnd < 0 || nWnd >= 9)
        return;
    // Kept before the index is overwritten, because the window left behind must be muted further
    // down.
    const int previous = m_pContext->m_UiState.m_nActivePlaybackWnd;
    m_pContext->m_UiState.m_nActivePlaybackWnd = nWnd;
    CPlaybackHandle* h = CPlaybackHandle::GetInstance();
    CPlayWndInfo* st = State(nWnd);
    if (st && st->m_nPlayState == 0) {
        h->SetPlaybackSound(nWnd, false);
        SetWndBtnState(nWnd, BTN_AUDIO, 0);
        m_pGrid->ResetWnd(nWnd);
    } else if (st) {
        // Sound moves to the new window only while m_nTalkDevId is 0; otherwise both the sound and
        // the audio button stay as they are.
        if (m_pContext->m_UiState.m_nTalkDevId == 0) {
            if (previous != nWnd)
                h->SetPlaybackSound(previous, false);
            // The button is first drawn as off and then as on only if this window has its sound
            // on.
            SetWndBtnState(nWnd, BTN_AUDIO, 0);
            if (st->m_bSoundOn) {
                h->SetPlaybackSound(nWnd, true);
                SetWndBtnState(nWnd, BTN_AUDIO, 1);
                m_pGrid->SetVoiceValue(nWnd, h->GetVolume(nWnd));
            }
        }
        // All windows share one ruler, so the map of this window replaces the one left by the
        // window active before.
        if (st->m_nPlayState == 2 && st->m_pTimeMap)
            m_pGrid->SetTimerPeriod(st->m_pTimeMap);
        SetWndBtnState(nWnd, BTN_PLAY, st->m_bPlayFlag1 ? 1 : 0);
        SetWndBtnState(nWnd, BTN_RECORD, st->m_bRecord ? 1 : 0);
        m_pGrid->SetToolBtnEnable(true, st->m_bChannelInRange);
        Series_Play_Info_t req;
        // For kinds 4 and 9 the record button gets -1 in place of 0 or 1. This has to follow the
        // BTN_RECORD call above, which would otherwise overwrite it.
        if (CRecordQueryStore::GetInstance()->FindFilePlay(static_cast<int32_t>(st->m_nPlaybackReqId), &req)
            && (req.KindWord == 4 || req.KindWord == 9))
            SetWndBtnState(nWnd, BTN_RECORD, -1);
    }
    UpdatePlaybackViewType(nWnd);
}

// Mouse function 2 means zooming by a drawn region. Leaving it first sends an empty range from
// (0,0) to (0,0) and then sets the grid and the stored function back to 0 together, so that the
// menu's check mark agrees.
void CPlayBackWidget::ToggleZoom(int nWnd)
{
    CPlayWndInfo* st = State(nWnd);
    if (!st)
        return;
    if (st->m_nMouseFunc == 2) {
        slot_PlaybackRange(nWnd, QPoint(0, 0), QPoint(0, 0));
        m_pGrid->SetFunctionParam(nWnd, 0);
        st->m_nMouseFunc = 0;
    } else {
        m_pGrid->SetFunctionParam(nWnd, 2);
        st->m_nMouseFunc = 2;
    }
}

// Handles the buttons in order of what they need: split buttons need no window state, zoom and
// opening a file also work on an idle window, and all the others require a running playback.
void CPlayBackWidget::slot_BtnClicked(int nWnd, Btn_type_EX btn)
{
    static const int splits[] = {1, 4, 6, 8, 9};
    if (btn >= BTN_SPLIT_1 && btn <= BTN_SPLIT_9) {
        // The table follows the order of the BTN_SPLIT values: the third of them has index 2 and
        // shows 6 windows. A new split button needs its entry at the same place.
        const int n = splits[btn - BTN_SPLIT_1];
        m_pGrid->SetShowWndNo(n);
        emit sig_ShowwndNo(n);
        return;
    }
    CPlayWndInfo* st = State(nWnd);
    // An idle window returns to its reset look whichever button was clicked; buttons that need a
    // playback then end at the Playing test.
    if (!st || st->m_nPlayState == 0)
        m_pGrid->ResetWnd(nWnd);
    CPlaybackHandle* h = CPlaybackHandle::GetInstance();
    if (btn == BTN_ZOOM) {
        ToggleZoom(nWnd);
        return;
    }
    if (btn == BTN_OPEN_FILE) {
        if (!st)
            return;
        // A file for a single window cannot join a synchronized playback, so the user is asked to
        // close that first.
        if (h->IsSyncPlay()) {
            emit sig_Messagebox(Tr("PlayBack.Multiplaying now,please first close multiplay!"));
            return;
        }
        QString path;
        // A chooser set from outside takes the place of the file dialog; an empty path from either
        // means that nothing was chosen.
        if (m_fileChooser)
            path = m_fileChooser();
        else
            path = QFileDialog::getOpenFileName(this, Tr("PlayBack.Select Files"),
                                                m_pContext->m_Settings.m_strHandleRecordPath,
                                                tr("records (*.dav *.h264 *.264 *.h265 *.265 *.avi *.mp4)"));
        if (!path.isEmpty()) {
            PlayOneFile(nWnd, path);
            m_pGrid->ChangePlaybackViewType(PLAYBACK_VIEW_FILE);
        }
        return;
    }
    // Past this test st is not null and the window is in state 2 or 3, which the cases below rely
    // on.
    if (!Playing(st))
        return;
    const bool sync = h->IsSyncPlay();
    switch (btn) {
    case BTN_STOP:
        // In a synchronized playback, stop ends all nine windows, while BTN_CLOSE_VIDEO below
        // closes just its own window.
        if (sync) {
            h->CloseAllWndPlayback();
            for (int i = 0; i < 9; ++i)
                ResetWndBtnStatus(i);
        } else {
            h->CloseWndPlayback(nWnd);
            ResetWndBtnStatus(nWnd);
        }
        break;
    case BTN_CLOSE_VIDEO:
        h->CloseWndPlayback(nWnd);
        ResetWndBtnStatus(nWnd);
        break;
    case BTN_PLAY:
        if (sync) {
            for (int i = 0; i < 9; ++i)
                h->PausePlayback(i);
            // The flags are read after the pause calls here, so the buttons show the new state
            // directly. Idle windows are left out.
            for (int i = 0; i < 9; ++i)
                if (CPlayWndInfo* s = State(i); s && s->m_nPlayState != 0)
                    SetWndBtnState(i, BTN_PLAY, s->m_bPlayFlag1 ? 1 : 0);
        } else {
            // The flag still holds the old state, so its opposite is drawn: false gives 1. Moving
            // this line below PausePlayback would require dropping the inversion.
            SetWndBtnState(nWnd, BTN_PLAY, st->m_bPlayFlag1 ? 0 : 1);
            h->PausePlayback(nWnd);
        }
        break;
    case BTN_FAST:
    case BTN_SLOW:
        // One loop serves both cases: 0 to 8 when synchronized, otherwise nWnd alone. The speed
        // shown is read back from the state after the handle has accepted the change.
        for (int i = sync ? 0 : nWnd; i <= (sync ? 8 : nWnd); ++i) {
            const bool ok = btn == BTN_FAST ? h->PlayFast(i) : h->PlaySlow(i);
            if (ok)
                emit sig_SetSpeedInfo(i, State(i)->m_nSpeed);
        }
        break;
    case BTN_SNAPSHOT: {
        QString path;
        const int format = m_pContext->m_Settings.m_nPicture;
        // The path is built first and the capture is tried only if that worked, so the hint never
        // names a picture that was not taken.
        if (BuildFileName(1, nWnd, path, format) && h->CapturePicture(nWnd, path, format)) {
            auto* hint = new CHintDialog(this);
            hint->AddHint(path, 1);
            hint->ShowHint();
        }
        break;
    }
    case BTN_RECORD:
        if (st->m_bRecord) {
            // Ending a recording needs neither a path nor a format. The flag and the button are
            // cleared whatever the result; the hint appears only on success.
            const bool ok = h->SetClipRecord(nWnd, QString(), 0, false);
            st->m_bRecord = false;
            SetWndBtnState(nWnd, BTN_RECORD, 0);
            if (ok) {
                auto* hint = new CHintDialog(this);
                hint->AddHint(m_strClipPath[nWnd], 1);
                hint->ShowHint();
            }
        } else {
            QString path;
            const int format = m_pContext->m_Settings.m_nRecord;
            if (BuildFileName(2, nWnd, path, format) && h->SetClipRecord(nWnd, path, format, true)) {
                st->m_bRecord = true;
                // The path is remembered because the hint at the end of the recording shows it,
                // long after this local variable is gone.
                m_strClipPath[nWnd] = path;
                SetWndBtnState(nWnd, BTN_RECORD, 1);
            }
        }
        break;
    case BTN_AUDIO: {
        const bool on = !st->m_bSoundOn;
        h->SetPlaybackSound(nWnd, on);
        SetWndBtnState(nWnd, BTN_AUDIO, on ? 1 : 0);
        // The flag is read again after the call, so the volume is shown only if the sound really
        // came on.
        if (st->m_bSoundOn)
            m_pGrid->SetVoiceValue(nWnd, h->GetVolume(nWnd));
        break;
    }
    case BTN_CLIP:
        ClipDownload(nWnd);
        break;
    default:
        break;
    }
}

// Creates a new menu on each call, and the caller has to delete it. The number in each action's
// data is what slot_OnMenuTriggered acts on: 3 for region zoom, 10 and 11 for full screen, 12 to
// 22 for the window scale.
QMenu* CPlayBackWidget::BuildContextMenu(int nWnd)
{
    auto* menu = new QMenu(this);
    CPlayWndInfo* st = State(nWnd);
    CDecodeChannel* dc = CPlaybackHandle::GetInstance()->Channel(nWnd);
    // Without a decode channel the kind is 0, which does not hide the zoom entry; kinds 4 and 9
    // do.
    const int kind = dc ? dc->PlayerFac() : 0;
    if (st && st->m_nPlayState != 0 && kind != 4 && kind != 9) {
        QAction* a = menu->addAction(Tr("PlayBack.Region enlarge"));
        a->setCheckable(true);
        a->setChecked(st->m_nMouseFunc == 2);
        a->setData(3);
    }
    QMenu* scale = menu->addMenu(Tr("LiveView.Window Scale"));
    struct S { QString text; int data; int scale; };
    // Each data value is the scale plus 12, so 16:9 has 19 and scale 7. The handler subtracts 12
    // again, so both numbers must change together; 14 has no entry.
    const S scales[] = {{Tr("LiveView.Original"), 12, 0}, {Tr("LiveView.Full-Win"), 13, 1}, {"4:3", 15, 3},
                        {"3:4", 16, 4}, {"5:4", 17, 5}, {"4:5", 18, 6}, {"16:9", 19, 7}, {"9:16", 20, 8},
                        {"64:9", 21, 9}, {"9:64", 22, 10}};
    const int cur = m_pGrid->getScaseType(nWnd);
    for (const S& s : scales) {
        QAction* a = scale->addAction(s.text);
        a->setCheckable(true);
        a->setChecked(cur == s.scale);
        a->setData(s.data);
    }
    QAction* full = m_pGrid->IsFullScreen() ? menu->addAction(Tr("LiveView.Quit Full Screen"))
                                            : menu->addAction(Tr("LiveView.Full Screen"));
    full->setData(m_pGrid->IsFullScreen() ? 11 : 10);
    connect(menu, &QMenu::triggered, this, &CPlayBackWidget::slot_OnMenuTriggered);
    return menu;
}

void CPlayBackWidget::slot_OnRBtnWnd(int nWnd)
{
    QMenu* menu = BuildContextMenu(nWnd);
    // Blocks until the menu closes, with the chosen action handled on the way. deleteLater then
    // frees the menu once control is back in the event loop.
    menu->exec(QCursor::pos());
    menu->deleteLater();
}

void CPlayBackWidget::slot_OnMenuTriggered(QAction* action)
{
    if (!action)
        return;
    // The action carries no window number, so the choice applies to the active window.
    const int wnd = m_pContext->m_UiState.m_nActivePlaybackWnd;
    const int data = action->data().toInt();
    CPlayWndInfo* st = State(wnd);
    if (data == 3) {
        if (st && st->m_nPlayState != 0) {
            // The choice did not come from a click on the zoom button, so the button is brought
            // into step here.
            m_pGrid->setBtnCheck(wnd, BTN_ZOOM);
            ToggleZoom(wnd);
        }
    } else if (data == 10 || data == 11) {
        m_pGrid->ChangeFull(data == 10);
    } else if (data >= 12 && data <= 22) {
        m_pGrid->setScaseType(static_cast<WndScase>(data - 12), wnd);
    }
}

void CPlayBackWidget::slot_SliderMoved(int nWnd, int pos)
{
    CPlaybackHandle* h = CPlaybackHandle::GetInstance();
    // Synchronized windows all jump to the same position, whichever slider was moved.
    if (h->IsSyncPlay()) {
        for (int i = 0; i < 9; ++i)
            h->SeekPlayback(i, pos);
    } else {
        h->SeekPlayback(nWnd, pos);
    }
}

void CPlayBackWidget::slot_VoiceChange(int nWnd, int level)
{
    CPlaybackHandle::GetInstance()->SetVolume(nWnd, level);
}

void CPlayBackWidget::slot_SetSpeedInfo(int nWnd, int code)
{
    m_pGrid->SetSpeedInfo(nWnd, code);
}

void CPlayBackWidget::slot_RectanglePoint(int nWnd, QPoint from, QPoint to)
{
    CPlaybackHandle::GetInstance()->RectangleRegion(nWnd, from, to);
}

void CPlayBackWidget::slot_PlaybackRange(int nWnd, QPoint from, QPoint to)
{
    CPlaybackHandle::GetInstance()->SetDisplayRegion(nWnd, from, to, m_pGrid->size());
}

// A double click matters only in zoom mode, which it ends in the same steps as ToggleZoom, plus
// the update of the zoom button.
void CPlayBackWidget::slot_DbClickWnd(int nWnd)
{
    CPlayWndInfo* st = State(nWnd);
    if (!st || st->m_nMouseFunc != 2)
        return;
    m_pGrid->setBtnCheck(nWnd, BTN_ZOOM);
    slot_PlaybackRange(nWnd, QPoint(0, 0), QPoint(0, 0));
    m_pGrid->SetFunctionParam(nWnd, 0);
    st->m_nMouseFunc = 0;
}

void CPlayBackWidget::slot_OnRefreshWnd(int nWnd, bool enable)
{
    CPlayWndInfo* st = State(nWnd);
    // While m_bPlayFlag1 is set, refreshing is neither switched on nor off. A window without state
    // passes this test and is then checked by its number.
    if (st && st->m_bPlayFlag1)
        return;
    if (nWnd >= 0 && nWnd < 9)
        m_pGrid->EnableRefresh(nWnd, enable);
}

void CPlayBackWidget::slot_SetToolBtnEnable(bool play, bool audio)
{
    m_pGrid->SetToolBtnEnable(play, audio);
}

void CPlayBackWidget::slot_SetWndBtnStatus(int nWnd, Btn_type_EX btn, int state)
{
    m_pGrid->SetWndBtnState(nWnd, btn, state);
}

void CPlayBackWidget::slot_ResetWndBtnStatus(int nWnd)
{
    m_pGrid->ResetWnd(nWnd);
}

void CPlayBackWidget::slot_SetWndMessage(int nWnd, QString text)
{
    m_pGrid->SetMessage(nWnd, text);
}

void CPlayBackWidget::slot_onSearched(int, int, QString, int)
{
    m_pGrid->ChangePlaybackViewType(PLAYBACK_VIEW_TIME);
}

void CPlayBackWidget::slot_Messagebox(QString text)
{
    if (playbackui::ShowMessage(text) == 1) {
        activateWindow();
    }
}

void CPlayBackWidget::slo_btnDownload_click()
{
    m_pDownload->show();
    // Replaces the whole window state, so a minimized dialog comes back to its normal size.
    m_pDownload->setWindowState(Qt::WindowActive);
    m_pDownload->activateWindow();
}

void CPlayBackWidget::slot_ShowSearchResult()
{
    m_pResults->move(x() + width() / 2, y() + height() / 2 - 200);
    m_pResults->show();
    m_pResults->setWindowState(Qt::WindowActive);
    m_pResults->activateWindow();
}

void CPlayBackWidget::slot_FlushDownLoadStatus(qulonglong requestId, int state, QString text)
{
    m_pDownload->FlushDownLoadStatus(requestId, state, text);
}

// A negative result means the task was refused and still belongs to the caller, as ClipDownload
// shows by deleting it.
int CPlayBackWidget::AddDownLoadTask(DownLoad_Task_t* task)
{
    return m_pDownload->AddDownLoadTask(task);
}

// ---- Time ruler and record files ---------------------------------------------------------------

void CPlayBackWidget::slot_StartTimePlayback()
{
    // Runs on a double click on the ruler. A window already playing from a device jumps to the
    // chosen time; otherwise the channels picked in the device panel start, one in the active
    // window or several side by side.
    CPlaybackHandle* h = CPlaybackHandle::GetInstance();
    const int active = m_pContext->m_UiState.m_nActivePlaybackWnd;
    CPlayWndInfo* st = State(active);
    if (!st) {
        emit sig_Messagebox(Tr("PlayBack.Please select one Window!"));
        return;
    }
    // A reset window keeps its by-time flag: only a running device playback counts, or an idle
    // window could never start a playback by time again.
    const bool timePlaying = st->m_nPlayState == 2;
    // With a synchronized playback running, the click either seeks or, if the active window is not
    // playing from a device, just closes everything. Starting something new then takes another
    // double click.
    if (h->IsSyncPlay()) {
        if (timePlaying) {
            slot_SeekTimePlayback(active);
            m_pGrid->SetToolBtnEnable(true, true);
            return;
        }
        h->CloseAllWndPlayback();
        return;
    }
    if (timePlaying) {
        slot_SeekTimePlayback(active);
        return;
    }
    // Playback by time needs a device, so nothing starts from the local tab.
    if (!m_bDeviceTab)
        return;
    short hh = 0, mm = 0, ss = 0, a = 0, b = 0, c = 0;
    m_pGrid->GetSelectedTime(hh, mm, ss, a, b, c);
    // Room for nine requests, one for each window of the grid.
    Time_Play_Info_t list[9];
    bool several = false;
    const int n = m_pDevicePanel->GetTimePlayList(list, hh, mm, ss, &several);
    if (n < 1)
        return;
    if (n == 1) {
        // A single channel plays in the active window, and the grid shrinks to one view.
        list[0].WindowIndex = active;
        list[0].Wnd = st->m_pWidget;
        list[0].Hwnd = st->m_hWnd;
        h->PlaybackByTime(list[0]);
        m_pGrid->SetShowWndNo(1);
        emit sig_ShowwndNo(1);
        return;
    }
    Time_Play_Info_List requests;
    for (int i = 0; i < n; ++i) {
        CPlayWndInfo* w = State(i);
        // Several channels fill the windows from 0 upwards, whichever one is active. A window
        // without state gets a null widget and a zero handle.
        list[i].WindowIndex = i;
        list[i].Wnd = w ? w->m_pWidget : nullptr;
        list[i].Hwnd = w ? w->m_hWnd : 0;
        requests.push_back(list[i]);
    }
    // The grid offers 1, 4, 6, 8 or 9 windows, so the number is rounded up to the next layout: 2
    // and 3 give 4, 5 gives 6, 7 gives 8, and the rest fit as they are.
    const int count = n < 4 ? 4 : (n == 5 ? 6 : (n == 7 ? 8 : n));
    m_pGrid->SetShowWndNo(count);
    emit sig_ShowwndNo(count);
    m_pGrid->ChangePlaybackViewType(PLAYBACK_VIEW_TIME);
    h->PlaybackAllByTime(requests);
    m_pGrid->SetToolBtnEnable(true, true);
}

// Seeks by sending a changed copy of the running request. It does nothing unless the window plays
// from a device and its request is still in the store.
void CPlayBackWidget::slot_SeekTimePlayback(int nWnd)
{
    CPlayWndInfo* st = State(nWnd);
    Time_Play_Info_t req;
    if (!st || st->m_nPlayState != 2
        || !CRecordQueryStore::GetInstance()->FindTimePlay(static_cast<int32_t>(st->m_nPlaybackReqId), &req))
        return;
    short hh = 0, mm = 0, ss = 0, a = 0, b = 0, c = 0;
    m_pGrid->GetSelectedTime(hh, mm, ss, a, b, c);
    // The ruler yields a time of day without a date, so the day comes from the end of the
    // request's span. With the slider at 14:07:09, PlayFrom becomes 14:07:09 local time on that
    // day.
    const QDate day = QDateTime::fromSecsSinceEpoch(req.SpanEnd).date();
    req.PlayFrom = static_cast<int32_t>(QDateTime(day, QTime(hh, mm, ss)).toSecsSinceEpoch());
    CPlaybackHandle::GetInstance()->SeekPlaybackByTime(req);
}

// Wraps one path as a local request with a single entry, so a chosen or downloaded file plays the
// same way as local search results.
void CPlayBackWidget::PlayOneFile(int nWnd, const QString& path)
{
    CPlayWndInfo* st = State(nWnd);
    if (!st)
        return;
    Series_Play_Info_t req;
    KX_Record_File_Info e;
    std::memset(&e, 0, sizeof e);
    const QByteArray utf = path.toUtf8();
    // A path as long as the array is refused too, because the last byte must stay zero to end the
    // text; the memset above supplies that zero.
    if (utf.size() >= static_cast<int>(sizeof e.FileName)) {
        emit sig_Messagebox(Tr("PlayBack.Select Files"));
        return;  // a cut path would name another file
    }
    std::memcpy(e.FileName, utf.constData(), static_cast<size_t>(utf.size()));
    e.LocalFlag = 1;
    // The value 1 marks a local request; slot_StartFilePlayback treats 0 as one for a device.
    req.Unused0 = 1;
    req.Entries.push_back(e);
    req.WindowIndex = nWnd;
    req.Wnd = st->m_pWidget;
    req.Hwnd = st->m_hWnd;
    CPlaybackHandle::GetInstance()->PlayLocalFiles(req, true);
}

// Splits by source and content: device records are streamed, device pictures are fetched into a
// temporary file, local records are played and local pictures open in the system's viewer. The
// request always goes to the active window, whatever window it named before.
void CPlayBackWidget::slot_StartFilePlayback(Series_Play_Info_t request)
{
    CPlaybackHandle* h = CPlaybackHandle::GetInstance();
    // Done before the window and the entries are checked, so a synchronized playback ends even if
    // the request then turns out to be empty.
    if (h->IsSyncPlay())
        h->CloseAllWndPlayback();
    const int active = m_pContext->m_UiState.m_nActivePlaybackWnd;
    CPlayWndInfo* st = State(active);
    if (!st) {
        emit sig_Messagebox(Tr("PlayBack.Please select one Window!"));
        return;
    }
    request.WindowIndex = active;
    request.Wnd = st->m_pWidget;
    request.Hwnd = st->m_hWnd;
    if (request.Entries.empty())
        return;
    const bool picture = request.PictureFlag != 0;
    if (request.Unused0 == 0) {
        if (!picture) {
            m_pGrid->ChangePlaybackViewType(PLAYBACK_VIEW_FILE);
            h->PlaybackFile(request);
            m_pGrid->SetToolBtnEnable(true, true);
        } else {
            // Each fetched picture gets a file of its own.
            QTemporaryFile tmp(QDir::tempPath() + QStringLiteral("/playback_XXXXXX.jpg"));
            // The file must outlive this object, because the download goes on using its path after
            // the block ends. It is closed before the path is handed over; if it cannot be
            // created, nothing is fetched.
            tmp.setAutoRemove(false);
            if (tmp.open()) {
                const QString path = tmp.fileName();
                tmp.close();
                h->DownloadFile(request, path);
            }
        }
        return;
    }
    if (!picture) {
        m_pGrid->ChangePlaybackViewType(PLAYBACK_VIEW_FILE);
        h->PlayLocalFiles(request, true);
    } else {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromUtf8(request.Entries.front().FileName)));
    }
}

void CPlayBackWidget::slot_OpenDownFile(QString path)
{
    // Takes the active window from the grid itself, not from the index kept in the application
    // context.
    const int wnd = m_pGrid->activeWndNo();
    if (!State(wnd))
        return;
    if (CPlaybackHandle::GetInstance()->IsSyncPlay()) {
        emit sig_Messagebox(Tr("PlayBack.Multiplaying now,please first close multiplay!"));
        return;
    }
    if (path.isEmpty())
        return;
    m_pGrid->ChangePlaybackViewType(PLAYBACK_VIEW_FILE);
    PlayOneFile(wnd, path);
    m_pGrid->SetToolBtnEnable(true, true);
}

// Works only on a window playing by time. It asks for a span on that channel, closes the playback
// and queues the span as a download.
void CPlayBackWidget::ClipDownload(int nWnd)
{
    CPlayWndInfo* st = State(nWnd);
    if (!st || st->m_nPlayState != 2 || st->m_nPlayMode != 1)
        return;
    KX_Record_File_Info clip;
    std::memset(&clip, 0, sizeof clip);
    clip.DeviceId = st->m_nDevID;
    clip.Channel = static_cast<uint8_t>(st->m_nChannel);
    clip.StartTime = static_cast<int32_t>(st->m_nRangeStart);
    // Start and end begin as the same second, an empty span that the dialog or the asker changes
    // in its own copy or by reference.
    clip.EndTime = clip.StartTime;
    bool accepted = false;
    if (m_clipAsker) {
        accepted = m_clipAsker(clip);
    } else {
        CTimeClipDialog dlg(nullptr);
        dlg.m_ClipInfo = clip;
        accepted = dlg.exec() == QDialog::Accepted;
        clip = dlg.m_ClipInfo;
    }
    if (!accepted)
        return;
    // The playback closes only after the user has accepted, so cancelling leaves it running.
    // Everything needed later is already in clip, and st is not used past this point.
    CPlaybackHandle::GetInstance()->CloseWndPlayback(nWnd);
    ResetWndBtnStatus(nWnd);
    auto* task = new DownLoad_Task_t;
    task->fromFileList = true;
    task->files.push_back(clip);
    task->deviceId = clip.DeviceId;
    task->channel = clip.Channel;
    task->startTime = clip.StartTime;
    task->endTime = clip.EndTime;
    task->size = 0;
    task->kind = 3;
    // Once accepted, the task is no longer touched here. A refused one is deleted on the spot and
    // no hint is shown, though the playback is closed by then.
    if (AddDownLoadTask(task) < 0) {
        delete task;
        return;
    }
    auto* hint = new CHintDialog(this);
    hint->AddHint(Tr("PlayBack.Insert to the download list!"), 0);
    hint->ShowHint();
    emit sig_btnDownload_click();
}

// Removes the device from the panel and then ends its playbacks. Windows playing local files are
// in state 3 and keep running.
void CPlayBackWidget::DelDeviceFromDevWidget(int devId, int orgId)
{
    m_pDevicePanel->slot_DelDevice(devId, orgId);
    CPlaybackHandle* h = CPlaybackHandle::GetInstance();
    for (int i = 0; i < 9; ++i) {
        CPlayWndInfo* st = State(i);
        if (!st || st->m_nPlayState != 2 || st->m_nDevID != devId)
            continue;
        // Closing a synchronized playback covers every window, so there is nothing left to look
        // for.
        if (h->IsSyncPlay()) {
            h->CloseAllWndPlayback();
            return;
        }
        h->CloseWndPlayback(i);
    }
}

// Builds the target path for a snapshot (kind 1) or a clip recording (kind 2) and creates the
// folder. It returns false for a missing window state, another kind, or an empty folder or name;
// out is written only on success.
bool CPlayBackWidget::BuildFileName(int kind, int nWnd, QString& out, int format)
{
    CPlayWndInfo* st = State(nWnd);
    if (!st)
        return false;
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss"));
    QString dev;
    // A name is required just for device playback; for local files dev stays empty and the
    // patterns for state 3 leave it out.
    if (st->m_nPlayState == 2 && !st->GetDevName(dev))
        return false;
    dev = livenames::SanitizePart(dev);
    QString folder, name;
    const CClientSettings& s = m_pContext->m_Settings;
    if (kind == 1) {
        folder = s.m_strPicturePath;
        const QString ext = format == 0 ? tr("jpg") : tr("bmp");
        // Local pictures carry only the window number and the time. For device Cam, channel 0 and
        // window 2 the name starts "Cam_1_2CapTime_", so the channel counts from 1 and the window
        // from 0.
        name = st->m_nPlayState == 3
                   ? tr("WndNo_%1CapTime_%2.%3").arg(nWnd).arg(time, ext)
                   : tr("%1_%2_%3CapTime_%4.%5").arg(dev).arg(st->m_nChannel + 1).arg(nWnd).arg(time, ext);
    } else if (kind == 2) {
        folder = s.m_strHandleRecordPath;
        const QString ext = format == 1 ? tr("avi") : (format == 2 ? tr("mp4") : tr("h264"));
        Series_Play_Info_t req;
        // A file request is found by its id and puts its KindWord at the front of the name.
        // Playback by time has no such entry, so its name starts with "Net_".
        if (CRecordQueryStore::GetInstance()->FindFilePlay(static_cast<int32_t>(st->m_nPlaybackReqId), &req)) {
            name = st->m_nPlayState == 3
                       ? tr("%1_Local_WndNo_%2_StartTime_%3.%4").arg(req.KindWord).arg(nWnd).arg(time, ext)
                       : tr("%1_Net_%2_%3_%4_StartTime_%5.%6")
                             .arg(req.KindWord)
                             .arg(dev)
                             .arg(st->m_nChannel + 1)
                             .arg(nWnd)
                             .arg(time, ext);
        } else {
            name = st->m_nPlayState == 3
                       ? tr("Local_WndNo_%1_StartTime_%2.%3").arg(nWnd).arg(time, ext)
                       : tr("Net_%1_%2_%3_StartTime_%4.%5").arg(dev).arg(st->m_nChannel + 1).arg(nWnd).arg(time, ext);
        }
    } else {
        return false;
    }
    if (folder.isEmpty())
        return false;
    // The finished name is cleaned once more, because the patterns and extensions come from
    // translations and dev was cleaned only on its own.
    name = livenames::SanitizePart(name);
    if (name.isEmpty())
        return false;
    QDir().mkpath(folder);
    out = folder + QLatin1Char('/') + name;
    return true;
}
