// Under a virtual X display, in-process with the real main window, the logic layer, the staged
// NorvSDK and the simulated devices on a copy of the demo organization: Auto Search lists the two
// LAN-visible devices the demo device list lacks; Modify gives one a new address, mask and
// gateway, the simulated device answers there and a new search lists it so; both are added with
// login settings and show online. The device list exported from the demo stage and imported into
// an empty one recreates its devices. The demo NVR's configuration tab shows the configuration
// library's pages with its channel count and a decoded preview, and a channel name written there
// reads back from the device. PNGs of the search dialog and the configuration page go under
// build/screenshots.

#include "PaintWatch.h"
#include "RoadKit.h"

#include "../../core/ScreenshotCheck.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>

#include <arpa/inet.h>

#include <map>
#include <set>

#include "core/WindowState.h"
#include "mainframe/GuiCenter.h"
#include "mainframe/TabType.h"
#include "pages/devices/DeviceConfig.h"
#include "pages/devices/DeviceListDialogs.h"
#include "pages/devices/DeviceLoginDialog.h"
#include "pages/devices/DeviceModifyDialog.h"
#include "pages/devices/DeviceRules.h"
#include "pages/devices/DeviceSearchDialog.h"
#include "pages/devices/DevicesWidget.h"
#include "pages/devices/LanDialogHooks.h"
#include "platform/devsim/DevConfig.h"
#include "widgets/LineEdits.h"
#include "widgets/PortTable.h"

using namespace roadkit;

namespace {

// The demo set's LAN devices that the demo organization does not hold.
struct Spare {
    const char* address;
    const char* password;
};
const Spare kSpareIpc{"192.168.8.12", "123456"};
const Spare kSpareDvr{"192.168.8.13", "open sesame"};

int RowOfAddress(const QTableWidget* t, int column, const QString& address)
{
    for (int r = 0; r < t->rowCount(); ++r)
        if (t->item(r, column) && t->item(r, column)->text() == address)
            return r;
    return -1;
}

QStringList Addresses(const QTableWidget* t)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        if (t->item(r, 1))
            out << t->item(r, 1)->text();
    out.sort();
    return out;
}

class LanRoad : public RoadTest
{
protected:
    void SetUp() override
    {
        StartRoad();
        UseRoadHooks();
    }
    void TearDown() override
    {
        lanui::SetTellHook(nullptr);
        lanui::SetHintHook(nullptr);
        lanui::SetRunHook(nullptr);
        RoadTest::TearDown();
    }
    // Message boxes are answered with OK and kept, modal runs go to onRun (the configuration
    // module searches and configures over the road's adapters, as the road sets it).
    void UseRoadHooks()
    {
        lanui::SetTellHook([this](QWidget*, const QString& text, bool) {
            told.push_back(text);
            return 1;
        });
        lanui::SetHintHook([this](QWidget*, const QString& text) { hints.push_back(text); });
        lanui::SetRunHook([this](QDialog& dlg) { return onRun ? onRun(dlg) : 0; });
    }
    CDevicesWidget* OpenDevicePage()
    {
        OpenMainWindow();
        m_wnd->resize(1280, 760);
        m_wnd->move(0, 0);
        m_wnd->show();
        m_wnd->slot_TabOpen(TAB_DEVICES);
        CDevicesWidget* page = CGuiCenter::GetInstance()->GetDevicesWidget();
        if (page)
            EXPECT_TRUE(painttest::RepaintedShowing(page, [page] { return page->isVisible(); }))
                << "the device page is shown";
        return page;
    }
    // Opens the search dialog from the page and waits for its first search to end.
    CDeviceSearchDialog* OpenSearch(CDevicesWidget* page)
    {
        page->Form().btnAutoSearch->click();
        auto* dlg = page->findChild<CDeviceSearchDialog*>();
        if (!dlg)
            return nullptr;
        dlg->move(60, 60);
        // All adapters, so every maker's answer counts.
        dlg->cmbDeviceModel->setCurrentIndex(0);
        dlg->btnRefresh->click();
        WaitSearch(dlg);
        return dlg;
    }
    static bool WaitSearch(CDeviceSearchDialog* dlg)
    {
        return PumpUntil([dlg] {
            return dlg->ExpectedAnswers() > 0 && dlg->ReceivedAnswers() >= dlg->ExpectedAnswers() && dlg->isEnabled();
        }, 90000);
    }
    static bool Online(CDevicesWidget* page, const char* address)
    {
        const int id = DeviceIdByAddress(address);
        if (id <= 0 || State(id) != DEVSTATE_LOGGED_IN)
            return false;
        const QTableWidget* t = page->Form().tableAll;
        const int row = RowOfAddress(t, 2, QString::fromUtf8(address));
        return row >= 0 && t->item(row, 8) && t->item(row, 8)->data(Qt::UserRole).toInt() == devicerules::kFrameOnline;
    }
    // Ticks only the row of the address and adds it with these login settings.
    int AddRow(CDeviceSearchDialog* dlg, const char* address, const char* password)
    {
        for (int r = 0; r < dlg->tableAuto->rowCount(); ++r)
            dlg->tableAuto->item(r, 0)->setCheckState(dlg->tableAuto->item(r, 1)->text() == QLatin1String(address)
                                                          ? Qt::Checked
                                                          : Qt::Unchecked);
        onRun = [password](QDialog& d) {
            auto* login = qobject_cast<CDeviceLogindialog*>(&d);
            if (!login)
                return 0;
            login->lineUserName->setText(QStringLiteral("admin"));
            login->linePassword->setText(QString::fromUtf8(password));
            login->btnOk->click();
            return login->result();
        };
        return dlg->AddCheckedDevices();
    }

