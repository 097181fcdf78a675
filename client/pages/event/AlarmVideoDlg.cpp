/*
 * Shows live video of the channels linked to an alarm in a grid of windows. ShowAlarm fills the
 * header labels and goes through the link's policies, keeping a window that already plays the
 * wanted channel and otherwise closing and reopening it. The state of each window lives in records
 * of the application context, shared with the close path and the one-second timer that ends
 * expired windows. Opening, closing, snapshots and logins are messages passed to the main window,
 * whose signals bring back titles, texts and resets for the grid.
 */
#include "pages/event/AlarmVideoDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "core/SoundPlayer.h"
#include "core/ToolFunction.h"
#include "logic/LogicMsg.h"
#include "mainframe/ConfigureHandle.h"
#include "mainframe/FatherTabWidget.h"
#include "mainframe/MonitorHandle.h"
#include "pages/event/EventClock.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "store/RecordFileIndex.h"
#include "store/XMLAlarmLink.h"

namespace {

// Number of grid cells and of window records walked by the loops below; both are addressed by the
// same index.
constexpr int kAlarmWnds = 75;
// Marks alarm windows in the records and in the open and close messages. It is a different
// numbering from kAlarmGridKind, which the main window's text signals use to name the grid they
// address.
constexpr int kAlarmWndKind = 2;
constexpr int kAlarmGridKind = 1;

// Held device reference, given back on every way out.
struct DeviceRef
{
    // The lookup may give null, so callers test the object before using p. Copying is disabled
    // because two destructors would release the same reference twice.
    explicit DeviceRef(uint32_t id) : p(CConfigStore::GetInstance()->FindDeviceById(static_cast<int>(id))) {}
    ~DeviceRef()
    {
        if (p)
            p->Release();
    }
    DeviceRef(const DeviceRef&) = delete;
    DeviceRef& operator=(const DeviceRef&) = delete;
    explicit operator bool() const { return p != nullptr; }
    CDeviceRecord* p;
};

QString DeviceText(const CDeviceRecord* dev)
{
    const QString name = QString::fromUtf8(dev->DevNameText().c_str());
    // A device without a name is shown by its address.
    return name.isEmpty() ? QString::fromUtf8(dev->AdressText().c_str()) : name;
}

}  // namespace

CAlarmVideoDlg::CAlarmVideoDlg(QWidget* parent) : CTitleDialog(parent, false)
{
    m_pTimer = new QTimer(this);
    // Must run before the texts and the grid are set up, since it creates the labels, check boxes
    // and container they use.
    BuildForm();
    resize(1024, 768);
    SetTitle(TranslateText(QStringLiteral("EventCfg.Alarm Link Video")));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    labAlarmtime->setText(TranslateText(QStringLiteral("EventCfg.Occur Time:")));
    cbkRefresh->setText(TranslateText(QStringLiteral("EventCfg.Stop Refresh")));
    ckbpopup->setText(TranslateText(QStringLiteral("EventCfg.Stop Popup")));

    auto* grid = new QGridLayout(widget);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    grid->setSizeConstraint(QLayout::SetMaximumSize);
    m_pVistrel = new CVistrel(widget, WND_TYPE_ALARM, kAlarmWnds);
    grid->addWidget(m_pVistrel, 0, 0);
    m_pVistrel->SetShowWndNo(4);
    CAppContext* ctx = CAppContext::GetInstance();
    for (int i = 0; i < kAlarmWnds; ++i) {
        auto* cell = static_cast<QWidget*>(m_pVistrel->GetHWND(i));
        // winId() forces a native window to exist for the cell. The binding stores cell and handle
        // in the record of the same index, where the open and close messages later read them.
        if (cell)
            ctx->BindAlarmWnd(cell, static_cast<uint32_t>(cell->winId()), i);
    }

    connect(m_pTimer, SIGNAL(timeout()), this, SLOT(slot_timerOut()));
    connect(this, SIGNAL(sig_playSound(int)), this, SLOT(slot_playSound(int)));
    connect(this, SIGNAL(sig_setShowWndNo(int)), this, SLOT(slot_setShowWndNo(int)));
    connect(m_pVistrel, SIGNAL(sig_OnWndBtnClick(int, Btn_type_EX)), this,
            SLOT(slot_OnWndBtnClicked(int, Btn_type_EX)));
    // Without a main window these connections are skipped, and the grid gets no titles, texts or
    // resets from outside. The signatures are matched as strings at run time, so a renamed slot
    // still compiles but no longer connects.
    if (FatherTabWidget* w = FatherTabWidget::MainWindow()) {
        connect(w, SIGNAL(sig_SetWndMessage(int, int, QString)), this, SLOT(slot_SetMessage(int, int, QString)));
        connect(w, SIGNAL(sig_SetWndTitle(int, int, QString)), this, SLOT(slot_SetWindTitle(int, int, QString)));
        connect(w, SIGNAL(sig_resetAlarmWnd(int)), this, SLOT(slot_resetWnd(int)));
    }
    // clicked() fires for the user's clicks but not for setChecked(). That is what lets ShowAlarm
    // clear the box without running slot_Popup; toggled() would change the setting as well.
    connect(ckbpopup, SIGNAL(clicked()), this, SLOT(slot_Popup()));
    m_pTimer->start(1000);
}

