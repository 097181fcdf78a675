// What the main window tells the operator: a device list (data.xml) that could not be read at
// the store's load is shown once it is on screen, a run of failed saves of it once per run, and
// at exit, before the window goes, the files that could not be saved; all in the client's
// message box.

#include "MainWindowKit.h"
#include "../support/CalmLoad.h"
#include "../support/FullDisk.h"
#include "../support/PaintWatch.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include "store/ConfigStore.h"
#include "widgets/Information.h"
#include "widgets/MyLabel.h"

using namespace mainwintest;

namespace {

// Runs until the main window's clock ticked n times (its time of day changed: the tick that
// also tells an untold failed save has returned).
bool ClockTicks(FatherTabWidget* w, int n)
{
    CMyLabel* clock = w->ClockLabel();
    if (!clock)
        return false;
    QString last = clock->GetText();
    int seen = 0;
    return PumpUntil(
        [&] {
            const QString now = clock->GetText();
            if (now != last) {
                last = now;
                ++seen;
            }
            return seen >= n;
        },
        20000);
}

// The window painted and the answerer looked for a box five times since: a box the show had
// asked for (the window asks once the show's events are handled) would be on screen by then.
bool ShownAndLookedAt(QWidget* w, const int& polls)
{
    painttest::PaintWatch paints(w);
    if (!PumpUntil([&] { return paints.Count() > 0; }, 20000))
        return false;
    const int from = polls;
    return PumpUntil([&] { return polls >= from + 5; }, 20000);
}

// Answers every message box that comes up with OK, noting its text.
class BoxAnswerer
{
public:
    BoxAnswerer()
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            ++polls;
            auto* box = qobject_cast<CInformation*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            if (auto* text = box->findChild<QLabel*>(QStringLiteral("labtext")))
                texts << text->text();
            windowShown << (FatherTabWidget::MainWindow() && FatherTabWidget::MainWindow()->isVisible());
            box->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        });
        m_poll.start();
    }
    QStringList texts;
    QList<bool> windowShown;   // whether the main window was on screen behind each box
    int polls = 0;             // looks for a box so far

private:
    QTimer m_poll;
};

TEST(MainWindowStart, ADeviceListThatCouldNotBeReadIsShownOnceAfterTheWindowAppears)
{
    Stage stage;
    CConfigStore* store = CConfigStore::GetInstance();
    // A stage without data.xml is a new one: nothing to tell.
    ASSERT_TRUE(QFile::remove(stage.OrgDir() + "/data.xml"));
    store->LoadAll();
    EXPECT_TRUE(store->DataLoadError().isEmpty()) << store->DataLoadError().toStdString();

    // Content after a stray end tag: the file is set aside and the store starts empty.
    Stage::WriteText(stage.OrgDir() + "/data.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalID ID=\"9\"/>\n"
                     "<OrgInfo><Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\" OrgType=\"0\"/></OrgInfo>\n"
                     "<\n/OrgInfo><DeviceInfo/>\n");
    ASSERT_NE(0, store->LoadAll());
    const QString why = store->DataLastError();
    ASSERT_FALSE(why.isEmpty());
    ASSERT_FALSE(store->DeviceXml().KeptAsidePath().isEmpty());
    EXPECT_EQ(store->DataLoadError(), why);

    BoxAnswerer boxes;
    FatherTabWidget* w = stage.Window();
    EXPECT_TRUE(boxes.texts.isEmpty()) << "nothing before the window is shown";
    w->show();
    EXPECT_TRUE(PumpUntil([&] { return !boxes.texts.isEmpty(); }, 10000)) << "the trouble is shown";
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts.first().contains(why)) << boxes.texts.first().toStdString();
    EXPECT_TRUE(boxes.texts.first().contains(TranslateText("Main.The device list could not be read.")));
    EXPECT_TRUE(boxes.texts.first().contains(store->DeviceXml().KeptAsidePath()));

    // Shown again (restored from the task bar), the window says nothing more.
    w->hide();
    w->show();
    ASSERT_TRUE(ShownAndLookedAt(w, boxes.polls));
    EXPECT_EQ(boxes.texts.size(), 1);
}

