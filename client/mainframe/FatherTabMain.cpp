// The main window's construction, timers, native events, local-recording stop and shutdown.

#include "mainframe/FatherTabWidget.h"

#include <QApplication>
#include <QDebug>
#include <QTimer>
#include <QTimerEvent>

#include <cstring>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "logic/AlarmHandle.h"
#include "logic/DecodeChannelPool.h"
#include "mainframe/ChildTabWidget.h"
#include "mainframe/ConfigureHandle.h"
#include "mainframe/GuiCenter.h"
#include "mainframe/MonitorHandle.h"
#include "mainframe/PlaybackHandle.h"
#include "mainframe/TabBars.h"
#include "pages/emap/EMapDlg.h"
#include "pages/event/AlarmEventDialog.h"
#include "pages/event/AlarmVideoDlg.h"
#include "pages/plan/ProjectCommandHandler.h"
#include "store/ConfigStore.h"
#include "store/RecordFileIndex.h"
#include "vistrel/Vistrel.h"
#include "widgets/CPUandRAM.h"
#include "widgets/Information.h"
#include "widgets/MyLabel.h"

namespace {
// Process-wide hooks that the static setters below fill. An empty one selects the built-in
// behaviour: StartLogic, the question box, or no trace at all.
std::function<void(FatherTabWidget*)> g_logicStarter;
std::function<int(const QString&)> g_questionAnswerer;
std::function<void(const char*)> g_shutdownTrace;
// Milliseconds that StopAllLocalRecords waits before it gives up, 15 seconds unless changed.
int g_recordStopDeadlineMs = 15000;

void Trace(const char* step)
{
    if (g_shutdownTrace)
        g_shutdownTrace(step);
}

}  // namespace

// Has to be called before BuildMainWindow, which reads the starter once; setting it later has no
// effect on a window already built.
void FatherTabWidget::SetLogicStarter(std::function<void(FatherTabWidget*)> starter)
{
    g_logicStarter = std::move(starter);
}

// The answerer takes the place of the box in Ask and must use the same values: callers take 1 as
// yes and 0 as no.
void FatherTabWidget::SetQuestionAnswerer(std::function<int(const QString&)> answerer)
{
    g_questionAnswerer = std::move(answerer);
}

// Must not be negative: the value is cast to unsigned long for the wait, and -1 would turn into an
// endless one.
void FatherTabWidget::SetRecordStopDeadline(int ms)
{
    g_recordStopDeadlineMs = ms;
}

void FatherTabWidget::SetShutdownTrace(std::function<void(const char*)> trace)
{
    g_shutdownTrace = std::move(trace);
}

