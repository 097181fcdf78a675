// Under a virtual X display, in-process with the real main window, the logic layer, the four
// makers' staged adapters and the simulated devices: for every maker one device whose downloads
// the device holds (its data stops after the first frames) and one that refuses every download.
// Each file is found with the playback page's search and put on the download list from the
// results dialog; every row ends failed, with the error icon and its reason, none as finished,
// and a held row's partial file stays where it was written.

#include "RoadKit.h"
#include "PaintWatch.h"

#include "../core/ScreenshotCheck.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include "core/PasswordCipher.h"
#include "core/ResultText.h"
#include "logic/PlaybackEnv.h"
#include "mainframe/GuiCenter.h"
#include "pages/playback/DownloadDialog.h"
#include "pages/playback/PlayBackWidget.h"
#include "pages/playback/PlaybackHandle.h"
#include "pages/playback/PlaybackMenuwnd.h"
#include "pages/playback/PlaybackUi.h"
#include "pages/playback/SeachResultsDialog.h"
#include "platform/devsim/DevSim.h"
#include "widgets/PortTable.h"

using namespace roadkit;

namespace {

struct Camera {
    const char* name;
    const char* maker;
    int fac;
    const char* address;
    int port;
    bool refuses;
};

const Camera kCameras[] = {
    {"Norv held", "norv", 0, "10.79.0.1", 6036, false},     {"Norv refusing", "norv", 0, "10.79.0.2", 6036, true},
    {"Hik held", "hik", 1, "10.79.0.3", 8000, false},       {"Hik refusing", "hik", 1, "10.79.0.4", 8000, true},
    {"Dahua held", "dahua", 3, "10.79.0.5", 37777, false},  {"Dahua refusing", "dahua", 3, "10.79.0.6", 37777, true},
    {"Uniview held", "uniview", 5, "10.79.0.7", 80, false}, {"Uniview refusing", "uniview", 5, "10.79.0.8", 80, true},
};

std::string Devices()
{
    std::string xml = "<devsim speed=\"1\">\n"
                      "<media id=\"v\" path=\"media/h264_360p25.h264\" codec=\"h264\" fps=\"25\" width=\"640\" "
                      "height=\"360\"/>\n";
    for (const Camera& c : kCameras) {
        xml += std::string("<device maker=\"") + c.maker + "\" name=\"" + c.name + "\" id=\"" + c.address +
               "\" address=\"" + c.address + "\" port=\"" + std::to_string(c.port) +
               "\" user=\"admin\" password=\"pw1\" type=\"" + (c.fac == 3 ? "20" : "2") +
               "\" firstChannel=\"1\">\n"
               "  <channel index=\"0\" name=\"C0\" main=\"v\" sub=\"v\"/>\n"
               "  <recordings channel=\"0\" start=\"today 06:00:00\" count=\"1\" length=\"600\" gap=\"0\" type=\"3\"/>\n";
        if (c.refuses)
            xml += "  <fault downloadError=\"41\"/>\n";
        xml += "</device>\n";
    }
    return xml + "</devsim>\n";
}

class DownloadFailRoad : public RoadTest
{
protected:
    void SetUp() override
    {
        m_devices = Devices();
        StartScratchRoad(m_devices.c_str());
        if (HasFatalFailure())
            return;
        for (const Camera& c : kCameras) {
            CDeviceRecord r;
            r.Clear();
            std::strncpy(r.DevName, c.name, sizeof r.DevName - 1);
            std::strncpy(r.Adress, c.address, sizeof r.Adress - 1);
            std::strncpy(r.UserName, "admin", sizeof r.UserName - 1);
            ASSERT_TRUE(EncryptPassword("pw1", r.PassWord, r.UserName));
            r.Port = c.port;
            r.DevFac = c.fac;
            r.OrgID = 0;
            r.DevType = 2;
            r.TotalChannel = 1;
            m_ids.push_back(CConfigStore::GetInstance()->AddDevice(r));
            ASSERT_GT(m_ids.back(), 0) << c.name;
        }
        PlaybackEnv pb = PlaybackEnv::Defaults();
        pb.store = m_env.store;
        pb.sdkManager = [this] { return m_mgr.get(); };
        pb.decodePool = [this] { return m_pool.get(); };
        pb.openPicture = [](const QString&) {};
        // The playback module's clock runs five times as fast: its 30 seconds without progress
        // pass in six.
        const int64_t t0 = static_cast<int64_t>(std::time(nullptr));
        pb.clock = [t0] { return t0 + (static_cast<int64_t>(std::time(nullptr)) - t0) * 5; };
        SetPlaybackEnv(pb);
        SetResultTextTranslator(&TranslateText);  // as start-up does
        playbackui::SetMessageSink([this](const QString& t) {
            m_messages.push_back(t);
            return 1;
        });
    }
    void TearDown() override
    {
        devsim::SetSpeed(0);
        SetResultTextTranslator(nullptr);
        playbackui::SetMessageSink(nullptr);
        RoadTest::TearDown();
        CPlaybackHandle::ReleaseInstance();
        ResetPlaybackEnv();
    }