CAlarmVideoDlg::~CAlarmVideoDlg()
{
    CAppContext* ctx = CAppContext::GetInstance();
    // Closing comes before the unbinding below, because the close message still needs the widget
    // and window handle from the record.
    for (int i = 0; i < kAlarmWnds; ++i) {
        CWindowState* state = ctx->GetAlarmWndState(i);
        if (state && state->m_nWndType == kAlarmWndKind && state->m_nAlarmOpenTime != 0)
            CloseAlarmWnd(i);
    }
    StopTimer();
    // The grid's cells go with the dialog: no record may point at them afterwards.
    for (int i = 0; i < kAlarmWnds; ++i) {
        CWindowState* state = ctx->GetAlarmWndState(i);
        // Only records that still point at this grid's cell are cleared, so one that has since
        // been bound to another widget is left alone. The grid still exists here, as child widgets
        // are destroyed after this body.
        if (state && m_pVistrel && state->m_pWidget == m_pVistrel->GetHWND(i))
            state->BindWidget(nullptr, 0);
    }
}

void CAlarmVideoDlg::BuildForm()
{
    auto* inner = new QWidget(this);
    inner->setObjectName(QStringLiteral("CAlarmVideoDlg"));
    m_contentLayout->addWidget(inner);
    auto* verticalLayout_2 = new QVBoxLayout(inner);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    centralWidget = new QWidget(inner);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    verticalLayout_2->addWidget(centralWidget);
    auto* verticalLayout = new QVBoxLayout(centralWidget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);
    auto* horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(6);
    // A new spacer is made on each call because the layout takes ownership of every item added to
    // it.
    auto spacer = [] { return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum); };
    labAlarmStr = new QLabel(QStringLiteral("TextLabel"), centralWidget);
    labAlarmStr->setObjectName(QStringLiteral("labAlarmStr"));
    labAlarmStr->setMinimumHeight(23);
    labAlarmType = new QLabel(QStringLiteral("TextLabel"), centralWidget);
    labAlarmType->setObjectName(QStringLiteral("labAlarmType"));
    labAlarmType->setMinimumHeight(23);
    // labAlarmtime is the fixed caption and labAlarmTime the time value; the names differ only in
    // the case of one letter.
    labAlarmtime = new QLabel(QStringLiteral("TextLabel"), centralWidget);
    labAlarmtime->setObjectName(QStringLiteral("labAlarmtime"));
    labAlarmTime = new QLabel(QStringLiteral("TextLabel"), centralWidget);
    labAlarmTime->setObjectName(QStringLiteral("labAlarmTime"));
    cbkRefresh = new QCheckBox(QStringLiteral("CheckBox"), centralWidget);
    cbkRefresh->setObjectName(QStringLiteral("cbkRefresh"));
    ckbpopup = new QCheckBox(QStringLiteral("CheckBox"), centralWidget);
    ckbpopup->setObjectName(QStringLiteral("ckbpopup"));
    horizontalLayout->addWidget(labAlarmStr);
    horizontalLayout->addItem(spacer());
    horizontalLayout->addWidget(labAlarmType);
    horizontalLayout->addItem(spacer());
    horizontalLayout->addWidget(labAlarmtime);
    horizontalLayout->addWidget(labAlarmTime);
    horizontalLayout->addItem(spacer());
    horizontalLayout->addWidget(cbkRefresh);
    horizontalLayout->addWidget(ckbpopup);
    verticalLayout->addLayout(horizontalLayout);
    widget = new QWidget(centralWidget);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    verticalLayout->addWidget(widget);
}