// Builds the window in dependent steps: the skin images and the page factory exist before the
// logic starts, and the tab bar is in place before its options are set. The floating windows and
// the event badge get no parent, so Qt does not delete them with this window; TearDownMainWindow
// has to.
void FatherTabWidget::BuildMainWindow()
{
    CAppContext* ctx = CAppContext::GetInstance();
    const CClientSettings& settings = ctx->m_Settings;
    // The grid library translates its own texts from the chosen language file.
    CVistrel::SetLanguageFile(CInitLanguage::GetInstance()->GetLanguageFile());
    // The dialogs that pop up over any page stay hidden until something shows them.
    SetEMapDlg(new CEMapDlg(this));
    EMapDlg()->hide();
    ctx->LoadSkinImages();
    // Called only to create the page factory at this point; the result is not needed.
    CGuiCenter::GetInstance();
    if (g_logicStarter)
        g_logicStarter(this);
    else
        StartLogic();
    m_strClockText = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint);
    // Without tracking, Qt reports moves only while a button is held, and the hover highlights in
    // mouseMoveEvent would not work.
    setMouseTracking(true);
    m_pTabBar = new FatherTabBar(this);
    // Qt wants a custom bar installed before the first tab is added. The options that follow are
    // applied to the bar in use, so they come after it.
    setTabBar(m_pTabBar);
    setTabsClosable(true);
    setUsesScrollButtons(false);
    setMovable(true);
    setTabShape(QTabWidget::Triangular);
    connect(this, SIGNAL(tabCloseRequested(int)), this, SLOT(RemoveSubTabSlot(int)));
    connect(m_pTabBar, SIGNAL(sig_tabDrag(int, QPoint)), this, SLOT(sloself_tabDrag(int, QPoint)));
    connect(m_pTabBar, SIGNAL(sig_tabcount0()), this, SLOT(slo_tabcount0()));
    auto* clock = new QTimer(this);
    connect(clock, SIGNAL(timeout()), this, SLOT(TimerUpdate()));
    clock->start(1000);
    // The clock lies over the top-right corner of the page, where a playing grid window has a
    // native window of its own: the clock is a window of its own inside the main window's (see
    // CMyLabel), so a picture of that grid window repaints nothing but the picture.
    m_pClockLabel = new CMyLabel(nullptr);
    m_pClockLabel->setObjectName(QStringLiteral("labTime"));
    m_pClockLabel->EmbedIn(this);
    // Over the top-right grid window the clock gives way to the window's floating title.
    m_pClockLabel->YieldTo("CVideoTitleWidget");
    m_pClockLabel->SetText(m_strClockText);
    // Cleared before the start, because the thread may begin to run at once.
    m_bStop.store(false);
    m_pumpThread.SetThreadFunc(&FatherTabWidget::PumpThreadFunc, this);
    m_pumpThread.start(QThread::InheritPriority);
    auto* badge = new CAlarmEventDialog(nullptr);
    SetAlarmEventDialog(badge);
    badge->setVisible(settings.m_bEventDialog);
    for (int i = 0; i < kFloatingWindows; ++i) {
        m_pChildWnd[i] = new ChildTabWidget(nullptr);
        // All floating windows report to the same three slots, and the main window's own
        // sig_tabown and sig_previewown are connected to them below as well.
        connect(m_pChildWnd[i], SIGNAL(sig_tabDrag(int, QPoint)), this, SLOT(slo_tabDrag(int, QPoint)));
        connect(m_pChildWnd[i], SIGNAL(sig_tabown(QString)), this, SLOT(slo_tabown(QString)));
        connect(m_pChildWnd[i], SIGNAL(sig_previewown(QString)), this, SLOT(slo_previewown(QString)));
    }
    connect(this, SIGNAL(sig_tabown(QString)), this, SLOT(slo_tabown(QString)));
    connect(this, SIGNAL(sig_previewown(QString)), this, SLOT(slo_previewown(QString)));
    m_pCpuRam = new CPUandRAM(this);
    m_pCpuRam->hide();
    // Like the clock, the pop-up under the CPU meter keeps the top-right window's title buttons in sight.
    m_pCpuRam->GiveWayTo("CVideoTitleWidget");
    m_bOverloadWarning = true;
    m_bCpuRed = false;
    m_pCpuRam->resize(150, 88);
    connect(m_pCpuRam, SIGNAL(sig_red()), this, SLOT(slo_red()));
    connect(m_pCpuRam, SIGNAL(sig_normal()), this, SLOT(slo_normal()));
    connect(m_pCpuRam, SIGNAL(sig_full(bool)), this, SLOT(slot_full(bool)));
    // TearDownMainWindow removes this connection first, so a late aboutToQuit cannot save previews
    // from a window that is being taken apart.
    connect(qApp, SIGNAL(aboutToQuit()), this, SLOT(SavePreview()));
    connect(this, SIGNAL(sig_showTipMessage(QString, int)), this, SLOT(slot_showTipMessage(QString, int)));
    CRecordFileIndex::GetInstance();
    {
        Inner_Msg_t msg;
        // Zeroes the whole record, so the fields not set below go out as 0 and not as leftovers
        // from the stack.
        std::memset(&msg, 0, sizeof msg);
        msg.SetWord(MsgOff::Value, 10);
        msg.SetWord(MsgOff::W44, static_cast<int32_t>(QDateTime::currentDateTime().toSecsSinceEpoch()));
        // Only the second part is translated: for a user named admin the untranslated text is
        // "[admin]Login System".
        const QString text = QStringLiteral("[%1]").arg(CConfigStore::GetInstance()->GetCurrentUser()) +
                             TranslateText(QStringLiteral("Login System"));
        msg.SetText(MsgOff::Text1, text.toUtf8().constData());
        InsertOperateLog(msg);
    }
    m_nCoarseTimer = startTimer(60000, Qt::CoarseTimer);
    SetAlarmVideoDlg(new CAlarmVideoDlg(this));
    AlarmVideoDlg()->hide();
    if (settings.m_bStartRecordPlan)
        StartBackUp(true);
    // A device or group deleted anywhere leaves the map's tree and scenes too.
    connect(this, &FatherTabWidget::sig_DelDevice, EMapDlg(), &CEMapDlg::slot_DelDevice);
    connect(this, &FatherTabWidget::sig_DelGroupOrg, EMapDlg(), &CEMapDlg::slot_DelGroupOrg);
    connect(this, SIGNAL(sig_showAlarmVideoDlg(bool)), this, SLOT(slot_ShowAlarmVistrel(bool)));
    connect(this, SIGNAL(sig_ShowEmap()), this, SLOT(slot_ShowEmap()));
    connect(this, SIGNAL(sig_CFGEnableRefresWnd(int, bool)), this, SLOT(slot_CFGEnableRefresWnd(int, bool)));
    connect(this, SIGNAL(sig_EmapEnableRefresWnd(int, bool)), this, SLOT(slot_EmapEnableRefresWnd(int, bool)));
}

