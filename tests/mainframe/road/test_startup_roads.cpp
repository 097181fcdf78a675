// Roads a user takes through the main window that the client's start-up builds (the same
// window, resize, session restore and event loop as the program), over the real logic layer,
// the staged adapters and the simulated demo devices: device trees that follow the device list,
// the lock screen, windows restored from a saved session, and live windows whose channel the
// device does not have.

#include "RoadKit.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QGraphicsView>
#include <QLabel>
#include <QSignalSpy>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <set>

#include "EmapTestKit.h"
#include "MainWindowKit.h"
#include "MessageAnswer.h"
#include "core/Startup.h"
#include "mainframe/ChannelNameWidget.h"
#include "mainframe/ChildTabWidget.h"
#include "mainframe/GuiCenter.h"
#include "mainframe/LockDialog.h"
#include "mainframe/TitleArea.h"
#include "pages/devices/DevicesWidget.h"
#include "pages/emap/EMapDlg.h"
#include "pages/emap/MapScene.h"
#include "pages/emap/MapView.h"
#include "pages/emap/ViewDialog.h"
#include "pages/event/LogWidget.h"
#include "pages/liveview/Organizationswnd.h"
#include "pages/sysconfig/SystemConfig.h"
#include "widgets/CPUandRAM.h"
#include "widgets/DeviceTreeWidget.h"
#include "widgets/HintDialog.h"
#include "widgets/LineEdits.h"
#include "pages/event/EventCfg.h"
#include "pages/liveview/LiveViewWidget.h"
#include "pages/plan/RecordPlanWidget.h"
#include "store/XMLUserInfo.h"
#include "widgets/LoginDeviceTree.h"

using namespace roadkit;

namespace {

// Device ids shown as device items (role 35 = 1, id in role 33) anywhere in a tree.
std::set<int> DeviceItems(CLoginDeviceTree* tree)
{
    std::set<int> ids;
    auto* view = tree->findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
    if (!view)
        return ids;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        if (item->data(0, 35).toInt() == 1)
            ids.insert(item->data(0, 33).toInt());
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        walk(view->topLevelItem(i));
    return ids;
}

// Stored devices whose maker's adapter is loaded: every demo device answers its login, so these
// are the devices that log in.
std::set<int> DevicesWithAdapter(const CSdkManager* sdk)
{
    std::set<int> ids;
    CConfigStore* store = CConfigStore::GetInstance();
    for (CDeviceRecord* r = store->FirstDevice(); r; r = store->NextDevice()) {
        if (sdk->GetDeviceSdk(r->DevFac))
            ids.insert(r->ID);
        r->Release();
    }
    return ids;
}

std::set<int> LoggedInDevices()
{
    std::set<int> ids;
    CConfigStore* store = CConfigStore::GetInstance();
    for (CDeviceRecord* r = store->FirstDevice(); r; r = store->NextDevice()) {
        if (store->GetDeviceState(r->ID) == DEVSTATE_LOGGED_IN)
            ids.insert(r->ID);
        r->Release();
    }
    return ids;
}

void WriteFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(text);
}

class StartUpRoad : public RoadTest
{
protected:
    void SetUp() override
    {
        StartRoad();
        if (HasFatalFailure())
            return;
        m_oldUsers = XMLUserInfo::FilePath();
        XMLUserInfo::SetFilePath(m_org + "/userinfo.xml");
        // No last session of the demo stage: a test that needs one writes its own (the demo's
        // would open its ten live windows, whose state outlives the test in this process).
        QFile::remove(m_org + "/LastPage.xml");
        QFile::remove(m_org + "/preview.xml");
        CClientSettings& s = CAppContext::GetInstance()->m_Settings;
        s.m_nInit = 2;
        s.m_bRecoverPreview = false;
        s.m_bEventDialog = false;
        s.m_bStartRecordPlan = false;
    }
    void TearDown() override
    {
        XMLUserInfo::SetFilePath(m_oldUsers);
        // The pages of this run's window stay out of the next test's window.
        mainwintest::Stage::RetirePages();
        RoadTest::TearDown();
    }

    // Runs the main window of the client's start-up; `during` runs once its event loop turns,
    // then the loop ends as the close button ends it (the session is saved on the way out).
    void RunClient(const std::function<void(FatherTabWidget*)>& during)
    {
        FatherTabWidget::SetLogicStarter([this](FatherTabWidget* w) {
            ::SetLiveEnv(m_env);
            if (CLogicMdl* logic = CAppContext::GetInstance()->GetLogicMdl())
                logic->SetUiCallback(&FatherTabWidget::OnLogicMsgCallback, w);
        });
        QTimer::singleShot(0, [&during] {
            during(FatherTabWidget::MainWindow());
            QApplication::exit(0);
        });
        MakeStartupUi(QStringLiteral("Mireo")).runMainWindow();
    }

