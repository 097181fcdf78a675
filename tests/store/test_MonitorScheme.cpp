// Monitor scheme store (MonitorScheme.xml): reading, writing, id rules, task renumbering,
// window cursors, and reading the scheme while another thread edits it.
#include "store/XMLMonitorScheme.h"

#include "StoreTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <set>
#include <thread>
#include "TestPaths.h"

namespace {

// Shared test data that must not change. Save writes to the path loaded last, so a test that saves
// has to load a path in the scratch folder first.
const QString kFixture = testpaths::QData("/store/MonitorScheme.xml");

// Gives each test a MonitorScheme.xml path in its scratch folder. The file does not exist until a
// test writes or saves it.
class MonitorScheme : public ScratchFolderTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, because the path is built from its folder.
        ScratchFolderTest::SetUp();
        m_path = m_dir.filePath("MonitorScheme.xml");
    }
    QByteArray Path() const { return m_path.toUtf8(); }
    QString m_path;
};

}  // namespace

TEST_F(MonitorScheme, LoadsPlansTasksWindowsAndProjects)
{
    XMLMonitorScheme s;
    ASSERT_EQ(s.Load(kFixture.toUtf8()), 0);
    EXPECT_EQ(s.GetIdCreator(), 2);
    XMLPlan* lobby = s.FindPlan(1);
    ASSERT_NE(lobby, nullptr);
    EXPECT_STREQ(lobby->GetName(), "Lobby");
    ASSERT_EQ(lobby->TaskCount(), 3);
    // Task ids are renumbered 1, 2, 3 in file order.
    EXPECT_EQ(lobby->TaskAt(0)->GetId(), 1);
    EXPECT_EQ(lobby->TaskAt(2)->GetId(), 3);
    XMLTask* first = lobby->TaskAt(0);
    EXPECT_EQ(first->GetWindowCount(), 4);
    EXPECT_EQ(first->GetTime(), 10);
    ASSERT_EQ(first->GetWindow(0)->ChannelCount(), 2);
    XMLChannel* c = first->GetWindow(0)->FirstChannel();
    // FirstChannel puts the window's cursor on the first channel and NextChannel moves it on, so
    // the values checked below are those of the second channel.
    c = first->GetWindow(0)->NextChannel();
    EXPECT_EQ(c->id, 1001);
    EXPECT_EQ(c->subStream, 1);
    EXPECT_EQ(c->presetPos, 3);
    EXPECT_EQ(first->GetWindow(0)->GetTotalStayTime(), 12);
    // wndNO 0 and 65 name no slot: skipped with their channels.
    int channels = 0;
    // Goes through all possible slots, not just the task's four. GetWindow returns null past the
    // window count, hence the guard, and a total of 2 shows that no channel landed outside window
    // 0.
    for (int i = 0; i < kSchemeMaxWindows; ++i)
        channels += first->GetWindow(i) ? first->GetWindow(i)->ChannelCount() : 0;
    EXPECT_EQ(channels, 2);

    XMLProject* day = s.FindProject("Day");
    ASSERT_NE(day, nullptr);
    // A schedule item is found by plan id and begin time together.
    XMLItemTask* item = day->FindItemTask(1, 480);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->endTime, 600u);
}

