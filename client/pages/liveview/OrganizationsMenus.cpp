// Context menus of the organization tree and what their entries do.
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QTreeWidgetItem>

#include <QtDebug>

#include "core/AppContext.h"
#include "core/DebugOutput.h"
#include "core/InitLanguage.h"
#include "logic/DecodeChannelPool.h"
#include "logic/LiveEnv.h"
#include "mainframe/ChannelNameWidget.h"
#include "mainframe/ConfigureHandle.h"
#include "mainframe/FatherTabWidget.h"
#include "mainframe/MonitorHandle.h"
#include "pages/liveview/LiveViewRules.h"
#include "pages/liveview/LiveViewWidget.h"
#include "pages/liveview/Organizationswnd.h"
#include "pages/liveview/VideoGroupAddDialog.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "widgets/DeviceTreeWidget.h"

using namespace liveview;

namespace {

// Stored as the data of each menu action. One slot, Onmenutriggered, serves the item menus and the
// Add Group menu alike, so a new entry needs a value no other entry uses.
enum MenuAction {
    kRemoteConfig = 300, kSyncTime = 301, kTalk = 302, kIpcTalk = 303, kBroadcast = 304, kRefreshNames = 305,
    kChannelNames = 306,
    kMainStream = 307, kSubStream = 308, kOpenAll = 309, kOpenAllMain = 310, kOpenAllSub = 311, kCloseAll = 312,
    kDeleteGroup = 321, kAddGroup = 322, kEditGroup = 323, kLogin = 330, kLogout = 331, kRestart = 332,
};

// A single bit, tested against m_nMenuRight when the menu is built.
constexpr quint64 kRemoteConfigRight = 64;

// The menus branch on this: types 2 and 3 get one main and one sub stream entry, while type 9,
// though a camera here, gets the open-all and close-all entries once it is logged in.
bool IsCamera(int devType)
{
    return devType == 2 || devType == 3 || devType == 9;
}

// The id travels in the action's data, and the menu owns the action. Keys are read as Latin-1, so
// they must stay plain ASCII literals.
void Add(QMenu* menu, const char* key, int id)
{
    menu->addAction(TranslateText(QString::fromLatin1(key)))->setData(id);
}

// Both the decodePool callback and the pool it returns may be missing; then there is nothing to
// silence.
void StopAllSound()
{
    LiveEnv env = CurrentLiveEnv();
    if (env.decodePool) {
        if (CDecodeChannelPool* pool = env.decodePool())
            pool->StopAllPlayerSound();
    }
}

QString RecordQuestion()
{
    return TranslateText(QStringLiteral("LiveView.This operation will stop local record,continue or not?"));
}

QString TourQuestion()
{
    // clang-format off
    return TranslateText(QStringLiteral("LiveView.The window is polling now,the operation will stop polling until you close the window again,continue or not?"));
    // clang-format on
}

}  // namespace

// Takes over a menu made without a parent, so nobody else deletes it. The slot must be connected
// before the menu runs, or the choice is lost. A runner set through MenuRunner() replaces the
// blocking exec() and must not keep the pointer.
void COrganizationswnd::RunMenu(QMenu* menu)
{
    connect(menu, &QMenu::triggered, this, &COrganizationswnd::Onmenutriggered);
    if (CLiveViewWidget::MenuRunner())
        CLiveViewWidget::MenuRunner()(menu);
    else
        menu->exec(QCursor::pos());
    // Deferred deletion keeps the menu and its actions alive until control is back in the event
    // loop.
    menu->deleteLater();
}

// The index serves just as a check that an item was hit; the menu is built for the current item. A
// null result from BuildItemMenu means no menu is shown.
void COrganizationswnd::slot_rightclick(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // The right press has made the item current.
    if (QMenu* menu = BuildItemMenu(Devicetree->currentItem()))
        RunMenu(menu);
}

// Needs no tree item, so it skips BuildItemMenu and its node checks.
void COrganizationswnd::slot_RClickAddGroup()
{
    auto* menu = new QMenu(nullptr);
    Add(menu, "LiveView.Add Group", kAddGroup);
    RunMenu(menu);
}