    QString m_oldUsers;
};

// ---- device trees ---------------------------------------------------------------------------

TEST_F(StartUpRoad, DeviceTreesOfRestoredPagesFollowLoginsAndTheDeviceList)
{
    // The last session left Record Plan and Event CFG open: both pages are built before any
    // device has logged in, so only the main window's signals can fill their trees.
    WriteFile(m_org + "/LastPage.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><LastPage>"
              "<Page No=\"-1\" Current=\"0\" X=\"0\" Y=\"0\"><Tab tabType=\"15\"/><Tab tabType=\"14\"/></Page>"
              "</LastPage>");
    const int nvr = DeviceIdByAddress("192.168.8.10");
    ASSERT_NE(nvr, 0);
    RunClient([&](FatherTabWidget* w) {
        ASSERT_NE(w, nullptr);
        auto* plan = qobject_cast<CRecordPlanWidget*>(CGuiCenter::GetInstance()->FindPage(TAB_RECORDPLAN));
        auto* cfg = qobject_cast<CEventCfg*>(CGuiCenter::GetInstance()->FindPage(TAB_EVENTCFG));
        ASSERT_NE(plan, nullptr);
        ASSERT_NE(cfg, nullptr);
        CLoginDeviceTree* planTree = plan->treeWidget;
        CLoginDeviceTree* cfgTree = cfg->SourceTree();
        // Compared once every device that can log in has: a tree compared with fewer would be
        // judged against a list still growing.
        const std::set<int> expected = DevicesWithAdapter(m_mgr.get());
        ASSERT_GE(expected.size(), 4u);
        ASSERT_TRUE(PumpUntil([&] { return LoggedInDevices() == expected; }, 120000))
            << LoggedInDevices().size() << " of " << expected.size() << " devices logged in";
        const std::set<int> online = LoggedInDevices();
        EXPECT_TRUE(PumpUntil([&] { return DeviceItems(planTree) == online && DeviceItems(cfgTree) == online; },
                              20000))
            << "record plan shows " << DeviceItems(planTree).size() << ", event config "
            << DeviceItems(cfgTree).size() << " of " << online.size() << " logged-in devices";

        // The recorder is deleted on the device list, by its row's Delete button.
        CDevicesWidget* devices = CGuiCenter::GetInstance()->GetDevicesWidget();
        auto* table = devices->findChild<QTableWidget*>(QStringLiteral("tableAll"));
        ASSERT_NE(table, nullptr);
        QPushButton* del = nullptr;
        for (int r = 0; r < table->rowCount() && !del; ++r) {
            QTableWidgetItem* item = table->item(r, 1);
            if (item && item->data(5).toInt() == nvr && table->cellWidget(r, 9))
                del = table->cellWidget(r, 9)->findChild<QPushButton*>(QStringLiteral("btndelete"));
        }
        ASSERT_NE(del, nullptr);
        RunAnsweringMessage([del] { del->click(); });
        EXPECT_TRUE(PumpUntil([&] { return DeviceItems(planTree).count(nvr) == 0 && DeviceItems(cfgTree).count(nvr) == 0; },
                              10000));
        EXPECT_EQ(DeviceItems(planTree).size(), online.size() - 1);
    });
}

// ---- lock screen ----------------------------------------------------------------------------

// Locks the screen through the title area's user menu and its "Lock screen" entry; `locked`
// runs while the lock dialog is up (inside its modal loop).
void LockFromTheUserMenu(FatherTabWidget* w, const std::function<void(CLockDialog*)>& locked)
{
    w->activateWindow();
    QTimer::singleShot(0, [&locked] {
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions()) {
            if (a->text() == TranslateText("Main.Lock screen"))
                menu->setActiveAction(a);
        }
        QTimer::singleShot(0, [&locked] {
            ASSERT_TRUE(QTest::qWaitFor([] { return qobject_cast<CLockDialog*>(QApplication::activeModalWidget()); }, 5000));
            auto* lock = qobject_cast<CLockDialog*>(QApplication::activeModalWidget());
            locked(lock);
            if (lock->isVisible())
                lock->hide();
        });
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->MainLayout().UserRect().center());
}