TEST_F(MonitorScheme, SaveAndReloadKeepsEverything)
{
    XMLMonitorScheme s;
    ASSERT_EQ(s.Load(kFixture.toUtf8()), 0);
    ASSERT_EQ(s.Load(Path()), -102);   // remembers the new path
    ASSERT_EQ(s.Load(kFixture.toUtf8()), 0);
    // Save to a copy by loading it from there first.
    ASSERT_TRUE(WriteAll(m_path, ReadAll(kFixture)));
    ASSERT_EQ(s.Load(Path()), 0);
    ASSERT_EQ(s.Save(), 0);
    const QByteArray once = ReadAll(m_path);
    // The first save may lay the fixture out differently, so the second save is compared with the
    // first and not with the fixture: saving what was saved must change no byte.
    XMLMonitorScheme again;
    ASSERT_EQ(again.Load(Path()), 0);
    ASSERT_EQ(again.Save(), 0);
    EXPECT_EQ(ReadAll(m_path), once);
    EXPECT_TRUE(once.contains("<Task id=\"3\" name=\"third\" windows=\"9\" time=\"30\">"));
    // Window numbers start at 1 in the file and at 0 in memory, so wndNO 9 is the last slot of the
    // nine-window task, GetWindow(8).
    EXPECT_TRUE(once.contains("<Window wndNO=\"9\">"));
    EXPECT_TRUE(once.contains("<ITask id=\"1\" beginTime=\"480\" endTime=\"600\"/>"));
    EXPECT_TRUE(once.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
}

TEST_F(MonitorScheme, MissingFileLoadsEmptyAndFirstSaveCreatesIt)
{
    XMLMonitorScheme s;
    EXPECT_EQ(s.Load(Path()), -102);
    EXPECT_STREQ(s.GetLastError(), "Load File Failed");
    EXPECT_EQ(s.FirstPlan(), nullptr);
    // The failed load still set the path, which is why this save has somewhere to write.
    ASSERT_EQ(s.Save(), 0);
    EXPECT_EQ(ReadAll(m_path), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MonitorScheme/>\n"));

    // A scheme that was never given a path cannot save; it reports the same code as a load with a
    // null path.
    XMLMonitorScheme none;
    EXPECT_EQ(none.Save(), -101);
    EXPECT_STREQ(none.GetLastError(), "Invalid Param");
    EXPECT_EQ(none.Load(nullptr), -101);
}

TEST_F(MonitorScheme, ReadErrorsKeepWhatWasReadAndSetTheFileAside)
{
    // In the second case plan "a" is read before the plan without idPlan stops the load, so one
    // plan remains. The third shows that a project without items is valid and that a file needs no
    // Plans element.
    struct Case { QByteArray xml; int code; const char* error; int plans; } cases[] = {
        {"<Other/>", -201, "Not Found Root Node", 0},
        {"<MonitorScheme><Plans idCreator=\"1\"><Plan idPlan=\"1\" name=\"a\"/><Plan name=\"b\"/></Plans></MonitorScheme>",
         -202, "Not Found Attribute=[idPlan]", 1},
        {"<MonitorScheme><Projects><Project name=\"p\"/></Projects></MonitorScheme>", 0, "", 0},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(WriteAll(m_path, c.xml));
        XMLMonitorScheme s;
        EXPECT_EQ(s.Load(Path()), c.code) << c.xml.constData();
        if (c.code != 0)
        {
            EXPECT_STREQ(s.GetLastError(), c.error);
            EXPECT_FALSE(QFile::exists(m_path));   // set aside, so a save cannot overwrite it
            const QStringList aside = QDir(m_dir.path()).entryList({"MonitorScheme.xml.broken-*"});
            ASSERT_FALSE(aside.isEmpty());
            EXPECT_EQ(ReadAll(m_dir.filePath(aside.last())), c.xml);
            // Removes the set-aside copies so that the next round finds only its own.
            for (const QString& a : aside)
                QFile::remove(m_dir.filePath(a));
        }
        else
        {
            EXPECT_TRUE(s.HasProject("p"));
        }
        EXPECT_EQ(s.PlanCount(), c.plans);
    }
}

TEST_F(MonitorScheme, PlanIdsWrapInEightBits)
{
    // idCreator holds the last id given out. The next would be 128, which as a signed 8-bit number
    // is -128, and that id must still work for lookup, saving and reloading.
    ASSERT_TRUE(WriteAll(m_path, "<MonitorScheme><Plans idCreator=\"127\"/></MonitorScheme>"));
    XMLMonitorScheme s;
    ASSERT_EQ(s.Load(Path()), 0);
    XMLPlan* p = s.AddPlan("wrap");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetId(), -128);
    EXPECT_EQ(s.FindPlan(-128), p);
    ASSERT_EQ(s.Save(), 0);
    EXPECT_TRUE(ReadAll(m_path).contains("idPlan=\"-128\""));
    XMLMonitorScheme back;
    ASSERT_EQ(back.Load(Path()), 0);
    EXPECT_NE(back.FindPlan(-128), nullptr);
}

TEST_F(MonitorScheme, RemovingEveryPlanRestartsIdsAfterReload)
{
    XMLMonitorScheme s;
    // Loads a file that does not exist, only to set the path for the save below.
    s.Load(Path());
    s.AddPlan("a");
    s.AddPlan("b");
    XMLProject* pr = s.AddProject("day");
    pr->AddItemTask(1, 0, 10);
    pr->AddItemTask(2, 0, 10);
    EXPECT_EQ(s.RemovePlan(1), 0);
    EXPECT_FALSE(pr->HasItemTask(1, 0));   // its schedule items go with it
    EXPECT_TRUE(pr->HasItemTask(2, 0));
    EXPECT_EQ(s.RemovePlanByName("b"), 0);
    EXPECT_EQ(s.RemovePlan(1), -1);
    ASSERT_EQ(s.Save(), 0);
    // With no plans left the whole element is omitted, and the id counter with it, so the reloaded
    // scheme starts again at 1.
    EXPECT_FALSE(ReadAll(m_path).contains("Plans"));
    XMLMonitorScheme back;
    ASSERT_EQ(back.Load(Path()), 0);
    EXPECT_EQ(back.AddPlan("c")->GetId(), 1);
}

TEST_F(MonitorScheme, SwapTasksKeepsIdsUniqueAndInPositionOrder)
{
    XMLPlan plan(1, "p");
    for (const char* n : {"a", "b", "c"})
        plan.AddTask(new XMLTask(0, n, 1, 10));
    ASSERT_EQ(plan.SwapTasks(0, 2), 0);
    EXPECT_STREQ(plan.TaskAt(0)->GetName(), "c");
    EXPECT_STREQ(plan.TaskAt(2)->GetName(), "a");
    std::set<int> ids;
    for (int i = 0; i < plan.TaskCount(); ++i)
        ids.insert(plan.TaskAt(i)->GetId());
    EXPECT_EQ(ids, (std::set<int>{1, 2, 3}));
    // Ids stay with positions and do not travel with the tasks: "c" had id 3 and takes id 1 on
    // moving to the front.
    EXPECT_EQ(plan.TaskAt(0)->GetId(), 1);
    // Three tasks have positions 0 to 2, so position 3 is refused.
    EXPECT_EQ(plan.SwapTasks(0, 3), -1);
    // A removed id is not reused by the next task.
    EXPECT_EQ(plan.RemoveTask(2), 0);
    plan.AddTask(new XMLTask(0, "d", 1, 10));
    // Ids 1 and 3 remain after the removal. Numbering by count would give the new task 3 again, so
    // it must get 4.
    EXPECT_EQ(plan.TaskAt(2)->GetId(), 4);
}

TEST_F(MonitorScheme, RemovingByIdAfterASwapRemovesThatTask)
{
    XMLPlan plan(1, "p");
    for (const char* n : {"a", "b", "c"})
        plan.AddTask(new XMLTask(0, n, 1, 10));
    // The order is now a, c, b with ids 1, 2, 3. Id 2 meant "b" before the swap and means "c"
    // after it, so an id read earlier must not be used for the removal.
    ASSERT_EQ(plan.SwapTasks(1, 2), 0);
    ASSERT_EQ(plan.RemoveTask(plan.TaskAt(1)->GetId()), 0);   // "c", now second
    ASSERT_EQ(plan.TaskCount(), 2);
    EXPECT_STREQ(plan.TaskAt(0)->GetName(), "a");
    EXPECT_STREQ(plan.TaskAt(1)->GetName(), "b");
}

TEST_F(MonitorScheme, NamesAreCutTo63BytesAtACharacterBoundary)
{
    struct Case
    {
        QString name;
        QString kept;
    };
    const QString han(QChar(0x4E2D));   // three bytes in UTF-8
    // "x" and 21 characters of three bytes make 64 bytes. A cut at 63 would split the last
    // character, so it is dropped whole and 1 + 60 = 61 bytes remain; with "xx" 62 remain.
    const Case cases[] = {
        {QString(63, 'x'), QString(63, 'x')},
        {QString(64, 'x'), QString(63, 'x')},
        {han.repeated(21), han.repeated(21)},   // 63 bytes
        {han.repeated(22), han.repeated(21)},
        {"x" + han.repeated(21), "x" + han.repeated(20)},   // 64 bytes: the last character goes whole
        {"xx" + han.repeated(21), "xx" + han.repeated(20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QByteArray utf8 = c.name.toUtf8();
        // Constructor and setter are both checked, for tasks and for plans, as a name can enter by
        // any of the four.
        XMLTask task(1, utf8.constData(), 1, 10);
        EXPECT_EQ(QString::fromUtf8(task.GetName()), c.kept);
        task.SetName(utf8.constData());
        EXPECT_EQ(QString::fromUtf8(task.GetName()), c.kept);
        XMLPlan plan(1, utf8.constData());
        EXPECT_EQ(QString::fromUtf8(plan.GetName()), c.kept);
        plan.SetName(utf8.constData());
        EXPECT_EQ(QString::fromUtf8(plan.GetName()), c.kept);
    }
}

TEST_F(MonitorScheme, WindowsGrowShrinkSwapAndCopy)
{
    XMLTask t(1, "t", 4, 10);
    t.GetWindow(1)->AddChannel(1, 1, 0, 5, -1);
    EXPECT_EQ(t.SetWindowCount(65), -1);
    // Shrinking destroys the windows past the new count, so growing again gives an empty window 1
    // and not the earlier one with its channel.
    EXPECT_EQ(t.SetWindowCount(1), 0);
    EXPECT_EQ(t.GetWindow(1), nullptr);   // dropped with its channel
    EXPECT_EQ(t.SetWindowCount(2), 0);
    ASSERT_NE(t.GetWindow(1), nullptr);
    EXPECT_EQ(t.GetWindow(1)->ChannelCount(), 0);
    t.GetWindow(0)->AddChannel(7, 0, 0, 5, -1);
    ASSERT_EQ(t.SwapWindows(0, 1), 0);
    // The swap moves the channels, while each window's index keeps matching its position.
    EXPECT_EQ(t.GetWindow(1)->GetIndex(), 1);
    EXPECT_EQ(t.GetWindow(1)->FirstChannel()->id, 7);
    EXPECT_EQ(t.GetWindow(64), nullptr);

    // Clone hands over a new task that the caller must delete.
    std::unique_ptr<XMLTask> copy(t.Clone());
    EXPECT_EQ(copy->GetId(), 1);
    EXPECT_EQ(copy->GetWindowCount(), 2);
    EXPECT_EQ(copy->GetWindow(1)->FirstChannel()->id, 7);
    t.GetWindow(1)->ClearChannels();
    EXPECT_EQ(copy->GetWindow(1)->ChannelCount(), 1);   // a deep copy
}

TEST_F(MonitorScheme, TaskWithMoreThan64WindowsIsCutTo64)
{
    ASSERT_TRUE(WriteAll(m_path, "<MonitorScheme><Plans idCreator=\"1\"><Plan idPlan=\"1\" name=\"a\">"
                                 "<Task id=\"1\" name=\"t\" windows=\"99\" time=\"5\"/></Plan></Plans></MonitorScheme>"));
    XMLMonitorScheme s;
    ASSERT_EQ(s.Load(Path()), 0);
    // A count that is too large in a file is cut to the limit, whereas SetWindowCount(65) is
    // refused with -1.
    EXPECT_EQ(s.FindPlan(1)->TaskAt(0)->GetWindowCount(), 64);
}

TEST_F(MonitorScheme, TurnChannelCycles)
{
    XMLWindow w(0);
    EXPECT_EQ(w.GetTurnChannel(true), nullptr);
    w.AddChannel(1, 0, 0, 5, -1);
    w.AddChannel(2, 0, 0, 5, -1);
    w.AddChannel(3, 0, 0, 5, -1);
    int seen[5];
    for (int& s : seen)
        s = w.GetTurnChannel(true)->id;
    EXPECT_EQ(std::vector<int>(seen, seen + 5), (std::vector<int>{1, 2, 3, 1, 2}));
    // Passing false restarts the turn: after 1, 2, 3, 1, 2 it returns channel 1 and not 3, and the
    // next call with true goes on to 2.
    EXPECT_EQ(w.GetTurnChannel(false)->id, 1);
    EXPECT_EQ(w.GetTurnChannel(true)->id, 2);
}

// One thread copies plan 1 and walks the copy without a lock, while the other edits the original
// under the scheme's lock.
TEST_F(MonitorScheme, RunnerReadsACopyWhileThePageEdits)
{
    XMLMonitorScheme s;
    ASSERT_EQ(s.Load(kFixture.toUtf8()), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> copies{0};
    std::thread runner([&] {
        while (!stop)
        {
            std::unique_ptr<XMLPlan> plan(s.CopyPlan(1));
            if (plan)
            {
                int total = 0;
                // FirstTask and NextTask move a cursor kept in the plan, so two threads walking
                // one plan would disturb each other; here the cursor belongs to the private copy.
                for (XMLTask* t = plan->FirstTask(); t; t = plan->NextTask())
                    for (int i = 0; i < t->GetWindowCount(); ++i)
                        total += t->GetWindow(i) ? t->GetWindow(i)->GetTotalStayTime() : 0;
                EXPECT_GE(total, 0);
                ++copies;
            }
        }
    });
    for (int i = 0; i < 300; ++i)
    {
        // Held for one round only, so the runner can copy between edits. The plan pointer is
        // fetched and used entirely under the lock.
        XMLMonitorScheme::Locker lock(s);
        XMLPlan* plan = s.FindPlan(1);
        plan->AddTask(new XMLTask(0, "x", 4, 3));
        plan->TaskAt(plan->TaskCount() - 1)->GetWindow(0)->AddChannel(1, 1, 0, 2, -1);
        // Each round adds one task at the end and removes the first, so the plan returns to the
        // fixture's three tasks.
        plan->RemoveTask(plan->TaskAt(0)->GetId());
    }
    // The 300 edits may finish before the runner has made many copies, so this waits until at
    // least ten were read.
    while (copies < 10)
        std::this_thread::yield();
    stop = true;
    runner.join();
    // The runner has been joined, so the plan can be read without the lock.
    EXPECT_EQ(s.FindPlan(1)->TaskCount(), 3);
}
