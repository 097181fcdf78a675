// The live view page inside the whole main window under a virtual X display, in-process over the
// real logic layer, the staged adapters and the simulated devices on a copy of the demo stage.
// Every demo device logs in and play-all fills the first windows with decoded, moving pictures
// while free windows keep the idle background. Then, on the same road: a playing channel
// double-clicked closes everywhere, double-clicked again it plays in the active window and the
// next window becomes active; a channel dropped on window 5 plays there; a snapshot is a JPEG;
// a recording leaves a file ffprobe reads; the stream switch makes the device send the other
// stream; a NorvSDK window exchanged with a Hik window keeps both pictures moving; and after the
// device drops its connection the window opens again. PNGs go under build/screenshots.

#include "PaintWatch.h"
#include "RoadKit.h"
#include "ScreenshotCheck.h"

#include "DragLoop.h"
#include "XInput.h"
#include "XPutTimes.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidgetItem>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <ostream>
#include <vector>

#include <xcb/xcb.h>

#include "mainframe/GuiCenter.h"
#include "mainframe/MonitorHandle.h"
#include "pages/liveview/LiveViewRules.h"
#include "pages/liveview/LiveViewWidget.h"
#include "pages/liveview/Organizationswnd.h"
#include "platform/devsim/DevSim.h"
#include "widgets/DeviceTreeWidget.h"
#include "widgets/MyLabel.h"

using bridgetest::App;
using bridgetest::PumpUntil;
using bridgetest::PumpWhileMoving;

using roadkit::CellOnScreen;
using roadkit::ChangedShare;

// Every picture the window system puts to the X server passes through XPutTimes.h's requests
// first, and copies between windows through this one (exported as well, see the CMakeLists).
extern "C" {
__attribute__((visibility("default"))) xcb_void_cookie_t xcb_copy_area(
    xcb_connection_t* c, xcb_drawable_t src, xcb_drawable_t dst, xcb_gcontext_t gc, int16_t src_x, int16_t src_y,
    int16_t dst_x, int16_t dst_y, uint16_t width, uint16_t height)
{
    using Fn = xcb_void_cookie_t (*)(xcb_connection_t*, xcb_drawable_t, xcb_drawable_t, xcb_gcontext_t, int16_t,
                                     int16_t, int16_t, int16_t, uint16_t, uint16_t);
    static const Fn real = xputtimes::Real<Fn>("libxcb.so.1", "xcb_copy_area");
    xputtimes::Note(dst, dst_x, dst_y, width, height);
    return real(c, src, dst, gc, src_x, src_y, dst_x, dst_y, width, height);
}
}

namespace {

constexpr int kSettle = 60000;  // generous: a loaded 2-core machine decodes ten streams
constexpr int kPictures = 75;  // what a put count is measured over: three seconds of a 25 fps stream

void Wait(int ms)
{
    PumpUntil([] { return false; }, ms);
}

// The pictures the running road's player has painted (set by the road while it runs).
std::function<uint64_t()> g_painted;

bool AnyLiveWindowPlays()
{
    for (int i = 0; i < 75; ++i)
        if (CAppContext::GetInstance()->GetLiveWndState(0, i)->m_nPlayState == 1)
            return true;
    return false;
}

// The machine's load may raise the main window's CPU meter and its hint over the grid: they are
// put away before each grab (and the cells below repainted) so the cells alone are judged.
QImage Grab()
{
    bool hidden = false;
    // (the main window's clock, a window inside the main window's, stays)
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<FatherTabWidget*>(w) && !(w->windowHandle() && w->windowHandle()->parent())) {
            w->hide();
            hidden = true;
        }
    if (FatherTabWidget* main = FatherTabWidget::MainWindow())
        for (QWidget* w : main->findChildren<QWidget*>())
            if (w->inherits("CPUandRAM") && w->isVisible()) {
                w->hide();
                hidden = true;
            }
    if (hidden) {
        // What lay below shows again: the main window once it has painted, the playing cells
        // once a few more pictures have been put into them.
        if (FatherTabWidget* main = FatherTabWidget::MainWindow())
            EXPECT_TRUE(painttest::Repainted(main)) << "the main window painted after the pop-ups went";
        if (g_painted && AnyLiveWindowPlays()) {
            const uint64_t painted = g_painted();
            EXPECT_TRUE(PumpUntil([&] { return g_painted() >= painted + 4; }, kSettle))
                << "pictures painted after the pop-ups went";
        }
    }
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
    void SetUp() override { StartLive(roadkit::RoadOptions()); }
    void StartLive(const roadkit::RoadOptions& options)
    {
        StartRoad(options);
        if (HasFatalFailure())
            return;
        g_painted = [this] { return Painted(); };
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
        g_painted = nullptr;
        liveview::SetAskHook(nullptr);
        // The next road of this program gets pages of its own (grid, trees, active window),
        // not those this one left; these go with this road's main window.
        if (CGuiCenter* gui = CGuiCenter::Existing())
            gui->ForgetPages();
        RoadTest::TearDown();
    }

