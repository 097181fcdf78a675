// The live page's side panels on screen with the real main window over the logic layer, the
// staged adapters and the demo set of simulated devices: four NVR channels saved as a view come
// back after Close All by a double click on the view; the organization tree's menu logs the
// NVR out and in, synchronises its clock, opens all its channels in the main stream and adds a
// group; on the demo IPC the PTZ column's pad, zoom, preset and tour editor reach the device.
// The screen is saved under build/screenshots.

#include "PaintWatch.h"
#include "RoadKit.h"
#include "ScreenshotCheck.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidgetItem>

#include "mainframe/GuiCenter.h"
#include "mainframe/TabType.h"
#include "pages/liveview/LiveViewRules.h"
#include "pages/liveview/LiveViewWidget.h"
#include "pages/liveview/Organizationswnd.h"
#include "pages/liveview/PTZwnd.h"
#include "pages/liveview/SaveViewDialog.h"
#include "pages/liveview/Toollistdialog.h"
#include "pages/liveview/VideoGroupAddDialog.h"
#include "pages/liveview/ViewTreeWidget.h"
#include "store/XMLViewInfo.h"
#include "widgets/DeviceTreeWidget.h"
#include "widgets/PTZButtons.h"

using namespace roadkit;

namespace {

std::vector<std::string> NotesWith(const std::string& device, const std::string& part)
{
    std::vector<std::string> out;
    for (const std::string& n : devsim::Notes(device))
        if (n.find(part) != std::string::npos)
            out.push_back(n);
    return out;
}

class SidePanelsRoad : public RoadTest
{
protected:
    void SetUp() override
    {
        StartRoad();
        if (HasFatalFailure())
            return;
        CAppContext::GetInstance()->m_Settings.m_nPicture = 0;
        XMLViewInfo::SetFilePath(m_org + "/viewinfo.xml");
        // Play-all on first show leaves the demo devices to the test.
        CConfigStore* store = CConfigStore::GetInstance();
        std::vector<int> ids;
        for (CDeviceRecord* d = store->FirstDevice(); d; d = store->NextDevice()) {
            ids.push_back(d->ID);
            d->Release();
        }
        for (int id : ids) {
            CDeviceRecord* d = store->FindDeviceById(id);
            CDeviceRecord shown(*d);
            d->Release();
            shown.FirstPlay = true;
            store->ModifyDevice(id, shown);
        }
        CLiveViewWidget::SetMenuRunner([this](QMenu* menu) {
            if (!menu)
                return;
            for (QAction* a : menu->actions()) {
                if (a->data().toInt() == m_pick) {
                    a->trigger();
                    return;
                }
            }
            ADD_FAILURE() << "no entry " << m_pick;
        });
    }
    void TearDown() override
    {
        CLiveViewWidget::SetMenuRunner(nullptr);
        liveview::SetDialogHook(nullptr);
        RoadTest::TearDown();
    }
    int Playing() const
    {
        int n = 0;
        for (int i = 0; i < 75; ++i)
            n += CAppContext::GetInstance()->GetLiveWndState(0, i)->m_nPlayState == 1 ? 1 : 0;
        return n;
    }
    bool PlayingWindows(std::initializer_list<int> windows, int dev) const
    {
        for (int w : windows) {
            const CPlayWndInfo* s = CAppContext::GetInstance()->GetLiveWndState(0, w);
            if (s->m_nPlayState != 1 || s->m_nOpened != 1 || s->m_nDevID != dev)
                return false;
        }
        return true;
    }
    void Pick(COrganizationswnd* org, QTreeWidgetItem* item, int id)
    {
        m_pick = id;
        org->Tree()->setCurrentItem(item);
        org->slot_rightclick(org->Tree()->currentIndex());
    }
    // Decoded pictures differ from the idle background in many colours.
    static bool ShowsPicture(const QImage& shot, const QRect& cell)
    {
        return cell.isValid() && ScreenshotCheck::DistinctColours(shot, cell.adjusted(4, 24, -4, -4)) > 20;
    }
    int m_pick = 0;
};

TEST_F(SidePanelsRoad, ViewsTreeMenusAndPtzOnTheDemoDevices)
{
    const int nvr = DeviceIdByAddress("192.168.8.10");
    const int ipc = DeviceIdByAddress("192.168.8.11");
    ASSERT_NE(nvr, 0);
    ASSERT_NE(ipc, 0);
    FatherTabWidget* w = OpenMainWindow();
    w->OpenTabForRestore(TAB_LIVEVIEW);
    w->move(0, 0);
    w->resize(1280, 960);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 20000));
    auto* page = static_cast<CLiveViewWidget*>(CGuiCenter::GetInstance()->FindPage(TAB_LIVEVIEW, 0));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return page->isVisible(); }, 20000));
    ASSERT_TRUE(LoginAndWait(nvr, 60000));
    ASSERT_TRUE(LoginAndWait(ipc, 60000));
    COrganizationswnd* org = page->Organizations();
    CAppContext* ctx = CAppContext::GetInstance();
    page->setPageNum(4);
    ASSERT_TRUE(PumpUntil([&] { return roadkit::CellsShown(page->Grid(), 4); }, 20000)) << "four windows shown";

    // Open All MainStream fills the windows from the active one.
    ctx->m_UiState.m_nActiveWnd[0] = 0;
    Pick(org, org->DeviceItem(nvr), 310);
    ASSERT_TRUE(PumpUntil([&] { return PlayingWindows({0, 1, 2, 3}, nvr); }, 60000)) << Playing();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ctx->GetLiveWndState(0, i)->m_nStream, 1) << i;

    // A view group and the four windows saved as a view.
    liveview::SetDialogHook([](QDialog& d) {
        if (auto* g = qobject_cast<CVideoGroupAddDialog*>(&d)) {
            g->lineGroudName->setText("Road views");
            g->slot_btnAdd();
        } else if (auto* s = qobject_cast<CSaveViewDialog*>(&d)) {
            s->lineName->setText("Four NVR channels");
            s->cmbGroup->setCurrentIndex(s->cmbGroup->findText("Road views"));
            s->btnOk_click();
        }
        return d.result();
    });
    CViewTreeWidget* views = page->Views();
    views->slot_NewGroup_click();
    page->SaveCurrentView();
    liveview::SetDialogHook(nullptr);
    QFile viewFile(XMLViewInfo::FilePath());
    ASSERT_TRUE(viewFile.open(QIODevice::ReadOnly));
    const QByteArray xml = viewFile.readAll();
    viewFile.close();
    EXPECT_EQ(xml.count("<Wnd "), 4) << xml.constData();
    QProcess lint;
    lint.start("xmllint", {"--noout", XMLViewInfo::FilePath()});
    ASSERT_TRUE(lint.waitForFinished(30000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().constData();

    const auto groups = views->Tree()->findItems("Road views", Qt::MatchExactly);
    ASSERT_EQ(groups.size(), 1) << xml.constData() << " top items " << views->Tree()->topLevelItemCount();
    ASSERT_EQ(groups[0]->childCount(), 1);
    QTreeWidgetItem* viewItem = groups[0]->child(0);
    EXPECT_EQ(viewItem->text(0), "Four NVR channels");

    // Close All once the four open results are in (the operator sees the pictures first), then
    // the view plays the four windows again.
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (int ch = 0; ch < 4; ++ch) {
                ChannelPlayInfo play;
                const QByteArray key = QByteArray::number(nvr) + ":" + QByteArray::number(ch);
                if (!CConfigStore::GetInstance()->GetChannelPlayInfo(key, play) || play.Playing != 1)
                    return false;
            }
            return ctx->MailboxCount() == 0;
        },
        30000));
    const uint64_t shownBefore = Painted();
    ASSERT_TRUE(PumpUntil([&] { return Painted() >= shownBefore + 20; }, 30000))
        << "pictures painted " << Painted() - shownBefore;
    page->slot_closeAllWnd();
    ASSERT_TRUE(PumpUntil([&] { return Playing() == 0; }, 30000)) << Playing();
    page->btnView_click();
    views->Tree()->setCurrentItem(viewItem);
    views->OnNMDblclkTree(views->Tree()->currentIndex());
    ASSERT_TRUE(PumpUntil([&] { return PlayingWindows({0, 1, 2, 3}, nvr); }, 60000)) << Playing();
    // Close All stopped the four streams: each cell shows a picture once its stream, opened
    // again by the view, is decoded.
    const uint64_t before = Painted();
    ASSERT_TRUE(PumpUntil([&] { return Painted() >= before + 20; }, 30000));
    QImage shot;
    PumpUntil(
        [&] {
            // Each grab after a few more painted pictures.
            const uint64_t last = Painted();
            PumpUntil([&] { return Painted() >= last + 4; }, 10000);
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
            for (int i = 0; i < 4; ++i)
                if (!ShowsPicture(shot, CellOnScreen(page->Grid(), i)))
                    return false;
            return true;
        },
        60000);
    EXPECT_FALSE(ScreenshotCheck::SavePng(shot, "liveview_saved_view").isEmpty());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(ShowsPicture(shot, CellOnScreen(page->Grid(), i))) << "cell " << i;
    EXPECT_TRUE(views->isVisible());
    const QRect treeRect(views->Tree()->mapToGlobal(QPoint(0, 0)), views->Tree()->size());
    EXPECT_GT(ScreenshotCheck::DistinctColours(shot, treeRect), 2) << "the tree shows its group and view";
    page->btnView_click();

    // Logout and login from the menu.
    const qint64 onlineIcon = org->DeviceItem(nvr)->icon(0).cacheKey();
    Pick(org, org->DeviceItem(nvr), 331);
    ASSERT_TRUE(PumpUntil([&] { return State(nvr) == DEVSTATE_LOGGED_OUT; }, 30000));
    ASSERT_TRUE(PumpUntil([&] { return org->DeviceItem(nvr)->childCount() == 0; }, 30000))
        << "channels gone";
    EXPECT_TRUE(PumpUntil([&] { return Playing() == 0; }, 30000));
    EXPECT_TRUE(PumpUntil([&] { return org->DeviceItem(nvr)->icon(0).cacheKey() != onlineIcon; }, 30000))
        << "offline icon";
    Pick(org, org->DeviceItem(nvr), 330);
    ASSERT_TRUE(PumpUntil([&] { return State(nvr) == DEVSTATE_LOGGED_IN; }, 60000));
    ASSERT_TRUE(PumpUntil([&] { return org->DeviceItem(nvr)->childCount() >= 4; }, 30000));
    EXPECT_TRUE(PumpUntil([&] { return org->DeviceItem(nvr)->icon(0).cacheKey() == onlineIcon; }, 30000))
        << "online icon again";

    // Sync time: the NVR notes its clock.
    devsim::ClearNotes();
    Pick(org, org->DeviceItem(nvr), 301);
    EXPECT_TRUE(PumpUntil([&] { return !NotesWith("NORV00000001", "clock").empty(); }, 30000));

    // Add Group: every page's tree and data.xml.
    COrganizationswnd second(1);
    liveview::SetDialogHook([](QDialog& d) {
        auto& g = static_cast<CVideoGroupAddDialog&>(d);
        g.lineGroudName->setText("Road depot");
        g.slot_btnAdd();
        return 0;
    });
    m_pick = 322;
    org->slot_RClickAddGroup();
    liveview::SetDialogHook(nullptr);
    const int depot = CConfigStore::GetInstance()->FindOrgIdByName("Road depot");
    ASSERT_NE(depot, 0);
    EXPECT_NE(org->FindOrgItem(nullptr, depot), nullptr);
    EXPECT_NE(second.FindOrgItem(nullptr, depot), nullptr);
    QFile data(m_org + "/data.xml");
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_TRUE(data.readAll().contains("OrgName=\"Road depot\""));

    // PTZ on the IPC in the active window.
    page->slot_closeAllWnd();
    ASSERT_TRUE(PumpUntil([&] { return Playing() == 0; }, 30000));
    ctx->m_UiState.m_nActiveWnd[0] = 0;
    Pick(org, org->DeviceItem(ipc), 307);
    ASSERT_TRUE(PumpUntil([&] { return PlayingWindows({0}, ipc); }, 60000));
    ctx->m_UiState.m_nActiveWnd[0] = 0;
    CPTZwnd* ptz = page->Ptz();
    page->btnPTZ_click();
    ptz->RefreshForWindow(0);
    devsim::ClearNotes();
    const std::string cam = "NORV00000002";
    emit ptz->btnptz->m_btnUp->sig_btnClick(0, 0);
    emit ptz->btnptz->m_btnUp->sig_btnClick(0, 1);
    ASSERT_TRUE(PumpUntil([&] { return NotesWith(cam, "ptz").size() >= 2; }, 30000));
    QTest::mousePress(ptz->btnZoomInc, Qt::LeftButton);
    QTest::mouseRelease(ptz->btnZoomInc, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return NotesWith(cam, "ptz").size() >= 4; }, 30000));
    ptz->comPrewset->setCurrentIndex(2);
    ptz->btnPrewsetSet->click();
    ptz->linePrewset->setText("Door");
    ptz->btnPrewsetSave->click();
    ASSERT_TRUE(PumpUntil([&] { return NotesWith(cam, "ptz").size() >= 5; }, 30000));
    ptz->btnPrewsetLocate->click();
    ASSERT_TRUE(PumpUntil([&] { return NotesWith(cam, "ptz").size() >= 6; }, 30000));

    // A three-point tour written by the editor.
    const QByteArray camKey = QByteArray::number(ipc) + ":0";
    int opened = 0;
    liveview::SetDialogHook([&](QDialog& d) {
        auto& ed = static_cast<CToollistdialog&>(d);
        ++opened;
        if (opened == 2) {
            // Reopened: the three points come from the store.
            EXPECT_EQ(ed.TourTable(1)->rowCount(), 3);
            return 0;
        }
        // The rows are written and OK pressed with no event handled between them, so the
        // read of the channel's tours the editor sent as it opened cannot answer in between (on
        // this camera the read fails: its adapter cannot read tours).
        QTableWidget* t = ed.TourTable(1);
        t->setRowCount(0);
        ed.AppendDefaultRow(t);
        ed.AppendDefaultRow(t);
        ed.AppendDefaultRow(t);
        for (int r = 0; r < 3; ++r) {
            t->item(r, 0)->setText(QString::number(r + 1));
            t->item(r, 1)->setText(QString::number(10 + r));
        }
        ed.btnOk_click();
        return 0;
    });
    ptz->comTour->setCurrentIndex(0);
    ptz->btnTourCruise->click();
    ASSERT_TRUE(PumpUntil([&] { return NotesWith(cam, "ptz").size() >= 10; }, 30000));
    // The device's answers to the writes put the three points in the store the editor reopens from.
    EXPECT_TRUE(PumpUntil([&] {
        QList<PtzPoint> points;
        CConfigStore::GetInstance()->GetTourPoints(camKey, 1, points);
        return points.size() == 3;
    }, 30000)) << "the tour's points stored";
    ptz->btnTourCruise->click();
    liveview::SetDialogHook(nullptr);
    EXPECT_EQ(opened, 2);

    const auto notes = NotesWith(cam, "ptz");
    ASSERT_GE(notes.size(), 10u);
    // In order, with the values the adapter makes of the page's speed 8 (the pad's first value
    // halved and one added), the preset number, and tour 1's points (preset, dwell).
    const std::vector<std::string> expected = {
        "ptz ch=0 cmd=0 5 8 0 stop=0",  "ptz ch=0 cmd=0 5 8 0 stop=1",  "ptz ch=0 cmd=9 8 0 0 stop=0",
        "ptz ch=0 cmd=9 8 0 0 stop=1",  "ptz ch=0 cmd=17 3 0 0 stop=0", "ptz ch=0 cmd=19 3 0 0 stop=0",
        "ptz ch=0 cmd=30 1 0 0 stop=0", "ptz ch=0 cmd=26 1 1 10 stop=0", "ptz ch=0 cmd=26 1 2 11 stop=0",
        "ptz ch=0 cmd=26 1 3 12 stop=0",
    };
    EXPECT_EQ(notes, expected);
    EXPECT_TRUE(painttest::Repainted(w));
    ScreenshotCheck::SavePng(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), "liveview_ptz_panel");
    w->hide();
}

}  // namespace