QString CAlarmVideoDlg::AlarmKindKey(int alarmType)
{
    static const char* const kKeys[] = {
        "EventCfg.AlarmSensor", "EventCfg.Motion", "EventCfg.Shelter", "EventCfg.Lost",
        "EventCfg.DiskFull",    "EventCfg.DiskError", "EventCfg.Sound", "EventCfg.Disconnect",
        "EventCfg.Analyze",     nullptr,              nullptr,          "EventCfg.Face",
        "EventCfg.Human",       "EventCfg.Car",       "EventCfg.Flame", "EventCfg.Ebike",
        "EventCfg.Helmet",      "EventCfg.Loiter",    "EventCfg.License"};
    // Valid types are 0 to 18, with gaps at 9 and 10. Type 11 gives "EventCfg.Face"; 9, 19 and -1
    // give a null string, which callers treat as no name.
    if (alarmType < 0 || alarmType >= static_cast<int>(sizeof kKeys / sizeof kKeys[0]) || !kKeys[alarmType])
        return QString();
    return QString::fromLatin1(kKeys[alarmType]);
}

void CAlarmVideoDlg::Send(Inner_Msg_t& msg)
{
    // Without a main window the message is dropped silently.
    if (FatherTabWidget* w = FatherTabWidget::MainWindow())
        w->SendLogicMsg(&msg);
}

