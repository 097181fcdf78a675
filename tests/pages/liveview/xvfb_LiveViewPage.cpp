// The live view page on screen over the real logic layer, the staged adapters and the demo set of
// simulated devices: every demo device logs in, the page's play-all opens each channel in a free
// window, and the cells show decoded, moving pictures while free cells keep the idle background.
// Then a double-clicked channel plays in the active window and the next becomes active,
// a snapshot is written as a JPEG, and an exchange swaps two pictures. The screen is
// saved under build/screenshots.

#include "RoadKit.h"
#include "ScreenshotCheck.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTreeWidgetItem>

#include <vector>

#include <dlfcn.h>

#include "core/InitLanguage.h"
#include "logic/LogicMdl.h"
#include "logic/LoginDeviceMdl.h"
#include "mainframe/MonitorHandle.h"
#include "pages/liveview/LiveViewRules.h"
#include "pages/liveview/LiveViewWidget.h"
#include "pages/liveview/Organizationswnd.h"
#include "platform/devsim/DevSim.h"
#include "store/RecordFileIndex.h"
#include "widgets/DeviceTreeWidget.h"

using namespace roadkit;

namespace {

class LiveViewOnScreen : public roadkit::RoadTest
{
protected:
    void SetUp() override
    {
        StartRoad();
        CAppContext::GetInstance()->m_Settings.m_nPicture = 0;
    }
    void TearDown() override
    {
        m_page.reset();
        RoadTest::TearDown();
    }
    static QImage Grab() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32); }

    std::unique_ptr<CLiveViewWidget> m_page;
};