TEST_F(StartUpRoad, LockScreenStaysWholeUntilTheRightPassword)
{
    bool locked = false;
    bool formShownAfterEscape = false;
    bool shownAfterClose = false;
    bool unlocked = false;
    RunClient([&](FatherTabWidget* w) {
        ASSERT_NE(w, nullptr);
        LockFromTheUserMenu(w, [&](CLockDialog* lock) {
            locked = true;
            QWidget* form = lock->findChild<QWidget*>(QStringLiteral("CLockDialogClass"));
            ASSERT_NE(form, nullptr);
            // Escape right away, wherever the focus is, then again in the password field.
            QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : lock;
            QTest::keyClick(focus, Qt::Key_Escape);
            QTest::keyClick(lock->Form().btnOk, Qt::Key_Escape);
            QTest::keyClick(form, Qt::Key_Escape);
            QTest::keyClick(lock->Form().linePassword, Qt::Key_Escape);
            QApplication::processEvents();
            formShownAfterEscape = lock->isVisible() && form->isVisible() && lock->Form().linePassword->isVisible();
            lock->close();
            lock->reject();
            form->close();
            QApplication::processEvents();
            shownAfterClose = lock->isVisible() && form->isVisible() && !lock->IsUnlocked();
            // The password typed into the field, then OK.
            QTest::mouseClick(lock->Form().linePassword, Qt::LeftButton);
            lock->Form().linePassword->setFocus();
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("demo1234"));
            QTest::mouseClick(lock->Form().btnOk, Qt::LeftButton);
            unlocked = lock->IsUnlocked();
        });
    });
    EXPECT_TRUE(locked);
    EXPECT_TRUE(formShownAfterEscape);
    EXPECT_TRUE(shownAfterClose);
    EXPECT_TRUE(unlocked);
}