// Picks the entries from the node kind: 0 is a group, 1 a device, 2 a channel of a device. Returns
// null where no menu applies; otherwise the caller owns the menu and passes it to RunMenu.
QMenu* COrganizationswnd::BuildItemMenu(QTreeWidgetItem* item)
{
    const OrgTreeNode* node = NodeOf(item);
    CConfigStore* store = CConfigStore::GetInstance();
    if (!node || !store)
        return nullptr;
    if (node->kind == 0) {
        // The cloud account groups are kept by their imports, not by the operator.
        if (IsCloudOrg(node->id))
            return nullptr;
        auto* menu = new QMenu(nullptr);
        Add(menu, "LiveView.Delete Group", kDeleteGroup);
        Add(menu, "LiveView.Edit Group", kEditGroup);
        return menu;
    }
    if (node->kind != 1 && node->kind != 2)
        return nullptr;
    {
        // Device and channel nodes both carry the device id here. The block ends the reference
        // right after the existence check, before the menu is built.
        CDeviceRecordRef dev(store->FindDeviceById(node->id));
        if (!dev)
            return nullptr;
    }
    // Channel nodes return before the device state is read, so they offer both streams whatever
    // that state is.
    if (node->kind == 2) {
        auto* menu = new QMenu(nullptr);
        Add(menu, "LiveView.Main Stream", kMainStream);
        Add(menu, "LiveView.Extern Stream", kSubStream);
        return menu;
    }
    // Any state other than these two gives no menu at all, not even Login or Logout.
    const int state = store->GetDeviceState(node->id);
    if (state != DEVSTATE_LOGGED_OUT && state != DEVSTATE_LOGGED_IN)
        return nullptr;
    auto* menu = new QMenu(nullptr);
    if (state == DEVSTATE_LOGGED_OUT) {
        CDeviceRecordRef dev(store->FindDeviceById(node->id));
        // A camera can be opened straight from the logged-out state, except for DevFac 12; other
        // devices get Login alone.
        if (dev && IsCamera(dev->DevType) && dev->DevFac != 12) {
            Add(menu, "LiveView.Main Stream", kMainStream);
            Add(menu, "LiveView.Extern Stream", kSubStream);
        }
        Add(menu, "LiveView.Login", kLogin);
        return menu;
    }
    // AddDeviceEntries may add nothing, but Logout still follows, so this menu is never empty.
    AddDeviceEntries(menu, node->id);
    Add(menu, "LiveView.Logout", kLogout);
    return menu;
}