TEST_F(LiveViewOnScreen, PlayAllShowsDecodedPicturesOfTheDemoDevices)
{
    CConfigStore* store = CConfigStore::GetInstance();
    std::vector<int> ids;
    int channels = 0;
    for (CDeviceRecord* d = store->FirstDevice(); d; d = store->NextDevice()) {
        ids.push_back(d->ID);
        channels += d->TotalChannel;
        d->Release();
    }
    ASSERT_GE(ids.size(), 3u);
    // One recorder has been shown before: play all leaves its channels for the operator.
    int held = 0;
    for (int id : ids) {
        CDeviceRecord* d = store->FindDeviceById(id);
        if (!held && d->DevType == 1 && d->TotalChannel >= 2 && d->DevFac != 0) {
            held = id;
            channels -= d->TotalChannel;
            CDeviceRecord shown(*d);
            shown.FirstPlay = true;
            store->ModifyDevice(id, shown);
        }
        d->Release();
    }
    ASSERT_NE(held, 0);

    OpenMainWindow(FatherTabWidget::Build::BridgeOnly);
    for (int id : ids)
        CMonitorHandle::GetInstance()->LoginDevice(id);
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (int id : ids)
                if (store->GetDeviceState(id) != DEVSTATE_LOGGED_IN)
                    return false;
            return true;
        },
        60000));

    m_page = std::make_unique<CLiveViewWidget>(0);
    m_page->setWindowTitle("Live view");
    m_page->resize(1260, 900);
    m_page->move(5, 5);
    m_page->setPageNum(16);   // room for every demo channel on the first page of windows
    m_page->show();
    CAppContext* ctx = CAppContext::GetInstance();
    auto playing = [&] {
        int n = 0;
        for (int i = 0; i < 75; ++i)
            n += ctx->GetLiveWndState(0, i)->m_nPlayState == 1 ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(PumpUntil([&] { return playing() == channels; }, 30000))
        << playing() << " of " << channels << "; device items "
        << (m_page->Organizations()->RootItem() ? m_page->Organizations()->RootItem()->childCount() : -1);
    CVistrel* grid = m_page->Grid();
    EXPECT_GE(grid->WindowsPerPage(), channels);
    // Pictures arrive once streams are decoded and painted by the player.
    EXPECT_TRUE(PumpUntil(
        [&] {
            int painted = 0;
            for (int p = 0; p < CDecodeChannelPool::MAX_CHANNELS; ++p)
                painted += PaintedOn(p) >= 5 ? 1 : 0;
            return painted >= 2;
        },
        30000))
        << PaintedOn(0) << " " << PaintedOn(1) << " " << PaintedOn(2);
    // The first grab once every playing window shows a picture: the moves are judged from it.
    QImage first;
    EXPECT_TRUE(PumpUntil(
        [&] {
            first = Grab();
            for (int i = 0; i < channels; ++i)
                if (ScreenshotCheck::DistinctColours(first, CellOnScreen(grid, i)) <= 200)
                    return false;
            return true;
        },
        60000))
        << "every playing window shows a picture";
    // A port starved of CPU may leave its window's picture still for a second or more: each
    // playing window must change within a deadline a starved window meets.
    std::vector<int> windows;
    for (int i = 0; i < channels; ++i)
        windows.push_back(i);
    QImage shot;
    const std::vector<bool> changed = CellsChangeFrom(first, grid, windows, 20000, [] { return Grab(); }, &shot);
    ASSERT_FALSE(ScreenshotCheck::SavePng(shot, "liveview_play_all").isEmpty());

    COrganizationswnd* org = m_page->Organizations();
    for (int id : ids) {
        QTreeWidgetItem* item = org->DeviceItem(id);
        ASSERT_NE(item, nullptr) << id;
        const int kind = item->data(0, COrganizationswnd::kIconKindRole).toInt();
        // Online; a camera whose channel plays shows the playing picture.
        const qint64 key = item->icon(0).cacheKey();
        EXPECT_TRUE(key == ctx->GetTreeIcon(kind, 0).cacheKey() || (kind == 3 && key == ctx->GetTreeIcon(3, 2).cacheKey()))
            << "device " << id << " online";
        EXPECT_NE(key, ctx->GetTreeIcon(kind, 1).cacheKey()) << "device " << id;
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

    // A double-clicked channel plays in the active window; the next one becomes active.
    const int free = channels;
    ASSERT_LT(free + 1, grid->WindowsPerPage());
    grid->SetActiveWnd(free);
    const int dev = held;
    QTreeWidgetItem* channel0 = nullptr;
    QTreeWidgetItem* devItem = org->DeviceItem(dev);
    for (int i = 0; devItem && i < devItem->childCount(); ++i) {
        OrgTreeNode* n = COrganizationswnd::NodeOf(devItem->child(i));
        if (n && n->kind == 2 && n->channel == 0)
            channel0 = devItem->child(i);
    }
    ASSERT_NE(channel0, nullptr);
    org->Tree()->setCurrentItem(channel0);
    org->OnNMDblclkTree1(org->Tree()->currentIndex());
    EXPECT_TRUE(PumpUntil([&] { return ctx->GetLiveWndState(0, free)->m_nPlayState == 1; }, 10000));
    EXPECT_EQ(ctx->m_UiState.m_nActiveWnd[0], free + 1);

    // A snapshot of that window becomes a JPEG, once it shows a picture.
    EXPECT_TRUE(PumpUntil([&] { return ScreenshotCheck::DistinctColours(Grab(), CellOnScreen(grid, free)) > 200; }, 30000))
        << "window " << free << " shows a picture";
    m_page->SnapshotWnd(*ctx->GetLiveWndState(0, free));
    const QString folder = PictureFolder();
    QString written;
    EXPECT_TRUE(PumpUntil(
        [&] {
            const QStringList files = QDir(folder).entryList({"*.jpg"}, QDir::Files);
            if (files.isEmpty())
                return false;
            written = folder + "/" + files.first();
            return QImage(written).width() > 0;
        },
        15000))
        << folder.toStdString();

    // An exchange swaps two pictures.
    CPlayWndInfo* a = ctx->GetLiveWndState(0, 0);
    const int other = 1;
    CPlayWndInfo* b = ctx->GetLiveWndState(0, other);
    const int devA = a->m_nDevID, chA = a->m_nChannel, devB = b->m_nDevID, chB = b->m_nChannel;
    m_page->slot_ExchangeDisplay(0, other);
    EXPECT_TRUE(PumpUntil(
        [&] { return a->m_nDevID == devB && a->m_nChannel == chB && b->m_nDevID == devA && b->m_nChannel == chA; },
        10000))
        << a->m_nDevID << ":" << a->m_nChannel;
    // Both pictures continue in their new windows.
    QImage after;
    const bool moved = PumpUntil(
        [&] {
            after = Grab();
            return ScreenshotCheck::DistinctColours(after, CellOnScreen(grid, other)) > 200
                   && ScreenshotCheck::DistinctColours(after, CellOnScreen(grid, 0)) > 200;
        },
        10000);
    ScreenshotCheck::SavePng(after, "liveview_exchanged");
    EXPECT_GT(ScreenshotCheck::DistinctColours(after, CellOnScreen(grid, free)), 200) << "window " << free;
    EXPECT_TRUE(moved) << "window 0 shows the moved picture";
    QImage later;
    const std::vector<bool> still = CellsChangeFrom(after, grid, {0, other}, 20000, [] { return Grab(); }, &later);
    EXPECT_TRUE(still[0]) << "window 0 still moves: changed share " << ChangedShare(after, later, CellOnScreen(grid, 0));
    EXPECT_TRUE(still[1]) << "window " << other << " still moves: changed share "
                          << ChangedShare(after, later, CellOnScreen(grid, other));
}

}  // namespace
