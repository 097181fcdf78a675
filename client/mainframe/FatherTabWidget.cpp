#include "mainframe/FatherTabWidget.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QMetaObject>
#include <QProcess>
#include <QShowEvent>
#include <QTimer>
#include <QTreeWidgetItem>

#include <chrono>
#include <cstring>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "logic/AlarmHandle.h"
#include "logic/DdnsClient.h"
#include "logic/DecodeChannelPool.h"
#include "logic/LogicMdl.h"
#include "logic/LoginDeviceMdl.h"
#include "logic/SdkManager.h"
#include "mainframe/HubTypes.h"
#include "mainframe/TabPages.h"
#include "pages/emap/EMapDlg.h"
#include "pages/emap/ViewDialog.h"
#include "pages/event/AlarmEventDialog.h"
#include "pages/event/AlarmVideoDlg.h"
#include "pages/plan/Client.h"
#include "store/ConfigStore.h"
#include "widgets/HintDialog.h"
#include "widgets/Information.h"
#include "widgets/MainWindowLink.h"

namespace {
std::atomic<FatherTabWidget*> g_pMainWnd{nullptr};
}

FatherTabWidget::FatherTabWidget(QWidget* parent, Build build)
    : QTabWidget(parent)
    , m_build(build)
{
    RegisterHubSignalTypes();
    g_pMainWnd.store(this);
    // The alarm checker the last window released (for good, against its own late messages)
    // comes back for this one's device alarms.
    CAlarmHandle::Reopen();
    // The device trees, the user page, the e-map editor and the log page follow this window's
    // device and organization signals; pages made from here on find it at their construction.
    SetMainWindowSignalSource(this);
    if (m_build == Build::BridgeOnly) {
        m_pumpThread.SetThreadFunc(&FatherTabWidget::PumpThreadFunc, this);
        m_pumpThread.start();
        return;
    }
    BuildMainWindow();
}

FatherTabWidget::~FatherTabWidget()
{
    // The backup client goes with the main window (ending a backup program still under it).
    CClient::ReleaseInstance();
    if (m_build == Build::MainWindow)
        TearDownMainWindow();
    StopLogicMsgPump();
    if (MainWindowSignalSource() == this)
        SetMainWindowSignalSource(nullptr);
    FatherTabWidget* self = this;
    g_pMainWnd.compare_exchange_strong(self, nullptr);
}

FatherTabWidget* FatherTabWidget::MainWindow()
{
    return g_pMainWnd.load();
}

// ---- Logic bridge ----------------------------------------------------------------------------

void FatherTabWidget::SetLogicSink(std::function<void(const Inner_Msg_t&)> sink)
{
    std::lock_guard<std::mutex> lock(m_sinkMutex);
    m_sink = std::move(sink);
}

int FatherTabWidget::SendLogicMsg(Inner_Msg_t* msg)
{
    if (!msg || m_bShutdown.load())
        return 0;
    CAppContext* ctx = CAppContext::GetInstance();
    if (!ctx)
        return 0;
    if (msg->kind == MSG_REQUEST)
        ctx->KeepPendingRequest(msg);
    std::function<void(const Inner_Msg_t&)> sink;
    {
        std::lock_guard<std::mutex> lock(m_sinkMutex);
        sink = m_sink;
    }
    if (sink) {
        sink(*msg);
        return 0;
    }
    if (CLogicMdl* logic = ctx->GetLogicMdl())
        logic->PostUiMessage(*msg);
    return 0;
}

int FatherTabWidget::OnLogicMsgCallback(Inner_Msg_t* msg, void* user)
{
    if (!user || !msg)
        return 0;
    CAppContext::GetInstance()->PostMailboxMsg(msg);
    static_cast<FatherTabWidget*>(user)->WakeLogicMsgPump();
    return 0;
}

