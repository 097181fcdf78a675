// Under a virtual X display, in-process with the real main window, the logic layer, the staged
// NorvSDK and the simulated devices on a copy of the demo organization:
// the demo NVR raises motion on its second channel twice; its linkage opens two demo channels in
// the alarm video dialog, whose windows show decoded pictures and close after their stay (or at
// once by their title's close, pressed through the X server); the Event page gets a row per alarm
// and the badge counts and blinks until they are handled.

#include "AlarmRoadKit.h"

#include "PaintWatch.h"
#include "ScreenshotCheck.h"
#include "XInput.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "mainframe/GuiCenter.h"
#include "pages/event/AlarmEventDialog.h"
#include "pages/event/AlarmVideoDlg.h"
#include "pages/event/EventWidget.h"
#include "store/XMLAlarmLink.h"
#include "widgets/PortTable.h"

using namespace roadkit;
using eventroad::AlarmRoad;

namespace {

// The demo NVR and IPC as the demo set holds them; the NVR raises motion on channel 1 at 3 s and
// 30 s after its login.
const std::string kMotionTwice = eventroad::DemoDevices(R"(    <alarm after="3" channel="1" type="4" status="0"/>
    <alarm after="30" channel="1" type="4" status="0"/>
)");

QRect CellRect(CAlarmVideoDlg* dlg, int i)
{
    auto* cell = static_cast<QWidget*>(dlg->Grid()->GetHWND(i));
    return QRect(cell->mapTo(dlg, QPoint(0, 0)), cell->size());
}


TEST_F(AlarmRoad, MotionOpensLinkedVideoFillsTheEventPageAndCountsOnTheBadge)
{
    ASSERT_NO_FATAL_FAILURE(Start(kMotionTwice, false));
    ASSERT_TRUE(m_mgr->GetDeviceSdk(0)) << "NorvSDK is staged";
    // Motion on the NVR's second channel, all day, opens its first channel in window 0 and the
    // IPC in window 1 for 10 s.
    {
        CConfigStore* store = CConfigStore::GetInstance();
        store->LockAlarmLink();
        XMLAlarmTypeLink* link = store->GetAlarmLink().CreateSource(m_nvr, 1, 0)->CreateTypeLink(1);
        link->Open = 1;
        link->ResetScheduleAllDay();
        link->WndCount = 4;
        for (int w : {0, 1}) {
            XMLAlarmPolicy p;
            p.DevID = static_cast<uint32_t>(w == 0 ? m_nvr : m_ipc);
            p.Channel = 0;
            p.window = static_cast<int16_t>(w);
            p.stayTime = 10;
            p.Stream = 2;
            link->AddPolicy(p);
        }
        const int saved = store->GetAlarmLink().Save((m_org + "/alarmlink.xml").toUtf8().constData());
        store->UnlockAlarmLink();
        ASSERT_EQ(0, saved);
    }

    OpenMainWindow();
    CAlarmVideoDlg* dlg = m_wnd->AlarmVideoDlg();
    CAlarmEventDialog* badge = m_wnd->AlarmEventDialog();
    CEventWidget* page = CGuiCenter::GetInstance()->GetEventWidget();
    ASSERT_NE(nullptr, dlg);
    ASSERT_NE(nullptr, badge);
    ASSERT_NE(nullptr, page);
    ASSERT_TRUE(LoginAndWait(m_ipc));
    CMonitorHandle::GetInstance()->LoginDevice(m_nvr);

    ASSERT_TRUE(PumpUntil([&] { return dlg->isVisible(); }, 40000)) << "the alarm pops the dialog up";
    dlg->move(0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg, 20000));
    EXPECT_TRUE(PumpUntil([&] { return dlg->labAlarmStr->text() == "Norv NVR/2"; }, 10000))
        << dlg->labAlarmStr->text().toStdString();
    EXPECT_EQ("[" + TranslateText("EventCfg.Motion") + "]", dlg->labAlarmType->text());
    CWindowState* w0 = CAppContext::GetInstance()->GetAlarmWndState(0);
    CWindowState* w1 = CAppContext::GetInstance()->GetAlarmWndState(1);
    ASSERT_TRUE(PumpUntil([&] { return w0->m_nAlarmOpenTime != 0 && w1->m_nAlarmOpenTime != 0; }, 30000))
        << "both opens answered";
    ASSERT_TRUE(PumpUntil([&] { return page->tableEvent->rowCount() == 1; }, 10000));
    EXPECT_EQ("1", badge->CountText());