namespace {
// The pages belong to the page factory and outlive every window: take them out of a window
// before it is destroyed, whether they are its tabs or were closed there (a closed tab's page
// stays inside the window until another window shows it). New-tab pages go with their window.
void ReleasePages(QWidget* w)
{
    // Existing() does not create the factory, so a teardown without one does not bring it to life
    // just to find no pages.
    CGuiCenter* gui = CGuiCenter::Existing();
    if (!gui)
        return;
    for (QWidget* page : gui->Pages()) {
        // Matches at any depth, so a page nested in the window's inner containers is found too.
        // Once it has no parent, the window's destructor no longer deletes it along with its
        // children.
        if (w->isAncestorOf(page)) {
            page->hide();
            page->setParent(nullptr);
        }
    }
}
}  // namespace

// Takes the window apart from the outside in: the parts that show pages or alarms first, then the
// recordings, then the logic and the stores in Shutdown. What Shutdown or the still running pump
// may use, such as the meter and the event badge, is deleted only afterwards.
void FatherTabWidget::TearDownMainWindow()
{
    disconnect(qApp, SIGNAL(aboutToQuit()), this, SLOT(SavePreview()));
    if (CAlarmVideoDlg* dlg = AlarmVideoDlg()) {
        // Stop its refresh and keep the pump from handing it alarms before it goes.
        dlg->StopRefreshTimer();
        SetAlarmVideoDlg(nullptr);
        delete dlg;
    }
    Trace("alarm video dialog");
    delete m_pClockLabel;
    m_pClockLabel = nullptr;
    for (ChildTabWidget*& w : m_pChildWnd) {
        if (!w)
            continue;
        // Has to come before the delete, which would otherwise destroy the factory's pages as
        // children of this window.
        ReleasePages(w);
        delete w;
        w = nullptr;
    }
    Trace("floating windows");
    // The stop requests travel through the logic and the loop reads the configuration store.
    // Shutdown removes both, so the recordings must end first.
    StopAllLocalRecords();
    Trace("local records");
    Shutdown();
    delete m_pCpuRam;
    m_pCpuRam = nullptr;
    if (CAlarmEventDialog* badge = AlarmEventDialog()) {
        SetAlarmEventDialog(nullptr);
        delete badge;
    }
    // The main window's own pages go last, while the window still exists and can be asked which
    // pages it holds.
    ReleasePages(this);
}