TEST_F(StartUpRoad, EnterInAFreshLocksPasswordFieldUnlocks)
{
    // Straight from the lock, without touching OK: typing goes to the password field, Enter
    // checks it, a wrong password keeps the lock with its message, the right one ends it.
    QString focusAtStart;
    QString afterWrong;
    bool lockedAfterWrong = false;
    bool unlocked = false;
    bool hidden = false;
    RunClient([&](FatherTabWidget* w) {
        ASSERT_NE(w, nullptr);
        LockFromTheUserMenu(w, [&](CLockDialog* lock) {
            PumpUntil([] { return false; }, 300);
            QWidget* focus = QApplication::focusWidget();
            focusAtStart = focus ? focus->objectName() : QStringLiteral("(none)");
            if (!focus)
                return;
            QTest::keyClicks(focus, QStringLiteral("wrong1"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            afterWrong = lock->Form().labError->text();
            lockedAfterWrong = lock->isVisible() && !lock->IsUnlocked();
            lock->Form().linePassword->clear();
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("demo1234"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
            unlocked = lock->IsUnlocked();
            hidden = !lock->isVisible();
        });
    });
    EXPECT_EQ(focusAtStart, QStringLiteral("linePassword"));
    EXPECT_EQ(afterWrong, TranslateText("Main.Invalid Password!"));
    EXPECT_TRUE(lockedAfterWrong);
    EXPECT_TRUE(unlocked);
    EXPECT_TRUE(hidden);
}

// ---- restored windows -----------------------------------------------------------------------

TEST_F(StartUpRoad, RestoredWindowsComeBackWholeOnAScreen)
{
    // Frameless windows saved where no screen is (a screen that was unplugged, a larger desktop):
    // each must come back with at least its title band on a present screen.
    struct Case { int no; int x, y; } cases[] = {{-1, 5000, 5000}, {0, 1200, 1000}, {1, -500, -500}, {2, -3000, 40}};
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><LastPage>";
    const int tabs[] = {12, 9, 5, 7};
    int t = 0;
    for (const Case& c : cases)
        text += QStringLiteral("<Page No=\"%1\" Current=\"0\" X=\"%2\" Y=\"%3\"><Tab tabType=\"%4\"/></Page>")
                    .arg(c.no)
                    .arg(c.x)
                    .arg(c.y)
                    .arg(tabs[t++])
                    .toUtf8();
    text += "</LastPage>";
    WriteFile(m_org + "/LastPage.xml", text);
    RunClient([&](FatherTabWidget* w) {
        ASSERT_NE(w, nullptr);
        std::vector<ChildTabWidget*> floating;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* child = qobject_cast<ChildTabWidget*>(top); child && child->isVisible())
                floating.push_back(child);
        ASSERT_EQ(floating.size(), 3u);
        const int band = w->MainLayout().pics.h(PIC_TITLE);
        std::vector<QWidget*> windows = {w};
        windows.insert(windows.end(), floating.begin(), floating.end());
        for (QWidget* win : windows) {
            const QRect g = win->geometry();
            QScreen* screen = QGuiApplication::screenAt(g.topLeft());
            ASSERT_NE(screen, nullptr) << g.x() << "," << g.y();
            const QRect area = screen->availableGeometry();
            // The title band is on the screen, at least half the screen wide (the whole window
            // where it fits).
            const QRect shownBand = area.intersected(QRect(g.topLeft(), QSize(g.width(), band)));
            EXPECT_EQ(shownBand.height(), band) << g.x() << "," << g.y();
            EXPECT_GE(shownBand.width(), qMin(g.width(), area.width() / 2)) << g.x() << "," << g.y();
            if (g.width() <= area.width() && g.height() <= area.height())
                EXPECT_TRUE(area.contains(g)) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
        }
    });
}

// ---- live windows whose channel the device does not have -----------------------------------

TEST_F(StartUpRoad, LiveWindowsOfChannelsTheDeviceLacksStopWaitingAndAreNotSavedAgain)
{
    CAppContext* ctx = CAppContext::GetInstance();
    ctx->m_Settings.m_nInit = 1;
    ctx->m_Settings.m_bRecoverPreview = true;
    const int nvr = DeviceIdByAddress("192.168.8.10");
    ASSERT_NE(nvr, 0);
    {
        // The store still counts eight channels; the recorder has four since its last change.
        CDeviceRecordRef dev(CConfigStore::GetInstance()->FindDeviceById(nvr));
        ASSERT_TRUE(dev);
        dev->TotalChannel = 8;
    }
    struct Case { int wnd; int channel; bool plays; } cases[] = {
        {0, 1, true},    // a channel the recorder has
        {1, 99, false},  // never one of its channels: refused on restore, with its note
        {2, 6, false},   // one of its channels no more: refused once the recorder logged in
    };
    QByteArray preview = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><preview><monitor ScreenNumber=\"1\" bProj=\"0\" ProjName=\"\">";
    for (const Case& c : cases)
        preview += QStringLiteral("<Wnd WndNo=\"%1\" RealPlayType=\"2\" DevID=\"%2\" ChannelNo=\"%3\" PlayStatus=\"1\" "
                                  "ShowType=\"0\" NerverFocus=\"0\"/>")
                       .arg(c.wnd)
                       .arg(nvr)
                       .arg(c.channel)
                       .toUtf8();
    preview += "</monitor></preview>";
    WriteFile(m_org + "/preview.xml", preview);
    const QString noChannel = TranslateText("LiveView.The device has no such channel");
    RunClient([&](FatherTabWidget* w) {
        ASSERT_NE(w, nullptr);
        QSignalSpy notes(w, &FatherTabWidget::sig_SetWndMessage);
        EXPECT_TRUE(PumpUntil([&] { return ctx->GetLiveWndState(0, 0)->m_nPlayState == 1 && !ctx->GetLiveWndState(0, 0)->m_bReconnect; },
                              60000));
        // The recorder's refusal of window 2 may come after window 0 plays on a busy machine.
        EXPECT_TRUE(PumpUntil(
            [&] {
                for (const Case& c : cases)
                    if (ctx->GetLiveWndState(0, c.wnd)->m_bReconnect)
                        return false;
                for (const QList<QVariant>& n : notes)
                    if (n.at(0).toInt() == 2 && n.at(2).toString() == noChannel)
                        return true;
                return false;
            },
            60000))
            << "window 2 given up with its note";
        PumpUntil([] { return false; }, 3000);  // three more turns of the once-a-second retry
        for (const Case& c : cases) {
            const CPlayWndInfo* info = ctx->GetLiveWndState(0, c.wnd);
            EXPECT_EQ(info->m_bReconnect, false) << c.wnd;
            EXPECT_EQ(info->m_nWndType, c.plays ? 1 : 0) << c.wnd;
            int told = 0;
            for (const QList<QVariant>& n : notes)
                told += n.at(0).toInt() == c.wnd && n.at(2).toString() == noChannel ? 1 : 0;
            // Window 1's note comes with the restore, which may run before the spy listens.
            if (c.wnd == 1)
                EXPECT_LE(told, 1) << c.wnd;
            else
                EXPECT_EQ(told, c.wnd == 2 ? 1 : 0) << c.wnd;
        }

        // A device that keeps refusing a window's channel while logged in (its count says 8
        // again, as a stale record would): the window keeps its channel and the reconnect pass
        // keeps asking, well past five refusals, writing its reopen line once.
        {
            CDeviceRecordRef dev(CConfigStore::GetInstance()->FindDeviceById(nvr));
            dev->TotalChannel = 8;
        }
        CPlayWndInfo* info = ctx->GetLiveWndState(0, 3);
        info->m_nDevID = nvr;
        info->m_nChannel = 5;
        info->m_nWndType = 1;
        info->m_nStream = 2;
        info->m_nPlayState = 1;
        info->m_nOpened = 1;
        info->m_bReconnect = true;
        notes.clear();
        static int reopenLines = 0;
        static QtMessageHandler previous = nullptr;
        reopenLines = 0;
        QLoggingCategory::setFilterRules(QStringLiteral("mireo.debug.debug=true"));
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& c, const QString& text) {
            if (text == QLatin1String("ui open"))
                ++reopenLines;
            else if (previous && type != QtDebugMsg)
                previous(type, c, text);
        });
        w->StartReconnectTimer();
        const bool asking = PumpUntil([&] { return info->m_nRefusals >= 7 || !info->m_bReconnect; }, 40000);
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        EXPECT_TRUE(asking) << "refusals so far: " << info->m_nRefusals;
        EXPECT_TRUE(info->m_bReconnect) << "the window stopped waiting for its channel";
        EXPECT_EQ(info->m_nWndType, 1);
        EXPECT_EQ(info->m_nChannel, 5);
        EXPECT_EQ(reopenLines, 1) << "one line for the window, not one per attempt";
        int refusalNotes = 0;
        for (const QList<QVariant>& n : notes)
            if (n.at(0).toInt() == 3) {
                ++refusalNotes;
                EXPECT_FALSE(n.at(2).toString().contains(QLatin1String("stopped"))) << n.at(2).toString().toStdString();
            }
        EXPECT_GE(refusalNotes, 5);

        // The recorder's count is right again: the channel it lacks is given up, with its note.
        {
            CDeviceRecordRef dev(CConfigStore::GetInstance()->FindDeviceById(nvr));
            dev->TotalChannel = 4;
        }
        notes.clear();
        EXPECT_TRUE(PumpUntil([&] { return !info->m_bReconnect; }, 10000)) << "the window still waits to reopen";
        EXPECT_EQ(info->m_nWndType, 0);
        int givenUp = 0;
        for (const QList<QVariant>& n : notes)
            givenUp += n.at(0).toInt() == 3 && n.at(2).toString() == noChannel ? 1 : 0;
        EXPECT_EQ(givenUp, 1);

        // The windows given up draw their note in the cell, where the operator reads it: also
        // the one refused on restore, which would otherwise stay empty without a word.
        auto* live = qobject_cast<CLiveViewWidget*>(CGuiCenter::GetInstance()->FindPage(TAB_LIVEVIEW, 0));
        ASSERT_NE(live, nullptr);
        // Brought to the front wherever its tab is.
        for (QWidget* child = live; child->parentWidget(); child = child->parentWidget())
            if (auto* stack = qobject_cast<QStackedWidget*>(child->parentWidget()))
                stack->setCurrentWidget(child);
        live->window()->show();
        live->setPageNum(4);
        PumpUntil([&] { return static_cast<QWidget*>(live->Grid()->GetHWND(3))->isVisible(); }, 3000);
        for (int wnd : {1, 2, 3}) {
            auto* cell = static_cast<QWidget*>(live->Grid()->GetHWND(wnd));
            ASSERT_NE(cell, nullptr);
            ASSERT_TRUE(cell->isVisible()) << wnd;
            const QImage shot = cell->grab().toImage().convertToFormat(QImage::Format_RGB32);
            if (wnd == 2)
                ScreenshotCheck::SavePng(shot, QStringLiteral("liveview_note_no_channel"));
            int red = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x) {
                    const QColor px = shot.pixelColor(x, y);
                    red += px.red() > 190 && px.green() < 70 && px.blue() < 70 ? 1 : 0;
                }
            EXPECT_GT(red, 60) << "window " << wnd << ": the note is not drawn (" << shot.width() << "x"
                               << shot.height() << ")";
        }
    });
    // Saved at exit: only the window that plays.
    QFile saved(m_org + "/preview.xml");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    EXPECT_NE(text, preview) << "saved again at exit";
    EXPECT_TRUE(text.contains("WndNo=\"0\"")) << text.constData();
    for (const char* gone : {"WndNo=\"1\"", "WndNo=\"2\"", "WndNo=\"3\""})
        EXPECT_FALSE(text.contains(gone)) << gone << "\n" << text.constData();
}