    std::vector<QString> told;
    std::vector<QString> hints;
    std::function<int(QDialog&)> onRun;
};

TEST_F(LanRoad, SearchModifyAndAddBringTheSpareDevicesOnline)
{
    ASSERT_TRUE(m_mgr->GetDeviceSdk(0)) << "NorvSDK is staged";
    CDevicesWidget* page = OpenDevicePage();
    ASSERT_NE(page, nullptr);
    CDeviceSearchDialog* dlg = OpenSearch(page);
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return dlg->tableAuto->rowCount() >= 2; }, 30000))
        << "answers " << dlg->ReceivedAnswers() << "/" << dlg->ExpectedAnswers();
    // Only the two devices the store lacks, each once; the count label agrees.
    EXPECT_EQ(Addresses(dlg->tableAuto), QStringList({kSpareIpc.address, kSpareDvr.address}));
    EXPECT_EQ(dlg->labnum->text(), QString::number(dlg->tableAuto->rowCount()));
    const int ipcRow = RowOfAddress(dlg->tableAuto, 1, QString::fromUtf8(kSpareIpc.address));
    ASSERT_GE(ipcRow, 0);
    EXPECT_EQ(dlg->tableAuto->item(ipcRow, 5)->text(), QStringLiteral("6036"));
    EXPECT_EQ(dlg->tableAuto->item(ipcRow, 4)->text(), QStringLiteral("00:18:ae:00:00:04"));
    // The found devices on screen, once the dialog has painted them (a slow machine paints late).
    QImage searchShot;
    EXPECT_TRUE(PumpUntil([&] {
        searchShot = Grab(dlg);
        return ScreenshotCheck::DistinctColours(searchShot, searchShot.rect()) > 20;
    }, 20000)) << "distinct colours: " << ScreenshotCheck::DistinctColours(searchShot, searchShot.rect());
    EXPECT_FALSE(ScreenshotCheck::SavePng(searchShot, "lan_search_found").isEmpty());
    // The result columns share the list's width: nothing to scroll sideways.
    EXPECT_EQ(0, dlg->tableAuto->horizontalScrollBar()->maximum())
        << "columns " << dlg->tableAuto->horizontalHeader()->length() << " px in a view of "
        << dlg->tableAuto->viewport()->width();
    {
        // The stopped spinner leaves the result list as it is: no square where it spun.
        QWidget* spinner = dlg->findChild<QWidget*>(QStringLiteral("waiting"));
        ASSERT_NE(spinner, nullptr);
        const QRect at(spinner->mapTo(dlg, QPoint(0, 0)), spinner->size());
        EXPECT_EQ(QColor(searchShot.pixel(at.center())).name(), QColor(searchShot.pixel(at.left() - 12, at.center().y())).name())
            << "the spinner's place differs from the list beside it";
        // Modify is drawn like Refresh beside it (frame and face), not under a stretched picture.
        auto pixelOf = [&](QWidget* b, QPoint p) { return QColor(searchShot.pixel(b->mapTo(dlg, p))).name(); };
        for (const QPoint p : {QPoint(0, dlg->btnRefresh->height() / 2), QPoint(dlg->btnRefresh->width() / 2, 1)})
            EXPECT_EQ(pixelOf(dlg->btnModify, p), pixelOf(dlg->btnRefresh, p)) << p.x() << "," << p.y();
    }

    // Modify: the DVR gets a new address, mask and gateway over the LAN.
    const int dvrRow = RowOfAddress(dlg->tableAuto, 1, QString::fromUtf8(kSpareDvr.address));
    ASSERT_GE(dvrRow, 0);
    dlg->tableAuto->setCurrentCell(dvrRow, 1);
    onRun = [](QDialog& d) {
        auto* m = qobject_cast<CDeviceModifyDialog*>(&d);
        if (!m)
            return 0;
        m->lineUsername->setText(QStringLiteral("admin"));
        m->linePassword->setText(QString::fromUtf8(kSpareDvr.password));
        m->lineNewIP->setText(QStringLiteral("192.168.9.53"));
        m->lineSubMask->setText(QStringLiteral("255.255.0.0"));
        m->lineGateWay->setText(QStringLiteral("192.168.9.1"));
        m->linePort->setText(QStringLiteral("7036"));
        m->btnOk->click();
        return m->result();
    };
    dlg->btnModify->click();
    ASSERT_TRUE(PumpUntil([&] { return devsim::FindByAddress("norv", "192.168.9.53", 7036) != nullptr; }, 30000))
        << "the simulated DVR moved";
    auto moved = devsim::FindByAddress("norv", "192.168.9.53", 7036);
    EXPECT_EQ(moved->mask, "255.255.0.0");
    EXPECT_EQ(moved->gateway, "192.168.9.1");
    EXPECT_EQ(devsim::FindByAddress("norv", kSpareDvr.address, 6036), nullptr);
    EXPECT_TRUE(PumpUntil([&] { return RowOfAddress(dlg->tableAuto, 1, QStringLiteral("192.168.9.53")) >= 0; }, 30000))
        << "the row follows the change";

    // A new search lists it at its new address with the new mask and gateway.
    dlg->btnRefresh->click();
    ASSERT_TRUE(WaitSearch(dlg));
    EXPECT_EQ(Addresses(dlg->tableAuto), QStringList({kSpareIpc.address, QStringLiteral("192.168.9.53")}));
    KX_SEARCH_DEVICE_INFO found;
    std::memset(&found, 0, sizeof found);
    std::strcpy(found.IpAddr, "192.168.9.53");
    ASSERT_EQ(0, CConfigStore::GetInstance()->FindSearchResultByAddress(found));
    in_addr mask{}, gateway{};
    inet_pton(AF_INET, "255.255.0.0", &mask);
    inet_pton(AF_INET, "192.168.9.1", &gateway);
    EXPECT_EQ(found.NetCommon.NetMask, mask.s_addr);
    EXPECT_EQ(found.NetCommon.Gateway, gateway.s_addr);
    EXPECT_EQ(found.Port, 7036);

    // Each added with its own login settings: both log in and show online.
    EXPECT_EQ(1, AddRow(dlg, kSpareIpc.address, kSpareIpc.password));
    EXPECT_EQ(1, AddRow(dlg, "192.168.9.53", kSpareDvr.password));
    EXPECT_EQ(dlg->tableAuto->rowCount(), 0);
    ASSERT_TRUE(PumpUntil([&] { return Online(page, kSpareIpc.address) && Online(page, "192.168.9.53"); }, 60000))
        << "states " << State(DeviceIdByAddress(kSpareIpc.address)) << " " << State(DeviceIdByAddress("192.168.9.53"));
    dlg->close();
    // The window where the dialog was, with the devices online, once it has painted.
    EXPECT_TRUE(painttest::Repainted(m_wnd.get()));
    EXPECT_FALSE(ScreenshotCheck::SavePng(Grab(m_wnd.get()), "lan_search_added_online").isEmpty());
}

