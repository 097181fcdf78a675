/*
 * Connects the configuration library to the device chosen with SetDevice. Configuration reads and
 * writes become requests through CConfigureHandle, and WaitReply holds the library's call in a
 * nested event loop until OnReply marks that sequence number done. Preview, analysis and upgrade
 * events become logic messages sent through the main window without waiting for a reply. The
 * preview's state lives in the CPlayWndInfo shared through CAppContext, so stopping and analysis
 * do nothing until StartPreview has marked it as playing. Pointers travel in these messages as
 * PtrToken numbers, which this widget registers and releases.
 */
#include "pages/devices/SubRemoteCfg.h"

#include <QEventLoop>
#include <QMutexLocker>
#include <QPointer>

#include <cstring>

#include "adapters/common/ZelkApi.h"
#include "configure/Configure.h"
#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "core/PtrToken.h"
#include "core/WindowState.h"
#include "logic/LogicMsg.h"
#include "mainframe/ConfigureHandle.h"
#include "mainframe/FatherTabWidget.h"
#include "mainframe/MonitorHandle.h"
#include "pages/devices/LanDialogHooks.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"

namespace {

// Holds the record found for an id during one scope and gives the reference back with Release.
// Test it before use: it is null without a store or when the lookup finds nothing. Copying is
// deleted because two copies would release the same reference twice.
class DevRef
{
public:
    explicit DevRef(int id) : m_rec(CConfigStore::GetInstance() ? CConfigStore::GetInstance()->FindDeviceById(id) : nullptr) {}
    ~DevRef()
    {
        if (m_rec)
            m_rec->Release();
    }
    DevRef(const DevRef&) = delete;
    DevRef& operator=(const DevRef&) = delete;
    CDeviceRecord* operator->() const { return m_rec; }
    CDeviceRecord* get() const { return m_rec; }
    explicit operator bool() const { return m_rec != nullptr; }

private:
    CDeviceRecord* m_rec;
};

// Returns the message's sequence number if SendLogicMsg gave 0, otherwise -1, also when there is
// no main window.
int Send(Inner_Msg_t& m)
{
    if (FatherTabWidget* w = FatherTabWidget::MainWindow())
        return w->SendLogicMsg(&m) == 0 ? m.sequence : -1;
    return -1;
}

}  // namespace

CSubRemoteCfg::CSubRemoteCfg(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CSubRemoteCfg"));
    setWindowTitle(QStringLiteral("CSubRemoteCfg"));
    setMinimumSize(300, 300);
    resize(400, 300);
    // Both tokens are registered before the library gets its callbacks, because an upgrade event
    // puts them into its message as the progress function and its user value.
    m_nUpgradeCbToken = PtrToken::Register(reinterpret_cast<void*>(&CSubRemoteCfg::UpgradeProgress));
    m_nSelfToken = PtrToken::Register(this);
    QString language;
    CInitLanguage::GetInstance()->GetLanguagePath(language);
    Configure_Language(language);
    Configure_Init(this);
    Configure_SetCallbackFunc(&CSubRemoteCfg::ConfigCallback, &CSubRemoteCfg::UiCallback, this);
    if (FatherTabWidget* w = FatherTabWidget::MainWindow())
        connect(w, &FatherTabWidget::sig_UpgradeResult, this, &CSubRemoteCfg::slot_UpgradeResult);
    // Progress reaches the library on the GUI thread.
    connect(this, &CSubRemoteCfg::sig_UpgradePos, this, [this](int handle, int a, int b) {
        // Progress is matched by login handle, so an upgrade still running on a previously chosen
        // device is not passed on as the current one's.
        DevRef dev(m_nCurDevice);
        if (dev && dev->LoginHandle.load() == handle)
            Configure_UpgradePos(a, b);
    }, Qt::QueuedConnection);
}

