// The playback page's road: the real main window with the playback tab open, the logic layer
// with its playback module, the staged NorvSDK and player and the demo devices (the demo NVR
// logged in), on a copy of the demo organization; helpers to reach the page's parts.
#pragma once

#include "RoadKit.h"

#include <QDate>
#include <QDateTime>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <cstdlib>
#include <ctime>

#include "logic/PlaybackEnv.h"
#include "mainframe/GuiCenter.h"
#include "mainframe/MonitorHandle.h"
#include "pages/playback/PlayBackWidget.h"
#include "pages/playback/PlaybackHandle.h"
#include "pages/playback/PlaybackMenuwnd.h"
#include "pages/playback/PlaybackUi.h"
#include "pages/playback/SeachResultsDialog.h"
#include "pages/playback/TabIconButton.h"
#include "widgets/DefineCalendar.h"

namespace pbroad {

using roadkit::PumpUntil;

constexpr int kFirstPort = CPlaybackHandle::kFirstChannel;

class PlaybackRoad : public roadkit::RoadTest
{
protected:
    void SetUp() override
    {
        // The demo set's NVR records runs on the day the set is loaded (local time).
        setenv("TZ", "UTC", 1);
        tzset();
        StartRoad();
        if (HasFatalFailure())
            return;
        m_today = QDate::currentDate();
        m_env.clock = [] { return static_cast<time_t>(std::time(nullptr)); };
        PlaybackEnv pb = PlaybackEnv::Defaults();
        pb.store = m_env.store;
        pb.sdkManager = [this] { return m_mgr.get(); };
        pb.decodePool = [this] { return m_pool.get(); };
        pb.openPicture = [](const QString&) {};
        SetPlaybackEnv(pb);
        CClientSettings& settings = CAppContext::GetInstance()->m_Settings;
        settings.m_strHandleRecordPath = RecordFolder();
        settings.m_nPicture = 0;
        settings.m_nRecord = 0;
        playbackui::SetMessageSink([this](const QString& t) {
            m_messages << t;
            return 1;
        });
        ASSERT_TRUE(m_mgr->GetDeviceSdk(0)) << "NorvSDK is staged";
        ASSERT_TRUE(m_stats) << "the player's figures";

        OpenMainWindow();
        CPlaybackHandle::GetInstance()->SetChannelSource([this](int i) { return m_pool->GetChannel(i); });
        m_dev = DeviceIdByAddress("192.168.8.10");
        ASSERT_GT(m_dev, 0) << "the demo NVR";
        ASSERT_TRUE(LoginAndWait(m_dev));
        m_wnd->resize(1280, 960);
        m_wnd->show();
        m_wnd->slot_TabOpen(TAB_PLAYBACK);
        m_page = CGuiCenter::GetInstance()->GetPlayBackWidget();
        ASSERT_NE(nullptr, m_page);
        ASSERT_TRUE(PumpUntil([&] { return m_page->isVisible(); }, 10000)) << "the playback tab is open";
        for (CPlaybackMenuwnd* panel : {m_page->DevicePanel(), m_page->LocalPanel()}) {
            panel->StartEdit()->setDateTime(QDateTime(m_today, QTime(0, 0, 0)));
            panel->FinishEdit()->setDateTime(QDateTime(m_today, QTime(23, 59, 59)));
        }
    }
    void TearDown() override
    {
        if (CPlaybackHandle* h = CPlaybackHandle::Existing())
            h->CloseAllWndPlayback();
        PumpUntil([] { return false; }, 500);
        CMonitorHandle::SetDiskCheck(nullptr);
        // The next road of this program gets a page of its own, wired to its own main window,
        // not the one this road's main window took with it.
        if (CGuiCenter* gui = CGuiCenter::Existing())
            gui->ForgetPages();
        RoadTest::TearDown();
        CPlaybackHandle::ReleaseInstance();
        playbackui::SetMessageSink(nullptr);
        ResetPlaybackEnv();
        unsetenv("TZ");
        tzset();
    }

