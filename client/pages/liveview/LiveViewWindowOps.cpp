// Operations on single windows of a live view page: window menu, window buttons, closing,
// recording, snapshots, sound, PTZ by mouse, region zoom, remote control, exchange, instant
// replay and the stream switch.

#include "pages/liveview/LiveViewWidget.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "logic/DecodeChannelPool.h"
#include "logic/LiveEnv.h"
#include "mainframe/FatherTabWidget.h"
#include "mainframe/MonitorHandle.h"
#include "pages/liveview/ImageAdjustDialog.h"
#include "pages/liveview/LiveViewRules.h"
#include "pages/liveview/PTZwnd.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"

using namespace liveview;

namespace {

CAppContext* Ctx()
{
    return CAppContext::GetInstance();
}

CMonitorHandle* Video()
{
    return CMonitorHandle::GetInstance();
}

void StopAllSound()
{
    LiveEnv env = CurrentLiveEnv();
    if (env.decodePool) {
        if (CDecodeChannelPool* pool = env.decodePool())
            pool->StopAllPlayerSound();
    }
}

QAction* AddCode(QMenu* menu, const QString& text, int code, bool checkable = false, bool checked = false)
{
    // The code travels in the action's data and is what slot_OnMenuTriggered acts on. An action
    // without data, such as the menu's title entry, does nothing when chosen.
    QAction* a = menu->addAction(text);
    a->setData(code);
    if (checkable) {
        a->setCheckable(true);
        a->setChecked(checked);
    }
    return a;
}


}  // namespace

// ---- Window menu ------------------------------------------------------------------------------

QMenu* CLiveViewWidget::BuildWndMenu(int window)
{
    CPlayWndInfo* state = State(window);
    // A window under remote control gets no menu. Menu code 7 switches that mode on through
    // setMousMsg.
    if (!state || m_pVistrel->mousMsg(window))
        return nullptr;
    auto* menu = new QMenu(this);
    // Window indexes start at 0 but are shown from 1, so index 0 reads as window 1.
    menu->addAction(TranslateText(QStringLiteral("LiveView.Window")) + QStringLiteral(":%1").arg(window + 1));
    auto addScale = [&](QMenu* parent) {
        QMenu* sub = parent->addMenu(TranslateText(QStringLiteral("LiveView.Window Scale")));
        const int current = m_pVistrel->getScaseType(window);
        // The entry matching the window's own scale is ticked. It may differ from the page's scale
        // list, because this menu changes a single window.
        for (int i = 0; i < kScaleEntries; ++i)
            AddCode(sub, ScaleText(i), MenuCodeOfScale(ScaleValue(i)), true, ScaleValue(i) == current);
    };
    auto addFull = [&]() {
        if (m_pVistrel->IsFullScreen())
            AddCode(menu, TranslateText(QStringLiteral("LiveView.Quit Full Screen")), 11);
        else
            AddCode(menu, TranslateText(QStringLiteral("LiveView.Full Screen")), 10);
    };
    if (state->m_nPlayState == 1) {
        CConfigStore* store = CConfigStore::GetInstance();
        CDeviceRecordRef dev(store ? store->FindDeviceById(state->m_nDevID) : nullptr);
        // The entries below depend on the device record, so without one the half-built menu is
        // deleted and none is shown. A missing store ends here too, which is why the later store
        // calls need no test.
        if (!dev) {
            delete menu;
            return nullptr;
        }
        const QByteArray key = ChannelKey(state->m_nDevID, state->m_nChannel);
        if (dev->DevFac != 12)
            AddCode(menu, TranslateText(QStringLiteral("LiveView.Ptz simulate")), 2, true, state->m_nMouseFunc == 1);
        if (dev->DevFac != 4 && dev->DevFac != 9)
            AddCode(menu, TranslateText(QStringLiteral("LiveView.Region enlarge")), 3, true, state->m_nMouseFunc == 2);
        AddCode(menu, store->IsChannelRecording(key) ? TranslateText(QStringLiteral("LiveView.Stop Record"))
                                                     : TranslateText(QStringLiteral("LiveView.Start Record")),
                6);
        // Channels count from 0, so with a TotalChannel of 16 the entry appears from channel 16
        // upwards.
        if (state->m_nChannel >= dev->TotalChannel)
            AddCode(menu, TranslateText(QStringLiteral("LiveView.Open Remote Control")), 7);
        AddCode(menu,
                store->IsInstantPlayback(key) ? TranslateText(QStringLiteral("LiveView.Close Instant playback"))
                                              : TranslateText(QStringLiteral("LiveView.Instant playback")),
                413);
        AddCode(menu, TranslateText(QStringLiteral("LiveView.Imag Adjust")), 9);
        menu->addSeparator();
        QMenu* stream = menu->addMenu(TranslateText(QStringLiteral("LiveView.Stream Type")));
        // Stream numbers 0 and 1 both count as the main stream, and anything above as the extern
        // one. The handler of codes 307 and 308 splits them the same way.
        AddCode(stream, TranslateText(QStringLiteral("LiveView.Main Stream")), 307, true, state->m_nStream <= 1);
        AddCode(stream, TranslateText(QStringLiteral("LiveView.Extern Stream")), 308, true, state->m_nStream > 1);
        addScale(menu);
        menu->addSeparator();
        AddCode(menu, TranslateText(QStringLiteral("LiveView.Close Video")), 4);
        AddCode(menu, TranslateText(QStringLiteral("LiveView.Close All Video")), 5);
        addFull();
    } else {
        addScale(menu);
        menu->addSeparator();
        AddCode(menu, TranslateText(QStringLiteral("LiveView.Close All Video")), 5);
        addFull();
    }
    // The caller owns the returned menu and has to dispose of it. Until then the page, as its
    // parent, keeps it from leaking.
    connect(menu, &QMenu::triggered, this, &CLiveViewWidget::slot_OnMenuTriggered);
    return menu;
}