TEST(MainWindowStart, FailedSavesOfTheDeviceListAreShownOncePerRun)
{
    Stage stage;
    CConfigStore* store = CConfigStore::GetInstance();
    BoxAnswerer boxes;
    FatherTabWidget* w = stage.Window();
    w->show();
    ASSERT_TRUE(ShownAndLookedAt(w, boxes.polls));
    ASSERT_TRUE(boxes.texts.isEmpty());

    {
        FullDisk disk;
        ASSERT_TRUE(disk.Active());
        stage.Store().AddDevice("Gate", "10.1.1.1");
        // The saver tries at every tick; the window tells the first failure and no other: after
        // the first box two more failed tries, then two clock ticks, each of which would tell an
        // untold failure.
        EXPECT_TRUE(PumpUntil([&] { return !boxes.texts.isEmpty(); }, 10000)) << "the failure is shown";
        const int failed = store->DeviceXml().FailedSaveCount();
        EXPECT_TRUE(PumpUntil([&] { return store->DeviceXml().FailedSaveCount() >= std::max(failed + 2, 3); }, 20000));
        EXPECT_TRUE(ClockTicks(w, 2)) << "the clock ticks";
    }
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts.first().startsWith(TranslateText("Main.The device list could not be saved.")));
    EXPECT_TRUE(boxes.texts.first().contains("data.xml")) << boxes.texts.first().toStdString();

    // Room again: the saver catches up, and a later run of failures is news again.
    EXPECT_TRUE(PumpUntil([&] { return store->DeviceXml().FailedSaveCount() == 0; }, 10000));
    {
        FullDisk disk;
        stage.Store().AddDevice("Door", "10.1.1.2");
        EXPECT_TRUE(PumpUntil([&] { return boxes.texts.size() == 2; }, 10000));
    }
    EXPECT_TRUE(PumpUntil([&] { return store->DeviceXml().FailedSaveCount() == 0; }, 10000));
    EXPECT_EQ(boxes.texts.size(), 2);
}

TEST(MainWindowExit, FilesThatCouldNotBeSavedAreShownBeforeTheWindowCloses)
{
    App();   // the answerer's timer needs the application
    // The exit leaves preview.xml out while the CPU meter reads the machine as busy: the meter
    // reads a calm machine here, whatever the load of the one running the test.
    calmload::CalmMeter calm;
    BoxAnswerer boxes;
    {
        Stage stage;
        CClientSettings& settings = CAppContext::GetInstance()->m_Settings;
        settings.m_nInit = 2;              // the open pages are saved (LastPage.xml)
        settings.m_bRecoverPreview = true; // and live view 1 (preview.xml)
        FatherTabWidget* w = stage.Window();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 20000));
        {
            FullDisk disk;
            ASSERT_TRUE(disk.Active());
            w->on_closeBtn_clicked(false, false);
        }
        ASSERT_EQ(boxes.texts.size(), 1);
        const QString text = boxes.texts.first();
        EXPECT_TRUE(text.startsWith(TranslateText("Main.These files could not be saved:"))) << text.toStdString();
        for (const char* file : {"data.xml", "LastPage.xml", "preview.xml"})
            EXPECT_TRUE(text.contains(file)) << file << ": " << text.toStdString();
        EXPECT_TRUE(boxes.windowShown.first()) << "told while the window is still there";
        EXPECT_FALSE(w->isVisible());
    }

    // With room, an exit says nothing and writes the files.
    Stage stage;
    CAppContext::GetInstance()->m_Settings.m_nInit = 2;
    FatherTabWidget* w = stage.Window();
    w->show();
    PumpUntil([] { return false; }, 300);
    w->on_closeBtn_clicked(false, false);
    EXPECT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(QFile::exists(stage.OrgDir() + "/LastPage.xml"));
}

}  // namespace
