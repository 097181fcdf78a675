// Under a virtual X display, in-process with the real main window, the logic layer, the staged
// NorvSDK and the simulated devices on a copy of the demo organization, whose NVR raises motion
// on its second channel every 20 s. The operator opens the event configuration tab, chooses that
// channel in the tree, motion in the list, switches Open on, links the IPC's channel to the first
// grid window through the grid's drop signal, clears today's bar with one stroke, draws spans on
// the other days and saves: alarmlink.xml is accepted by xmllint and reads back so, and the next
// alarm opens nothing. Today drawn whole and saved, the next alarm opens the linked channel in the
// alarm video dialog with decoded pictures. PNGs of the page go under build/screenshots.

#include "AlarmRoadKit.h"

#include "ScreenshotCheck.h"

#include <QCursor>
#include <QListWidget>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

#include "mainframe/GuiCenter.h"
#include "pages/event/AlarmVideoDlg.h"
#include "pages/event/DefenceTimeWidget.h"
#include "pages/event/EventCfg.h"
#include "pages/event/EventWidget.h"
#include "pages/event/TimeWidget.h"
#include "store/XMLAlarmLink.h"
#include "widgets/DeviceTreeWidget.h"
#include "widgets/LoginDeviceTree.h"
#include "widgets/PortTable.h"

using namespace roadkit;

namespace {

const std::string kDevices = eventroad::DemoDevices(R"(    <alarm after="20" every="20" channel="1" type="4" status="0"/>
)");

QTreeWidgetItem* FindItem(QTreeWidget* tree, int kind, int device, int index)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        QTreeWidgetItem* i = *it;
        if (i->data(0, CLoginDeviceTree::kKindRole).toInt() != kind)
            continue;
        const int dev = kind == CLoginDeviceTree::KindDevice ? i->data(0, CLoginDeviceTree::kIdRole).toInt()
                                                             : i->data(0, CLoginDeviceTree::kDeviceRole).toInt();
        if (dev == device && (kind == CLoginDeviceTree::KindDevice || i->data(0, CLoginDeviceTree::kIdRole).toInt() == index))
            return i;
    }
    return nullptr;
}

bool IsFill(QRgb c)
{
    return qGreen(c) > 120 && qGreen(c) > qRed(c) + 40 && qGreen(c) > qBlue(c) + 40;
}

QRect CellRect(CAlarmVideoDlg* dlg, int i)
{
    auto* cell = static_cast<QWidget*>(dlg->Grid()->GetHWND(i));
    return QRect(cell->mapTo(dlg, QPoint(0, 0)), cell->size());
}

class EventCfgRoad : public RoadTest
{
protected:
    void SetUp() override {}
    // The road over a copy of the demo organization, with these simulated devices.
    void StartEventRoad(const std::string& devices)
    {
        RoadOptions options;
        options.devsimText = devices;
        StartRoad(options);
    }
    // A left stroke on a bar from one quarter hour to another.
    static void Stroke(CTimeWidget* bar, int fromQuarter, int toQuarter)
    {
        const int step = bar->Step();
        const int y = bar->height() - 5;
        const QPoint from(10 + fromQuarter * step + step / 2, y);
        const QPoint to(10 + toQuarter * step, y);
        // The pointer may rest where the last stroke left it, on this stroke's end (the same
        // stroke in a repeated run), where a warp brings no motion: it goes to the stroke's start
        // first, as a hand would.
        if (QCursor::pos() != bar->mapToGlobal(from)) {
            MoveSeen start(bar->window()->windowHandle(), bar->mapToGlobal(from));
            QCursor::setPos(bar->mapToGlobal(from));
            EXPECT_TRUE(PumpUntil([&] { return start.arrived; }, 20000)) << "the pointer reached the stroke's start";
        }
        QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, from);
        // The move warps the display's pointer, whose motion comes back later, on a busy machine
        // after the release unless the stroke waits for it.
        MoveSeen seen(bar, bar->mapToGlobal(to));
        QTest::mouseMove(bar, to);
        EXPECT_TRUE(PumpUntil([&] { return seen.arrived; }, 20000)) << "the pointer's move reached the bar";
        QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, to);
    }
    // Notes when a mouse move to the given point of the screen reaches the object (a widget, or
    // a window, which sees moves without a button too).
    struct MoveSeen : QObject {
        MoveSeen(QObject* o, QPoint at) : watched(o), target(at) { watched->installEventFilter(this); }
        ~MoveSeen() override { watched->removeEventFilter(this); }
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (o == watched && e->type() == QEvent::MouseMove && static_cast<QMouseEvent*>(e)->globalPos() == target)
                arrived = true;
            return false;
        }
        QObject* watched;
        QPoint target;
        bool arrived = false;
    };
    static void ClickItem(QTreeWidget* tree, QTreeWidgetItem* item)
    {
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(item).center());
    }
    static QImage Screen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }
};