TEST_F(LanRoad, ExportImportedIntoAnEmptyStageRecreatesTheDevices)
{
    CDevicesWidget* page = OpenDevicePage();
    ASSERT_NE(page, nullptr);
    struct Kept {
        std::string name;
        int fac, port;
        std::string user;
    };
    std::map<std::string, Kept> before;
    CConfigStore* store = CConfigStore::GetInstance();
    for (CDeviceRecord* r = store->FirstDevice(); r; r = store->NextDevice()) {
        before[r->Adress] = {r->DevName, r->DevFac, r->Port, r->UserName};
        r->Release();
    }
    ASSERT_GE(before.size(), 5u);
    const QString file = m_files.filePath("devices-export.xml");
    onRun = [&](QDialog& d) {
        auto* e = qobject_cast<CDeviceExport*>(&d);
        if (!e)
            return 0;
        e->lineLocalPath->setText(file);
        e->btnBackup->click();
        return e->result();
    };
    page->Form().btnBackup->click();
    ASSERT_TRUE(QFileInfo::exists(file)) << "told: " << (told.empty() ? "" : told.back().toStdString());
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file});
    ASSERT_TRUE(lint.waitForFinished(30000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().constData();

    // An empty stage: the export brings every device back, and the NVR logs in with the
    // password the file carried.
    RoadTest::TearDown();
    RoadOptions empty;
    empty.store = RoadOptions::Store::Scratch;
    StartRoad(empty);
    ASSERT_FALSE(HasFatalFailure());
    UseRoadHooks();
    page = OpenDevicePage();
    ASSERT_NE(page, nullptr);
    store = CConfigStore::GetInstance();
    {
        CDeviceRecord* first = store->FirstDevice();
        EXPECT_EQ(first, nullptr) << "the stage starts empty";
        if (first)
            first->Release();
    }
    told.clear();
    onRun = [&](QDialog& d) {
        auto* i = qobject_cast<CDeviceImport*>(&d);
        if (!i)
            return 0;
        i->tabDeviceImport->setCurrentIndex(0);
        i->lineLocalPath->setText(file);
        i->btnImport->click();
        return i->result();
    };
    page->Form().btnImport->click();
    std::map<std::string, Kept> after;
    for (CDeviceRecord* r = store->FirstDevice(); r; r = store->NextDevice()) {
        after[r->Adress] = {r->DevName, r->DevFac, r->Port, r->UserName};
        r->Release();
    }
    ASSERT_EQ(after.size(), before.size());
    for (const auto& b : before) {
        auto it = after.find(b.first);
        ASSERT_NE(it, after.end()) << b.first;
        EXPECT_EQ(it->second.name, b.second.name) << b.first;
        EXPECT_EQ(it->second.fac, b.second.fac) << b.first;
        EXPECT_EQ(it->second.port, b.second.port) << b.first;
        EXPECT_EQ(it->second.user, b.second.user) << b.first;
    }
    EXPECT_GE(RowOfAddress(page->Form().tableAll, 2, QStringLiteral("192.168.8.10")), 0);
    const int nvr = DeviceIdByAddress("192.168.8.10");
    ASSERT_GT(nvr, 0);
    EXPECT_TRUE(LoginAndWait(nvr, 60000)) << "state " << State(nvr);
}

TEST_F(LanRoad, ConfigurationTabShowsTheLibraryPagesOverTheDevice)
{
    CDevicesWidget* page = OpenDevicePage();
    ASSERT_NE(page, nullptr);
    const int nvr = DeviceIdByAddress("192.168.8.10");
    ASSERT_GT(nvr, 0);
    ASSERT_TRUE(LoginAndWait(nvr, 60000));
    m_wnd->OpenDeviceConfigTab(nvr);
    CDeviceConfig* cfg = CGuiCenter::GetInstance()->GetDeviceConfig();
    ASSERT_NE(cfg, nullptr);
    cfg->slot_currentCHNNL(nvr, 0, 0);
    auto* summary = cfg->findChild<QLabel*>(QStringLiteral("cfgSummary"));
    auto* info = cfg->findChild<QLabel*>(QStringLiteral("cfgInfo"));
    auto* tabs = cfg->findChild<QTabWidget*>(QStringLiteral("cfgTabs"));
    auto* channel = cfg->findChild<QComboBox*>(QStringLiteral("cfgChannel"));
    auto* name = cfg->findChild<QLineEdit*>(QStringLiteral("cfgChannelName"));
    auto* save = cfg->findChild<QPushButton*>(QStringLiteral("cfgSave"));
    ASSERT_TRUE(summary && info && tabs && channel && name && save);
    ASSERT_TRUE(PumpUntil([&] { return !info->text().isEmpty(); }, 30000)) << "the device information page reads";
    int channels = 0;
    {
        CDeviceRecord* d = CConfigStore::GetInstance()->FindDeviceById(nvr);
        ASSERT_NE(d, nullptr);
        channels = d->TotalChannel + d->DigitChannel;
        d->Release();
    }
    ASSERT_GT(channels, 0);
    EXPECT_TRUE(summary->text().contains(QString::number(channels))) << summary->text().toStdString();
    EXPECT_EQ(channel->count(), channels);
    EXPECT_EQ(name->text(), QStringLiteral("Gate")) << "channel 1's name as the device holds it";

    // A channel name written on the channel page reaches the device and reads back from it.
    tabs->setCurrentIndex(2);
    name->setText(QStringLiteral("Front gate"));
    devsim::ClearConfigCalls();
    save->click();
    auto* result = cfg->findChild<QLabel*>(QStringLiteral("cfgChannelResult"));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->text(), QStringLiteral("Saved"));
    bool setReached = false;
    for (const devsim::ConfigCall& c : devsim::ConfigCalls("NORV00000001"))
        setReached = setReached || c.op == "set";
    EXPECT_TRUE(setReached) << "the write reached the simulated device";
    name->clear();
    emit channel->activated(0);
    EXPECT_EQ(name->text(), QStringLiteral("Front gate"));

    // The preview page plays the first channel in the library's surface.
    tabs->setCurrentIndex(3);
    auto* start = cfg->findChild<QPushButton*>(QStringLiteral("cfgPreviewStart"));
    auto* surface = cfg->findChild<QWidget*>(QStringLiteral("cfgPreviewSurface"));
    ASSERT_TRUE(start && surface);
    const uint64_t paintedBefore = Painted(256);
    start->click();
    auto figures = [this] {
        uint64_t decoded = 0, handed = 0, notShown = 0;
        for (int port = 0; port < 256 && m_stats; ++port) {
            livetest::PlayerStats s;
            std::memset(&s, 0, sizeof s);
            if (m_stats(port, &s)) {
                decoded += s.decoded;
                handed += s.handedToWindow;
                notShown += s.notShown;
            }
        }
        return QStringLiteral("decoded %1 handed %2 not shown %3").arg(decoded).arg(handed).arg(notShown).toStdString();
    };
    ASSERT_TRUE(PumpUntil([&] { return Painted(256) > paintedBefore + 10; }, 60000))
        << "the preview decodes pictures: " << figures() << " surface visible " << surface->isVisible() << " win " << surface->winId() << " bound "
        << CAppContext::GetInstance()->GetConfigWndState()->m_hWnd << " found "
        << (QWidget::find(surface->winId()) == surface);
    QImage shot;
    const QRect area(surface->mapTo(m_wnd.get(), QPoint(0, 0)), surface->size());
    EXPECT_TRUE(PumpUntil([&] {
        shot = Grab(m_wnd.get());
        return ScreenshotCheck::DistinctColours(shot, area.adjusted(4, 4, -4, -4)) > 50;
    }, 30000)) << "the preview shows a decoded picture";
    EXPECT_FALSE(ScreenshotCheck::SavePng(shot, "device_config_preview").isEmpty());
    tabs->setCurrentIndex(0);
    EXPECT_TRUE(painttest::RepaintedShowing(tabs, [&] { return summary->isVisible(); })) << "the summary page shown";
    EXPECT_FALSE(ScreenshotCheck::SavePng(Grab(m_wnd.get()), "device_config_summary").isEmpty());
    cfg->findChild<QPushButton*>(QStringLiteral("cfgPreviewStop"))->click();
}

}  // namespace