// Appends the entries of a logged-in device, chosen by type, DevFac, bIp and connection mode. The
// caller must have checked that the store exists. The order of the blocks is the order the
// operator sees.
void COrganizationswnd::AddDeviceEntries(QMenu* menu, int devId)
{
    CConfigStore* store = CConfigStore::GetInstance();
    CAppContext* ctx = CAppContext::GetInstance();
    CDeviceRecordRef dev(store->FindDeviceById(devId));
    if (!dev)
        return;
    const int type = dev->DevType;
    const int fac = dev->DevFac;
    const int bIp = dev->bIp;
    const bool connectOk = dev->ConnectMode == 0 || dev->ConnectMode == 5;
    // DevFac 1 ends here: none of the talk, name or restart entries below apply, and a device that
    // is not a camera gets nothing from this method.
    if (fac == 1) {
        if (IsCamera(type)) {
            Add(menu, "LiveView.Sync time", kSyncTime);
            if (type == 9) {
                Add(menu, "LiveView.Open All MainStream", kOpenAllMain);
                Add(menu, "LiveView.Open All SubStream", kOpenAllSub);
                Add(menu, "LiveView.Close All Channel", kCloseAll);
            } else {
                Add(menu, "LiveView.Main Stream", kMainStream);
                Add(menu, "LiveView.Extern Stream", kSubStream);
            }
        }
        return;
    }
    if (fac == 0) {
        // With bIp 3 the device must also be online in the cloud. For example type 4, bIp 3 and
        // CloudOnline 0 skips this block and gets just Restart from the DevFac 0 part.
        if (type != 3 && (bIp != 3 || dev->CloudOnline == 1) && connectOk && bIp != 9 && bIp != 16) {
            if (ctx->m_Rights.m_nMenuRight & kRemoteConfigRight)
                Add(menu, "LiveView.RemoteConfig", kRemoteConfig);
            Add(menu, "LiveView.Sync time", kSyncTime);
        }
        Add(menu, "LiveView.Restart", kRestart);
    }
    if (fac == 10)
        Add(menu, "LiveView.Sync time", kSyncTime);
    const bool inTalk = ctx->m_UiState.m_nTalkDevId == devId;
    const bool talkable = dev->AudioChannel > 0 && connectOk;
    if (talkable) {
        // The flags say which mode was started last, not with whom, and ToggleTalk leaves them set
        // when it stops a talk. They count only together with inTalk. Both labels share one id, as
        // ToggleTalk decides from the state at the click.
        const bool stop = inTalk && m_bTalk && !m_bIpcTalk && !m_bBroadcast;
        Add(menu, stop ? "LiveView.StopTalk" : "LiveView.StartTalk", kTalk);
    }
    // Type 4 gets these two talk modes on top of the plain one.
    if (talkable && type == 4) {
        const bool stopIpc = inTalk && m_bIpcTalk && !m_bTalk && !m_bBroadcast;
        Add(menu, stopIpc ? "LiveView.StopIPCTalk" : "LiveView.StartIPCTalk", kIpcTalk);
        const bool stopCast = inTalk && m_bBroadcast && !m_bTalk && !m_bIpcTalk;
        Add(menu, stopCast ? "LiveView.StopBroadcast" : "LiveView.StartBroadcast", kBroadcast);
    }
    if (fac != 6 && fac != 7 && !IsCamera(type)) {
        Add(menu, "LiveView.Refresh ChanName", kRefreshNames);
        Add(menu, "LiveView.Channel Name", kChannelNames);
    }
    if (!IsCamera(type)) {
        // The order matters: DevFac 12 gets no open-all entry, and bIp 3 wins over DevFac 4,
        // leaving the sub stream alone. Close All Channel is added after each of these branches.
        if (fac == 12) {
        } else if (bIp == 3) {
            Add(menu, "LiveView.Open All SubStream", kOpenAllSub);
        } else if (fac == 4) {
            Add(menu, "LiveView.Open All MainStream", kOpenAllMain);
            Add(menu, "LiveView.Open All SubStream", kOpenAllSub);
        } else {
            Add(menu, "LiveView.Open All Channel", kOpenAll);
            Add(menu, "LiveView.Open All MainStream", kOpenAllMain);
            Add(menu, "LiveView.Open All SubStream", kOpenAllSub);
        }
        Add(menu, "LiveView.Close All Channel", kCloseAll);
    } else if (fac != 12) {
        if (type == 9) {
            Add(menu, "LiveView.Open All MainStream", kOpenAllMain);
            Add(menu, "LiveView.Open All SubStream", kOpenAllSub);
        } else {
            Add(menu, "LiveView.Main Stream", kMainStream);
            Add(menu, "LiveView.Extern Stream", kSubStream);
        }
        if (type == 9)
            Add(menu, "LiveView.Close All Channel", kCloseAll);
    }
}