void CLiveViewWidget::slot_OnRBtnWnd(int window)
{
    QMenu* menu = BuildWndMenu(window);
    if (!menu)
        return;
    // A set runner replaces exec() and has to be done with the menu when it returns, as the menu
    // is deleted soon after.
    if (MenuRunner())
        MenuRunner()(menu);
    else
        menu->exec(QCursor::pos());
    // Deletion waits for the event loop, so the menu and its actions outlive handlers still
    // running on their signals.
    menu->deleteLater();
}

void CLiveViewWidget::slot_OnMenuTriggered(QAction* action)
{
    if (!action || !action->data().isValid())
        return;
    const int code = action->data().toInt();
    // The action carries a code but no window, so the command goes to the active window. The
    // right-clicked window must therefore have become the active one.
    const int window = ActiveWnd();
    CPlayWndInfo* state = State(window);
    if (!state)
        return;
    const bool playing = state->m_nPlayState == 1;
    const int scale = ScaleOfMenuCode(code);
    // Scale codes are tested first and apply to idle windows as well, since the scale is a setting
    // of the grid cell and not of the video.
    if (scale >= 0) {
        m_pVistrel->setScaseType(static_cast<WndScase>(scale), window);
        return;
    }
    // These commands concern the whole page, so they come before the playing test. An idle
    // window's menu offers them too.
    switch (code) {
    case 5: slot_closeAllWnd(); return;
    case 10: m_pVistrel->ChangeFull(true); return;
    case 11: m_pVistrel->ChangeFull(false); return;
    default: break;
    }
    if (!playing)
        return;
    const QByteArray key = ChannelKey(state->m_nDevID, state->m_nChannel);
    switch (code) {
    case 2:
        // A click on the panel's own button flips it before slot_MousePtz runs, but from the menu
        // nobody has, so it is flipped on the next line. If slot_MousePtz refuses, it flips the
        // button itself and the second flip puts it back.
        slot_MousePtz();
        m_pPTZ->ToggleMouseButton();
        break;
    case 3:
        // Coming from the menu, the grid's zoom button has to be brought along. When that button
        // is clicked directly, slot_OnWndBtnClick makes the same change without this call.
        m_pVistrel->setBtnCheck(window, BTN_ZOOM);
        if (state->m_nMouseFunc == 2) {
            ZoomOff(window);
            SetMouseFunction(window, 0);
        } else {
            SetMouseFunction(window, 2);
        }
        break;
    case 4: CloseWindow(*state); break;
    case 6:
        m_pVistrel->setBtnCheck(window, BTN_RECORD);
        ToggleWndRecord(*state);
        break;
    // From now on the window shows no menu and ignores double clicks, because BuildWndMenu and
    // slot_DbClickWnd both test this flag.
    case 7: m_pVistrel->setMousMsg(window, true); break;
    case 9: {
        Ctx()->m_UiState.m_nCurLivePage = m_nPage;
        Ctx()->m_UiState.m_nColorAdjustWnd = m_nPage;
        const QRect desk = QGuiApplication::primaryScreen()->geometry();
        // Before its first showing the dialog has not taken its laid-out size yet, and the
        // centre would be reckoned from a size it never shows with.
        if (!m_pImageDialog->testAttribute(Qt::WA_Resized))
            m_pImageDialog->adjustSize();
        // Half the screen minus half the dialog: on a 1920 wide screen a 400 wide dialog starts at
        // 960 - 200 = 760.
        m_pImageDialog->move(desk.width() / 2 - m_pImageDialog->width() / 2,
                             desk.height() / 2 - m_pImageDialog->height() / 2);
        // The window's values are loaded before exec(), which returns only after the dialog is
        // closed.
        m_pImageDialog->LoadWindowColor(window);
        if (MenuRunner())
            MenuRunner()(nullptr);
        else
            m_pImageDialog->exec();
        break;
    }
    case 307:
    case 308:
        // The message names no target stream and just asks for a switch. Choosing the stream that
        // already plays must send nothing, or the window would change to the other one.
        if ((code == 307 && state->m_nStream > 1) || (code == 308 && state->m_nStream <= 1)) {
            Inner_Msg_t m = StreamSwitchMsg(state->m_nChannel, WndId(m_nPage, window), state->m_nWidgetToken,
                                            state->m_hWnd, state->m_nDevID);
            Send(m);
        }
        break;
    case 413:
        // One entry both opens and closes the replay. The store's current answer decides which,
        // and the menu text was chosen by the same question.
        if (CConfigStore::GetInstance()->IsInstantPlayback(key))
            Video()->CloseInstantReplay(state->m_nDevID, state->m_nChannel);
        else
            Video()->StartInstantReplay(state->m_nDevID, state->m_nChannel, WndId(m_nPage, window));
        break;
    default: break;
    }
}