void FatherTabWidget::PrepareLogicSide()
{
    CAppContext* ctx = CAppContext::GetInstance();
    const CClientSettings& settings = ctx->m_Settings;
    CSdkManager* sdk = CSdkManager::GetInstance();
    P2PServerSettings p2p;
    p2p.serverIp = settings.m_strVveyeServerIP;
    p2p.serverPort = settings.m_nVveyeServerPort;
    p2p.loginName = settings.m_strVveyeLoginName;
    p2p.loginPwd = settings.m_strVveyeLoginPwd;
    p2p.type = settings.m_nVveyeType;
    sdk->SetP2PServerSettings(p2p);
    // The store lists the device kinds from the adapters' descriptions.
    sdk->SetSdkInfoSink([](int32_t fac, const char* info) {
        SdkDescription description;
        description.Present = true;
        description.DevFac = fac;
        qstrncpy(description.Info, info ? info : "", sizeof(description.Info));
        CConfigStore::GetInstance()->AddSdkInfo(fac, description);
    });
    sdk->LoadAllSdk();
    CDecodeChannelPool::GetInstance()->CreateChannels(CDecodeChannelPool::MAX_CHANNELS);
    // DDNS server of devices reached by their DDNS id, from "../User/Config.ini".
    CDdnsClient::GetInstance()->LoadSettings();
    // Login name and password given to cloud-imported devices whose list carries none.
    LoginMdlSettings loginSettings = CLoginDeviceMdl::DefaultSettings();
    const QString strCloudUser = settings.ReadConfigText(QStringLiteral("Device/CloudUser"));
    const QString strCloudPwd = settings.ReadConfigText(QStringLiteral("Device/CloudPassword"));
    if (!strCloudUser.isEmpty())
        loginSettings.cloudDeviceUser = strCloudUser;
    if (!strCloudPwd.isEmpty())
        loginSettings.cloudDevicePassword = strCloudPwd;
    CLoginDeviceMdl::SetDefaultSettings(loginSettings);
}

void FatherTabWidget::StartLogic()
{
    PrepareLogicSide();
    if (CLogicMdl* logic = CAppContext::GetInstance()->GetLogicMdl())
        logic->SetUiCallback(&FatherTabWidget::OnLogicMsgCallback, this);
}

void FatherTabWidget::BeginShutdown()
{
    m_bShutdown.store(true);
}

void FatherTabWidget::WakeLogicMsgPump()
{
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_bWakePending = true;
    }
    m_wakeCond.notify_one();
}

void FatherTabWidget::StopLogicMsgPump()
{
    m_bStop.store(true);
    WakeLogicMsgPump();
    if (m_pumpThread.isRunning())
        m_pumpThread.wait();
}

int FatherTabWidget::PumpThreadFunc(void* user)
{
    static_cast<FatherTabWidget*>(user)->LogicMsgPump();
    return 0;
}

void FatherTabWidget::LogicMsgPump()
{
    CAppContext* ctx = CAppContext::GetInstance();
    while (!m_bStop.load()) {
        Inner_Msg_t msg;
        std::memset(&msg, 0, sizeof msg);
        if (ctx->TakeFirstMailboxMsg(&msg) == 0) {
            HandleLogicMsg(&msg);
            continue;
        }
        m_nIdleWaits.fetch_add(1);
        // Idle: wait at most 10 ms; a delivered message wakes the pump at once.
        std::unique_lock<std::mutex> lock(m_wakeMutex);
        m_wakeCond.wait_for(lock, std::chrono::milliseconds(10), [this] { return m_bWakePending; });
        m_bWakePending = false;
    }
}