// ---- e-map rights ---------------------------------------------------------------------------

TEST_F(StartUpRoad, EmapViewerAndHotPointsFollowTheUsersRights)
{
    WriteFile(m_org + "/LastPage.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><LastPage>"
              "<Page No=\"-1\" Current=\"0\" X=\"0\" Y=\"0\"><Tab tabType=\"2\"/></Page></LastPage>");
    const int nvr = DeviceIdByAddress("192.168.8.10");
    ASSERT_NE(nvr, 0);
    QDir().mkpath(m_org + "/maps");
    {
        QImage picture(800, 600, QImage::Format_RGB32);
        picture.fill(QColor(120, 170, 210));
        ASSERT_TRUE(picture.save(m_org + "/maps/a.png", "PNG"));
    }
    WriteFile(m_org + "/maps/map.info",
              QStringLiteral("<EMAPDATA><GlobalID id=\"10002\"/><IMGINFO>"
                             "<IMG id=\"10001\" name=\"Plant\" image=\"a.png\" desc=\"\" parentid=\"0\"/></IMGINFO><MAPINFO>"
                             "<SCENE id=\"10001\">"
                             "<IDEV id=\"%1\" channel=\"0\" channelType=\"1\" posx=\"200\" posy=\"150\"/>"
                             "<IDEV id=\"%1\" channel=\"1\" channelType=\"1\" posx=\"500\" posy=\"350\"/>"
                             "</SCENE></MAPINFO></EMAPDATA>")
                  .arg(nvr)
                  .toUtf8());
    // The limited user "op1": every page but the e-map; live video of channel 1 only, channel 2
    // for playback alone.
    CUserRights& rights = CAppContext::GetInstance()->m_Rights;
    rights.m_strUserName = "op1";
    rights.m_nMenuRight = 0xFFFF & ~0x0001;
    rights.m_ChannelRights.clear();
    rights.m_ChannelRights.insert(QStringLiteral("%1:0").arg(nvr), "1");
    rights.m_ChannelRights.insert(QStringLiteral("%1:1").arg(nvr), "2");
    rights.BuildDeviceRightMap();
    RunClient([&](FatherTabWidget* w) {
        ASSERT_NE(w, nullptr);
        auto* live = qobject_cast<CLiveViewWidget*>(CGuiCenter::GetInstance()->FindPage(TAB_LIVEVIEW, 0));
        ASSERT_NE(live, nullptr);
        auto* button = live->findChild<QPushButton*>(QStringLiteral("btnEmap"));
        ASSERT_NE(button, nullptr);
        CEMapDlg* viewer = w->EMapDlg();
        ASSERT_NE(viewer, nullptr);
        button->click();
        PumpUntil([] { return false; }, 500);
        EXPECT_FALSE(viewer->isVisible()) << "the viewer needs the E-Map right";

        rights.m_nMenuRight |= 0x0001;
        button->click();
        ASSERT_TRUE(PumpUntil([&] { return viewer->isVisible(); }, 3000));
        ASSERT_TRUE(PumpUntil([&] { return State(nvr) == DEVSTATE_LOGGED_IN; }, 60000));
        viewer->move(20, 20);
        viewer->onTreeItemClicked(viewer->StructureTree()->topLevelItem(0));
        CMapView* view = viewer->MapView();
        ASSERT_NE(view->CurrentScene(), nullptr);
        CViewDialog* video = view->VideoWindow();
        CPlayWndInfo* state = CAppContext::GetInstance()->GetEmapWndState(view->WndIndex());
        ASSERT_NE(state, nullptr);
        struct Case { int channel; bool plays; } cases[] = {{1, false}, {0, true}};
        for (const Case& c : cases) {
            CMapLabelItem* hot = view->CurrentScene()->HotPoint(nvr * 1024 + 512 + c.channel);
            ASSERT_NE(hot, nullptr) << c.channel;
            emaptest::ClickHotPoint(view, hot);
            PumpUntil([&] { return state->m_nPlayState == 1; }, c.plays ? 10000 : 1000);
            EXPECT_EQ(state->m_nPlayState == 1, c.plays) << "channel " << c.channel;
            EXPECT_EQ(video->isVisible(), c.plays) << "channel " << c.channel;
        }
        video->slot_Closewindow();
        PumpUntil([] { return false; }, 300);
        viewer->hide();
    });
}