// Turns the id in the action back into a call. Group entries go first because they do their own
// lookup, and Add Group must work with no current item. The rest act on the item that is current
// when the entry is triggered.
void COrganizationswnd::Onmenutriggered(QAction* action)
{
    if (!action || !action->data().isValid())
        return;
    const int id = action->data().toInt();
    switch (id) {
    case kDeleteGroup: slot_DelGroup_click(); return;
    case kAddGroup: slot_AddGroup_click(); return;
    case kEditGroup: slot_EditGroup_click(); return;
    default: break;
    }
    const OrgTreeNode* node = NodeOf(Devicetree->currentItem());
    CConfigStore* store = CConfigStore::GetInstance();
    if (!node || !store)
        return;
    if (id == kMainStream || id == kSubStream) {
        OpenStream(*node, id == kMainStream ? 1 : 2);
        return;
    }
    // The ids left from here on act on a whole device, so a channel node stops here.
    if (node->kind != 1)
        return;
    const int devId = node->id;
    CMonitorHandle* video = CMonitorHandle::GetInstance();
    FatherTabWidget* hub = FatherTabWidget::MainWindow();
    switch (id) {
    case kRemoteConfig: {
        // The reference lives to the end of the case because the raw record is handed to the
        // configuration page below.
        CDeviceRecordRef dev(store->FindDeviceById(devId));
        if (!dev)
            return;
        // Qt stacks override cursors, so each set needs its restore; a return added between the
        // two would leave the wait cursor on.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (dev->DevFac == 12)
            CConfigureHandle::GetInstance()->GetDevConfig(devId, 0, 0, nullptr, nullptr, 0);
        else if (hub)
            hub->slot_ShowRemoteConfigure(dev.rec);
        QApplication::restoreOverrideCursor();
        return;
    }
    case kSyncTime: {
        Inner_Msg_t m = Inner_Msg_t::Make(278, MSG_NOTIFY);
        m.SetWord(MsgOff::DeviceId, devId);
        if (hub)
            hub->SendLogicMsg(&m);
        return;
    }
    case kTalk: ToggleTalk(devId, 1); return;
    case kIpcTalk: ToggleTalk(devId, 2); return;
    case kBroadcast: ToggleTalk(devId, 3); return;
    case kRefreshNames: CConfigureHandle::GetInstance()->GetChannelName(devId); return;
    case kChannelNames: OpenChannelNames(devId); return;
    case kOpenAll:
    case kOpenAllMain:
    case kOpenAllSub: OpenAllChannels(devId, id); return;
    case kCloseAll: {
        // The count is copied out so that the record reference is gone before the channels are
        // closed. Channels are closed without asking whether they play or record.
        int total = 0;
        {
            CDeviceRecordRef dev(store->FindDeviceById(devId));
            if (!dev)
                return;
            total = dev->VideoChannels();
        }
        for (int ch = 0; ch < total; ++ch)
            video->CloseChannelVideo(devId, ch);
        return;
    }
    case kLogin: video->LoginDevice(devId); return;
    case kLogout: video->LogoutDevice(devId); return;
    case kRestart: video->RestartDevice(devId); return;
    default: return;
    }
}

// Copies the channel count and releases the record before the dialog opens. An unknown device
// opens nothing.
void COrganizationswnd::OpenChannelNames(int devId)
{
    int channels = 0;
    {
        CDeviceRecordRef dev(CConfigStore::GetInstance()->FindDeviceById(devId));
        if (!dev)
            return;
        channels = dev->VideoChannels();
    }
    // One dialog per panel, made at first use and kept; it is not modal.
    if (!m_pChannelName)
        m_pChannelName = new CChannelNameWidget(nullptr);
    m_pChannelName->show();
    // The same dialog serves every device, so id and count are passed again at each opening.
    m_pChannelName->QueryChannelName(devId, channels);
}

// Keeps to one talk at a time. Mode 1 is plain talk, 2 IPC talk, 3 broadcast. With no talk it
// starts one, on the same device it stops it, and on another device it moves the talk there.
void COrganizationswnd::ToggleTalk(int devId, int mode)
{
    CAppContext* ctx = CAppContext::GetInstance();
    CMonitorHandle* video = CMonitorHandle::GetInstance();
    const int talking = ctx->m_UiState.m_nTalkDevId;
    // Sets exactly one of the three flags for modes 1 to 3; AddDeviceEntries reads them for its
    // Start and Stop labels.
    auto setFlags = [this, mode] {
        m_bTalk = mode == 1;
        m_bIpcTalk = mode == 2;
        m_bBroadcast = mode == 3;
    };
    // Device id 0 stands for no talk running.
    if (talking == 0) {
        qCDebug(lcDebugOutput, "---StartDevTalk %d----", mode);
        StopAllSound();
        video->StartTalk(devId, 2, mode);
        setFlags();
    } else if (talking == devId) {
        qCDebug(lcDebugOutput, "---StopDevTalk %d----", mode);
        video->StopTalk(devId);
    } else {
        qCDebug(lcDebugOutput, "---StopDevTalk 222 %d----", mode);
        StopAllSound();
        // Stops the old device before starting the new one. With device 7 talking and mode 2
        // chosen on device 9, this stops 7, then starts 9 in mode 2.
        video->StopTalk(talking);
        qCDebug(lcDebugOutput, "---StartDevTalk 222 %d----", mode);
        video->StartTalk(devId, 2, mode);
        setFlags();
    }
}