    uint64_t PaintedOn(int port)
    {
        livetest::PlayerStats s{};
        return m_stats && m_stats(port, &s) ? s.painted : 0;
    }
    // Waits until the port has painted `more` pictures beyond what it had.
    bool PaintsMore(int port, uint64_t more, int ms = 60000)
    {
        const uint64_t from = PaintedOn(port);
        return PumpUntil([&] { return PaintedOn(port) >= from + more; }, ms);
    }
    CPlayWndInfo* W(int i) { return CAppContext::GetInstance()->GetPlaybackWndState(i); }
    int64_t At(int h, int m, int s) const { return QDateTime(m_today, QTime(h, m, s)).toSecsSinceEpoch(); }
    QSlider* FileSlider() const
    {
        QWidget* bar = m_page->Grid()->findChild<QWidget*>(QStringLiteral("m_fileTypeWidget"));
        return bar ? bar->findChild<QSlider*>() : nullptr;
    }
    QTreeWidgetItem* ChannelItem(CPlaybackMenuwnd* panel, int ch)
    {
        QTreeWidgetItem* d = panel->FindDeviceItem(m_dev, 0);
        return d && ch < d->childCount() ? d->child(ch) : nullptr;
    }
    // Checks the NVR's first two channels on the device panel and searches today: the queries run
    // one after another, and the results dialog shows the first channel's rows.
    void SearchTwoChannels()
    {
        CPlaybackMenuwnd* panel = m_page->DevicePanel();
        ASSERT_TRUE(PumpUntil([&] { return ChannelItem(panel, 1) != nullptr; }, 10000));
        ASSERT_EQ(4, panel->FindDeviceItem(m_dev, 0)->childCount());
        ChannelItem(panel, 0)->setCheckState(0, Qt::Checked);
        ChannelItem(panel, 1)->setCheckState(0, Qt::Checked);
        panel->SearchButton()->click();
        ASSERT_TRUE(PumpUntil([&] { return panel->SearchButton()->isEnabled(); }, 60000));
        EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join("|").toStdString();
        QTableWidget* rows = m_page->ResultsDialog()->Table();
        // Channel 0 today: twelve timed runs from 06:00 and ten alarm runs from 13:00.
        ASSERT_TRUE(PumpUntil([&] { return rows->rowCount() == 22; }, 10000)) << rows->rowCount();
        EXPECT_EQ("06:00:00---06:30:00", rows->item(0, 1)->text());
    }
    // Makes the window the grid's active one, as a click on it does (a click on the active window
    // refreshes the page's view of it).
    void Activate(int wnd)
    {
        if (m_page->Grid()->activeWndNo() == wnd)
            m_page->slot_onActiveWnd(wnd);
        else
            m_page->Grid()->SetActiveWnd(wnd);
    }
    // A button of a window's bar, as the grid reports its click.
    void Click(int wnd, Btn_type_EX button) { emit m_page->Grid()->sig_OnWndBtnClick(wnd, button); }
    // The ruler's record band (known by its class name: the grid library exports only the grid).
    QWidget* RulerBand() const
    {
        for (QWidget* w : m_page->Grid()->findChildren<QWidget*>())
            if (QLatin1String(w->metaObject()->className()) == QLatin1String("CTimerLine") && w->isVisible())
                return w;
        return nullptr;
    }
    // Double-clicks the ruler's band at that time of day; the time the grid selected (invalid
    // without a visible ruler).
    QTime DoubleClickRuler(int hour, int minute)
    {
        QWidget* band = RulerBand();
        if (!band)
            return QTime();
        const int x = static_cast<int>(static_cast<int64_t>(hour * 3600 + minute * 60) * band->width() / 86400);
        QTest::mouseDClick(band, Qt::LeftButton, Qt::NoModifier, QPoint(x, band->height() / 2));
        short h = 0, m = 0, s = 0, h2 = 0, m2 = 0, s2 = 0;
        m_page->Grid()->GetSelectedTime(h, m, s, h2, m2, s2);
        return QTime(h, m, s);
    }
    QPushButton* RowPlayButton(int row)
    {
        QWidget* cell = m_page->ResultsDialog()->Table()->cellWidget(row, 3);
        return cell ? cell->findChild<QPushButton*>(QStringLiteral("btnPlay")) : nullptr;
    }
    // The latest by-time position reported for a window (0 while none).
    static int64_t LastTimePosition(const QSignalSpy& spy, int wnd)
    {
        int64_t last = 0;
        for (const QList<QVariant>& a : spy)
            if (a.at(0).toInt() == wnd && a.at(2).toBool())
                last = static_cast<int64_t>(a.at(1).toULongLong());
        return last;
    }

    QDate m_today;
    CPlayBackWidget* m_page = nullptr;
    int m_dev = 0;
    QStringList m_messages;
};

}  // namespace pbroad