    // The whole main window with the live view as its tab, not shown yet.
    CLiveViewWidget* OpenLiveView()
    {
        OpenMainWindow();
        m_wnd->setGeometry(0, 0, 1270, 1000);
        // The operator has told the overload warning not to come back (a loaded test machine).
        m_wnd->slot_hintbutton_click();
        m_wnd->AddNewTab();
        m_wnd->slot_TabOpen(TAB_LIVEVIEW, 0);
        return CGuiCenter::GetInstance()->GetLiveViewWidget(0);
    }

    // Every device was shown before, so play-all leaves them all; the live view at four windows,
    // shown, with the camera at ipc logged in.
    CLiveViewWidget* OpenQuietFourWindows(int ipc)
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
        CLiveViewWidget* page = OpenLiveView();
        if (!page)
            return nullptr;
        page->setPageNum(4);
        m_wnd->show();
        if (!QTest::qWaitForWindowExposed(m_wnd.get()) || !LoginAndWait(ipc, kSettle))
            return nullptr;
        return page;
    }

    // A recording's length: while `pictures` more are painted (a slow machine takes longer).
    void RecordOver(int pictures)
    {
        const uint64_t from = Painted();
        EXPECT_TRUE(PumpWhileMoving([&] { return Painted() >= from + pictures; }, [&] { return qint64(Painted()); },
                                    10000, 120000))
            << "pictures painted while recording: " << Painted() - from;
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

    CLiveViewWidget* page = OpenLiveView();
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
    // A window whose port is starved of CPU (ten streams on a loaded machine) may stand still for
    // a second or more; each playing window must change within a deadline a starved window meets.
    std::vector<int> windows;
    for (int i = 0; i < channels; ++i)
        windows.push_back(i);
    QImage shot;
    const QImage first = Grab();
    const std::vector<bool> changed = roadkit::CellsChangeFrom(first, grid, windows, 20000, [] { return Grab(); }, &shot);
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
            EXPECT_TRUE(changed[size_t(i)]) << "window " << i << " moves: changed share "
                                            << ChangedShare(first, shot, cell) << " after 20 s";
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
    RecordOver(kPictures);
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

// A playing grid window's picture reaches the X server once: put into the window's own native
// window, not a second time into the main window behind it (the same rectangle, repainted from
// the main window down for every picture). One window of the four-window grid plays: window 0,
// and window 1, the top-right one, which lies under the main window's clock (the clock stays
// drawn over its picture, and is put into its own window when its time changes, not with every
// picture under it).
// Paint events of one widget (installed after the player's filter: it sees the paints that
// filter takes).
struct PaintCount : QObject
{
    int paints = 0;
    bool eventFilter(QObject*, QEvent* ev) override
    {
        paints += ev->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

struct PutsCase
{
    int window;
    bool underClock;
    SkinChoice skin;
};

void PrintTo(const PutsCase& c, std::ostream* os)
{
    *os << "window " << c.window << (c.underClock ? " under the clock" : "") << ", skin " << c.skin.folder;
}

class LivePuts : public LiveRoad, public ::testing::WithParamInterface<PutsCase>
{
protected:
    void SetUp() override
    {
        roadkit::RoadOptions options;
        options.skin = GetParam().skin;
        StartLive(options);
    }
};

// Pixels of the clock's text colour inside a rectangle of a grab.
int ClockTextPixels(const QImage& shot, const QRect& r)
{
    const QColor text = CMyLabel::TextColour(CAppContext::GetInstance()->m_Settings.m_nStyle);
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            n += qAbs(c.red() - text.red()) < 40 && qAbs(c.green() - text.green()) < 40
                         && qAbs(c.blue() - text.blue()) < 40
                     ? 1
                     : 0;
        }
    return n;
}

TEST_P(LivePuts, EachPictureIsPutToTheServerOnceIntoItsGridWindow)
{
    const PutsCase tc = GetParam();
    const int ipc = DeviceIdByAddress("192.168.8.11");
    ASSERT_NE(ipc, 0);
    // This channel alone plays.
    CLiveViewWidget* page = OpenQuietFourWindows(ipc);
    ASSERT_NE(page, nullptr);
    CVistrel* grid = page->Grid();
    const QImage idleScreen = Grab();
    QTreeWidgetItem* item = ChannelItem(page->Organizations(), ipc, 0);
    ASSERT_NE(item, nullptr);
    const uint32_t mainWindow = uint32_t(m_wnd->winId());
    const int window = tc.window;
    grid->SetActiveWnd(window);
    DoubleClick(page->Organizations(), item);
    ASSERT_TRUE(PumpUntil([&] { return WindowOf(ipc, 0) == window; }, 15000));
    // Playing, and past the first pictures (the window's own repaints as it opens).
    const uint64_t start = Painted();
    ASSERT_TRUE(PumpUntil([&] { return Painted() >= start + 20; }, kSettle)) << Painted();

    // The window the channel plays in: its native window and its place in the main window.
    auto* cell = static_cast<QWidget*>(grid->GetHWND(window));
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(cell->internalWinId() && uint32_t(cell->internalWinId()) != mainWindow)
        << "the playing grid window has a native window of its own";
    const uint32_t cellWindow = uint32_t(cell->internalWinId());
    const QRect cellInMain(cell->mapTo(m_wnd.get(), QPoint(0, 0)), cell->size());
    // Where the clock lies over the cell (in the cell's and the screen's coordinates).
    QWidget* clock = m_wnd->ClockLabel();
    ASSERT_NE(clock, nullptr);
    const QRect clockOverCell = clock->geometry().intersected(cellInMain);
    ASSERT_EQ(!clockOverCell.isEmpty(), tc.underClock) << "window " << window << " under the clock";
    const QRect clockInCell = clockOverCell.translated(-cellInMain.topLeft());
    const QRect clockOnScreen(m_wnd->mapToGlobal(clockOverCell.topLeft()), clockOverCell.size());
    // The player's own count of the pictures it painted (into this window alone).
    const uint64_t paintedBefore = Painted();
    PaintCount cellPaints;
    cell->installEventFilter(&cellPaints);
    // Measured over kPictures painted pictures, however long a slow machine takes for them (a
    // stopped window stands still for 10 s and fails). The clock changes once a second: what it
    // puts is bounded per second of the measurement.
    xputtimes::Watch(xputtimes::kAnyWindow);
    QElapsedTimer measured;
    measured.start();
    const bool counted = PumpWhileMoving([&] { return Painted() >= paintedBefore + kPictures; },
                                         [&] { return qint64(Painted()); }, 10000, 120000);
    const std::vector<xputtimes::Put> puts = xputtimes::Noted();
    xputtimes::Watch(0);
    const int seconds = int((measured.elapsed() + 999) / 1000);
    cell->removeEventFilter(&cellPaints);
    const int pictures = int(Painted() - paintedBefore);
    int intoCell = 0;
    int clockIntoCell = 0;  // the clock's own repaint of what lies under it, once a second
    int intoMainOverCell = 0;
    int wholeCellElsewhere = 0;  // the cell's whole rectangle put into any other window
    // The clock's own window: its text, put when the time changes, not with every picture under it.
    const uint32_t clockWindow = uint32_t(clock->internalWinId());
    ASSERT_NE(clockWindow, 0u) << "the clock has a native window of its own";
    int intoClock = 0;
    for (const xputtimes::Put& put : puts) {
        const QRect rect(put.x, put.y, put.width, put.height);
        intoClock += put.window == clockWindow ? 1 : 0;
        const bool clockOnly = !clockInCell.isEmpty() && clockInCell.contains(rect);
        intoCell += put.window == cellWindow && !clockOnly ? 1 : 0;
        clockIntoCell += put.window == cellWindow && clockOnly ? 1 : 0;
        intoMainOverCell += put.window == mainWindow && rect.intersects(cellInMain.adjusted(2, 2, -2, -2)) ? 1 : 0;
        wholeCellElsewhere += put.window != cellWindow && rect.size() == cell->size() ? 1 : 0;
    }
    ASSERT_TRUE(counted) << pictures << " pictures painted in " << measured.elapsed() << " ms";
    EXPECT_GE(intoCell, pictures - 1) << "every picture is put into the grid window";
    // (a few repaints of the same picture may come between, e.g. a title bar shown over the cell)
    EXPECT_LE(intoCell, pictures + 3) << "once: " << intoCell << " puts for " << pictures << " pictures";
    EXPECT_LE(clockIntoCell, seconds + 1) << "the clock's repaints put into the grid window in " << seconds << " s";
    // the player's thread puts them itself: the GUI thread does not paint the window for them
    // (the clock's repaint of what lies under it aside, once a second)
    EXPECT_LE(cellPaints.paints, std::min(seconds + 1, pictures / 4))
        << "paints of the grid window for " << pictures << " pictures in " << seconds << " s";
    EXPECT_LE(intoClock, seconds + 1) << "puts into the clock's window in " << seconds << " s, for " << pictures
                                      << " pictures";
    EXPECT_LE(intoMainOverCell, 2) << "puts into the main window over the grid window for " << pictures
                                   << " pictures";
    EXPECT_LE(wholeCellElsewhere, 2) << "puts of the grid window's size into other windows for " << pictures
                                     << " pictures";
    const QImage playing = Grab();
    const QString skinName = tc.skin.style == kDarkSkin.style ? QStringLiteral("_dark") : QString();
    ScreenshotCheck::SavePng(playing, QStringLiteral("liveroad_playing_window_") + QString::number(window) + skinName);
    EXPECT_GT(ScreenshotCheck::DistinctColours(playing, CellOnScreen(grid, window)), 200)
        << "the picture is on the screen";
    if (tc.underClock)
        EXPECT_GT(ClockTextPixels(playing, clockOnScreen), 20) << "the clock shows over the picture";

    // Closed, the window shows its idle background again, as before the channel played in it
    // (judged below the clock, whose time moves on).
    DoubleClick(page->Organizations(), item);
    ASSERT_TRUE(PumpUntil([&] { return WindowOf(ipc, 0) < 0; }, 15000));
    QRect judged = CellOnScreen(grid, window);
    if (tc.underClock)
        judged.setTop(clockOnScreen.bottom() + 1);
    QImage closed;
    EXPECT_TRUE(PumpUntil(
        [&] {
            closed = Grab();
            return ScreenshotCheck::DistinctColours(closed, judged) < 40;
        },
        10000))
        << "distinct colours in the closed window: " << ScreenshotCheck::DistinctColours(closed, judged);
    ScreenshotCheck::SavePng(closed, QStringLiteral("liveroad_closed_window_") + QString::number(window) + skinName);
    EXPECT_LT(ChangedShare(idleScreen, closed, judged), 0.02) << "the closed window looks as it did before it played";
    if (tc.underClock)
        EXPECT_GT(ClockTextPixels(closed, clockOnScreen), 20) << "the clock shows over the idle window";
}

INSTANTIATE_TEST_SUITE_P(Cells, LivePuts,
                         ::testing::Values(PutsCase{0, false, kWhiteSkin}, PutsCase{1, true, kWhiteSkin},
                                           PutsCase{1, true, kDarkSkin}),
                         [](const ::testing::TestParamInfo<PutsCase>& info) {
                             return "Window" + std::to_string(info.param.window)
                                    + (info.param.skin.style == kDarkSkin.style ? "DarkSkin" : "");
                         });


// The floating title of a playing window and the window's menu, pressed as a user presses them:
// the X server's pointer moved onto the window, then onto each button, and clicked there. The
// picture label under the title has a native window of its own, so the server hands it every
// press on the title; the title must still answer. Each click is judged by what it does: the
// snapshot is a picture file, the recording a file, the sound and the zoom change the window's
// state, and after the close the window's pixels stand still.
class LiveTitle : public LiveRoad, public ::testing::WithParamInterface<SkinChoice>
{
protected:
    void SetUp() override
    {
        roadkit::RoadOptions options;
        options.skin = GetParam();
        StartLive(options);
    }

    // Files below a folder; with pictureOnly, those that open as a picture.
    static QStringList FilesIn(const QString& folder, bool pictureOnly)
    {
        QStringList found;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            QImage img;
            if (!pictureOnly || (img.load(f) && img.width() > 0))
                found << f;
        }
        return found;
    }
};

TEST_P(LiveTitle, TitleButtonsAndTheWindowMenuAnswerTheServersPointer)
{
    ASSERT_TRUE(xinput::Available()) << "XTest on the test's display";
    const int ipc = DeviceIdByAddress("192.168.8.11");
    ASSERT_NE(ipc, 0);
    CLiveViewWidget* page = OpenQuietFourWindows(ipc);
    ASSERT_NE(page, nullptr);
    CVistrel* grid = page->Grid();
    QTreeWidgetItem* item = ChannelItem(page->Organizations(), ipc, 0);
    ASSERT_NE(item, nullptr);
    // Window 2, the bottom-left one: no clock or warning of the main window lies over it.
    const int window = 2;
    grid->SetActiveWnd(window);
    DoubleClick(page->Organizations(), item);
    ASSERT_TRUE(PumpUntil([&] { return WindowOf(ipc, 0) == window; }, 15000));
    ASSERT_TRUE(CellMoves(grid, window, 20000));
    CPlayWndInfo* state = CAppContext::GetInstance()->GetLiveWndState(0, window);

    auto* label = static_cast<QWidget*>(grid->GetHWND(window));
    ASSERT_NE(label, nullptr);
    ASSERT_NE(label->internalWinId(), 0u) << "the picture label has a native window of its own";
    QWidget* inner = grid->findChild<QWidget*>(QStringLiteral("TitleWidget"));
    ASSERT_NE(inner, nullptr);
    QWidget* title = inner->parentWidget();
    const QRect cell = CellOnScreen(grid, window);
    // The pointer comes from outside the main window onto the window, as a user's does.
    ASSERT_TRUE(xinput::MoveTo(QPoint(1279, 1023)));
    ASSERT_TRUE(xinput::MoveTo(cell.center()));
    ASSERT_TRUE(PumpUntil([&] { return grid->TitleWindow() == window && title->isVisible(); }, 5000))
        << "the title comes over the window under the pointer";
    const QRect labelOnScreen(label->mapToGlobal(QPoint(0, 0)), label->size());
    auto button = [&](const char* name) {
        auto* b = inner->findChild<QPushButton*>(QString::fromLatin1(name));
        EXPECT_TRUE(b && b->isVisible()) << name;
        if (b)
            EXPECT_TRUE(labelOnScreen.contains(xinput::CentreOf(b))) << name << " lies over the picture label";
        return b;
    };
    const QString skin = GetParam().style == kDarkSkin.style ? QStringLiteral("dark") : QStringLiteral("white");

    // Snapshot: a picture file that opens.
    QPushButton* snapshot = button("btnsnapshot");
    ASSERT_NE(snapshot, nullptr);
    const int picturesBefore = FilesIn(PictureFolder(), true).size();
    ASSERT_TRUE(xinput::Click(snapshot));
    EXPECT_TRUE(PumpUntil([&] { return FilesIn(PictureFolder(), true).size() > picturesBefore; }, 15000))
        << "a snapshot in " << PictureFolder().toStdString();
    ScreenshotCheck::SavePng(Grab(), QStringLiteral("livetitle_%1").arg(skin));

    // Record: on, a few seconds, off; the file is there.
    QPushButton* record = button("btnLocalRecord");
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(xinput::Click(record));
    EXPECT_TRUE(PumpUntil([&] { return state->m_bRecord; }, 10000)) << "recording started";
    EXPECT_TRUE(record->isChecked());
    RecordOver(kPictures);
    ASSERT_TRUE(xinput::Click(record));
    EXPECT_TRUE(PumpUntil([&] { return !state->m_bRecord; }, 10000)) << "recording stopped";
    EXPECT_FALSE(record->isChecked());
    EXPECT_TRUE(PumpUntil(
        [&] {
            for (const QString& f : FilesIn(RecordFolder(), false))
                if (QFileInfo(f).size() > 10000)
                    return true;
            return false;
        },
        15000))
        << "a recording in " << RecordFolder().toStdString();

    // Sound on and off.
    QPushButton* audio = button("btnAudio");
    ASSERT_NE(audio, nullptr);
    ASSERT_TRUE(xinput::Click(audio));
    EXPECT_TRUE(PumpUntil([&] { return state->m_bSoundOn; }, 5000)) << "sound on";
    EXPECT_TRUE(audio->isChecked());
    ASSERT_TRUE(xinput::Click(audio));
    EXPECT_TRUE(PumpUntil([&] { return !state->m_bSoundOn; }, 5000)) << "sound off";
    EXPECT_FALSE(audio->isChecked());

    // Region zoom on and off.
    QPushButton* zoom = button("btnZoomIn");
    ASSERT_NE(zoom, nullptr);
    ASSERT_TRUE(xinput::Click(zoom));
    EXPECT_TRUE(PumpUntil([&] { return state->m_nMouseFunc == 2; }, 5000)) << "region zoom on";
    EXPECT_TRUE(zoom->isChecked());
    ASSERT_TRUE(xinput::Click(zoom));
    EXPECT_TRUE(PumpUntil([&] { return state->m_nMouseFunc != 2; }, 5000)) << "region zoom off";
    EXPECT_FALSE(zoom->isChecked());

    // The window's menu, opened by a right click on the picture and chosen with the pointer.
    auto entry = [](int code) {
        return [code](QMenu* menu) -> QAction* {
            for (QAction* a : menu->actions())
                if (a->data().isValid() && a->data().toInt() == code)
                    return a;
            return nullptr;
        };
    };
    EXPECT_TRUE(xinput::ChooseFromMenu(cell.center(), entry(3))) << "Region enlarge chosen";
    EXPECT_TRUE(PumpUntil([&] { return state->m_nMouseFunc == 2; }, 5000)) << "region zoom on from the menu";
    EXPECT_TRUE(xinput::ChooseFromMenu(cell.center(), entry(3))) << "Region enlarge chosen again";
    EXPECT_TRUE(PumpUntil([&] { return state->m_nMouseFunc != 2; }, 5000)) << "region zoom off from the menu";

    // Close: the video stops, and the window's pixels with it.
    ASSERT_TRUE(xinput::MoveTo(QPoint(1279, 1023)));
    ASSERT_TRUE(xinput::MoveTo(cell.center()));
    ASSERT_TRUE(PumpUntil([&] { return grid->TitleWindow() == window && title->isVisible(); }, 5000));
    QPushButton* close = button("btnclose");
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(xinput::Click(close));
    EXPECT_TRUE(PumpUntil([&] { return state->m_nPlayState == 0 && WindowOf(ipc, 0) < 0; }, 15000))
        << "the window closed";
    // Below the title, which stays over the window under the pointer.
    const QRect below = cell.adjusted(2, 24, -2, -2);
    QImage a;
    QImage b;
    EXPECT_TRUE(PumpUntil(
        [&] {
            a = Grab();
            Wait(600);
            b = Grab();
            return ChangedShare(a, b, below) == 0.0;
        },
        10000))
        << "the closed window's pixels stand still; changed share " << ChangedShare(a, b, below);
    ScreenshotCheck::SavePng(b, QStringLiteral("livetitle_closed_%1").arg(skin));
}

INSTANTIATE_TEST_SUITE_P(Skins, LiveTitle, ::testing::Values(kWhiteSkin, kDarkSkin),
                         [](const ::testing::TestParamInfo<SkinChoice>& info) {
                             return std::string(info.param.style == kDarkSkin.style ? "Dark" : "White");
                         });

}  // namespace