// ---- save dialogs -----------------------------------------------------------------------------

struct Proposal
{
    bool shown = false;
    QString folder;
    QString name;
};

// Runs `open`, which brings up a file dialog; reads what the dialog proposes, then cancels it.
Proposal ReadFileDialog(const std::function<void()>& open)
{
    Proposal p;
    QTimer::singleShot(0, [&p] {
        (void)QTest::qWaitFor([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; }, 10000);
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        p.shown = true;
        p.folder = dlg->directory().absolutePath();
        if (auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            p.name = edit->text();
        dlg->reject();
    });
    open();
    return p;
}

// Runs `action`; a message box of the client that shows meanwhile (in whatever nested loop) is
// read and answered with OK. Returns the last text shown.
// With `untilOneMs`, the action done, waits for the first message up to that long.
QString AnswerMessages(const std::function<void()>& action, int untilOneMs = 0)
{
    QString shown;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&shown] {
        QWidget* box = QApplication::activeModalWidget();
        auto* ok = box ? box->findChild<QPushButton*>(QStringLiteral("btnOk")) : nullptr;
        if (!ok)
            return;
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("labtext")))
            shown = label->text();
        ok->click();
    });
    poll.start();
    action();
    if (untilOneMs > 0)
        PumpUntil([&shown] { return !shown.isEmpty(); }, untilOneMs);
    poll.stop();
    return shown;
}

