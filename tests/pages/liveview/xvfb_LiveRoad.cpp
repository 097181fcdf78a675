// The live view page inside the whole main window under a virtual X display, in-process over the
// real logic layer, the staged adapters and the simulated devices on a copy of the demo stage.
// Every demo device logs in and play-all fills the first windows with decoded, moving pictures
// while free windows keep the idle background. Then, on the same road: a playing channel
// double-clicked closes everywhere, double-clicked again it plays in the active window and the
// next window becomes active; a channel dropped on window 5 plays there; a snapshot is a JPEG;
// a recording leaves a file ffprobe reads; the stream switch makes the device send the other
// stream; a NorvSDK window exchanged with a Hik window keeps both pictures moving; and after the
// device drops its connection the window opens again. PNGs go under build/screenshots.

#include "RoadKit.h"
#include "ScreenshotCheck.h"

#include "DragLoop.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTreeWidgetItem>

#include <cstring>

#include "mainframe/GuiCenter.h"
#include "mainframe/MonitorHandle.h"
#include "pages/liveview/LiveViewRules.h"
#include "pages/liveview/LiveViewWidget.h"
#include "pages/liveview/Organizationswnd.h"
#include "platform/devsim/DevSim.h"
#include "widgets/DeviceTreeWidget.h"

using bridgetest::App;
using bridgetest::PumpUntil;

using roadkit::CellOnScreen;
using roadkit::ChangedShare;

namespace {

constexpr int kSettle = 60000;  // generous: a loaded 2-core machine decodes ten streams

void Wait(int ms)
{
    PumpUntil([] { return false; }, ms);
}

// The machine's load may raise the main window's CPU meter and its hint over the grid: they are
// put away before each grab (and the cells below repainted) so the cells alone are judged.
QImage Grab()
{
    bool hidden = false;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<FatherTabWidget*>(w)) {
            w->hide();
            hidden = true;
        }
    if (FatherTabWidget* main = FatherTabWidget::MainWindow())
        for (QWidget* w : main->findChildren<QWidget*>())
            if (w->inherits("CPUandRAM") && w->isVisible()) {
                w->hide();
                hidden = true;
            }
    if (hidden)
        Wait(400);
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// True when a cell shows a picture that moves between two grabs a moment apart.
bool CellMoves(CVistrel* grid, int window, int ms)
{
    return roadkit::CellMoves(grid, window, ms, [] { return Grab(); });
}

class LiveRoad : public roadkit::RoadTest
{
protected:
    void SetUp() override
    {
        StartRoad();
        if (HasFatalFailure())
            return;
        devsim::SetSpeed(1);
        CClientSettings& s = CAppContext::GetInstance()->m_Settings;
        s.m_nPicture = 0;
        s.m_strHandleRecordPath = RecordFolder();
        s.m_bRecoverPreview = false;
        s.m_bEventDialog = false;
        s.m_bStartRecordPlan = false;
        s.m_bPopDialog = false;
        s.m_bPopEmap = false;
        // A question the page would put on screen is noted and answered with OK.
        liveview::SetAskHook([this](const QString& text, bool) {
            m_questions << text;
            return 1;
        });
    }
    void TearDown() override
    {
        liveview::SetAskHook(nullptr);
        RoadTest::TearDown();
    }

    // The window of page 0 showing a channel; -1 when none.
    static int WindowOf(int dev, int channel)
    {
        CAppContext* ctx = CAppContext::GetInstance();
        for (int i = 0; i < 75; ++i) {
            const CPlayWndInfo* s = ctx->GetLiveWndState(0, i);
            if (s->m_nPlayState == 1 && s->m_nDevID == dev && s->m_nChannel == channel)
                return i;
        }
        return -1;
    }
    static bool ChannelPlays(int dev, int channel)
    {
        ChannelPlayInfo play;
        return CConfigStore::GetInstance()->GetChannelPlayInfo(ChannelKey(dev, channel), play) && play.Playing != 0;
    }
    static QByteArray ChannelKey(int dev, int channel)
    {
        return QByteArray::number(dev) + ":" + QByteArray::number(channel);
    }
    QTreeWidgetItem* ChannelItem(COrganizationswnd* org, int dev, int channel)
    {
        QTreeWidgetItem* devItem = org->DeviceItem(dev);
        for (int i = 0; devItem && i < devItem->childCount(); ++i) {
            OrgTreeNode* n = COrganizationswnd::NodeOf(devItem->child(i));
            if (n && n->kind == 2 && n->channel == channel)
                return devItem->child(i);
        }
        // A camera without channel items opens its channel 0 from its own item.
        return devItem && devItem->childCount() == 0 && channel == 0 ? devItem : nullptr;
    }
    void DoubleClick(COrganizationswnd* org, QTreeWidgetItem* item)
    {
        org->Tree()->setCurrentItem(item);
        org->OnNMDblclkTree1(org->Tree()->currentIndex());
    }