// Returns -1 when there is no link, refreshing is stopped or the device is unknown, and 0 once the
// policies have been processed. A 0 does not mean that video plays: a window may have no record,
// or its device may still have to log in.
int CAlarmVideoDlg::ShowAlarm(uint32_t devId, int channel, int alarmType, const XMLAlarmTypeLink* link)
{
    if (!link)
        return -1;
    if (ckbpopup->isChecked())
        ckbpopup->setChecked(false);  // by program: the pop-up setting keeps its value
    // While this box is checked, the windows and labels stay as they are for new alarms. The
    // pop-up box above has been cleared by then.
    if (cbkRefresh->isChecked())
        return -1;
    DeviceRef dev(devId);
    if (!dev)
        return -1;
    // Channels count from 0 internally and from 1 on screen: channel 0 of a device named Gate
    // reads "Gate/1".
    labAlarmStr->setText(DeviceText(dev.p) + QLatin1Char('/') + QString::number(channel + 1));
    // Connected to this object's own slot, so when emitted from the dialog's thread the grid has
    // its new layout before any window is opened.
    emit sig_setShowWndNo(link->WndCount);
    if (link->Sound != 0 && CAppContext::GetInstance()->m_UiState.m_bAlarmSoundOn)
        emit sig_playSound(alarmType);
    const QString key = AlarmKindKey(alarmType);
    // An unnamed type clears the label, so the kind of the previous alarm does not remain.
    labAlarmType->setText(key.isEmpty() ? QString() : QStringLiteral("[%1]").arg(TranslateText(key)));
    labAlarmTime->setText(EventClock::Now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")));
    const bool capture = link->Capture != 0;
    CAppContext* ctx = CAppContext::GetInstance();
    for (const XMLAlarmPolicy& p : link->Policies) {
        // A window number without a record skips the video and the message 261, but the decoder
        // step below still runs for that policy.
        if (CWindowState* state = ctx->GetAlarmWndState(p.window)) {
            if (state->m_nPlayState == 1 && state->IsChannel(static_cast<int32_t>(p.DevID), p.Channel)) {
                // The window already plays this channel, so the stream is left running and only
                // its hold period starts again. With a hold of 10, a repeat after 8 seconds keeps
                // it open for another 10.
                state->m_nAlarmOpenTime = static_cast<uint32_t>(EventClock::NowSecs());
                state->m_nAlarmHold = static_cast<int>(p.stayTime);
                if (capture)
                    CaptureAlarmWnd(p, alarmType);
            } else {
                // Another channel occupies the window and has to be closed first, as the new alarm
                // takes the window over.
                if (state->m_nPlayState == 1)
                    CloseAlarmWnd(p.window);
                OpenPolicy(p, p.window, capture, alarmType);
            }
            // Sent whether the window was kept or reopened, addressed by device and channel rather
            // than by window. A value of 0 sends nothing.
            if (p.Prepoint != 0) {
                Inner_Msg_t ptz = Inner_Msg_t::Make(261, MSG_REQUEST);
                ptz.SetWord(MsgOff::Channel, p.Channel);
                ptz.SetWord(MsgOff::Value, 11);
                ptz.SetWord(MsgOff::W24, p.Prepoint);
                ptz.SetWord(MsgOff::DeviceId, static_cast<int32_t>(p.DevID));
                Send(ptz);
            }
        }
        // The signed cast makes a value such as 0xFFFFFFFF count as -1, so it is treated like 0
        // and no decoder is set.
        if (static_cast<int32_t>(p.Decoder) > 0)
            CConfigureHandle::GetInstance()->SetDigitalChannel(static_cast<int>(p.DevID), p.Channel,
                                                              static_cast<int>(p.Decoder), p.DecoderChanner);
    }
    return 0;
}

void CAlarmVideoDlg::OpenPolicy(const XMLAlarmPolicy& policy, int wnd, bool capture, int alarmType)
{
    // 21 is what the open message carries if the conversion leaves the variable untouched;
    // CaptureAlarmWnd starts from 0 instead.
    int kind = 21;
    IndexToStreamCode(alarmType, &kind, true);
    OpenAlarmWnd(policy.DevID, policy.Channel, policy.stayTime, wnd, capture, kind, static_cast<int>(policy.Stream));
}

void CAlarmVideoDlg::OpenAlarmWnd(uint32_t devId, int channel, uint32_t stay, int wnd, bool capture,
                                  int captureKind, int stream)
{
    // Closing precedes the device lookup, so an unknown device leaves the window empty instead of
    // showing the old channel.
    CloseAlarmWnd(wnd);
    CWindowState* state = CAppContext::GetInstance()->GetAlarmWndState(wnd);
    if (!state)
        return;
    DeviceRef dev(devId);
    if (!dev)
        return;
    if (dev.p->bIp >= 3)
        stream = 2;  // a device reached by cloud id streams its sub stream only
    // One message serves both ways out: sent at once when the device is logged in, parked
    // otherwise.
    Inner_Msg_t open = Inner_Msg_t::Make(161, MSG_NOTIFY);
    open.SetWord(MsgOff::Channel, channel);
    open.SetWord(MsgOff::Value, stream);
    open.SetWord(MsgOff::W24, kAlarmWndKind);
    open.SetWord(MsgOff::W28, captureKind);
    open.SetUWord(MsgOff::Widget, state->m_nWidgetToken);
    open.SetUWord(MsgOff::NativeWnd, state->m_hWnd);
    open.SetWord(MsgOff::DeviceId, static_cast<int32_t>(devId));
    open.SetWord(MsgOff::W44, capture ? 1 : 0);
    open.SetWord(MsgOff::W48, wnd);
    // A login handle of 0 means not logged in. The record is filled only on this branch, because
    // CloseAlarmWnd acts on any record marked as playing and a parked open has nothing to close.
    if (dev.p->LoginHandle.load() != 0) {
        state->m_nDevID = static_cast<int32_t>(devId);
        state->m_nChannel = channel;
        state->m_nStream = stream;
        state->m_nPlayState = 1;
        state->m_nWndType = kAlarmWndKind;
        // Stored in seconds; slot_timerOut compares it with the time passed since
        // m_nAlarmOpenTime.
        state->m_nAlarmHold = static_cast<int>(stay);
        if (capture)
            CRecordFileIndex::GetInstance()->StartCleanup(1, false);
        Send(open);
        return;
    }
    // Not logged in: the open is parked and the device asked to log in; the bridge does not
    // replay alarm opens, so the window stays empty until an alarm links it again.
    open.SetWord(MsgOff::W52, static_cast<int32_t>(stay));
    // The hold time was added to the message just above because the record does not receive it on
    // this path.
    const int parked = CMonitorHandle::GetInstance()->AddPendingOpen(open);
    Inner_Msg_t login = Inner_Msg_t::Make(202, MSG_REQUEST);
    login.SetWord(MsgOff::DeviceId, static_cast<int32_t>(devId));
    // Carries the value returned for the parked open, which links the login request to it.
    login.context = parked;
    Send(login);
}

// Asks for a snapshot by device and channel, without naming a window. ShowAlarm calls it only for
// windows that already play; a newly opened window gets the capture flag in its open message
// instead.
void CAlarmVideoDlg::CaptureAlarmWnd(const XMLAlarmPolicy& policy, int alarmType)
{
    int kind = 0;
    IndexToStreamCode(alarmType, &kind, true);
    Inner_Msg_t snap = Inner_Msg_t::Make(163, MSG_NOTIFY);
    snap.SetWord(MsgOff::Channel, policy.Channel);
    snap.SetWord(MsgOff::Value, kind);
    snap.SetWord(MsgOff::W24, 2);
    snap.SetWord(MsgOff::DeviceId, static_cast<int32_t>(policy.DevID));
    Send(snap);
}

void CAlarmVideoDlg::CloseAlarmWnd(int wnd)
{
    CWindowState* state = CAppContext::GetInstance()->GetAlarmWndState(wnd);
    // An idle window or a missing record is left alone, so the function can be called without
    // checking first, as OpenAlarmWnd and the stop button do.
    if (!state || state->m_nPlayState != 1)
        return;
    Inner_Msg_t close = Inner_Msg_t::Make(152, MSG_REQUEST);
    close.SetWord(MsgOff::Channel, state->m_nChannel);
    close.SetWord(MsgOff::Value, wnd);  // alarm windows belong to no live page
    close.SetWord(MsgOff::W28, kAlarmWndKind);
    close.SetUWord(MsgOff::Widget, state->m_nWidgetToken);
    close.SetUWord(MsgOff::NativeWnd, state->m_hWnd);
    close.SetWord(MsgOff::DeviceId, state->m_nDevID);
    Send(close);
    // Reset comes last because the message above reads channel, device and handles from the
    // record.
    state->Reset();
}

void CAlarmVideoDlg::StopTimer()
{
    if (m_pTimer && m_pTimer->isActive())
        m_pTimer->stop();
}

void CAlarmVideoDlg::slot_timerOut()
{
    const uint32_t now = static_cast<uint32_t>(EventClock::NowSecs());
    CAppContext* ctx = CAppContext::GetInstance();
    for (int i = 0; i < kAlarmWnds; ++i) {
        CWindowState* state = ctx->GetAlarmWndState(i);
        // Skips records of other window kinds and those with an open time of 0, which have no hold
        // period running.
        if (!state || state->m_nWndType != kAlarmWndKind || state->m_nAlarmOpenTime == 0)
            continue;
        // The comparison is strict: opened at 1000 with a hold of 10, the window is still open at
        // 1010 and closes at 1011. Casting the hold back to unsigned restores large values that
        // became negative when stored as int.
        if (now - state->m_nAlarmOpenTime > static_cast<uint32_t>(state->m_nAlarmHold))
            CloseAlarmWnd(i);
    }
}

void CAlarmVideoDlg::slot_playSound(int alarmType)
{
    // The same range as the table in AlarmKindKey; types 9 and 10 pass here although they have no
    // name.
    if (alarmType < 0 || alarmType > 18)
        return;
    SoundPlayer::Play(CAppContext::GetInstance()->GetAlarmSound(alarmType));
}

void CAlarmVideoDlg::slot_setShowWndNo(int count)
{
    m_pVistrel->SetShowWndNo(count);
}

void CAlarmVideoDlg::slot_OnWndBtnClicked(int wnd, Btn_type_EX button)
{
    // Other buttons of the window are ignored here.
    if (button == BTN_STOP)
        CloseAlarmWnd(wnd);
}

void CAlarmVideoDlg::slot_SetMessage(int wnd, int gridKind, QString text)
{
    // The signal also carries texts for other grids, whose window numbers overlap with these.
    // Without the check, a message for window 3 elsewhere would appear in alarm window 3.
    if (gridKind == kAlarmGridKind)
        m_pVistrel->SetMessage(wnd, text);
}

void CAlarmVideoDlg::slot_SetWindTitle(int wnd, int gridKind, QString text)
{
    if (gridKind == kAlarmGridKind)
        m_pVistrel->SetTitle(wnd, text);
}

void CAlarmVideoDlg::slot_resetWnd(int wnd)
{
    // Resets only the grid's cell; the window record is not touched here.
    m_pVistrel->ResetWnd(wnd);
}

void CAlarmVideoDlg::slot_Popup()
{
    // The box says stop while the setting says show, so the value is inverted: checked stores
    // false.
    CAppContext::GetInstance()->m_Settings.m_bPopDialog = !ckbpopup->isChecked();
}