// Users go before what they use: the meter, alarms, playback windows and tour end while the logic
// still exists, then the logic goes, then the pump. The facades are released only after the pump
// has stopped, since replies are dispatched to them, and the configuration store comes last.
void FatherTabWidget::Shutdown()
{
    BeginShutdown();
    if (m_pCpuRam)
        m_pCpuRam->StopMonitor();
    Trace("meter");
    CAlarmHandle::ReleaseInstance();
    Trace("alarm handle");
    if (CPlaybackHandle* playback = CPlaybackHandle::Existing())
        playback->CloseAllWndPlayback();
    Trace("playback windows");
    // TearDownMainWindow has already removed this dialog, so the check matters when Shutdown runs
    // without it.
    if (CAlarmVideoDlg* dlg = AlarmVideoDlg())
        dlg->StopRefreshTimer();
    if (CAppContext::GetInstance()->m_UiState.m_nTourRunning == 1) {
        // The runner is stopped through the handler, so this must come before the handler is
        // released below.
        CProjectCommandHandler::GetInstance()->m_runner.Stop();
        CAppContext::GetInstance()->m_UiState.m_nTourRunning = 0;
    }
    CProjectCommandHandler::ReleaseInstance();
    Trace("tour");
    CAppContext::GetInstance()->DeleteLogicMdl();
    Trace("logic");
    StopLogicMsgPump();
    Trace("pump");
    CPlaybackHandle::ReleaseInstance();
    CMonitorHandle::ReleaseInstance();
    CDecodeChannelPool::ReleaseInstance();
    CConfigureHandle::ReleaseInstance();
    CRecordFileIndex::DeleteInstance();
    CConfigStore::DeleteInstance();
    Trace("facades and stores");
}

// Runs every second. Besides the clock it calls ShowStoreSaveError, so a save error does not have
// to wait for a user action to be told.
void FatherTabWidget::TimerUpdate()
{
    m_strClockText = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
    if (m_pClockLabel)
        m_pClockLabel->SetText(m_strClockText);
    ShowStoreSaveError();
}

void FatherTabWidget::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_nCoarseTimer)
        CheckDeviceTime(QDateTime::currentDateTime());
    QTabWidget::timerEvent(event);
}

// Tells every logged-in device to set its clock when the configured day and minute have come. The
// time is a parameter and is not read here; timerEvent passes the current one.
void FatherTabWidget::CheckDeviceTime(const QDateTime& now)
{
    const CClientSettings& settings = CAppContext::GetInstance()->m_Settings;
    if (!settings.m_bIsCheck)
        return;
    const int day = settings.m_nCheckDate;
    // Day 0 means every day. Otherwise Qt's numbering applies, Monday 1 to Sunday 7, so 3 lets
    // only Wednesday through.
    if (day != 0 && day != now.date().dayOfWeek())
        return;
    // Compares text, so the setting needs two digits for the hour: "08:05" can match, "8:05"
    // cannot.
    if (now.time().toString(QStringLiteral("hh:mm")) != settings.m_strCheckTime)
        return;
    CConfigStore* store = CConfigStore::GetInstance();
    for (CDeviceRecord* d = store->FirstDevice(); d; d = store->NextDevice()) {
        const int id = d->ID;
        const bool loggedIn = d->LoginHandle != 0;
        // The id and the login state are copied first, because the record must not be touched
        // after its release. Releasing here also covers the continue below.
        d->Release();
        if (!loggedIn)
            continue;
        Inner_Msg_t msg;
        std::memset(&msg, 0, sizeof msg);
        msg.command = LogicCmd::CfgSyncTime;
        msg.kind = MSG_NOTIFY;
        msg.SetWord(MsgOff::DeviceId, id);
        SendLogicMsg(&msg);
    }
}