// Runs `open`, which shows a modal dialog of the client; runs `inside` on it, then closes it.
void InsideModal(const std::function<void()>& open, const std::function<void(QWidget*)>& inside)
{
    QTimer::singleShot(0, [inside] {
        (void)QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 10000);
        QWidget* dlg = QApplication::activeModalWidget();
        if (!dlg)
            return;
        inside(dlg);
        if (auto* d = qobject_cast<QDialog*>(dlg))
            d->done(0);
        else
            dlg->close();
    });
    open();
}

TEST_F(StartUpRoad, SaveDialogsProposeANamedFileInAnExistingFolderOfTheUsersData)
{
    // A user who started the program from its own folder, with no data folder made yet.
    QTemporaryDir home;
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.filePath("share").toUtf8());
    const QString cwd = QDir::currentPath();
    const QString program = QCoreApplication::applicationDirPath();
    QDir::setCurrent(program);
    WriteFile(m_org + "/LastPage.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><LastPage>"
              "<Page No=\"-1\" Current=\"0\" X=\"0\" Y=\"0\"><Tab tabType=\"12\"/><Tab tabType=\"9\"/></Page></LastPage>");
    struct Seen { const char* what; Proposal p; const char* extension; };
    std::vector<Seen> seen;
    RunClient([&](FatherTabWidget* w) {
        ASSERT_NE(w, nullptr);
        // Device list: Backup, then the file button of the export dialog.
        CDevicesWidget* devices = CGuiCenter::GetInstance()->GetDevicesWidget();
        InsideModal([&] { devices->findChild<QPushButton*>(QStringLiteral("btnBackup"))->click(); },
                    [&](QWidget* dlg) {
                        auto* file = dlg->findChild<QPushButton*>(QStringLiteral("butFile"));
                        ASSERT_NE(file, nullptr);
                        seen.push_back({"device list export", ReadFileDialog([file] { file->click(); }), ".xml"});
                    });
        // Log page: Backup with a row on show.
        CLogWidget* log = CGuiCenter::GetInstance()->GetLogWidget();
        auto* table = log->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
        ASSERT_NE(table, nullptr);
        table->setRowCount(1);
        for (int c = 0; c < table->columnCount(); ++c)
            table->setItem(0, c, new QTableWidgetItem(QStringLiteral("x")));
        auto* logBackup = log->findChild<QPushButton*>(QStringLiteral("btnBackup"));
        ASSERT_NE(logBackup, nullptr);
        seen.push_back({"log export", ReadFileDialog([logBackup] { logBackup->click(); }), ".xml"});
        // The cancelled export says so once its worker ended.
        const QString told = AnswerMessages([logBackup] { PumpUntil([logBackup] { return logBackup->isEnabled(); }, 10000); });
        EXPECT_EQ(told, TranslateText("Log.file name is empty!"));
        // Settings (the gear): backup, and the folder choosers of the storage folders.
        InsideModal([w] { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->MainLayout().SettingRect().center()); },
                    [&](QWidget* dlg) {
                        auto* backup = dlg->findChild<QPushButton*>(QStringLiteral("btnBackup"));
                        ASSERT_NE(backup, nullptr);
                        seen.push_back({"settings backup", ReadFileDialog([backup] { backup->click(); }), ".ini"});
                        for (CFileLineEdit* edit : dlg->findChildren<CFileLineEdit*>()) {
                            if (edit->browseMode != 0 || !edit->BrowseButton())
                                continue;
                            edit->setText(program);
                            seen.push_back({"folder chooser", ReadFileDialog([edit] { edit->BrowseButton()->click(); }), nullptr});
                        }
                    });
    });
    QDir::setCurrent(cwd);
    if (oldData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldData);
    ASSERT_GE(seen.size(), 3u);
    for (const Seen& s : seen) {
        EXPECT_TRUE(s.p.shown) << s.what;
        EXPECT_TRUE(QFileInfo(s.p.folder).isDir()) << s.what << ": " << s.p.folder.toStdString();
        EXPECT_TRUE(s.p.folder.startsWith(home.path())) << s.what << ": " << s.p.folder.toStdString();
        EXPECT_FALSE(s.p.folder.startsWith(program)) << s.what << ": " << s.p.folder.toStdString();
        if (s.extension)
            EXPECT_TRUE(s.p.name.endsWith(QLatin1String(s.extension)) && s.p.name.size() > 4)
                << s.what << ": " << s.p.name.toStdString();
    }
}

// ---- the device menu: channel names, talk ------------------------------------------------------

