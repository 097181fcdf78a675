// The download list's roads: the real main window over the simulated devices with the playback
// module on the road's adapters and players, searches through the playback page's own panel.
#pragma once

#include "RoadKit.h"

#include <QPushButton>
#include <QTest>
#include <QStringList>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "logic/PlaybackEnv.h"
#include "mainframe/GuiCenter.h"
#include "pages/playback/DownloadDialog.h"
#include "pages/playback/PlayBackWidget.h"
#include "pages/playback/PlaybackHandle.h"
#include "pages/playback/PlaybackMenuwnd.h"
#include "pages/playback/PlaybackUi.h"
#include "pages/playback/SeachResultsDialog.h"
#include "platform/devsim/DevSim.h"

#include <QTabWidget>

#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "widgets/PortTable.h"

class DownloadRoadTest : public roadkit::RoadTest
{
protected:
    // The road, then the playback module taking the road's adapters, players and device records;
    // the page's messages are collected. The caller stops on a fatal failure. With a clock rate
    // above 1 the module's clock runs that many times as fast (its 30 s without progress pass
    // sooner).
    void StartDownloadRoad(const roadkit::RoadOptions& options, int clockRate = 1)
    {
        StartRoad(options);
        if (HasFatalFailure())
            return;
        PlaybackEnv pb = PlaybackEnv::Defaults();
        pb.store = m_env.store;
        pb.sdkManager = [this] { return m_mgr.get(); };
        pb.decodePool = [this] { return m_pool.get(); };
        pb.openPicture = [](const QString&) {};
        if (clockRate > 1) {
            m_clock = std::make_shared<FastClock>();
            m_clock->SetRate(clockRate);
            pb.clock = [clock = m_clock] { return clock->Now(); };
        }
        SetPlaybackEnv(pb);
        playbackui::SetMessageSink([this](const QString& t) {
            m_messages.push_back(t);
            return 1;
        });
    }
    void EndDownloadRoad()
    {
        playbackui::SetMessageSink(nullptr);
        RoadTest::TearDown();
        CPlaybackHandle::ReleaseInstance();
        ResetPlaybackEnv();
    }

    // The main window's playback page on its own at 1000 x 700, shown, its download list's tick
    // stopped (the test starts it); null, with a failure, when it does not show.
    CPlayBackWidget* ShowPlaybackPage()
    {
        CPlayBackWidget* page = CGuiCenter::GetInstance()->GetPlayBackWidget();
        if (!page || !page->DownloadList()) {
            ADD_FAILURE() << "no playback page or download list";
            return nullptr;
        }
        page->setParent(nullptr);
        page->setGeometry(0, 0, 1000, 700);
        page->show();
        if (!QTest::qWaitForWindowExposed(page)) {
            ADD_FAILURE() << "the playback page does not show";
            return nullptr;
        }
        page->DownloadList()->SetTickTimerEnabled(false);
        // The page lives as long as the program, its panel tied to the main window it was made
        // under: this road's main window tells it of logins and logouts as that one did, and the
        // devices already logged in are listed as a page made now would list them.
        if (FatherTabWidget* w = FatherTabWidget::MainWindow()) {
            CPlaybackMenuwnd* panel = page->DevicePanel();
            QObject::connect(w, &FatherTabWidget::sig_LoginDevice, panel,
                             &CPlaybackMenuwnd::slot_insertDeviceToPlaybackDlg, Qt::UniqueConnection);
            QObject::connect(w, &FatherTabWidget::sig_LogoutDevice, panel,
                             &CPlaybackMenuwnd::slot_delDeviceToPlaybackDlg, Qt::UniqueConnection);
            for (int id : CConfigStore::GetInstance()->LoggedInDeviceIds())
                panel->slot_insertDeviceToPlaybackDlg(id);
        }
        return page;
    }