// ---- Buttons, closing, recording, snapshot, sound ---------------------------------------------

void CLiveViewWidget::slot_OnWndBtnClick(int window, Btn_type_EX button)
{
    // Saving the view concerns the page, so it is handled before the test that the clicked window
    // plays.
    if (button == BTN_SAVE_VIEW) {
        SaveCurrentView();
        return;
    }
    CPlayWndInfo* state = State(window);
    if (!state || state->m_nPlayState != 1)
        return;
    switch (button) {
    case BTN_RECORD: ToggleWndRecord(*state); break;
    case BTN_SNAPSHOT: SnapshotWnd(*state); break;
    case BTN_AUDIO: ToggleWndSound(*state); break;
    case BTN_ZOOM:
        if (state->m_nMouseFunc == 2) {
            ZoomOff(window);
            SetMouseFunction(window, 0);
        } else {
            SetMouseFunction(window, 2);
        }
        break;
    case BTN_CLOSE_VIDEO: CloseWindow(*state); break;
    default: break;
    }
}

void CLiveViewWidget::SetMouseFunction(int window, int f)
{
    // The mode is kept twice, in the window's state and in the grid cell, and setting both here
    // keeps them equal. In this class 0 is no function, 1 is PTZ by mouse, 2 is region zoom, and
    // -1 is set when closing. An index without a state still reaches the grid.
    if (CPlayWndInfo* state = State(window))
        state->m_nMouseFunc = f;
    m_pVistrel->SetFunctionParam(window, f);
}