CSubRemoteCfg::~CSubRemoteCfg()
{
    // The library is shut down first, since its callbacks hold this pointer and use the tokens
    // released below.
    Configure_UnInit();
    StopPreview();
    // StopPreview returns early when nothing plays, so the tokens are released here as well; those
    // already released are 0 and skipped.
    ReleasePreviewTokens();
    PtrToken::Release(m_nUpgradeCbToken);
    PtrToken::Release(m_nSelfToken);
    // Waits still running end with a failure.
    QMutexLocker lock(&m_lock);
    for (auto& w : m_waits)
        w.second = {true, -1};
}

void CSubRemoteCfg::SetDevice(int devId)
{
    // Set before Configure_Refresh, because the callbacks take the device from this field. An
    // unknown id is stored too: the address step is then skipped and a summary read returns -1.
    m_nCurDevice = devId;
    {
        DevRef dev(devId);
        if (dev)
            Configure_IP(dev->bIp, QString::fromStdString(dev->AdressText()));
    }
    Configure_Refresh();
}

void CSubRemoteCfg::MoveConfigWindow(bool show)
{
    // The host becomes visible whatever show says; show is only passed on to the library with the
    // geometry.
    setVisible(true);
    QRect g = geometry();
    Configure_MoveWindow(&g, show);
}

void CSubRemoteCfg::BuildSummary(const CDeviceRecord& r, int32_t words[12])
{
    // Words 5 and 6 are not assigned below and keep the 0 from this clear.
    std::memset(words, 0, 12 * sizeof(int32_t));
    words[0] = r.TotalChannel;
    words[1] = r.AlarmChannel;
    words[2] = r.AlarmOutChannel;
    words[3] = r.AudioChannel;
    words[4] = r.DigitChannel;
    words[7] = r.DevType;
    words[8] = r.CloudOnline;
    words[9] = r.ConnectMode;
    words[10] = r.ExtraChannel;
    words[11] = r.LoginWord11;
}

// ---- Waits --------------------------------------------------------------------------------------

int CSubRemoteCfg::WaitReply(int seq)
{
    if (seq <= 0)
        return -1;
    {
        QMutexLocker lock(&m_lock);
        m_nPendingSeq = seq;
        auto it = m_waits.find(seq);
        if (it == m_waits.end())
            m_waits[seq] = {false, 0};
    }
    QEventLoop loop;
    // Each accepted reply raises sig_exit, and every running wait then checks its own sequence. If
    // a wait for 8 is nested in one for 7, the reply to 7 ends the outer loop, but the outer
    // WaitReply returns only after the inner one has.
    connect(this, &CSubRemoteCfg::sig_exit, &loop, [this, seq, &loop] {
        QMutexLocker lock(&m_lock);
        auto it = m_waits.find(seq);
        if (it == m_waits.end() || it->second.first)
            loop.quit();
    }, Qt::QueuedConnection);
    QPointer<CSubRemoteCfg> self(this);
    bool done = false;
    {
        // The reply may already be in. One that arrives between this check and exec is not lost
        // either, since its queued signal is delivered once the loop runs.
        QMutexLocker lock(&m_lock);
        done = m_waits[seq].first;
    }
    // Clicks and keys are held back during the wait, but queued signals and other events still
    // run.
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The widget may have been destroyed inside the loop; the mutex and the map are members, so
    // they must not be touched then.
    if (!self)
        return -1;
    QMutexLocker lock(&m_lock);
    auto it = m_waits.find(seq);
    const int result = it != m_waits.end() ? it->second.second : -1;
    m_waits.erase(seq);
    return result;
}

void CSubRemoteCfg::OnReply(int seq, int configCmd, void* data, int result)
{
    {
        QMutexLocker lock(&m_lock);
        m_nLastSeq = seq;
        m_nLastCmd = configCmd;
        m_pLastData = data;
        auto it = m_waits.find(seq);
        // A sequence without a registered wait is only recorded and wakes no loop.
        if (it == m_waits.end())
            return;
        it->second = {true, result};
        m_nLastResult = result;
    }
    // Emitted after the lock is released, because the waits' handlers take the same mutex.
    emit sig_exit();
}

void CSubRemoteCfg::OnGetConfigReply(int seq, int configCmd, void* data, int result) { OnReply(seq, configCmd, data, result); }