    // Searches today's records of one device channel with the page's search panel; the results
    // dialog then lists them. The records the dialog shows.
    std::vector<KX_Record_File_Info> SearchToday(CPlayBackWidget* page, int dev, int channel)
    {
        std::vector<KX_Record_File_Info> out;
        int org = 0;
        {
            CDeviceRecordRef d(CConfigStore::GetInstance()->FindDeviceById(dev));
            if (!d)
                return out;
            org = d->OrgID;
        }
        CPlaybackMenuwnd* panel = page->DevicePanel();
        if (!roadkit::PumpUntil([&] { return panel->FindDeviceItem(dev, org) != nullptr; }, 20000)) {
            ADD_FAILURE() << "the panel lists no device " << dev << " in group " << org;
            return out;
        }
        QTreeWidgetItem* item = panel->FindDeviceItem(dev, org);
        if (channel >= item->childCount())
            return out;
        item->setExpanded(true);
        // Only this channel is searched: what an earlier search checked is unchecked (the panel
        // lives as long as the program and rebuilds its items as devices log in).
        for (QTreeWidget* tree : panel->findChildren<QTreeWidget*>())
            for (QTreeWidgetItemIterator it(tree, QTreeWidgetItemIterator::Checked); *it; ++it)
                if ((*it)->childCount() == 0)
                    (*it)->setCheckState(0, Qt::Unchecked);
        item->child(channel)->setCheckState(0, Qt::Checked);
        panel->SearchButton()->click();
        if (!roadkit::PumpUntil([&] { return panel->SearchButton()->isEnabled(); }, 60000)) {
            ADD_FAILURE() << "the search of " << dev << ":" << channel << " does not end";
            return out;
        }
        CSeachResultsDialog* results = page->ResultsDialog();
        roadkit::PumpUntil(
            [&] {
                const KX_Record_File_Info* r = results->RowRecord(0);
                return r && r->DeviceId == dev && r->Channel == channel;
            },
            10000);
        if (!results->RowRecord(0)) {
            std::string notes;
            for (const char* id : {"NORV00000001", "NORV00000002", "HIK0001"})
                for (const std::string& n : devsim::Notes(id))
                    notes += std::string(id) + ": " + n + "; ";
            ADD_FAILURE() << "no rows for " << dev << ":" << channel << " " << m_messages.join("|").toStdString()
                          << " " << notes;
        }
        for (int row = 0; results->RowRecord(row); ++row)
            if (results->RowRecord(row)->DeviceId == dev && results->RowRecord(row)->Channel == channel)
                out.push_back(*results->RowRecord(row));
        return out;
    }
    // The page and its list live for the whole program: the rows an earlier road left go with
    // their own delete buttons.
    static void ClearList(CDownloadDialog* list)
    {
        list->SetQuestionAsker([](const QString&) { return 1; });
        for (const bool exporting : {true, false}) {
            CPortTable* table = exporting ? list->ExportingTable() : list->ExportedTable();
            list->Tabs()->setCurrentIndex(exporting ? 0 : 1);  // a row's button acts on its tab
            while (table->rowCount() > 0) {
                QPushButton* remove = list->RowButton(0, exporting, "btnDelete");
                if (!remove)
                    break;
                const int before = table->rowCount();
                remove->click();
                if (table->rowCount() == before)
                    break;
            }
            EXPECT_EQ(0, table->rowCount()) << "rows left from an earlier road";
        }
        list->Tabs()->setCurrentIndex(0);
    }

    // The results dialog's download button of a row.
    static QPushButton* DownloadButton(CSeachResultsDialog* results, int row)
    {
        QTableWidget* rows = results->Table();
        for (int c = 0; c < rows->columnCount(); ++c)
            if (QWidget* cell = rows->cellWidget(row, c))
                if (auto* b = cell->findChild<QPushButton*>("btnDownload"))
                    return b;
        return nullptr;
    }

    QStringList m_messages;

    // The module's clock when it runs faster than the wall's: its rate may change on the way,
    // and it never goes back.
    class FastClock
    {
    public:
        int64_t Now()
        {
            std::lock_guard<std::mutex> lock(m_lock);
            return m_base + (Wall() - m_wallBase) * m_rate;
        }
        void SetRate(int rate)
        {
            const int64_t now = Now();
            std::lock_guard<std::mutex> lock(m_lock);
            m_base = now;
            m_wallBase = Wall();
            m_rate = rate;
        }

    private:
        static int64_t Wall() { return static_cast<int64_t>(std::time(nullptr)); }
        std::mutex m_lock;
        int64_t m_base = Wall();
        int64_t m_wallBase = m_base;
        int m_rate = 1;
    };
    // Null when the module keeps the wall's time.
    std::shared_ptr<FastClock> m_clock;
};