void CLiveViewWidget::ZoomOff(int window)
{
    // Two equal points select no region, and slot_RealRange sends them on as the end of the zoom.
    // m_nMouseFunc is not touched here, so callers follow up with SetMouseFunction.
    slot_RealRange(window, QPoint(0, 0), QPoint(0, 0));
    m_pVistrel->SetFunctionParam(window, 0);
}

void CLiveViewWidget::CloseWindow(CPlayWndInfo& state)
{
    // The index is copied before the close, so the call at the end does not depend on what closing
    // does to the state.
    const int window = state.m_nWndNo;
    // The question is asked only if the window records, as || skips it otherwise. An answer other
    // than 1 keeps the video open.
    if (!state.m_bRecord
        || Ask(TranslateText(QStringLiteral("LiveView.This operation will stop local record,continue or not?")), true)
               == 1)
        Video()->CloseWndVideo(WndId(m_nPage, window), 1);
    SetMouseFunction(window, -1);
}

void CLiveViewWidget::slot_closeAllWnd()
{
    // This runs over all windows of the page, including idle ones and those outside the current
    // layout, which may still hold video.
    for (int i = 0; i < kWindows; ++i) {
        Video()->CloseWndVideo(WndId(m_nPage, i), 1);
        SetMouseFunction(i, -1);
    }
}

void CLiveViewWidget::ToggleWndRecord(CPlayWndInfo& state)
{
    // Zero means the switch worked. For any other result both buttons are put back to the real
    // recording state. Only -1 (folder) and -2 (disk space) also show a message.
    const int result = Video()->SwitchWndRecord(WndId(m_nPage, state.m_nWndNo));
    if (result == 0)
        return;
    // The start was refused: the button shows again what the window really does.
    SetRecordButton(state.m_nWndNo, state.m_bRecord);
    m_pVistrel->SetBtnCheck(state.m_nWndNo, BTN_RECORD, state.m_bRecord);
    if (result == -1)
        Ask(TranslateText(QStringLiteral("LiveView.The directory is not exist!")), false);
    else if (result == -2)
        Ask(TranslateText(QStringLiteral("LiveView.There is no enough disk space!")), false);
}

QString CLiveViewWidget::MakeSnapshotPath(int window, int& pictureType)
{
    // Every failure returns an empty path and leaves pictureType as the caller set it, so callers
    // must test the path before they use the type.
    CPlayWndInfo* state = State(window);
    CConfigStore* store = CConfigStore::GetInstance();
    if (!state || state->m_nPlayState != 1 || !store)
        return QString();
    CDeviceRecordRef dev(store->FindDeviceById(state->m_nDevID));
    if (!dev)
        return QString();
    const CClientSettings& settings = Ctx()->m_Settings;
    const QString folder = settings.m_strPicturePath;
    // mkpath creates missing parent folders and also succeeds if the folder exists, so it fails
    // only where no folder can be had.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return QString();
    pictureType = settings.m_nPicture;
    return SnapshotPath(folder, DeviceText(dev->DevName, dev->Adress),
                        TranslateText(QStringLiteral("LiveView.Channel")), state->m_nChannel,
                        QDateTime::currentDateTime(), pictureType);
}