void CSubRemoteCfg::OnSetConfigReply(int seq, int configCmd, void* data, int result) { OnReply(seq, configCmd, data, result); }

// ---- Callbacks ----------------------------------------------------------------------------------

int CSubRemoteCfg::ConfigCallback(int command, int channel, int extra, void* buffer, void* user, int length)
{
    auto* self = static_cast<CSubRemoteCfg*>(user);
    return self ? self->ReadConfig(command, channel, extra, buffer, length) : 0;
}

int CSubRemoteCfg::UiCallback(int event, int channel, void* pointer, void* user, intptr_t last)
{
    auto* self = static_cast<CSubRemoteCfg*>(user);
    return self ? self->OnUiEvent(event, channel, pointer, last) : 0;
}

void CSubRemoteCfg::UpgradeProgress(int32_t loginHandle, int32_t, int32_t a, int32_t b, void* user)
{
    // Adapter thread: hand over only.
    if (auto* self = static_cast<CSubRemoteCfg*>(user))
        emit self->sig_UpgradePos(loginHandle, a, b);
}

int CSubRemoteCfg::ReadConfig(int command, int channel, int extra, void* buffer, int length)
{
    (void)extra;  // the library's extra value is its own; the reads it uses take none
    // Command 0 sends no request: the summary comes straight from the stored record. Other
    // commands go to the device and return the result of their reply.
    if (command == 0) {
        DevRef dev(m_nCurDevice);
        if (!dev || !buffer)
            return -1;
        int32_t words[12];
        BuildSummary(*dev.get(), words);
        std::memcpy(buffer, words, sizeof words);
        return 0;
    }
    const int seq = CConfigureHandle::GetInstance()->GetDevConfig(m_nCurDevice, channel, command, nullptr, buffer, length);
    return WaitReply(seq);
}

int CSubRemoteCfg::OnUiEvent(int event, int channel, void* pointer, intptr_t last)
{
    switch (event) {
    case -1:
        CMonitorHandle::GetInstance()->LogoutDevice(m_nCurDevice);
        CMonitorHandle::GetInstance()->LoginDevice(m_nCurDevice);
        return 0;
    case 151:
        // Here last chooses the action: 0 stops, 1 starts without a pointer, and another value
        // starts with last registered as a pointer.
        return last != 0 ? StartPreview(channel, pointer, last) : StopPreview();
    case 152: {
        Inner_Msg_t m = Inner_Msg_t::Make(277, MSG_REQUEST);
        m.SetWord(40, m_nCurDevice);
        // For this event last is the address of a C string, and 0 leaves the text unset.
        if (last != 0)
            m.SetText(MsgOff::Text1, reinterpret_cast<const char*>(last));
        m.SetUWord(32, m_nUpgradeCbToken);
        m.SetUWord(60, m_nSelfToken);
        Send(m);
        return 0;
    }
    case 171:
    case 172:
    case 173:
        return SendAnalysis(event, pointer);
    default: {
        // The remaining event numbers are themselves the configuration command to write, so a new
        // special event needs its own case above.
        const int seq = CConfigureHandle::GetInstance()->SetDevConfig(m_nCurDevice, channel, event, pointer,
                                                                      static_cast<int>(last));
        return WaitReply(seq);
    }
    }
}