    QStringList m_questions;
};

TEST_F(LiveRoad, MainWindowPlaysTheDemoDevicesAndItsWindowsObey)
{
    ASSERT_TRUE(m_mgr->GetDeviceSdk(0)) << "NorvSDK is staged";
    CConfigStore* store = CConfigStore::GetInstance();
    std::vector<int> ids;
    int channels = 0;
    for (CDeviceRecord* d = store->FirstDevice(); d; d = store->NextDevice()) {
        ids.push_back(d->ID);
        channels += d->TotalChannel;
        d->Release();
    }
    ASSERT_GE(ids.size(), 5u);
    const int norvNvr = DeviceIdByAddress("192.168.8.10");
    const int norvIpc = DeviceIdByAddress("192.168.8.11");
    const int hik = DeviceIdByAddress("192.168.8.20");
    const int uniview = DeviceIdByAddress("192.168.8.40");  // a camera the grid takes by drop
    ASSERT_TRUE(norvNvr && norvIpc && hik && uniview) << "the demo stage holds the NorvSDK, Hik and Uniview devices";
    // Two cameras were shown before: play all leaves them for the operator's double click and drop.
    for (int id : {norvIpc, uniview}) {
        CDeviceRecord* d = store->FindDeviceById(id);
        ASSERT_NE(d, nullptr);
        CDeviceRecord shown(*d);
        d->Release();
        shown.FirstPlay = true;
        store->ModifyDevice(id, shown);
        channels -= shown.TotalChannel;
    }

    // The whole main window with the live view as its tab.
    OpenMainWindow();
    m_wnd->setGeometry(0, 0, 1270, 1000);
    // The operator has told the overload warning not to come back (a loaded test machine).
    m_wnd->slot_hintbutton_click();
    m_wnd->AddNewTab();
    m_wnd->slot_TabOpen(TAB_LIVEVIEW, 0);
    CLiveViewWidget* page = CGuiCenter::GetInstance()->GetLiveViewWidget(0);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(m_wnd->currentWidget(), page);
    m_wnd->LoginAllDevices();
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (int id : ids)
                if (store->GetDeviceState(id) != DEVSTATE_LOGGED_IN)
                    return false;
            return true;
        },
        kSettle));
    // Sixteen windows, as the operator picks; shown once every device is in, the page's
    // play-all opens each channel.
    page->setPageNum(16);
    m_wnd->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_wnd.get()));
    CAppContext* ctx = CAppContext::GetInstance();
    auto playing = [&] {
        int n = 0;
        for (int i = 0; i < 75; ++i)
            n += ctx->GetLiveWndState(0, i)->m_nPlayState == 1 ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(PumpUntil([&] { return playing() == channels; }, kSettle)) << playing() << " of " << channels;
    CVistrel* grid = page->Grid();
    ASSERT_GT(grid->WindowsPerPage(), channels);
    bool allMove = PumpUntil(
        [&] {
            const QImage a = Grab();
            Wait(800);
            const QImage b = Grab();
            for (int i = 0; i < channels; ++i) {
                const QRect cell = CellOnScreen(grid, i);
                if (ScreenshotCheck::DistinctColours(b, cell) <= 200 || ChangedShare(a, b, cell) <= 0.02)
                    return false;
            }
            return true;
        },
        kSettle);
    const QImage first = Grab();
    Wait(1000);
    const QImage shot = Grab();
    ASSERT_FALSE(ScreenshotCheck::SavePng(shot, "liveroad_play_all").isEmpty());
    EXPECT_TRUE(allMove) << "every demo channel shows a moving picture";

    COrganizationswnd* org = page->Organizations();
    for (int id : ids) {
        QTreeWidgetItem* item = org->DeviceItem(id);
        ASSERT_NE(item, nullptr) << id;
        const int kind = item->data(0, COrganizationswnd::kIconKindRole).toInt();
        const qint64 key = item->icon(0).cacheKey();
        std::string matches;
        for (int k = 0; k < 6; ++k)
            for (int st = 0; st < 4; ++st)
                if (key == ctx->GetTreeIcon(k, st).cacheKey())
                    matches += " " + std::to_string(k) + "/" + std::to_string(st);
        // A recorder's or a camera's online picture; a camera whose channel plays shows playing.
        EXPECT_TRUE(key == ctx->GetTreeIcon(kind, 0).cacheKey() || key == ctx->GetTreeIcon(3, 0).cacheKey()
                    || key == ctx->GetTreeIcon(3, 2).cacheKey())
            << "device " << id << " shows online; kind " << kind << " matches" << matches;
        EXPECT_NE(key, ctx->GetTreeIcon(kind, 1).cacheKey()) << "device " << id;
        EXPECT_NE(key, ctx->GetTreeIcon(3, 1).cacheKey()) << "device " << id;
    }
    for (int i = 0; i < grid->WindowsPerPage(); ++i) {
        const QRect cell = CellOnScreen(grid, i);
        ASSERT_FALSE(cell.isEmpty()) << i;
        if (i < channels) {
            EXPECT_GT(ScreenshotCheck::DistinctColours(shot, cell), 200) << "window " << i << " shows a picture";
            EXPECT_GT(ChangedShare(first, shot, cell), 0.02) << "window " << i << " moves";
        } else {
            EXPECT_LT(ScreenshotCheck::DistinctColours(shot, cell), 40) << "window " << i << " is idle";
        }
    }

    // A channel double-clicked plays in the active window; the next one becomes active.
    QTreeWidgetItem* ipcItem = ChannelItem(org, norvIpc, 0);
    ASSERT_NE(ipcItem, nullptr);
    const int free = channels;
    grid->SetActiveWnd(free);
    DoubleClick(org, ipcItem);
    EXPECT_TRUE(PumpUntil([&] { return WindowOf(norvIpc, 0) == free; }, 15000));
    EXPECT_EQ(ctx->m_UiState.m_nActiveWnd[0], free + 1);
    EXPECT_TRUE(CellMoves(grid, free, 20000)) << "window " << free;

    // A channel dropped on window 5 plays there.
    QTreeWidgetItem* dropItem = ChannelItem(org, uniview, 0);
    ASSERT_NE(dropItem, nullptr);
    // The window's picture label, as the library hands it to the client (its inner classes stay
    // inside the library).
    auto* label5 = static_cast<QWidget*>(grid->GetHWND(5));
    ASSERT_NE(label5, nullptr);
    org->Tree()->scrollToItem(dropItem);
    bool accepted = false;
    ASSERT_TRUE(DragLoop::InsideDrag(*org->Tree(), dropItem, [&](MyMimeData* payload) {
        const QPoint at = label5->rect().center();
        QDragEnterEvent enter(at, Qt::MoveAction, payload, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(label5, &enter);
        accepted = enter.isAccepted();
        QDropEvent drop(at, Qt::MoveAction, payload, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(label5, &drop);
    }));
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(PumpUntil([&] { return WindowOf(uniview, 0) == 5; }, 15000));
    EXPECT_TRUE(CellMoves(grid, 5, 20000)) << "window 5";

    // A snapshot of the double-clicked window is a JPEG.
    page->SnapshotWnd(*ctx->GetLiveWndState(0, free));
    const QString pictures = PictureFolder();
    EXPECT_TRUE(PumpUntil(
        [&] {
            QDirIterator it(pictures, {"*.jpg"}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString f = it.next();
                QImage img;
                if (img.load(f, "JPEG") && img.width() > 0)
                    return true;
            }
            return false;
        },
        15000))
        << pictures.toStdString();

    // A recording started and stopped leaves a file ffprobe reads.
    CPlayWndInfo* rec = ctx->GetLiveWndState(0, free);
    page->ToggleWndRecord(*rec);
    EXPECT_TRUE(PumpUntil([&] { return rec->m_bRecord; }, 10000));
    Wait(4000);
    page->ToggleWndRecord(*rec);
    EXPECT_TRUE(PumpUntil([&] { return !rec->m_bRecord; }, 10000));
    const QString records = RecordFolder();
    QString recorded;
    EXPECT_TRUE(PumpUntil(
        [&] {
            QDirIterator it(records, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString f = it.next();
                if (QFileInfo(f).size() > 10000)
                    recorded = f;
            }
            return !recorded.isEmpty();
        },
        15000))
        << records.toStdString();
    if (!recorded.isEmpty()) {
        QProcess probe;
        probe.start("ffprobe", {"-v", "error", "-show_streams", recorded});
        ASSERT_TRUE(probe.waitForFinished(60000));
        EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
        EXPECT_TRUE(probe.readAllStandardOutput().contains("codec_type=video")) << recorded.toStdString();
    }

    // The stream switch of an NVR window: the device sends the other stream.
    const int nvrWindow = WindowOf(norvNvr, 0);
    ASSERT_GE(nvrWindow, 0);
    CPlayWndInfo* nvr = ctx->GetLiveWndState(0, nvrWindow);
    const int before = nvr->m_nStream;
    // The stream kind the device was last asked for on channel 0, as the device notes it.
    auto lastKind = [] {
        std::string kind;
        for (const std::string& n : devsim::Notes("NORV00000001"))
            if (n.rfind("realplay ch=0 kind=", 0) == 0)
                kind = n.substr(std::strlen("realplay ch=0 kind="));
        return kind;
    };
    const std::string firstKind = lastKind();
    ASSERT_FALSE(firstKind.empty()) << "the device noted the stream play-all asked for";
    grid->SetActiveWnd(nvrWindow);
    QAction toOther(nullptr);
    toOther.setData(before > 1 ? 307 : 308);
    page->slot_OnMenuTriggered(&toOther);
    EXPECT_TRUE(PumpUntil([&] { return !lastKind().empty() && lastKind() != firstKind; }, 15000))
        << "the device was asked for the other stream than " << firstKind;
    std::string noted;
    for (const std::string& n : devsim::Notes("NORV00000001"))
        noted += n + "; ";
    EXPECT_TRUE(PumpUntil([&] { return nvr->m_nStream != before; }, 10000)) << noted;
    EXPECT_TRUE(CellMoves(grid, nvrWindow, 20000)) << "window " << nvrWindow << " after the switch";

    // A NorvSDK window exchanged with a Hik window: both pictures move on in their new windows.
    const int a = WindowOf(norvNvr, 1);
    const int b = WindowOf(hik, 1);  // channel 0 gave its window to the drop
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    page->slot_ExchangeDisplay(a, b);
    EXPECT_TRUE(PumpUntil([&] { return WindowOf(hik, 1) == a && WindowOf(norvNvr, 1) == b; }, 10000));
    EXPECT_TRUE(CellMoves(grid, a, 20000)) << "the Hik picture moves in window " << a;
    EXPECT_TRUE(CellMoves(grid, b, 20000)) << "the NorvSDK picture moves in window " << b;
    ScreenshotCheck::SavePng(Grab(), "liveroad_exchanged");

    // The IPC drops its connection: its window opens again once it is back.
    const int ipc = WindowOf(norvIpc, 0);
    ASSERT_GE(ipc, 0);
    devsim::SetDeviceOnline("NORV00000002", false);
    EXPECT_TRUE(PumpUntil([&] { return store->GetDeviceState(norvIpc) != DEVSTATE_LOGGED_IN; }, 20000));
    Wait(2000);
    devsim::SetDeviceOnline("NORV00000002", true);
    EXPECT_TRUE(PumpUntil([&] { return store->GetDeviceState(norvIpc) == DEVSTATE_LOGGED_IN; }, kSettle));
    EXPECT_TRUE(PumpUntil([&] { return WindowOf(norvIpc, 0) == ipc && ChannelPlays(norvIpc, 0); }, kSettle));
    EXPECT_TRUE(CellMoves(grid, ipc, 30000)) << "window " << ipc << " shows the picture again";
    ScreenshotCheck::SavePng(Grab(), "liveroad_reconnected");
    EXPECT_TRUE(m_questions.isEmpty()) << m_questions.join(" | ").toStdString();
}

}  // namespace