void CLiveViewWidget::SnapshotWnd(CPlayWndInfo& state)
{
    int type = 0;
    const QString path = MakeSnapshotPath(state.m_nWndNo, type);
    // The UTF-8 bytes are a temporary that lives until this call returns, so the pointer is good
    // only for the duration of CaptureWnd.
    if (!path.isEmpty())
        Video()->CaptureWnd(WndId(m_nPage, state.m_nWndNo), path.toUtf8().constData(), type);
}

void CLiveViewWidget::ToggleWndSound(CPlayWndInfo& state)
{
    if (state.m_nPlayState != 1)
        return;
    const int window = state.m_nWndNo;
    // Switching off clears both sound flags and the button. It comes before the talk test, so
    // sound can be turned off during a talk as well.
    if (state.m_bSoundOn) {
        Video()->CloseSound(state);
        StopAllSound();
        state.m_bSoundOn = false;
        state.m_bAudio = false;
        SetSoundButton(window, false);
        return;
    }
    // No sound is opened while a talk is active. The click has already changed the button, so it
    // is set back to off.
    if (Ctx()->m_UiState.m_nTalkDevId != 0) {
        SetSoundButton(window, false);
        return;
    }
    // One window is heard at a time, so everything is silenced before this one opens.
    StopAllSound();
    state.m_bSoundOn = true;
    Video()->OpenSound(state);
    state.m_bAudio = true;
    Video()->GetVolume(state);
    for (int i = 0; i < kWindows; ++i) {
        if (i == window) {
            SetSoundButton(i, true);
            continue;
        }
        CPlayWndInfo* other = State(i);
        // Other playing windows lose their sound flag. Otherwise slot_onActiveWnd would open their
        // sound again when they are next selected.
        if (other && other->m_nPlayState == 1) {
            other->m_bSoundOn = false;
            SetSoundButton(i, false);
        }
    }
}

void CLiveViewWidget::slot_setDecVoice(int window, int v)
{
    // The volume is passed on only for a window that is playing with its sound on, and other
    // slider moves are ignored.
    CPlayWndInfo* state = State(window);
    if (state && state->m_nPlayState == 1 && state->m_bSoundOn)
        Video()->SetVolume(*state, v);
}

void CLiveViewWidget::RefreshWndTools(CPlayWndInfo* state)
{
    // Null means that no playing window is active: the tool buttons are disabled and the rest is
    // skipped.
    m_pVistrel->SetToolBtnEnable(state != nullptr, state && state->m_bChannelInRange);
    if (!state)
        return;
    SetSoundButton(state->m_nWndNo, state->m_bSoundOn);
    SetRecordButton(state->m_nWndNo, state->m_bRecord);
    // The window plays, so an earlier note about why it stayed empty is removed.
    m_pVistrel->SetMessage(state->m_nWndNo, QString());
}

void CLiveViewWidget::SetSoundButton(int window, bool on)
{
    m_pVistrel->SetWndBtnState(window, BTN_AUDIO, on ? 1 : 0);
}

void CLiveViewWidget::SetRecordButton(int window, bool on)
{
    m_pVistrel->SetWndBtnState(window, BTN_RECORD, on ? 1 : 0);
}

// ---- PTZ by mouse, zoom, rectangle, remote control --------------------------------------------

void CLiveViewWidget::slot_MousePtz()
{
    const int window = ActiveWnd();
    CPlayWndInfo* state = State(window);
    if (!state)
        return;
    // Nothing is open here to steer. The click has already flipped the panel's button, so it is
    // flipped back.
    if (state->m_nOpened == 0) {
        m_pPTZ->ToggleMouseButton();
        return;
    }
    if (state->m_nMouseFunc == 1) {
        SetMouseFunction(window, 0);
        return;
    }
    // Read before SetMouseFunction overwrites the mode with 1.
    const bool wasZoom = state->m_nMouseFunc == 2;
    SetMouseFunction(window, 1);
    if (wasZoom) {
        // The zoom is ended by the empty region alone. ZoomOff would also set the grid's function
        // to 0 and undo the PTZ mode set just above.
        slot_RealRange(window, QPoint(0, 0), QPoint(0, 0));
        m_pVistrel->setBtnCheck(window, BTN_ZOOM);
    }
}