int CSubRemoteCfg::StartPreview(int channel, void* widget, intptr_t last)
{
    CPlayWndInfo* state = CAppContext::GetInstance()->GetConfigWndState();
    // A second start while one preview is playing is ignored; it has to be stopped first.
    if (!state || state->m_nPlayState != 0 || !widget)
        return 0;
    DevRef dev(m_nCurDevice);
    if (!dev)
        return 0;
    auto* w = static_cast<QWidget*>(widget);
    // The widget is bound even when the device is not logged in. The play state then stays 0, so a
    // later start is still accepted.
    state->BindWidget(w, static_cast<uint32_t>(w->winId()));
    if (dev->LoginHandle.load() == 0)
        return 0;
    // Recorded here because StopPreview and SendAnalysis take the device, channel and stream from
    // this state, not from their callers.
    state->m_nPlayState = 1;
    state->m_nWndType = 4;
    state->m_nDevID = m_nCurDevice;
    state->m_nChannel = channel;
    state->m_nStream = dev->DevType == 9 ? 1 : 2;
    Inner_Msg_t m = Inner_Msg_t::Make(161, MSG_NOTIFY);
    m.SetWord(16, channel);
    m.SetWord(20, state->m_nStream);
    m.SetWord(24, 4);
    m.SetWord(28, 0);
    m.SetUWord(32, state->m_nWidgetToken);
    m.SetUWord(36, state->m_hWnd);
    m.SetWord(40, m_nCurDevice);
    if (last != 1) {
        // Older tokens are released before the field is overwritten, as their numbers are kept
        // nowhere else in this widget. This clears the analysis tokens too.
        ReleasePreviewTokens();
        m_nPreviewLastToken = PtrToken::Register(reinterpret_cast<void*>(last));
        m.SetUWord(56, m_nPreviewLastToken);
    }
    Send(m);
    return 0;
}

int CSubRemoteCfg::StopPreview()
{
    CPlayWndInfo* state = CAppContext::GetInstance()->GetConfigWndState();
    if (!state || state->m_nPlayState == 0)
        return 0;
    // The message is filled from the shared state, so it must be built before Reset.
    Inner_Msg_t m = Inner_Msg_t::Make(152, MSG_REQUEST);
    m.SetWord(16, state->m_nChannel);
    // Page and window share one word: page 2, window 3 gives 2003.
    m.SetWord(20, state->m_nPage * 1000 + state->m_nWndNo);
    m.SetWord(24, 0);
    m.SetWord(28, 4);
    m.SetUWord(32, state->m_nWidgetToken);
    m.SetUWord(36, state->m_hWnd);
    m.SetWord(40, state->m_nDevID);
    Send(m);
    state->Reset();
    ReleasePreviewTokens();
    return 0;
}

int CSubRemoteCfg::SendAnalysis(int event, void* pointer)
{
    CPlayWndInfo* state = CAppContext::GetInstance()->GetConfigWndState();
    if (!state || state->m_nPlayState == 0)
        return 0;
    // Events 171 to 173 use slots 0 to 2 and go out one number higher: event 172 uses slot 1 and
    // sends message 173.
    const int slot = event - 171;
    if (m_nAnalysisToken[slot] != 0)
        PtrToken::Release(m_nAnalysisToken[slot]);
    // The slot's previous token was released above, so repeating a command does not pile up
    // tokens. A null pointer is sent as token 0.
    m_nAnalysisToken[slot] = pointer ? PtrToken::Register(pointer) : 0;
    Inner_Msg_t m = Inner_Msg_t::Make(event + 1, MSG_NOTIFY);
    m.SetWord(16, state->m_nChannel);
    m.SetWord(20, state->m_nStream);
    m.SetUWord(32, state->m_nWidgetToken);
    m.SetUWord(36, m_nAnalysisToken[slot]);
    m.SetWord(40, state->m_nDevID);
    m.SetWord(56, state->m_nPage);
    Send(m);
    return 0;
}

void CSubRemoteCfg::ReleasePreviewTokens()
{
    if (m_nPreviewLastToken != 0)
        PtrToken::Release(m_nPreviewLastToken);
    m_nPreviewLastToken = 0;
    for (uint32_t& t : m_nAnalysisToken) {
        if (t != 0)
            PtrToken::Release(t);
        // Zeroing the fields lets this be called repeatedly without releasing a token twice.
        t = 0;
    }
}

// Only -1 and -2 are reported to the operator; other results pass silently.
void CSubRemoteCfg::slot_UpgradeResult(int result)
{
    if (result == -1)
        lanui::Tell(this, TranslateText(QStringLiteral("Config.Device does not support!")));
    else if (result == -2)
        lanui::Tell(this, TranslateText(QStringLiteral("Config.It is the latest version!")));
}
