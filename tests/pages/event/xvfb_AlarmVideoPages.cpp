// Under a virtual X display, in-process with the real main window, the logic layer, the staged
// NorvSDK and the simulated devices on a copy of the demo organization: a camera plays in a live
// window, the Log page is put in front, and an alarm of the NVR opens the same camera in the
// alarm video dialog. The dialog's window shares the hidden live window's decoding; it still
// shows the camera's pictures: those the camera sent, those the player decoded and those put into
// the dialog's X window are counted. (A program of its own: it replaces the window system's put
// requests for the whole process.)

#include "AlarmRoadKit.h"
#include "XPutTimes.h"

#include <QTest>
#include <QTreeWidgetItem>

#include <chrono>
#include <cstdio>

#include "mainframe/GuiCenter.h"
#include "pages/event/AlarmVideoDlg.h"
#include "pages/event/LogWidget.h"
#include "pages/liveview/LiveViewWidget.h"
#include "pages/liveview/Organizationswnd.h"
#include "store/XMLAlarmLink.h"
#include "widgets/DeviceTreeWidget.h"

using namespace roadkit;
using eventroad::AlarmRoad;

namespace {

// The demo NVR raises motion on its second channel 3 s after its login; the IPC is the camera.
const std::string kMotionOnce = eventroad::DemoDevices(R"(    <alarm after="3" channel="1" type="4" status="0"/>
)");

// The live window of page 0 showing a channel; -1 when none.
int LiveWindowOf(int dev, int channel)
{
    CAppContext* ctx = CAppContext::GetInstance();
    for (int i = 0; i < 75; ++i) {
        const CPlayWndInfo* s = ctx->GetLiveWndState(0, i);
        if (s->m_nPlayState == 1 && s->m_nDevID == dev && s->m_nChannel == channel)
            return i;
    }
    return -1;
}

// The organization tree's item that opens a camera's channel 0.
QTreeWidgetItem* CameraItem(COrganizationswnd* org, int dev)
{
    QTreeWidgetItem* devItem = org->DeviceItem(dev);
    for (int i = 0; devItem && i < devItem->childCount(); ++i) {
        OrgTreeNode* n = COrganizationswnd::NodeOf(devItem->child(i));
        if (n && n->kind == 2 && n->channel == 0)
            return devItem->child(i);
    }
    return devItem && devItem->childCount() == 0 ? devItem : nullptr;
}

TEST_F(AlarmRoad, AlarmVideoOfALiveChannelPlaysInFullWithTheLogPageInFront)
{
    ASSERT_NO_FATAL_FAILURE(Start(kMotionOnce, false));
    ASSERT_TRUE(m_mgr->GetDeviceSdk(0)) << "NorvSDK is staged";
    // Motion on the NVR's second channel, all day, opens the IPC in the dialog's window 0 for 60 s.
    {
        CConfigStore* store = CConfigStore::GetInstance();
        store->LockAlarmLink();
        XMLAlarmTypeLink* link = store->GetAlarmLink().CreateSource(m_nvr, 1, 0)->CreateTypeLink(1);
        link->Open = 1;
        link->ResetScheduleAllDay();
        link->WndCount = 4;
        XMLAlarmPolicy p;
        p.DevID = static_cast<uint32_t>(m_ipc);
        p.Channel = 0;
        p.window = 0;
        p.stayTime = 60;
        p.Stream = 2;
        link->AddPolicy(p);
        const int saved = store->GetAlarmLink().Save((m_org + "/alarmlink.xml").toUtf8().constData());
        store->UnlockAlarmLink();
        ASSERT_EQ(0, saved);
    }
    // Every device was shown before: the live page plays nothing by itself.
    {
        CConfigStore* store = CConfigStore::GetInstance();
        std::vector<CDeviceRecord> shown;
        for (CDeviceRecord* d = store->FirstDevice(); d; d = store->NextDevice()) {
            shown.push_back(*d);
            d->Release();
        }
        for (CDeviceRecord& d : shown) {
            d.FirstPlay = true;
            store->ModifyDevice(d.ID, d);
        }
    }

    // The IPC plays in a live window, double-clicked in the organization tree.
    OpenMainWindow();
    m_wnd->setGeometry(0, 0, 1270, 1000);
    m_wnd->slot_hintbutton_click();  // the overload warning stays away (a loaded test machine)
    m_wnd->AddNewTab();
    m_wnd->slot_TabOpen(TAB_LIVEVIEW, 0);
    CLiveViewWidget* live = CGuiCenter::GetInstance()->GetLiveViewWidget(0);
    ASSERT_NE(nullptr, live);
    live->setPageNum(4);
    m_wnd->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_wnd.get(), 20000));
    ASSERT_TRUE(LoginAndWait(m_ipc));
    QTreeWidgetItem* item = CameraItem(live->Organizations(), m_ipc);
    ASSERT_NE(nullptr, item);
    live->Organizations()->Tree()->setCurrentItem(item);
    live->Organizations()->OnNMDblclkTree1(live->Organizations()->Tree()->currentIndex());
    ASSERT_TRUE(PumpUntil([&] { return LiveWindowOf(m_ipc, 0) >= 0; }, 30000)) << "the IPC plays live";
    const uint64_t start = Painted();
    ASSERT_TRUE(PumpUntil([&] { return Painted() >= start + 10; }, 60000)) << "the live window shows pictures";

    // The Log page in front: the live window is hidden.
    m_wnd->slot_TabOpen(TAB_LOG);
    CLogWidget* logPage = CGuiCenter::GetInstance()->GetLogWidget();
    ASSERT_NE(nullptr, logPage);
    ASSERT_TRUE(PumpUntil([&] { return logPage->isVisible() && !live->isVisible(); }, 10000));

    // The NVR's alarm opens the IPC in the dialog's window 0, beside the hidden live window.
    CMonitorHandle::GetInstance()->LoginDevice(m_nvr);
    CAlarmVideoDlg* dlg = m_wnd->AlarmVideoDlg();
    ASSERT_NE(nullptr, dlg);
    ASSERT_TRUE(PumpUntil([&] { return dlg->isVisible(); }, 40000)) << "the alarm pops the dialog up";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg, 20000));
    CWindowState* w0 = CAppContext::GetInstance()->GetAlarmWndState(0);
    ASSERT_TRUE(PumpUntil([&] { return w0->m_nPlayState == 1; }, 30000)) << "the dialog's window 0 plays";
    auto* cell = static_cast<QWidget*>(dlg->Grid()->GetHWND(0));
    ASSERT_NE(nullptr, cell);
    const uint32_t cellWindow = uint32_t(cell->internalWinId());
    ASSERT_NE(0u, cellWindow) << "the dialog's window has a native window of its own";
    ASSERT_GE(LiveWindowOf(m_ipc, 0), 0) << "the IPC still plays live";
    ASSERT_TRUE(logPage->isVisible() && !live->isVisible()) << "the Log page is in front";

    // The dialog's window is fed the camera's pictures while the live window that shares their
    // decoding is hidden. A port that followed its own hidden window would decode the key frames
    // alone (one picture in 25). Judged in pictures over ten seconds of the camera's stream, not
    // against the clock: on a machine short of CPU the camera's sender is late too, and a port
    // that falls behind skips to its next key frame now and then (the rate is printed for the
    // record).
    constexpr size_t kSent = 250;
    devsim::SetCaptureLog(true);
    devsim::TakeCaptureLog();
    const uint64_t decodedBefore = Decoded();
    const auto waitStart = std::chrono::steady_clock::now();
    xputtimes::Watch(cellWindow);
    size_t sent = 0;
    const bool streamed = PumpUntil(
        [&] {
            for (const devsim::CaptureEntry& e : devsim::TakeCaptureLog())
                if (e.feed.rfind("192.168.8.11/", 0) == 0)
                    ++sent;
            return sent >= kSent;
        },
        120000);
    const uint64_t decoded = Decoded() - decodedBefore;
    const size_t put = xputtimes::Noted().size();
    const auto waitEnd = std::chrono::steady_clock::now();
    xputtimes::Watch(0);
    devsim::SetCaptureLog(false);
    std::printf("alarm video with the Log page in front: the camera sent %zu pictures, the player decoded %llu, "
                "%zu put into the dialog's window, %.1f a second\n",
                sent, static_cast<unsigned long long>(decoded), put,
                double(put) / std::chrono::duration<double>(waitEnd - waitStart).count());
    ASSERT_TRUE(streamed) << "the camera sent " << sent << " pictures";
    EXPECT_GE(decoded * 5, uint64_t(sent) * 4) << "of the camera's " << sent << " pictures, " << decoded << " decoded";
    EXPECT_GE(uint64_t(put) * 5, decoded * 4) << "of " << decoded << " pictures decoded, " << put
                                              << " put into the dialog's window";
    EXPECT_TRUE(logPage->isVisible() && !live->isVisible()) << "the Log page stayed in front";
    EXPECT_EQ(1, w0->m_nPlayState) << "the dialog's window played throughout";
}

}  // namespace