    // Decoded pictures in windows 0 and 1, changing between grabs; the idle look elsewhere.
    QImage first;
    ASSERT_TRUE(PumpUntil(
        [&] {
            first = Grab(dlg);
            return ScreenshotCheck::DistinctColours(first, CellRect(dlg, 0)) > 200 &&
                   ScreenshotCheck::DistinctColours(first, CellRect(dlg, 1)) > 200;
        },
        30000));
    ASSERT_FALSE(ScreenshotCheck::SavePng(first, QStringLiteral("alarm_video_dialog")).isEmpty());
    QImage second;
    EXPECT_TRUE(PumpUntil(
        [&] {
            second = Grab(dlg);
            return first.copy(CellRect(dlg, 0)) != second.copy(CellRect(dlg, 0)) &&
                   first.copy(CellRect(dlg, 1)) != second.copy(CellRect(dlg, 1));
        },
        10000))
        << "the pictures change";
    for (int i : {2, 3})
        EXPECT_LT(ScreenshotCheck::DistinctColours(first, CellRect(dlg, i)), 60) << i;

    // The stay runs out: both windows close.
    ASSERT_TRUE(PumpUntil([&] { return w0->m_nPlayState == 0 && w1->m_nPlayState == 0; }, 30000));
    // The second alarm: a second row, the badge shows 2 and blinks.
    ASSERT_TRUE(PumpUntil([&] { return page->tableEvent->rowCount() == 2; }, 40000));
    EXPECT_EQ("2", badge->CountText());
    ASSERT_TRUE(PumpUntil([&] { return w0->m_nPlayState == 1 && w1->m_nPlayState == 1; }, 10000)) << "reopened";

    // The title's close on window 0, pressed through the X server's pointer (over the picture's
    // native window): the window closes before its stay runs out, its pixels stand still, and
    // window 1 plays on.
    ASSERT_TRUE(xinput::Available()) << "XTest on the test's display";
    QWidget* inner = dlg->Grid()->findChild<QWidget*>(QStringLiteral("TitleWidget"));
    ASSERT_NE(nullptr, inner);
    const QRect cell0(dlg->mapToGlobal(CellRect(dlg, 0).topLeft()), CellRect(dlg, 0).size());
    ASSERT_TRUE(xinput::MoveTo(QPoint(1279, 1023)));
    ASSERT_TRUE(xinput::MoveTo(cell0.center()));
    ASSERT_TRUE(PumpUntil([&] { return dlg->Grid()->TitleWindow() == 0 && inner->isVisible(); }, 5000))
        << "the title comes over window 0";
    auto* close = inner->findChild<QPushButton*>(QStringLiteral("btnclose"));
    ASSERT_NE(nullptr, close);
    ASSERT_TRUE(xinput::Click(close));
    EXPECT_TRUE(PumpUntil([&] { return w0->m_nPlayState == 0; }, 5000)) << "window 0 closed by its title";
    EXPECT_EQ(1, w1->m_nPlayState) << "window 1 plays on";
    ASSERT_TRUE(xinput::MoveTo(QPoint(1279, 1023)));
    const QRect below = cell0.adjusted(2, 24, -2, -2);
    // Still while the players paint 15 pictures (window 1's, as window 0 would have painted
    // some of them were it still playing).
    QImage a;
    QImage b;
    EXPECT_TRUE(PumpUntil(
        [&] {
            a = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            const uint64_t from = Painted();
            if (!PumpUntil([&] { return Painted() >= from + 15; }, 20000))
                return false;
            b = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return a.copy(below) == b.copy(below);
        },
        30000))
        << "window 0's pixels stand still";
    const bool phase = badge->NormalPhase();
    ASSERT_TRUE(PumpUntil([&] { return badge->NormalPhase() != phase; }, 5000)) << "blinks";

    // The Event page in the main window above the dialog, the badge on top.
    dlg->move(0, 590);
    m_wnd->resize(1100, 560);
    m_wnd->move(0, 0);
    m_wnd->show();
    m_wnd->slot_TabOpen(TAB_EVENT);
    badge->raise();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_wnd.get(), 20000));
    ASSERT_TRUE(PumpUntil([&] { return page->isVisible(); }, 10000));
    painttest::Repainted(page, 20000);   // the page as painted, for the picture
    const QImage pageShot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ASSERT_FALSE(ScreenshotCheck::SavePng(pageShot, QStringLiteral("event_page_and_badge")).isEmpty());
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ("Motion Detection", page->tableEvent->item(r, 2)->text().toStdString()) << r;
        EXPECT_EQ("Norv NVR", page->tableEvent->item(r, 3)->text().toStdString()) << r;
        EXPECT_EQ(TranslateText("Event.Channel") + " 2", page->tableEvent->item(r, 4)->text()) << r;
    }

    // Handel on all rows brings the badge to 0 within a tick.
    for (int r = 0; r < 2; ++r)
        page->tableEvent->item(r, 0)->setCheckState(Qt::Checked);
    page->btnHandel->click();
    EXPECT_TRUE(PumpUntil([&] { return badge->CountText() == "0"; }, 3000));
    EXPECT_TRUE(PumpUntil([&] { return badge->NormalPhase(); }, 3000));
    ASSERT_TRUE(PumpUntil([&] { return w0->m_nPlayState == 0 && w1->m_nPlayState == 0; }, 30000));
}

}  // namespace