// Right-clicks the device's item in live view 1's organization tree and picks the entry.
bool PickDeviceEntry(COrganizationswnd* org, int devId, const QString& entry)
{
    QTreeWidgetItem* item = org->DeviceItem(devId);
    if (!item)
        return false;
    CDeviceTreeWidget* tree = org->Tree();
    tree->scrollToItem(item);
    tree->setCurrentItem(item);
    bool picked = false;
    QTimer::singleShot(0, [&picked, entry] {
        (void)QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* a : menu->actions()) {
            if (a->text() == entry) {
                menu->setActiveAction(a);
                picked = true;
            }
        }
        QTest::keyClick(menu, picked ? Qt::Key_Return : Qt::Key_Escape);
    });
    const QPoint at = tree->visualItemRect(item).center();
    QTest::mousePress(tree->viewport(), Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(tree->viewport(), Qt::RightButton, Qt::NoModifier, at);
    return picked;
}

TEST_F(StartUpRoad, ChannelNamesOpenFromTheDeviceMenuAndAFailedTalkSaysSo)
{
    WriteFile(m_org + "/LastPage.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><LastPage>"
              "<Page No=\"-1\" Current=\"0\" X=\"0\" Y=\"0\"><Tab tabType=\"2\"/></Page></LastPage>");
    const int nvr = DeviceIdByAddress("192.168.8.10");
    ASSERT_NE(nvr, 0);
    // A machine whose sound input cannot be opened.
    const QByteArray oldCapture = qgetenv("MIREO_CAPTURE_PCM");
    qputenv("MIREO_CAPTURE_PCM", m_files.filePath("no-such-capture.pcm").toUtf8());
    RunClient([&](FatherTabWidget* w) {
        ASSERT_NE(w, nullptr);
        auto* live = qobject_cast<CLiveViewWidget*>(CGuiCenter::GetInstance()->FindPage(TAB_LIVEVIEW, 0));
        ASSERT_NE(live, nullptr);
        COrganizationswnd* org = live->Organizations();
        ASSERT_TRUE(PumpUntil([&] { return State(nvr) == DEVSTATE_LOGGED_IN && org->DeviceItem(nvr); }, 60000));
        PumpUntil([] { return false; }, 500);

        // Channel names: the dialog shows the recorder's names, not modal; a new name is kept.
        ASSERT_TRUE(PickDeviceEntry(org, nvr, TranslateText("LiveView.Channel Name")));
        CChannelNameWidget* names = org->ChannelNameDialog();
        ASSERT_NE(names, nullptr);
        EXPECT_TRUE(names->isVisible());
        EXPECT_FALSE(names->isModal());
        EXPECT_EQ(names->DeviceId(), nvr);
        EXPECT_EQ(names->ChannelCount(), 4);
        const QStringList expected = {"Gate", "Yard", "Hall", "Store"};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(names->Edit(k)->text(), expected[k]) << k;
            EXPECT_TRUE(names->Edit(k)->isEnabled()) << k;
        }
        EXPECT_FALSE(names->Edit(4)->isEnabled());
        // The keys go where the user's would: into the field that has the focus of the dialog's
        // window once that window is active (on a slow machine it becomes active late; keys
        // typed before would go to the window that still is).
        names->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(names, 20000)) << "the channel-name dialog becomes active";
        names->Edit(1)->setFocus();
        ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == names->Edit(1); }, 10000))
            << "the second name's field has the focus";
        names->Edit(1)->selectAll();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Garden"));
        ASSERT_EQ(names->Edit(1)->text(), QStringLiteral("Garden")) << "the typed name is in its field";
        // The store takes the names at once; this recorder's adapter does not write names to the
        // device, which the tree reports.
        const QString told = AnswerMessages([&] { QTest::mouseClick(names->Form()->m_btnOK, Qt::LeftButton); }, 30000);
        EXPECT_EQ(told, TranslateText("Config.tip.Set param error!"));
        EXPECT_FALSE(names->isVisible());
        KX_CHANNELNAME_CFG stored;
        ASSERT_EQ(CConfigStore::GetInstance()->GetChannelNames(nvr, stored), 0);
        EXPECT_STREQ(stored.Slot[1].Name, "Garden");

        // Talk: the start fails on this machine; the operator is told.
        ASSERT_TRUE(PickDeviceEntry(org, nvr, TranslateText("LiveView.StartTalk")));
        const QString failed = TranslateText("Tip.Talk failed: the talk could not be started");
        EXPECT_TRUE(PumpUntil([&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (!qobject_cast<CHintDialog*>(top))
                    continue;
                for (QPushButton* b : top->findChildren<QPushButton*>(QStringLiteral("hintText")))
                    if (b->text() == failed)
                        return true;
            }
            return false;
        }, 15000)) << "no message about the failed talk";
        EXPECT_EQ(CAppContext::GetInstance()->m_UiState.m_nTalkDevId, 0);
    });
    if (oldCapture.isNull())
        qunsetenv("MIREO_CAPTURE_PCM");
    else
        qputenv("MIREO_CAPTURE_PCM", oldCapture);
}

}  // namespace