    // The device's channel searched with the page's panel for today: the first row of the
    // results dialog then holds its record.
    bool SearchToday(CPlayBackWidget* page, int dev)
    {
        CPlaybackMenuwnd* panel = page->DevicePanel();
        if (!PumpUntil([&] { return panel->FindDeviceItem(dev, 0) != nullptr; }, 20000))
            return false;
        QTreeWidgetItem* item = panel->FindDeviceItem(dev, 0);
        if (item->childCount() < 1)
            return false;
        item->setExpanded(true);
        if (m_checked)
            m_checked->setCheckState(0, Qt::Unchecked);
        m_checked = item->child(0);
        m_checked->setCheckState(0, Qt::Checked);
        panel->SearchButton()->click();
        if (!PumpUntil([&] { return panel->SearchButton()->isEnabled(); }, 60000))
            return false;
        CSeachResultsDialog* results = page->ResultsDialog();
        return PumpUntil(
            [&] {
                const KX_Record_File_Info* r = results->RowRecord(0);
                return r && r->DeviceId == dev && r->Channel == 0;
            },
            10000);
    }
    static QPushButton* DownloadButton(CSeachResultsDialog* results, int row)
    {
        QTableWidget* rows = results->Table();
        for (int c = 0; c < rows->columnCount(); ++c)
            if (QWidget* cell = rows->cellWidget(row, c))
                if (auto* b = cell->findChild<QPushButton*>("btnDownload"))
                    return b;
        return nullptr;
    }

    std::string m_devices;
    std::vector<int> m_ids;
    QTreeWidgetItem* m_checked = nullptr;
    QStringList m_messages;
};

TEST_F(DownloadFailRoad, HeldAndRefusedDownloadsFailForEveryMaker)
{
    for (const Camera& c : kCameras)
        ASSERT_TRUE(m_mgr->GetDeviceSdk(c.fac)) << c.maker << " adapter staged";
    CAppContext* ctx = CAppContext::GetInstance();
    const QString folder = m_files.filePath("Remote/Downloads");
    ctx->m_Settings.m_strRemoteRecordPath = folder;
    ctx->m_Settings.m_nRecord = 0;  // raw stream files
    OpenMainWindow();
    CPlaybackHandle::GetInstance()->SetChannelSource([this](int i) { return m_pool->GetChannel(i); });
    for (size_t i = 0; i < m_ids.size(); ++i)
        ASSERT_TRUE(LoginAndWait(m_ids[i])) << kCameras[i].name;

    CPlayBackWidget* page = CGuiCenter::GetInstance()->GetPlayBackWidget();
    ASSERT_NE(nullptr, page);
    page->setParent(nullptr);
    page->setGeometry(0, 0, 1000, 700);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    CDownloadDialog* list = page->DownloadList();
    ASSERT_NE(nullptr, list);
    list->SetTickTimerEnabled(false);  // the rows go once they are all on the list

    CSeachResultsDialog* results = page->ResultsDialog();
    for (size_t i = 0; i < m_ids.size(); ++i) {
        ASSERT_TRUE(SearchToday(page, m_ids[i])) << kCameras[i].name << " " << m_messages.join("|").toStdString();
        QPushButton* down = DownloadButton(results, 0);
        ASSERT_NE(nullptr, down) << kCameras[i].name;
        down->click();
    }
    ASSERT_EQ(8, list->ExportingTable()->rowCount());

    // From here on the devices send the first frames of a download and then nothing more.
    devsim::SetSpeed(1e-6);
    list->SetTickTimerEnabled(true);
    auto failed = [&] {
        int n = 0;
        for (int r = 0; r < list->ExportingTable()->rowCount(); ++r) {
            DownLoad_Task_t* task = list->TaskOfRow(r, true);
            n += task && task->state == 4 ? 1 : 0;
        }
        return n;
    };
    EXPECT_TRUE(PumpUntil([&] { return failed() == 8 || list->ExportedTable()->rowCount() > 0; }, 240000))
        << failed() << " failed";
    EXPECT_EQ(0, list->ExportedTable()->rowCount()) << "a download that did not end whole is listed as finished";
    EXPECT_EQ(8, failed());
    EXPECT_FALSE(list->IsDownloading());

    // Each row with its error icon and reason; a held row's partial file is kept.
    for (int r = 0; r < list->ExportingTable()->rowCount(); ++r) {
        DownLoad_Task_t* task = list->TaskOfRow(r, true);
        ASSERT_NE(nullptr, task);
        const auto at = std::find(m_ids.begin(), m_ids.end(), task->deviceId);
        ASSERT_NE(at, m_ids.end());
        const Camera& c = kCameras[at - m_ids.begin()];
        SCOPED_TRACE(c.name);
        QTableWidgetItem* status = list->ExportingTable()->item(r, CDownloadDialog::kColStatus);
        ASSERT_NE(nullptr, status);
        EXPECT_FALSE(status->icon().isNull());
        EXPECT_FALSE(status->toolTip().isEmpty());
        if (c.refuses)
            continue;
        EXPECT_TRUE(QFileInfo::exists(task->path)) << task->path.toStdString();
        // Ended short of its size by the device (Uniview's adapter sees the play time stand
        // still), or gone quiet for the module's 30 seconds: the same words, never the generic
        // playback error, shown in the row and its tool tip.
        const QString ended = TranslateText("PlayBack.The download ended before its end");
        EXPECT_EQ(ended, status->toolTip());
        EXPECT_EQ(ended, status->text());
    }
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join("|").toStdString();

    list->move(40, 40);
    list->Tabs()->setCurrentIndex(0);
    list->raise();
    painttest::Repainted(list, 20000);   // the list as painted on its new tab, for the picture
    const QImage shot = Grab(list);
    ASSERT_FALSE(ScreenshotCheck::SavePng(shot, "download_list_failed").isEmpty());
    list->hide();
    page->hide();
}

}  // namespace