// Works as a toggle: choosing the stream that already plays closes the channel, choosing the other
// one switches it, and a channel that is not playing opens in the active window. Stream 1 is main,
// 2 is sub. A refused question leaves everything as it was.
void COrganizationswnd::OpenStream(const OrgTreeNode& node, int stream)
{
    if (node.kind != 1 && node.kind != 2)
        return;
    CConfigStore* store = CConfigStore::GetInstance();
    CAppContext* ctx = CAppContext::GetInstance();
    CMonitorHandle* video = CMonitorHandle::GetInstance();
    FatherTabWidget* hub = FatherTabWidget::MainWindow();
    const int devId = node.id;
    // A device node stands for its first channel, which is what a camera's own entries open.
    const int channel = node.kind == 1 ? 0 : node.channel;
    const QByteArray key = ChannelKey(devId, channel);
    const int active = ctx->m_UiState.m_nActiveWnd[m_nPage];
    // Null when the page has no valid active window; the paths that open video check this first.
    CWindowState* target = active >= 0 && active < kWindows ? ctx->GetLiveWndState(m_nPage, active) : nullptr;
    const bool tourWindow = target && target->m_nWndType == 3;
    const bool recording = store->IsChannelRecording(key);
    ChannelPlayInfo play;
    const bool playing = store->GetChannelPlayInfo(key, play) && play.Playing == 1;
    // Captures by reference and uses the active index unchecked, so call it only once target is
    // known to be set.
    auto open = [&] {
        video->OpenVideo(devId, channel, stream, WndId(m_nPage, active), 1, 0, 0, 0, 0, 0);
    };
    if (playing) {
        if (play.Stream == stream) {
            if (recording && Ask(RecordQuestion(), true) != 1)
                return;
            video->CloseChannelVideo(devId, channel);
            return;
        }
        if (tourWindow && Ask(TourQuestion(), true) != 1)
            return;
        // Two recordings can be at stake, that of the channel being closed and that of the window
        // being taken over; one question covers both.
        if ((recording || (target && target->m_bRecord)) && Ask(RecordQuestion(), true) != 1)
            return;
        video->CloseChannelVideo(devId, channel);
        if (!target)
            return;
        open();
        if (stream == 2 && hub)
            hub->SetActiveWnd(WndId(m_nPage, active + 1));
        return;
    }
    if (!target)
        return;
    if (tourWindow && Ask(TourQuestion(), true) != 1)
        return;
    // The channel is not playing on this path, so only the recording of the window matters.
    if (target->m_bRecord && Ask(RecordQuestion(), true) != 1)
        return;
    open();
    // Moves the selection on, so that choosing several channels in turn fills one window after
    // another.
    if (hub)
        hub->SetActiveWnd(WndId(m_nPage, active + 1));
}