void CLiveViewWidget::slot_OnPTZSend(int, int nCommand, int nType)
{
    // A direction without a PTZ code gives a negative value and is dropped. The command is
    // addressed to the page, so the window index in the signal is not used.
    const int code = PtzCodeOfDirection(nCommand);
    if (code >= 0)
        Video()->PtzControl(m_nPage, code, nType, 0);
}

void CLiveViewWidget::slot_RealRange(int window, QPoint start, QPoint end)
{
    CPlayWndInfo* state = State(window);
    if (!state || state->m_nPlayState != 1)
        return;
    const int active = ActiveWnd();
    if (active < 0 || active > Ctx()->m_UiState.m_nWndCount)
        return;
    int w = 0;
    int h = 0;
    m_pVistrel->GetWindowRect(active, w, h);
    // ZoomOn decides from the two points whether the message starts or ends a zoom, so both go out
    // this one way.
    Inner_Msg_t m = ZoomMsg(state->m_nChannel, state->m_nStream, ZoomOn(start, end), state->m_nWidgetToken,
                            state->m_hWnd, state->m_nDevID, WndId(m_nPage, window), start, end, w, h);
    Send(m);
}

void CLiveViewWidget::slot_RectanglePoint(int window, QPoint start, QPoint end)
{
    CPlayWndInfo* state = State(window);
    if (!state || state->m_nPlayState != 1)
        return;
    // Unlike the zoom message, this one carries the window index and the page separately instead
    // of a combined id.
    Inner_Msg_t m = RectangleMsg(state->m_nChannel, state->m_nStream, state->m_nWidgetToken, state->m_nDevID, window,
                                 m_nPage, start, end);
    Send(m);
}

void CLiveViewWidget::slot_MouseMsg(int nMousType, int nDownUp, QPoint pt)
{
    const int active = ActiveWnd();
    if (active < 0 || active > Ctx()->m_UiState.m_nWndCount)
        return;
    int w = 0;
    int h = 0;
    m_pVistrel->GetWindowRect(active, w, h);
    // A window without an area has no position to report, so the click is dropped.
    if (w == 0 || h == 0)
        return;
    Video()->MouseClick(WndId(m_nPage, active), nMousType, nDownUp, pt, w, h);
}

void CLiveViewWidget::slot_DbClickWnd(int window)
{
    CPlayWndInfo* state = State(window);
    // Under remote control a double click is not meant for the grid, so neither the zoom nor the
    // stream is touched.
    if (!state || m_pVistrel->mousMsg(window))
        return;
    // A running zoom is ended first: button, picture region and mouse mode go back together, so
    // none of them still claims a zoom.
    if (state->m_nMouseFunc == 2) {
        m_pVistrel->setBtnCheck(window, BTN_ZOOM);
        ZoomOff(window);
        SetMouseFunction(window, 0);
    }
    // A double click can change how the grid shows its windows, so the mode is stored again before
    // the stream is chosen.
    StoreShowMode();
    Video()->AutoSwitchStream(WndId(m_nPage, window));
}

// ---- Exchange and instant replay --------------------------------------------------------------