void FatherTabWidget::QueueToGui(std::function<void()> fn)
{
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

// ---- Window operations -------------------------------------------------------------------------

void FatherTabWidget::ResetWnd(int nWnd, int nWndType)
{
    if (nWndType == 0)
        emit sig_resetWnd(nWnd);
    else if (nWndType == 1)
        emit sig_resetAlarmWnd(nWnd);
}

void FatherTabWidget::EnableRefreshWnd(int nWnd, bool bEnable, int nWndType)
{
    switch (nWndType) {
    case 0: emit sig_EnableRefresWnd(nWnd, bEnable); break;
    case 2: emit sig_PlaybackEnableRefresWnd(nWnd, bEnable); break;
    case 4: emit sig_CFGEnableRefresWnd(nWnd, bEnable); break;
    case 5: emit sig_EmapEnableRefresWnd(nWnd, bEnable); break;
    default: break;
    }
}

void FatherTabWidget::EmitLogoutDevice(int devId, int orgId, bool flag)
{
    if (flag)
        emit sig_LogoutDevice(devId, orgId);
}

// ---- Log writers and hints -----------------------------------------------------------------------

void FatherTabWidget::InsertAlarmInfo(Inner_Msg_t msg)
{
    CAppContext* ctx = CAppContext::GetInstance();
    AlarmEventItem* item = ctx->NewAlarmEvent();
    if (!item)
        return;
    item->deviceId = msg.Word(MsgOff::DeviceId);
    item->channel = static_cast<uint8_t>(msg.Word(MsgOff::Channel));
    item->alarmKind = static_cast<uint8_t>(msg.Word(MsgOff::Value));
    item->isNew = 1;
    item->released = 0;
    item->time = msg.Word(MsgOff::W44);
    CConfigStore::GetInstance()->GetEventLogDb().InsertAlarm(*item);
    emit sig_InsertAlarmInfo(item->id);
}

void FatherTabWidget::InsertOperateLog(Inner_Msg_t msg)
{
    CAppContext* ctx = CAppContext::GetInstance();
    AlarmEventItem* item = ctx->NewAlarmEvent();
    if (!item)
        return;
    item->deviceId = msg.Word(MsgOff::DeviceId);
    item->channel = static_cast<uint8_t>(msg.Word(MsgOff::Channel));
    item->alarmKind = static_cast<uint8_t>(msg.Word(MsgOff::Value));
    item->time = msg.Word(MsgOff::W44);
    // The text may run on past its 256-byte field (up to the end of the payload): it is kept
    // to 255 bytes plus the zero, cut before a split UTF-8 character, never dropped whole.
    OperatorLogEntry entry;
    std::memset(&entry, 0, sizeof entry);
    entry.item = item;
    const char* text = reinterpret_cast<const char*>(msg.Bytes()) + MsgOff::Text1;
    size_t len = strnlen(text, MsgOff::Context - MsgOff::Text1);
    if (len >= sizeof entry.description) {
        len = sizeof entry.description - 1;
        while (len > 0 && (static_cast<unsigned char>(text[len]) & 0xC0) == 0x80)
            --len;
    }
    std::memcpy(entry.description, text, len);
    if (item->alarmKind == 10)
        CConfigStore::GetInstance()->GetEventLogDb().InsertOperatorLog(entry);
    emit sig_InsertOperateInfo(item->id, QString::fromUtf8(entry.description));
}

void FatherTabWidget::ShowTipMessage(const QString& text, bool bShow, int nKind)
{
    if (bShow)
        emit sig_showTipMessage(text, nKind);
}

void FatherTabWidget::slot_showTipMessage(QString text, int nKind)
{
    auto* hint = new CHintDialog(nullptr);
    hint->AddHint(TranslateText(text), nKind);
    hint->ShowHint();
}

void FatherTabWidget::slot_ShowAlarmVistrel(bool)
{
    if (m_pAlarmVideoDlg)
        m_pAlarmVideoDlg->show();
}

void FatherTabWidget::slot_ShowEmap()
{
    // The viewer, like the e-map page, is for users with the E-Map menu right.
    if (m_pEMapDlg && MayOpenType(TAB_EMAP))
        m_pEMapDlg->show();
}

void FatherTabWidget::slot_CFGEnableRefresWnd(int, bool bEnable)
{
    // The player paints the preview in the widget's own paint events, so updates stay on (off,
    // no picture would ever show); "off" only stops the widget filling its background first.
    CPlayWndInfo* info = CAppContext::GetInstance()->GetConfigWndState();
    if (info && info->m_pWidget)
        info->m_pWidget->setAttribute(Qt::WA_OpaquePaintEvent, !bEnable);
}

void FatherTabWidget::slot_EmapEnableRefresWnd(int nWnd, bool bEnable)
{
    CPlayWndInfo* info = CAppContext::GetInstance()->GetEmapWndState(nWnd);
    // The player paints the map's video window through its paint events: only the window's own
    // drawing stops.
    if (auto* video = info ? qobject_cast<CViewDialog*>(info->m_pWidget) : nullptr)
        video->EnableRefresh(bEnable);
    else if (info && info->m_pWidget)
        info->m_pWidget->setUpdatesEnabled(bEnable);
}

// ---- Backup program, restart, alarm badge --------------------------------------------------------

void FatherTabWidget::StartBackUp(bool bTimeRecord)
{
    if (CAppContext::GetInstance()->m_UiState.m_nBackupState == 0)
        CClient::GetInstance()->StartBackupHelper(bTimeRecord);
    emit sig_BackStatusChange();
}

void FatherTabWidget::PauseBackUp()
{
    if (CAppContext::GetInstance()->m_UiState.m_nBackupState == 2)
        CClient::GetInstance()->SendPause();
    emit sig_BackStatusChange();
}

void FatherTabWidget::ResumeBackUp()
{
    const int state = CAppContext::GetInstance()->m_UiState.m_nBackupState;
    if (state != 0 && state != 2)
        CClient::GetInstance()->SendStart();
    emit sig_BackStatusChange();
}

void FatherTabWidget::slot_SendBackUpProgress(int nType)
{
    CClient* client = CClient::GetInstance();
    switch (nType) {
    case 0: client->StartBackupHelper(true); break;
    case 1: client->SendPause(); break;
    case 2: client->StartBackupHelper(true); break;
    case 3: client->QuitBackupHelper(); break;
    case 4: client->SendRestart(); break;
    default: break;
    }
}

void FatherTabWidget::RestartApplication()
{
    CInformation box(this);
    box.SetText(TranslateText(QStringLiteral("Main.Are you restarting?")));
    box.ShowCancel();
    if (box.exec() != 1)
        return;
    CClient::GetInstance()->QuitBackupHelper();
    hide();
    const QString program = QCoreApplication::applicationFilePath();
    if (m_restartLauncher) {
        m_restartLauncher(program);
        return;
    }
    QCoreApplication::quit();
    QProcess::startDetached(program, QStringList());
}

void FatherTabWidget::showEvent(QShowEvent* event)
{
    QTabWidget::showEvent(event);
    if (m_build != Build::MainWindow || m_bStoreErrorShown)
        return;
    m_bStoreErrorShown = true;
    // After the window is on screen, so the message stands over it.
    QTimer::singleShot(0, this, &FatherTabWidget::ShowStoreLoadError);
}

void FatherTabWidget::ShowStoreLoadError()
{
    const QString why = CConfigStore::GetInstance()->DataLoadError();
    if (why.isEmpty() || m_bShutdown.load())
        return;
    CInformation box(this);
    box.SetText(TranslateText(QStringLiteral("Main.The device list could not be read.")) + QLatin1Char('\n') + why);
    box.exec();
}

void FatherTabWidget::ShowStoreSaveError()
{
    // Once the exit has saved, its own box names every file that failed: a saver failure coming
    // in while that box is open is not told twice.
    if (m_build != Build::MainWindow || m_bShutdown.load() || m_bExitSaved || !isVisible())
        return;
    QString why;
    if (!CConfigStore::GetInstance()->TakeUnreportedSaveFailure(&why))
        return;
    CInformation box(this);
    box.SetText(TranslateText(QStringLiteral("Main.The device list could not be saved.")) + QLatin1Char('\n') + why);
    box.exec();
}

void FatherTabWidget::SaveAndReportAtExit()
{
    if (m_bExitSaved || m_build != Build::MainWindow)
        return;
    m_bExitSaved = true;
    const QStringList failed = SaveSessionFiles();
    if (failed.isEmpty())
        return;
    // The message box is small: the files by name, then the first reason (mostly one for all).
    QStringList names;
    for (const QString& why : failed) {
        for (const char* file : {"data.xml", "LastPage.xml", "preview.xml"}) {
            if (why.contains(QLatin1String(file)) && !names.contains(QLatin1String(file)))
                names << QLatin1String(file);
        }
    }
    CInformation box(this);
    box.SetText(TranslateText(QStringLiteral("Main.These files could not be saved:")) + QLatin1Char(' ')
                + names.join(QStringLiteral(", ")) + QLatin1Char('\n') + failed.first());
    box.exec();
}

void FatherTabWidget::SetRestartLauncher(std::function<void(const QString& program)> launcher)
{
    m_restartLauncher = std::move(launcher);
}

void FatherTabWidget::RefreshAlarmCount()
{
    if (m_pAlarmEventDialog)
        m_pAlarmEventDialog->UpdateAlarmCount();
    update();
}

void FatherTabWidget::RefreshAlarmEventDialog()
{
    if (!m_pAlarmEventDialog)
        return;
    m_pAlarmEventDialog->setVisible(CAppContext::GetInstance()->m_Settings.m_bEventDialog);
}

void FatherTabWidget::slot_hintbutton_click()
{
    m_bOverloadWarning = false;
}
