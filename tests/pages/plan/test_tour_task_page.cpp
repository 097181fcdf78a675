// The tour page and its task tiles over a MonitorScheme.xml in a scratch folder: plans added,
// renamed, checked and deleted (the running one refused), tasks added, edited, deleted,
// renamed and reordered through the tiles and the one editor, each change saved as described,
// a failed save shown, and the runner's place kept while the running plan's tiles are shown.

#include "TourPageFixture.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QSignalSpy>

#include "pages/plan/MonitorProjectHandler.h"
#include "pages/plan/ProcessMonitorProject.h"
#include "pages/plan/TasksWidget.h"
#include "pages/plan/TourTaskWidget.h"
#include "widgets/FlowLayout.h"
#include "widgets/HintDialog.h"
#include "widgets/IconButton.h"

using namespace tourtest;

namespace {

// U+1F600 takes four bytes in UTF-8 and two QChars, so n characters make 4n bytes: Emoji(16) is 64
// bytes long. The rename test uses this to see where a name too long for its storage is cut.
QString Emoji(int n)
{
    // The parentheses matter: they make n copies of the code point, where braces would ask for a
    // list of two elements.
    const std::vector<uint> cps(n, 0x1F600);
    return QString::fromUcs4(cps.data(), n);
}

class TourPage : public ::testing::Test
{
protected:
    // The stage comes first because the page lists the staged plans as soon as it is constructed.
    void SetUp() override
    {
        m_stage = std::make_unique<Stage>();
        m_page = std::make_unique<CTourTaskWidget>();
        m_page->resize(905, 572);
    }
    // The page goes while the stage still stands. Objects it handed to deleteLater wait for an
    // event loop, which no longer comes here, so their deletion is forced before the next test.
    void TearDown() override
    {
        m_page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QListWidget* List() const { return m_page->PlanList(); }
    CTasksWidget* Tasks() const { return m_page->Tasks(); }
    QStringList PlanNames() const
    {
        QStringList out;
        for (int i = 0; i < List()->count(); ++i)
            out << List()->item(i)->text();
        return out;
    }
    // Reads the scheme rather than the list widget, so comparing it with PlanNames() tells whether
    // what is shown was also written.
    static QStringList SavedPlanNames(XMLMonitorScheme& s)
    {
        QStringList out;
        for (XMLPlan* p = s.FirstPlan(); p; p = s.NextPlan())
            out << QString::fromUtf8(p->GetName());
        return out;
    }
    // A null plan gives an empty list, so a FindPlan() that finds nothing fails the comparison
    // instead of crashing the test.
    static QStringList TaskNames(XMLPlan* plan)
    {
        QStringList out;
        for (int i = 0; plan && i < plan->TaskCount(); ++i)
            out << QString::fromUtf8(plan->TaskAt(i)->GetName());
        return out;
    }
    // Starts at 1 because tile 0 is the add button, which has no task. TileAt(i) counts without
    // it: TileAt(0) is Tiles()[1].
    QStringList TileNames() const
    {
        QStringList out;
        for (int i = 1; i < Tasks()->Tiles().size(); ++i)
            out << qobject_cast<CTaskItem*>(Tasks()->Tiles()[i])->NameLabel()->text();
        return out;
    }
    void Check(int row, bool on) { List()->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked); }
    // Runs the pending deleteLater() calls at once. The tests do not return to an event loop
    // between steps, so widgets waiting for deletion would otherwise still be there when the tiles
    // are looked at.
    void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Members are destroyed in reverse order, so declaring the stage before the page lets it
    // outlive the page even without TearDown().
    std::unique_ptr<Stage> m_stage;
    std::unique_ptr<CTourTaskWidget> m_page;
};

TEST_F(TourPage, StartsWithThePlansAndNoCurrentPlan)
{
    EXPECT_EQ(PlanNames(), (QStringList{"Lobby", "Yard"}));
    EXPECT_EQ(List()->currentRow(), -1);
    EXPECT_TRUE(m_page->Title()->text().isEmpty());
    // No plan chosen means no tile at all, not even the add tile; a chosen plan without tasks has
    // one tile.
    EXPECT_TRUE(Tasks()->Tiles().isEmpty());
    for (int i = 0; i < List()->count(); ++i) {
        EXPECT_EQ(List()->item(i)->checkState(), Qt::Unchecked);
        EXPECT_TRUE(List()->item(i)->flags() & Qt::ItemIsEditable);
        // Ids count from 1 in list order, so "Lobby" in row 0 is plan 1. Other tests rely on this
        // when they call FindPlan(1).
        EXPECT_EQ(CTourTaskWidget::PlanOf(List()->item(i))->GetId(), i + 1);
    }
    EXPECT_EQ(m_page->AddButton()->ShownFrame(), m_page->AddButton()->NormalFrame());
}

TEST_F(TourPage, ChoosingAPlanShowsItsTilesAfterTheAddTile)
{
    List()->setCurrentRow(0);
    EXPECT_EQ(m_page->Title()->text(), "Lobby");
    ASSERT_EQ(Tasks()->Tiles().size(), 3);
    EXPECT_EQ(Tasks()->Tiles()[0]->objectName(), "btnAddTask");
    EXPECT_EQ(TileNames(), (QStringList{"Doors", "Hall"}));
    List()->setCurrentRow(1);
    Flush();
    EXPECT_EQ(Tasks()->Tiles().size(), 1);   // an empty plan keeps its add tile
}

TEST_F(TourPage, AddedPlansShareTheDefaultNameWithNewIdsAndAreSaved)
{
    QSignalSpy announced(m_page.get(), &CTourTaskWidget::sig_updatecmb);
    m_page->AddButton()->click();
    // The second click must not be refused or numbered for its equal name: plans are told apart by
    // id, not by name.
    m_page->AddButton()->click();
    const QString name = TranslateText("TourTask.New TourPlan");
    EXPECT_EQ(PlanNames(), (QStringList{"Lobby", "Yard", name, name}));
    EXPECT_EQ(List()->currentRow(), 3);
    EXPECT_EQ(m_page->Title()->text(), name);
    EXPECT_EQ(Tasks()->Tiles().size(), 1);
    EXPECT_NE(CTourTaskWidget::PlanOf(List()->item(2))->GetId(), CTourTaskWidget::PlanOf(List()->item(3))->GetId());
    // A lower bound only: each add has to be announced, but further announcements are allowed.
    EXPECT_GE(announced.count(), 2);
    EXPECT_EQ(SavedPlanNames(*m_stage->Saved()), (QStringList{"Lobby", "Yard", name, name}));
}

TEST_F(TourPage, CheckAllFollowsTheItemsAndSetsThemAll)
{
    m_page->AddButton()->click();   // three plans
    Check(1, true);
    // The check was set from code, so the slot is called by hand with the changed item. One
    // checked plan of three must give the partial state.
    m_page->slot_onListItemCheckChange(List()->item(1));
    EXPECT_EQ(m_page->CheckAll()->checkState(), Qt::PartiallyChecked);
    m_page->CheckAll()->click();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(List()->item(i)->checkState(), Qt::Checked) << i;
    m_page->CheckAll()->click();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(List()->item(i)->checkState(), Qt::Unchecked) << i;
    // This third click is the telling one. A plain tristate QCheckBox steps from unchecked to
    // partially checked; here a click on the unchecked box has to check everything.
    m_page->CheckAll()->click();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(List()->item(i)->checkState(), Qt::Checked) << i;
}

TEST_F(TourPage, DeleteRemovesTheCheckedPlansButNotTheRunningOne)
{
    m_page->AddButton()->click();   // "Lobby", "Yard", new
    // Taken before the deletion, since the item and its plan are gone afterwards and the id is
    // needed to look for the plan in the saved file.
    const int newId = CTourTaskWidget::PlanOf(List()->item(2))->GetId();
    Stage::SetRunning(1);
    for (int i = 0; i < 3; ++i)
        Check(i, true);
    QSignalSpy announced(m_page.get(), &CTourTaskWidget::sig_updatecmb);
    m_page->DeleteButton()->click();
    EXPECT_EQ(PlanNames(), (QStringList{"Lobby"}));
    // The refused plan keeps its check mark, and the page shows a single hint for it while the
    // other two checked plans are still deleted.
    EXPECT_EQ(List()->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(m_page->findChildren<CHintDialog*>().size(), 1);
    // One announcement for the whole batch, not one per deleted plan.
    EXPECT_EQ(announced.count(), 1);
    auto saved = m_stage->Saved();
    EXPECT_EQ(SavedPlanNames(*saved), (QStringList{"Lobby"}));
    EXPECT_EQ(saved->FindPlan(newId), nullptr);
}

TEST_F(TourPage, DeleteWithNothingCheckedStillSavesAndAnnounces)
{
    // With the file gone beforehand, its existence after the click can only come from a new save.
    QFile::remove(m_stage->SchemePath());
    QSignalSpy announced(m_page.get(), &CTourTaskWidget::sig_updatecmb);
    m_page->DeleteButton()->click();
    EXPECT_EQ(PlanNames().size(), 2);
    EXPECT_EQ(announced.count(), 1);
    EXPECT_TRUE(QFile::exists(m_stage->SchemePath()));
}

TEST_F(TourPage, DeletingTheCurrentPlanShowsTheNextCurrentOrNothing)
{
    List()->setCurrentRow(0);
    Check(0, true);
    m_page->DeleteButton()->click();
    Flush();
    EXPECT_EQ(m_page->Title()->text(), "Yard");
    EXPECT_EQ(Tasks()->Tiles().size(), 1);
    // "Yard" has moved up to row 0, so the same row now means the last plan. Deleting it leaves no
    // current plan, and the add tile goes too.
    Check(0, true);
    m_page->DeleteButton()->click();
    Flush();
    EXPECT_TRUE(m_page->Title()->text().isEmpty());
    EXPECT_TRUE(Tasks()->Tiles().isEmpty());
}

TEST_F(TourPage, RenamingThePlanInPlaceSavesItsName)
{
    struct Case { QString typed; QString kept; };
    // An empty name is kept as typed. Of sixteen emoji, 64 bytes, fifteen remain, 60 bytes: a cut
    // inside the sixteenth would leave a broken UTF-8 sequence.
    const Case cases[] = {
        {"Front", "Front"},
        {"", ""},
        {Emoji(16), Emoji(15)},   // 64 bytes: cut at a character
    };
    List()->setCurrentRow(0);
    for (const Case& c : cases) {
        List()->item(0)->setText(c.typed);   // the in-place editor's commit
        const QByteArray stored = CTourTaskWidget::PlanOf(List()->item(0))->GetName();
        EXPECT_EQ(QString::fromUtf8(stored), c.kept);
        // The item and the title must show the stored name, not the typed one, so a shortened name
        // is written back to the list.
        EXPECT_EQ(List()->item(0)->text(), QString::fromUtf8(stored));
        EXPECT_EQ(m_page->Title()->text(), QString::fromUtf8(stored));
        EXPECT_EQ(QString::fromUtf8(m_stage->Saved()->FindPlan(1)->GetName()), QString::fromUtf8(stored));
    }
}

TEST_F(TourPage, AFailedSaveIsShownAndTheChangeStays)
{
    QFile::remove(m_stage->SchemePath());
    // A folder at the file's path cannot be opened for writing, which makes the save fail whatever
    // rights the user running the test has.
    ASSERT_TRUE(QDir().mkdir(m_stage->SchemePath()));   // the file is a folder now
    // Has to exist before the click: the failure message is modal and would hold click() until
    // somebody answers it.
    ModalDriver driver;
    m_page->AddButton()->click();
    EXPECT_EQ(PlanNames().size(), 3);
    ASSERT_EQ(driver.texts.size(), 1);
    EXPECT_EQ(driver.texts[0], TranslateText("TourTask.Failed to save the tour plans!"));
}

// ---- tiles ----

TEST_F(TourPage, AnAcceptedNewTaskGetsATileAndIsSavedARejectedOneIsNot)
{
    List()->setCurrentRow(0);
    XMLPlan* plan = Tasks()->Plan();
    QSignalSpy saves(Tasks(), &CTasksWidget::sig_save);
    {
        // The driver lives for this block only, so its rejecting setup does not reach the second
        // run.
        ModalDriver driver;
        driver.acceptEditor = false;
        qobject_cast<QPushButton*>(Tasks()->Tiles()[0])->click();
        EXPECT_EQ(driver.editorRuns, 1);
    }
    EXPECT_EQ(TaskNames(plan), (QStringList{"Doors", "Hall"}));
    EXPECT_EQ(saves.count(), 0);
    {
        ModalDriver driver;
        // Runs while the editor is open, so the expectations see the defaults of a new task before
        // the name is changed: ten seconds and four windows.
        driver.edit = [&](CTaskEditDialog* dlg) {
            EXPECT_EQ(dlg->NameEdit()->text(), TranslateText("TourTask.New Task"));
            EXPECT_EQ(dlg->TimeEdit()->text(), "10");
            EXPECT_EQ(dlg->Grid()->WindowsPerPage(), 4);
            dlg->NameEdit()->setText("Stairs");
        };
        qobject_cast<QPushButton*>(Tasks()->Tiles()[0])->click();
    }
    EXPECT_EQ(TaskNames(plan), (QStringList{"Doors", "Hall", "Stairs"}));
    EXPECT_EQ(TileNames(), (QStringList{"Doors", "Hall", "Stairs"}));
    EXPECT_EQ(saves.count(), 1);
    EXPECT_EQ(TaskNames(m_stage->Saved()->FindPlan(1)), (QStringList{"Doors", "Hall", "Stairs"}));
}

TEST_F(TourPage, AnEditChangesTheTaskOnlyWhenAccepted)
{
    List()->setCurrentRow(0);
    CTaskItem* tile = Tasks()->TileAt(0);
    // Rejecting comes first on purpose: the task must still be "Doors" when the accepting pass
    // opens the editor. In the other order the second pass would find "Gates".
    for (bool accept : {false, true}) {
        ModalDriver driver;
        driver.acceptEditor = accept;
        driver.edit = [&](CTaskEditDialog* dlg) {
            EXPECT_EQ(dlg->NameEdit()->text(), "Doors");
            dlg->NameEdit()->setText("Gates");
            dlg->TimeEdit()->setText("45");
            ASSERT_TRUE(PickSplit(dlg->Grid(), 9));
        };
        tile->EditButton()->click();
        XMLTask* task = Tasks()->Plan()->TaskAt(0);
        EXPECT_EQ(QString::fromUtf8(task->GetName()), accept ? "Gates" : "Doors");
        EXPECT_EQ(task->GetTime(), accept ? 45 : 30);
        EXPECT_EQ(task->GetWindowCount(), accept ? 9 : 4);
        // Going from four windows to nine must not drop the channel already assigned to the first
        // window.
        EXPECT_EQ(task->GetWindow(0)->ChannelCount(), 1);
        EXPECT_EQ(tile->NameLabel()->text(), accept ? "Gates" : "Doors");
        EXPECT_TRUE(tile->PictureButton()->styleSheet().endsWith(accept ? "/TourTask/9.png)" : "/TourTask/4.png)"));
    }
    EXPECT_EQ(m_stage->Saved()->FindPlan(1)->TaskAt(0)->GetTime(), 45);
}

TEST_F(TourPage, TilesShowAPictureForTheNineLayoutsOnly)
{
    List()->setCurrentRow(0);
    CTaskItem* tile = Tasks()->TileAt(0);
    XMLTask task(5, "Any", 4, 10);
    for (int n : {1, 4, 6, 8, 9, 16, 25, 36, 49, 64}) {
        task.SetWindowCount(n);
        tile->SetTask(&task);
        // Of the ten counts tried, 49 is the one without a picture; its style must be an empty
        // url(), not the picture of the count before it.
        const bool has = n != 49;
        EXPECT_EQ(tile->PictureButton()->styleSheet(),
                  "border-image: url(" + (has ? tile->PictureOf(n) : QString()) + ")") << n;
        if (has)
            EXPECT_TRUE(QFile::exists(tile->PictureOf(n))) << n;
    }
}

TEST_F(TourPage, ADeletedTileTakesExactlyItsTaskAlsoAfterASwap)
{
    List()->setCurrentRow(0);
    {
        ModalDriver driver;
        driver.edit = [](CTaskEditDialog* dlg) { dlg->NameEdit()->setText("Stairs"); };
        qobject_cast<QPushButton*>(Tasks()->Tiles()[0])->click();
    }
    XMLPlan* plan = Tasks()->Plan();
    CTaskItem* doors = Tasks()->TileAt(0);
    CTaskItem* stairs = Tasks()->TileAt(2);
    // The slot takes the tiles' addresses as integers, as sig_swap carries them. Exchanging the
    // first and third of Doors, Hall, Stairs gives Stairs, Hall, Doors.
    Tasks()->slot_swap(reinterpret_cast<long long>(doors), reinterpret_cast<long long>(stairs));
    EXPECT_EQ(TaskNames(plan), (QStringList{"Stairs", "Hall", "Doors"}));
    EXPECT_EQ(TileNames(), (QStringList{"Stairs", "Hall", "Doors"}));
    QSignalSpy saves(Tasks(), &CTasksWidget::sig_save);
    Tasks()->TileAt(1)->DeleteButton()->click();   // "Hall"
    Flush();
    EXPECT_EQ(TaskNames(plan), (QStringList{"Stairs", "Doors"}));
    EXPECT_EQ(TileNames(), (QStringList{"Stairs", "Doors"}));
    // The pointer still means the "Doors" tile, though it began in first place and is now last.
    // Deleting by the position it was created in would take "Stairs" instead.
    doors->DeleteButton()->click();
    Flush();
    EXPECT_EQ(TaskNames(plan), (QStringList{"Stairs"}));
    EXPECT_EQ(saves.count(), 2);
    EXPECT_EQ(TaskNames(m_stage->Saved()->FindPlan(1)), (QStringList{"Stairs"}));
}

TEST_F(TourPage, AReorderAloneIsNotSavedUntilTheNextSave)
{
    List()->setCurrentRow(0);
    QSignalSpy saves(Tasks(), &CTasksWidget::sig_save);
    Tasks()->slot_swap(reinterpret_cast<long long>(Tasks()->TileAt(0)),
                       reinterpret_cast<long long>(Tasks()->TileAt(1)));
    EXPECT_EQ(TaskNames(Tasks()->Plan()), (QStringList{"Hall", "Doors"}));
    EXPECT_EQ(saves.count(), 0);
    // The order in memory has changed while the file still holds the old one.
    EXPECT_EQ(TaskNames(m_stage->Saved()->FindPlan(1)), (QStringList{"Doors", "Hall"}));
    // A tile swapped with itself or with something that is no tile changes nothing.
    Tasks()->slot_swap(reinterpret_cast<long long>(Tasks()->TileAt(0)),
                       reinterpret_cast<long long>(Tasks()->TileAt(0)));
    // Tiles()[0] is the add button, so its address is not that of a task tile and the call must
    // leave the order alone.
    Tasks()->slot_swap(reinterpret_cast<long long>(Tasks()->Tiles()[0]),
                       reinterpret_cast<long long>(Tasks()->TileAt(0)));
    EXPECT_EQ(TaskNames(Tasks()->Plan()), (QStringList{"Hall", "Doors"}));
    // A save writes the plan as it stands in memory, so the pending reorder goes out with whatever
    // change asks for the next save.
    emit Tasks()->TileAt(0)->sig_save();   // the next save of the page
    EXPECT_EQ(TaskNames(m_stage->Saved()->FindPlan(1)), (QStringList{"Hall", "Doors"}));
}

TEST_F(TourPage, ATileDropAcceptsOnlyAnotherTilesDrag)
{
    List()->setCurrentRow(0);
    CTaskItem* a = Tasks()->TileAt(0);
    CTaskItem* b = Tasks()->TileAt(1);
    QMimeData tileText;
    tileText.setText("?");
    QMimeData otherText;
    otherText.setText("2");
    QWidget outsider;
    // A swap needs both the tile's marker text "?" and another tile as the source. The cases break
    // one condition at a time; a tile dropped on itself is accepted but swaps nothing.
    struct Case { const char* what; QMimeData* data; QObject* source; CTaskEditDialog* unused; CTaskItem::DropKind kind; };
    const Case cases[] = {
        {"tile on another", &tileText, a, nullptr, CTaskItem::DropSwap},
        {"tile on itself", &tileText, b, nullptr, CTaskItem::DropAccept},
        {"text from outside", &tileText, &outsider, nullptr, CTaskItem::DropRefuse},
        {"no source", &tileText, nullptr, nullptr, CTaskItem::DropRefuse},
        {"other text", &otherText, a, nullptr, CTaskItem::DropRefuse},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTaskItem::KindOfDrop(c.data, c.source, b), c.kind) << c.what;
    // What a drop on b emits reaches the widget: exactly the two tiles and tasks change places.
    emit b->sig_swap(reinterpret_cast<long long>(a), reinterpret_cast<long long>(b));
    EXPECT_EQ(TaskNames(Tasks()->Plan()), (QStringList{"Hall", "Doors"}));
    EXPECT_EQ(Tasks()->TileAt(0), b);
    // Layout index 0 belongs to the add tile, so the first task tile sits at 1. Comparing pointers
    // shows that the widgets themselves moved, not just their labels.
    EXPECT_EQ(Tasks()->Flow()->itemAt(1)->widget(), b);
}

TEST_F(TourPage, RenamingATileInPlaceSavesItsTaskName)
{
    List()->setCurrentRow(0);
    CTaskItem* tile = Tasks()->TileAt(1);
    QSignalSpy saves(Tasks(), &CTasksWidget::sig_save);
    const QString longName = QString(30, QChar(0x4E2D));   // 90 bytes: cut at a character
    struct Case { QString typed; QString kept; };
    // Each of these characters takes three bytes, so the 21 that are kept fill 63 bytes.
    const Case cases[] = {{"Hallway", "Hallway"}, {"", ""}, {longName, QString(21, QChar(0x4E2D))}};
    for (const Case& c : cases) {
        emit tile->NameLabel()->sig_openedit();
        // isHidden() is used because the page is not shown in these tests: isVisible() would be
        // false for the label and the editor alike.
        EXPECT_TRUE(tile->NameLabel()->isHidden());
        EXPECT_FALSE(tile->NameEdit()->isHidden());
        tile->NameEdit()->setText(c.typed);
        emit tile->NameEdit()->editingFinished();
        // QLineEdit reports the end of editing on Return and again when focus leaves. The second
        // report must not save once more, hence three saves for three cases below.
        emit tile->NameEdit()->editingFinished();   // focus leaving after Return
        EXPECT_TRUE(tile->NameEdit()->isHidden());
        EXPECT_EQ(tile->NameLabel()->text(), c.kept);
        EXPECT_EQ(QString::fromUtf8(Tasks()->Plan()->TaskAt(1)->GetName()), c.kept);
        EXPECT_EQ(QString::fromUtf8(m_stage->Saved()->FindPlan(1)->TaskAt(1)->GetName()), c.kept);
    }
    EXPECT_EQ(saves.count(), 3);
}

// ---- the running plan shown while the runner plays it ----

class CountingHands : public IMonitorProjectHandler
{
public:
    bool IsWindowBusy(int) override { return false; }
    // Records the window count of each layout the runner asks for, so a restarted tour would show
    // as an extra entry.
    int SetLayout(int n) override { layouts.push_back(n); return 0; }
    QString WindowKey(int) override { return QString(); }
    int OpenChannel(XMLChannel*, int) override { return 0; }
    int ReservedOperation(int, int, int, int) override { return 0; }
    int CloseChannel(int, int, int) override { return 0; }
    std::vector<int> layouts;
};

TEST_F(TourPage, ShowingTheRunningPlansTilesDoesNotRestartTheTour)
{
    CountingHands hands;
    CProcessMonitorProject runner(&hands);
    QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000);
    // The clock reads now by reference, so advancing the variable moves the runner's time without
    // waiting.
    runner.SetClock([&] { return now; });
    XMLPlan* lobby = Stage::Scheme().FindPlan(1);
    runner.SetPlan(lobby, true);
    runner.Tick();
    // "Doors" lasts 30 seconds, so 31 are enough for the next tick to move on to "Hall" at
    // position 1.
    now = now.addSecs(31);
    runner.Tick();
    ASSERT_EQ(runner.TaskPosition(), 1);
    for (int i = 0; i < 3; ++i) {   // the plan shown, left and shown again
        List()->setCurrentRow(0);
        List()->setCurrentRow(1);
        Flush();
    }
    List()->setCurrentRow(0);
    // Five seconds into "Hall" the position must hold. Twenty more end that task, and the runner
    // goes back to position 0.
    now = now.addSecs(5);
    runner.Tick();
    EXPECT_EQ(runner.TaskPosition(), 1);
    now = now.addSecs(20);
    runner.Tick();
    EXPECT_EQ(runner.TaskPosition(), 0);   // past the last task: the plan starts again
    // Four windows for "Doors", one for "Hall", then four again after the wrap. Showing the plan
    // in between must add no layout.
    EXPECT_EQ(hands.layouts, (std::vector<int>{4, 1, 4}));
}

}  // namespace