// Opens the device's permitted channels from the active window on. Open All stays within the
// current screen and picks the stream itself; the other two actions fix the stream and run on to
// the page's last window.
void COrganizationswnd::OpenAllChannels(int devId, int action)
{
    CConfigStore* store = CConfigStore::GetInstance();
    CAppContext* ctx = CAppContext::GetInstance();
    CMonitorHandle* video = CMonitorHandle::GetInstance();
    int total = 0;
    int bIp = 0;
    {
        CDeviceRecordRef dev(store->FindDeviceById(devId));
        if (!dev)
            return;
        total = dev->VideoChannels();
        bIp = dev->bIp;
    }
    QList<int> channels;
    for (int ch = 0; ch < total; ++ch) {
        // A channel without the right is left out of the list, so it leaves no gap in the windows.
        if (HasRight(QString::fromUtf8(ChannelKey(devId, ch)), false))
            channels.append(ch);
    }
    // The grid is only ever enlarged here. The window count is read again below, so a handler that
    // updates it at once is taken into account.
    if (ctx->m_UiState.m_nWndCount < channels.size())
        emit sig_ChangeWndNum(channels.size());
    int w = ctx->m_UiState.m_nActiveWnd[m_nPage];
    if (w < 0 || w > kLastWindow)
        w = 0;
    int stream = 2;
    int autoSwitch = 0;
    if (action == kOpenAll) {
        // The lower bound of 1 keeps the division below from dividing by zero.
        const int count = qMax(1, ctx->m_UiState.m_nWndCount);
        // First window of the screen that holds w: with 4 windows and w = 5, integer division
        // gives 1, so start is 4 and the screen covers windows 4 to 7.
        const int start = (w / count) * count;
        const int showMode = ctx->m_UiState.m_nLiveShowMode[m_nPage];
        stream = (showMode == 1 || showMode == 2 || showMode == 3) ? 1 : 2;
        autoSwitch = 1;
        // Overrides the choice made from the show mode: these devices open on the sub stream
        // without automatic switching.
        if (bIp >= 3) {
            stream = 2;
            autoSwitch = 0;
        }
        // The windows of the active screen only, from the active one on; wrapping returns to the
        // screen's first window, where the pass ends.
        for (int ch : channels) {
            video->CloseChannelVideo(devId, ch);
            video->OpenVideo(devId, ch, stream, WndId(m_nPage, w), 1, 0, 0, 0, 0, autoSwitch);
            // With 4 windows, start 4 and w = 6, the pass fills 6 and 7, then w returns to 4 and
            // the loop ends after two channels, even if more are listed.
            w = (w + 1 < start + count && w + 1 <= kLastWindow) ? w + 1 : start;
            if (w == start)
                break;
        }
    } else {
        stream = action == kOpenAllMain ? 1 : 2;
        // One window per channel upward; the page ends at its last window.
        for (int ch : channels) {
            if (w > kLastWindow)
                break;
            video->CloseChannelVideo(devId, ch);
            video->OpenVideo(devId, ch, stream, WndId(m_nPage, w), 1, 0, 0, 0, 0, 0);
            ++w;
        }
        // After filling the last window w is one past the end. Starting at kLastWindow - 1 with
        // four channels opens two, and w is brought back to kLastWindow for the selection below.
        w = qMin(w, kLastWindow);
    }
    if (FatherTabWidget* hub = FatherTabWidget::MainWindow())
        hub->SetActiveWnd(WndId(m_nPage, w));
}

// The node is looked up after the question is answered, so no node pointer is held while the
// dialog is open. FindOrg returns 0 when it has filled the record.
void COrganizationswnd::slot_DelGroup_click()
{
    if (Ask(TranslateText(QStringLiteral("LiveView.Are you sure to delete the groud?")), true) != 1)
        return;
    const OrgTreeNode* node = NodeOf(Devicetree->currentItem());
    CConfigStore* store = CConfigStore::GetInstance();
    FatherTabWidget* hub = FatherTabWidget::MainWindow();
    OrgRecord org;
    if (!node || !store || !hub || store->FindOrg(node->id, org) != 0)
        return;
    // The flag makes every organization tree drop the group's items with it.
    org.OrgFlag = 1;
    hub->DelGroupOrg(org);
}

void COrganizationswnd::slot_AddGroup_click()
{
    CVideoGroupAddDialog dialog(nullptr);
    dialog.resize(320, 120);
    RunDialog(dialog);
}

// Rename mode and the item id must be set before the dialog runs. The id is copied first, so the
// node is not needed once the dialog is open.
void COrganizationswnd::slot_EditGroup_click()
{
    const OrgTreeNode* node = NodeOf(Devicetree->currentItem());
    if (!node)
        return;
    CVideoGroupAddDialog dialog(nullptr);
    dialog.SetRenameMode();
    dialog.m_nItemId = node->id;
    dialog.resize(320, 120);
    RunDialog(dialog);
}