void CLiveViewWidget::slot_ExchangeDisplay(int a, int b)
{
    CPlayWndInfo* sa = State(a);
    CPlayWndInfo* sb = State(b);
    CConfigStore* store = CConfigStore::GetInstance();
    if (!sa || !sb || !store || a == b)
        return;
    if (sa->m_nPlayState != 1 && sb->m_nPlayState != 1)
        return;
    if (sa->m_nWndType > 1 || sb->m_nWndType > 1)
        return;
    // All checks are done for both windows before anything is sent, so a refused exchange leaves
    // both as they were. Idle windows are skipped, which allows moving a video into an empty cell.
    for (CPlayWndInfo* s : {sa, sb}) {
        if (s->m_nPlayState != 1)
            continue;
        const QByteArray key = ChannelKey(s->m_nDevID, s->m_nChannel);
        if (store->IsInstantPlayback(key))
            return;
        CDeviceRecordRef dev(store->FindDeviceById(s->m_nDevID));
        if (!dev)
            continue;
        ChannelPlayInfo play;
        if (dev->DevFac == 4 || dev->DevFac == 9 || !store->GetChannelPlayInfo(key, play) || play.Playing != 1)
            return;
    }
    // Device 0 stands for an empty side. If a plays channel 2 of device 7 and b is idle, the
    // message carries devices 7 and 0 and channels 2 and 0.
    const int devA = sa->m_nPlayState == 1 ? sa->m_nDevID : 0;
    const int devB = sb->m_nPlayState == 1 ? sb->m_nDevID : 0;
    Inner_Msg_t m = ExchangeMsg(devA, devB, devA ? sa->m_nChannel : 0, devB ? sb->m_nChannel : 0, sa->m_hWnd, sb->m_hWnd,
                                WndId(m_nPage, a), WndId(m_nPage, b));
    Send(m);
    // Both record marks are read before either is written, or the second would be a copy of the
    // first.
    const bool recA = m_pVistrel->btncheck(a, BTN_RECORD);
    const bool recB = m_pVistrel->btncheck(b, BTN_RECORD);
    m_pVistrel->SetBtnCheck(a, BTN_RECORD, recB);
    m_pVistrel->SetBtnCheck(b, BTN_RECORD, recA);
    for (int w : {a, b}) {
        m_pVistrel->SetBtnCheck(w, BTN_ZOOM, false);
        // Zoom and mouse mode are not carried over: both windows return to the full picture and to
        // no mouse function.
        ZoomOff(w);
        SetMouseFunction(w, 0);
    }
    // The grid swaps last, since the steps above address the windows by the places they had before
    // the exchange.
    m_pVistrel->ExchangeDisplay(a, b);
}

void CLiveViewWidget::slot_ReplayChange(int id, bool on)
{
    const int window = OwnWindow(id);
    if (window < 0)
        return;
    // The slider follows the main window's signal, not the click that asked for the replay, so it
    // appears and goes with the reported change.
    if (on)
        m_pVistrel->OpenPlayBackSlider(window);
    else
        m_pVistrel->ClosePlayBackSlider(window);
}

void CLiveViewWidget::slot_ReplayPos(int id, int pos, qint64 time)
{
    const int window = OwnWindow(id);
    if (window >= 0)
        m_pVistrel->SetPlayBackSliderPos(window, pos, time);
}

void CLiveViewWidget::slot_btnStopClick(int window, bool pause)
{
    CPlayWndInfo* state = State(window);
    // A replay is addressed by device and channel, not by window, so the window only serves to
    // look those two up.
    if (state && state->m_nPlayState == 1)
        Video()->PauseInstantReplay(state->m_nDevID, state->m_nChannel, pause);
}

void CLiveViewWidget::slot_btnCloseClick(int window)
{
    CPlayWndInfo* state = State(window);
    // This only asks for the replay to end. The slider is closed by slot_ReplayChange when the
    // main window reports the change.
    if (state && state->m_nPlayState == 1)
        Video()->CloseInstantReplay(state->m_nDevID, state->m_nChannel);
}

void CLiveViewWidget::slot_ReplaySeek(int window, int pos)
{
    CPlayWndInfo* state = State(window);
    // The position is handed on as the slider gives it, and an idle window has no replay to move.
    if (state && state->m_nPlayState == 1)
        Video()->SeekInstantReplay(state->m_nDevID, state->m_nChannel, pos);
}