bool FatherTabWidget::nativeEvent(const QByteArray& eventType, void* message, long* result)
{
    // Native messages are passed on unchanged; the platform reports no power events here.
    return QTabWidget::nativeEvent(eventType, message, result);
}

// The thread takes a plain function and a user pointer; this one turns the pointer back into the
// window and runs the loop.
int FatherTabWidget::RecordStopThreadFunc(void* user)
{
    static_cast<FatherTabWidget*>(user)->StopRecordsLoop();
    return 0;
}

// Works in passes: each sends a stop request for every channel still marked as recording, then
// waits up to a second for the marks to clear. It ends when a pass finds none or when the abort
// flag is set. Repeating the requests covers a device that did not react to the first one.
void FatherTabWidget::StopRecordsLoop()
{
    CConfigStore* store = CConfigStore::GetInstance();
    for (;;) {
        bool any = false;
        bool flag = false;
        QByteArray key;
        for (int r = store->FirstRecordingChannel(flag, key); r == 0; r = store->NextRecordingChannel(flag, key)) {
            if (!flag)
                continue;
            any = true;
            // A key is the device id and the channel joined by a colon: "12:3" is device 12,
            // channel 3.
            const int colon = key.indexOf(':');
            if (colon < 0)
                continue;
            Inner_Msg_t msg;
            std::memset(&msg, 0, sizeof msg);
            msg.command = LogicCmd::LiveStopRecord;
            msg.kind = MSG_REQUEST;
            msg.SetWord(MsgOff::Channel, key.mid(colon + 1).toInt());
            // Parsed as 64 bits and then narrowed, so an id written as an unsigned number
            // survives: "4294967295" becomes -1, whereas toInt() would fail and give 0.
            msg.SetWord(MsgOff::DeviceId, static_cast<int32_t>(key.left(colon).toLongLong()));
            SendLogicMsg(&msg);
        }
        if (!any)
            return;
        std::unique_lock<std::mutex> lock(m_recordMutex);
        // The flag is checked under the lock before and after waiting, so an abort set just before
        // this line is not missed and ends the loop without the full second.
        if (m_recordCond.wait_for(lock, std::chrono::milliseconds(1000), [this] { return m_bRecordAbort; }))
            return;
    }
}

// Blocks the caller until the recordings have stopped or the deadline has passed. True means that
// the loop finished in time; false means that it was given up or that an earlier stop is still
// running.
bool FatherTabWidget::StopAllLocalRecords()
{
    if (m_recordThread.isRunning())
        return false;
    {
        std::lock_guard<std::mutex> lock(m_recordMutex);
        // An earlier stop that ran out of time left this set, and the new loop would end after its
        // first pass.
        m_bRecordAbort = false;
    }
    m_recordThread.SetThreadFunc(&FatherTabWidget::RecordStopThreadFunc, this);
    m_recordThread.start(QThread::InheritPriority);
    if (m_recordThread.wait(static_cast<unsigned long>(g_recordStopDeadlineMs)))
        return true;
    // A device that never answers must not hold the exit: give up and say so.
    {
        std::lock_guard<std::mutex> lock(m_recordMutex);
        m_bRecordAbort = true;
    }
    m_recordCond.notify_all();
    // This second wait has no limit, but the loop leaves at its next check of the flag. The thread
    // has to be gone before the store and the window it uses are destroyed.
    m_recordThread.wait();
    qWarning("Local recordings did not stop within %d ms; closing without them.", g_recordStopDeadlineMs);
    return false;
}

// Callers take 1 as yes and 0 as no. An installed answerer replies at once; otherwise exec()
// blocks until the box is closed.
int FatherTabWidget::Ask(const QString& text)
{
    if (g_questionAnswerer)
        return g_questionAnswerer(text);
    CInformation box(nullptr);
    box.SetText(text);
    box.ShowCancel();
    return box.exec();
}