TEST_F(EventCfgRoad, LinkMotionArmTheWeekSaveAndFollowTheNextAlarms)
{
    ASSERT_NO_FATAL_FAILURE(StartEventRoad(kDevices));
    ASSERT_TRUE(m_mgr->GetDeviceSdk(0)) << "NorvSDK is staged";
    const int nvr = DeviceIdByAddress("192.168.8.10");
    const int ipc = DeviceIdByAddress("192.168.8.11");
    ASSERT_GT(nvr, 0);
    ASSERT_GT(ipc, 0);
    CAppContext* ctx = CAppContext::GetInstance();
    ctx->m_Settings.m_bPopDialog = true;
    ctx->m_Settings.m_bAcceptAll = false;

    OpenMainWindow();
    ASSERT_TRUE(LoginAndWait(ipc));
    ASSERT_TRUE(LoginAndWait(nvr));
    m_wnd->resize(1280, 800);
    m_wnd->move(0, 0);
    m_wnd->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_wnd.get(), 20000));
    m_wnd->slot_TabOpen(TAB_EVENTCFG);
    CEventCfg* page = CGuiCenter::GetInstance()->GetEventCfg();
    ASSERT_NE(nullptr, page);
    ASSERT_TRUE(PumpUntil([&] { return page->isVisible(); }, 10000)) << "tab 14 shows the page";

    // The source: the NVR's second channel, clicked in the tree; motion clicked in the list.
    QTreeWidget* sources = page->SourceTree()->Tree();
    QTreeWidgetItem* yard = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (yard = FindItem(sources, CLoginDeviceTree::KindChannel, nvr, 1)) != nullptr; },
                          20000));
    ClickItem(sources, yard);
    ASSERT_TRUE(PumpUntil([&] { return page->StoreSource() != nullptr; }, 5000));
    QListWidgetItem* motion = nullptr;
    for (int i = 0; i < page->listWidget->count(); ++i)
        if (page->listWidget->item(i)->text() == TranslateText("EventCfg.motion"))
            motion = page->listWidget->item(i);
    ASSERT_NE(nullptr, motion);
    QTest::mouseClick(page->listWidget->viewport(), Qt::LeftButton, Qt::NoModifier,
                      page->listWidget->visualItemRect(motion).center());
    EXPECT_EQ(TranslateText("EventCfg.motion"), page->labAlarmType->text());
    QTest::mouseClick(page->btnOpen, Qt::LeftButton);
    ASSERT_NE(nullptr, page->TypeLink());
    ASSERT_EQ(1, page->TypeLink()->Open);

    // The IPC's channel onto the first window, as the grid reports a drop from the channel tree.
    page->tabWidget->setCurrentIndex(1);
    QTreeWidget* channels = page->ChannelTree()->Tree();
    QTreeWidgetItem* ipcItem = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (ipcItem = FindItem(channels, CLoginDeviceTree::KindDevice, ipc, 0)) != nullptr; },
                          10000));
    page->ChannelTree()->slot_refreshChannel(ipcItem);
    channels->expandAll();
    QTreeWidgetItem* door = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (door = FindItem(channels, CLoginDeviceTree::KindChannel, ipc, 0)) != nullptr; },
                          10000));
    emit page->VideoGrid()->sig_DragEvent(door, 0);
    ASSERT_EQ(1, page->tableWidget->rowCount());
    EXPECT_EQ(QStringLiteral("Norv IPC"), page->tableWidget->item(0, CEventCfg::ColDevice)->text());
    PumpUntil([] { return false; }, 400);
    ASSERT_FALSE(ScreenshotCheck::SavePng(Grab(m_wnd.get()), "event_cfg_link").isEmpty());

    // The week plan: today's bar cleared by one stroke, spans drawn on the other days.
    page->tabWidget->setCurrentIndex(2);
    CDefenceTimeWidget* week = page->WeekPlan();
    // The strokes go where the shown, laid-out bars are.
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (int d = 0; d < kScheduleDays; ++d)
                if (!week->m_days[d]->isVisible() || week->m_days[d]->Step() <= 0)
                    return false;
            return true;
        },
        20000))
        << "the week plan shows";
    const int today = QDate::currentDate().dayOfWeek() % 7;
    Stroke(week->m_days[today], 0, 96);   // starts on the all-day period: erases it
    EXPECT_TRUE(page->TypeLink()->Schedule[today][0].IsEmpty());
    struct Span { int day, from, to; };
    std::vector<Span> spans;
    for (int d = 0; d < kScheduleDays; ++d) {
        if (d == today)
            continue;
        Stroke(week->m_days[d], 0, 96);                       // erase the whole day
        Stroke(week->m_days[d], 4 * (d + 2), 4 * (d + 8));   // draw (d+2):00 to (d+8):00
        spans.push_back({d, 4 * (d + 2), 4 * (d + 8)});
    }
    for (const Span& s : spans) {
        const ArmingSection& p = page->TypeLink()->Schedule[s.day][0];
        EXPECT_EQ(s.from * 900, p.BeginSeconds()) << s.day;
        EXPECT_EQ(s.to * 900, p.EndSeconds()) << s.day;
        EXPECT_TRUE(page->TypeLink()->Schedule[s.day][1].IsEmpty()) << s.day;
    }
    // Whether the screen shows the drawn spans, and today's bar as expected (clear, or full).
    auto fillShown = [&](const QImage& shot, const std::vector<Span>& drawn, bool todayFull) {
        for (const Span& s : drawn) {
            CTimeWidget* bar = week->m_days[s.day];
            const int step = bar->Step();
            const QPoint origin = bar->mapToGlobal(QPoint(0, 0));
            const int y = origin.y() + bar->height() - 4;
            if (!IsFill(shot.pixel(origin.x() + 10 + s.from * step + 2, y))
                || !IsFill(shot.pixel(origin.x() + 10 + s.to * step - 3, y)))
                return false;
        }
        CTimeWidget* bar = week->m_days[today];
        const QPoint origin = bar->mapToGlobal(QPoint(0, 0));
        const int y = origin.y() + bar->height() - 4;
        for (int q = 0; q < 96; q += 8)
            if (IsFill(shot.pixel(origin.x() + 10 + q * bar->Step() + 2, y)) != todayFull)
                return false;
        return true;
    };
    // The week as the screen shows it once it painted what was drawn (20 s; the checks that
    // follow tell what is missing when it never does).
    auto weekOnScreen = [&](const std::vector<Span>& drawn, bool todayFull) {
        QImage shot;
        PumpUntil(
            [&] {
                shot = Screen();
                return fillShown(shot, drawn, todayFull);
            },
            20000);
        return shot;
    };
    auto checkFill = [&](const QImage& shot, const std::vector<Span>& drawn) {
        for (const Span& s : drawn) {
            CTimeWidget* bar = week->m_days[s.day];
            const int step = bar->Step();
            const QPoint origin = bar->mapToGlobal(QPoint(0, 0));
            const int y = origin.y() + bar->height() - 4;   // inside the bar, below any scale
            EXPECT_TRUE(IsFill(shot.pixel(origin.x() + 10 + s.from * step + 2, y))) << s.day;
            EXPECT_TRUE(IsFill(shot.pixel(origin.x() + 10 + s.to * step - 3, y))) << s.day;
            if (s.from > 0)
                EXPECT_FALSE(IsFill(shot.pixel(origin.x() + 10 + s.from * step - 3, y))) << s.day;
            if (s.to < 96)
                EXPECT_FALSE(IsFill(shot.pixel(origin.x() + 10 + s.to * step + 3, y))) << s.day;
        }
    };
    QImage weekShot = weekOnScreen(spans, false);
    ASSERT_FALSE(ScreenshotCheck::SavePng(weekShot, "event_cfg_week").isEmpty());
    checkFill(weekShot, spans);
    {
        // The hour numbers over Sunday's bar stand apart: between the ink of neighbouring
        // numbers lie at least three blank columns, so all 25 numbers (13 where every second hour
        // is labelled) read separately.
        CTimeWidget* sunday = week->m_days[0];
        const QPoint origin = sunday->mapToGlobal(QPoint(0, 0));
        const int strip = (sunday->height() - 15 + 1) / 2 + 15 - 10;   // above the ticks
        std::vector<bool> ink;
        for (int x = 0; x < sunday->width(); ++x) {
            bool any = false;
            for (int y = 0; y < strip; ++y)
                any = any || qGray(weekShot.pixel(origin.x() + x, origin.y() + y)) < 200;
            ink.push_back(any);
        }
        int numbers = 0, blank = 3;
        for (bool on : ink) {
            if (on && blank >= 3)
                ++numbers;
            blank = on ? 0 : blank + 1;
        }
        QFont font = sunday->font();
        font.setFamily(QString::fromUtf8("\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91"));
        const int expected = CTimeWidget::HourLabelsFor(font, 4 * sunday->Step()).every == 1 ? 25 : 13;
        EXPECT_GE(numbers, expected) << "the hour numbers run together";
    }
    {
        CTimeWidget* bar = week->m_days[today];
        const QPoint origin = bar->mapToGlobal(QPoint(0, 0));
        const int y = origin.y() + bar->height() - 4;
        for (int q = 0; q < 96; q += 8)
            EXPECT_FALSE(IsFill(weekShot.pixel(origin.x() + 10 + q * bar->Step() + 2, y))) << "today is clear " << q;
    }

    // Save: the file is well formed and reads back so.
    QTest::mouseClick(page->btnSave, Qt::LeftButton);
    const QString file = m_org + "/alarmlink.xml";
    ASSERT_TRUE(QFile::exists(file));
    auto lintAccepts = [&] {
        const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
        if (xmllint.isEmpty())
            return true;
        QProcess lint;
        lint.start(xmllint, {QStringLiteral("--noout"), file});
        return lint.waitForFinished(30000) && lint.exitCode() == 0;
    };
    EXPECT_TRUE(lintAccepts());
    {
        XMLAlarmLink back;
        ASSERT_EQ(0, back.Load(file.toUtf8().constData()));
        XMLAlarmSource* src = back.FindSource(static_cast<uint32_t>(nvr), 1, 0);
        ASSERT_NE(nullptr, src);
        XMLAlarmTypeLink* link = src->FindTypeLink(ALARM_MOTION);
        ASSERT_NE(nullptr, link);
        EXPECT_EQ(1, link->Open);
        ASSERT_EQ(1u, link->Policies.size());
        EXPECT_EQ(static_cast<uint32_t>(ipc), link->Policies.front().DevID);
        EXPECT_EQ(0, link->Policies.front().window);
        EXPECT_FALSE(link->IsArmed(today, 12 * 3600)) << "today was cleared";
        for (const Span& s : spans)
            EXPECT_TRUE(link->IsArmed(s.day, s.from * 900 + 60)) << s.day;
    }

    // The next alarm (every 20 s) finds today unarmed: the alarm video dialog stays shut. Every
    // alarm is logged from now on, so its row on the Event page tells that it came and was handled.
    CAlarmVideoDlg* dlg = m_wnd->AlarmVideoDlg();
    ASSERT_NE(nullptr, dlg);
    CWindowState* w0 = ctx->GetAlarmWndState(0);
    CEventWidget* events = CGuiCenter::GetInstance()->GetEventWidget();
    ASSERT_NE(nullptr, events);
    ctx->m_Settings.m_bAcceptAll = true;
    const int rows = events->tableEvent->rowCount();
    ASSERT_TRUE(PumpUntil([&] { return events->tableEvent->rowCount() > rows; }, 90000)) << "the next alarm came";
    ASSERT_TRUE(PumpUntil([&] { return ctx->MailboxCount() == 0; }, 10000));
    EXPECT_FALSE(dlg->isVisible() || w0->m_nPlayState != 0) << "an unarmed day opens nothing";

    // Today drawn whole and saved: the next alarm opens the IPC in the dialog's first window.
    Stroke(week->m_days[today], 0, 96);
    EXPECT_TRUE(page->TypeLink()->IsArmed(today, 0));
    EXPECT_TRUE(page->TypeLink()->IsArmed(today, 86399));
    std::vector<Span> all = spans;
    all.push_back({today, 0, 96});
    weekShot = weekOnScreen(all, true);
    ASSERT_FALSE(ScreenshotCheck::SavePng(weekShot, "event_cfg_week_armed").isEmpty());
    checkFill(weekShot, all);
    QTest::mouseClick(page->btnSave, Qt::LeftButton);
    EXPECT_TRUE(lintAccepts());
    ASSERT_TRUE(PumpUntil([&] { return dlg->isVisible(); }, 40000)) << "the armed day's alarm pops the dialog";
    dlg->move(0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg, 20000));
    ASSERT_TRUE(PumpUntil([&] { return w0->m_nPlayState == 1 && w0->m_nAlarmOpenTime != 0; }, 30000));
    EXPECT_EQ(ipc, w0->m_nDevID);
    QImage first;
    ASSERT_TRUE(PumpUntil(
        [&] {
            first = Grab(dlg);
            return ScreenshotCheck::DistinctColours(first, CellRect(dlg, 0)) > 200;
        },
        30000))
        << "decoded pictures in the linked window";
    ASSERT_FALSE(ScreenshotCheck::SavePng(first, "event_cfg_alarm_opened").isEmpty());
    EXPECT_TRUE(PumpUntil([&] { return Grab(dlg).copy(CellRect(dlg, 0)) != first.copy(CellRect(dlg, 0)); }, 10000))
        << "the pictures change";
    EXPECT_LT(ScreenshotCheck::DistinctColours(first, CellRect(dlg, 1)), 60) << "the other windows stay idle";
}

}  // namespace
