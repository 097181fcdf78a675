// The task editor over the real tour grid: the grid's before and after signals save and load
// the channel table, drops append rows, the split and window exchange change the task, row
// buttons reorder and delete, and OK checks name, time and stay totals.

#include "TourPageFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableWidget>

#include "widgets/PortTable.h"

using namespace tourtest;

namespace {

// Each test gets its own dialog on a new task of four windows and 10 seconds. The dialog edits the
// task through a raw pointer, so the tests compare two states: the rows now in the table, read by
// Cell and Data, and the channels already saved in the task, read by Channels. The two differ
// until the active window changes or OK is accepted. m_stage is declared before m_dlg, so it
// outlives the dialog.
class TaskEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_stage = std::make_unique<Stage>();
        m_dlg = std::make_unique<CTaskEditDialog>(nullptr);
        m_task = std::make_unique<XMLTask>(-1, "New task", 4, 10);
        m_dlg->SetTask(m_task.get());
    }

    int Rows() const { return m_dlg->Table()->rowCount(); }
    QString Cell(int row, int col) const
    {
        QTableWidgetItem* it = m_dlg->Table()->item(row, col);
        return it ? it->text() : QString();
    }
    // Unlike Cell, this dereferences the item without a null check, so the row must exist. Tests
    // therefore assert the row count before they read data.
    int Data(int row, int col) const { return m_dlg->Table()->item(row, col)->data(Qt::UserRole).toInt(); }
    // Finds the button by its object name inside the widget of the operation cell. The result is
    // null when the row has no such widget or the widget no such button.
    QPushButton* RowButton(int row, const char* name) const
    {
        QWidget* cell = m_dlg->Table()->cellWidget(row, CTaskEditDialog::ColOperation);
        return cell ? cell->findChild<QPushButton*>(QLatin1String(name)) : nullptr;
    }
    // (device, channel, stay) of each channel of a task window.
    static std::vector<std::tuple<int, int, int, int>> Channels(XMLTask* task, int wnd)
    {
        // The tuple order is device, channel, stay, stream. AddChannel takes the stream before the
        // stay, so the two numbers change places between setup and expectation.
        std::vector<std::tuple<int, int, int, int>> out;
        // A window number the task does not have gives an empty list, the same result as a window
        // without channels.
        XMLWindow* w = task->GetWindow(wnd);
        if (w)
            for (XMLChannel* c = w->FirstChannel(); c; c = w->NextChannel())
                out.emplace_back(c->id, c->no, c->timeSpan, c->subStream);
        return out;
    }
    // The click runs the OK handler before it returns, so the spy has its count at once. A test
    // that expects a message box creates a ModalDriver before calling this.
    bool PressOk()
    {
        QSignalSpy accepted(m_dlg.get(), &QDialog::accepted);
        m_dlg->OkButton()->click();
        return accepted.count() == 1;
    }

    std::unique_ptr<Stage> m_stage;
    std::unique_ptr<CTaskEditDialog> m_dlg;
    std::unique_ptr<XMLTask> m_task;
};

TEST_F(TaskEditor, ANewTaskOpensWithItsValuesAndTheDefaults)
{
    EXPECT_EQ(m_dlg->Grid()->WindowsPerPage(), 4);
    EXPECT_EQ(m_dlg->NameEdit()->text(), "New task");
    EXPECT_EQ(m_dlg->TimeEdit()->text(), "10");
    EXPECT_EQ(m_dlg->StayEdit()->text(), "10");
    EXPECT_EQ(m_dlg->StreamCombo()->currentIndex(), 1);
    // The second entry carries the value 2 and the first carries 1. The value, not the index, is
    // what a drop stores as the stream.
    EXPECT_EQ(m_dlg->StreamCombo()->currentData().toInt(), 2);
    EXPECT_EQ(Rows(), 0);
}

TEST_F(TaskEditor, ADropSavesTheActiveWindowAndShowsTheDropWindow)
{
    m_dlg->Grid()->SetActiveWnd(0);
    Drop(*m_dlg, m_stage->gate, 1, 0);
    ASSERT_EQ(Rows(), 1);
    // The drop lands on window 2 while window 0 is active. The change of window first saves the
    // table to window 0, then loads window 2, and only then is the new row appended.
    Drop(*m_dlg, m_stage->yard, 3, 2);
    EXPECT_EQ(m_dlg->Grid()->activeWndNo(), 2);
    // Window 0's row went into the task when window 2 became active.
    EXPECT_EQ(Channels(m_task.get(), 0), (std::vector<std::tuple<int, int, int, int>>{{m_stage->gate, 1, 10, 2}}));
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, CTaskEditDialog::ColDevice), "Yard");
    EXPECT_EQ(Data(0, CTaskEditDialog::ColDevice), m_stage->yard);
    EXPECT_EQ(Data(0, CTaskEditDialog::ColChannel), 3);
    // Channels are stored from zero but shown from one, so channel 3 ends in 4.
    EXPECT_TRUE(Cell(0, CTaskEditDialog::ColChannel).endsWith(" 4"));
    EXPECT_EQ(Cell(0, CTaskEditDialog::ColStay), "10");
    EXPECT_EQ(Data(0, CTaskEditDialog::ColStream), 2);
}

TEST_F(TaskEditor, DropsThatAreNoChannelOfAKnownDeviceChangeNothing)
{
    struct Case { const char* what; int kind; int dev; };
    const Case cases[] = {
        {"device node", CLoginDeviceTree::KindDevice, m_stage->gate},
        {"alarm input", CLoginDeviceTree::KindAlarmIn, m_stage->gate},
        {"device gone", CLoginDeviceTree::KindChannel, 9999},
    };
    m_dlg->Grid()->SetActiveWnd(0);
    for (const Case& c : cases) {
        // The target is window 3 while window 0 is active. A rejected drop must leave before it
        // switches windows, otherwise the active number would change even with no row added.
        Drop(*m_dlg, c.dev, 0, 3, c.kind);
        EXPECT_EQ(m_dlg->Grid()->activeWndNo(), 0) << c.what;
        EXPECT_EQ(Rows(), 0) << c.what;
    }
}

TEST_F(TaskEditor, TheSameChannelTwiceGivesTwoChannelsWithTheDefaultsOfTheirDrop)
{
    m_dlg->Grid()->SetActiveWnd(1);
    // The minimum of five seconds belongs to the editor of the table cell. A default of 3 taken
    // from this field reaches the task unchanged.
    m_dlg->StayEdit()->setText("3");
    m_dlg->StreamCombo()->setCurrentIndex(0);
    Drop(*m_dlg, m_stage->gate, 0, 1);
    // Changing the default affects later drops only, so the first row keeps 3 and the second gets
    // 7.
    m_dlg->StayEdit()->setText("7");
    Drop(*m_dlg, m_stage->gate, 0, 1);
    EXPECT_EQ(Rows(), 2);
    m_dlg->TimeEdit()->setText("100");
    ASSERT_TRUE(PressOk());
    EXPECT_EQ(Channels(m_task.get(), 1),
              (std::vector<std::tuple<int, int, int, int>>{{m_stage->gate, 0, 3, 1}, {m_stage->gate, 0, 7, 1}}));
    EXPECT_EQ(m_task->GetTime(), 100);
}

TEST_F(TaskEditor, AStayTypedInTheTableIsAtLeastFiveSeconds)
{
    m_dlg->Grid()->SetActiveWnd(0);
    Drop(*m_dlg, m_stage->gate, 0, 0);
    Drop(*m_dlg, m_stage->gate, 1, 0);
    // The test drives the column's delegate directly: it creates the editor, sets its text and
    // commits it to the model. The minimum is applied on the way, so 3 becomes 5 and 12 stays 12.
    QAbstractItemDelegate* delegate = m_dlg->Table()->itemDelegateForColumn(CTaskEditDialog::ColStay);
    ASSERT_NE(delegate, nullptr);
    const struct { int row; const char* typed; int stored; } cases[] = {{0, "3", 5}, {1, "12", 12}};
    for (const auto& c : cases) {
        const QModelIndex index = m_dlg->Table()->model()->index(c.row, CTaskEditDialog::ColStay);
        std::unique_ptr<QWidget> editor(
            delegate->createEditor(m_dlg->Table()->viewport(), QStyleOptionViewItem(), index));
        auto* line = qobject_cast<QLineEdit*>(editor.get());
        ASSERT_NE(line, nullptr);
        line->setText(c.typed);
        delegate->setModelData(line, m_dlg->Table()->model(), index);
    }
    // The stays now total 5 + 12 = 17, more than the task's 10 seconds. Without a longer time OK
    // would ask a question that no driver is there to answer.
    m_dlg->TimeEdit()->setText("100");
    ASSERT_TRUE(PressOk());
    EXPECT_EQ(Channels(m_task.get(), 0),
              (std::vector<std::tuple<int, int, int, int>>{{m_stage->gate, 0, 5, 2}, {m_stage->gate, 1, 12, 2}}));
}

TEST_F(TaskEditor, RowButtonsMoveAndDeleteOnlyInTheTableUntilTheNextSave)
{
    m_dlg->Grid()->SetActiveWnd(0);
    for (int ch = 0; ch < 3; ++ch)
        Drop(*m_dlg, m_stage->gate, ch, 0);
    auto order = [&] {
        std::vector<int> v;
        for (int r = 0; r < Rows(); ++r)
            v.push_back(Data(r, CTaskEditDialog::ColChannel));
        return v;
    };
    struct Case { int row; const char* button; std::vector<int> after; int selected; };
    // The cases build on each other. Moving row 0 down turns 0,1,2 into 1,0,2, and moving row 2 up
    // then gives 1,2,0. The selection follows the moved row, or stays on the clicked row at either
    // end.
    const Case cases[] = {
        {0, "btnMoveup", {0, 1, 2}, 0},     // the first row stays
        {2, "btnMovedown", {0, 1, 2}, 2},   // the last row stays
        {0, "btnMovedown", {1, 0, 2}, 1},
        {2, "btnMoveup", {1, 2, 0}, 1},
    };
    for (const Case& c : cases) {
        RowButton(c.row, c.button)->click();
        EXPECT_EQ(order(), c.after) << c.button << " of row " << c.row;
        EXPECT_EQ(m_dlg->Table()->currentRow(), c.selected) << c.button << " of row " << c.row;
        // QTableWidget does not carry a cell widget along with moved items, so the row needs its
        // buttons at the new place.
        EXPECT_EQ(m_dlg->Table()->cellWidget(c.selected, CTaskEditDialog::ColOperation) != nullptr, true);
    }
    // Each drop saved the table as it was before it (the drop window is made active first);
    // the moves have not reached the task.
    EXPECT_EQ(Channels(m_task.get(), 0),
              (std::vector<std::tuple<int, int, int, int>>{{m_stage->gate, 0, 10, 2}, {m_stage->gate, 1, 10, 2}}));
    // Row 1 holds channel 2 after the moves, so channels 1 and 0 remain.
    RowButton(1, "btnDelete")->click();
    EXPECT_EQ(order(), (std::vector<int>{1, 0}));
    m_dlg->Grid()->SetActiveWnd(1);   // saves window 0
    EXPECT_EQ(Channels(m_task.get(), 0),
              (std::vector<std::tuple<int, int, int, int>>{{m_stage->gate, 1, 10, 2}, {m_stage->gate, 0, 10, 2}}));
}

TEST_F(TaskEditor, MoveRowIgnoresPositionsOutsideTheTable)
{
    m_dlg->Grid()->SetActiveWnd(0);
    for (int ch = 0; ch < 3; ++ch)
        Drop(*m_dlg, m_stage->gate, ch, 0);
    // The pairs cover a move onto itself, a negative source or target, a source equal to the row
    // count, and a target one past the last valid one.
    const int cases[][2] = {{1, 1}, {-1, 0}, {0, -1}, {3, 0}, {0, 4}};
    for (const auto& c : cases) {
        m_dlg->MoveRow(c[0], c[1]);
        EXPECT_EQ(Rows(), 3);
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(Data(r, CTaskEditDialog::ColChannel), r) << c[0] << "->" << c[1];
    }
    // The target is an insertion position counted before the row is taken out. With three rows, 3
    // means after the last, and the row ends at index 2.
    m_dlg->MoveRow(0, 3);   // to the end
    EXPECT_EQ(Data(2, CTaskEditDialog::ColChannel), 0);
    EXPECT_EQ(m_dlg->Table()->currentRow(), 2);
}

TEST_F(TaskEditor, DeletingTheOnlyRowEmptiesTheWindowAtTheNextSave)
{
    m_dlg->Grid()->SetActiveWnd(0);
    Drop(*m_dlg, m_stage->gate, 0, 0);
    // Leaving window 0 saves its row to the task and coming back loads it again. The task
    // therefore still counts one channel after the row is deleted.
    m_dlg->Grid()->SetActiveWnd(1);
    m_dlg->Grid()->SetActiveWnd(0);
    ASSERT_EQ(Rows(), 1);
    RowButton(0, "btnDelete")->click();
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(m_task->GetWindow(0)->ChannelCount(), 1);
    ASSERT_TRUE(PressOk());
    EXPECT_EQ(m_task->GetWindow(0)->ChannelCount(), 0);
}

TEST_F(TaskEditor, AFewerWindowSplitDropsTheWindowsPastIt)
{
    m_task = std::make_unique<XMLTask>(-1, "Nine", 9, 60);
    for (int w = 0; w < 9; ++w)
        m_task->GetWindow(w)->AddChannel(m_stage->gate, w % 4, 2, 5, 0);
    m_dlg->SetTask(m_task.get());
    // Window 7 will not exist after the split, so the grid has to move its active window while
    // that window's row is still in the table.
    m_dlg->Grid()->SetActiveWnd(7);
    ASSERT_EQ(Rows(), 1);
    // The operator picks four windows on the grid's bar.
    ASSERT_TRUE(PickSplit(m_dlg->Grid(), 4));
    EXPECT_EQ(m_task->GetWindowCount(), 4);
    EXPECT_EQ(m_task->GetWindow(7), nullptr);
    EXPECT_LT(m_dlg->Grid()->activeWndNo(), 4);
    for (int w = 0; w < 4; ++w)
        EXPECT_EQ(m_task->GetWindow(w)->ChannelCount(), 1) << w;
}

TEST_F(TaskEditor, DraggingOneWindowOntoAnotherExchangesTheirChannels)
{
    m_task->GetWindow(1)->AddChannel(m_stage->gate, 0, 2, 5, 0);
    m_task->GetWindow(3)->AddChannel(m_stage->yard, 1, 1, 6, 0);
    m_task->GetWindow(3)->AddChannel(m_stage->yard, 2, 1, 6, 0);
    m_dlg->SetTask(m_task.get());
    m_dlg->Grid()->SetActiveWnd(1);
    // Emitting the grid's signal replaces a mouse drag. The different channel counts, one and two,
    // show that the contents really changed places, and the active window follows the dragged one
    // to 3.
    emit m_dlg->Grid()->sig_ChangeWnd(1, 3);
    EXPECT_EQ(m_dlg->Grid()->activeWndNo(), 3);
    EXPECT_EQ(m_task->GetWindow(3)->ChannelCount(), 1);
    EXPECT_EQ(m_task->GetWindow(1)->ChannelCount(), 2);
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Data(0, CTaskEditDialog::ColDevice), m_stage->gate);
}

TEST_F(TaskEditor, OkChecksNameAndTime)
{
    const QString fifty(50, QChar(u'a'));
    const QString threeByte(21, QChar(0x4E2D));   // 63 bytes
    struct Case { QString name; QString time; const char* message; };
    // Two limits apply to the name. Fifty letters pass and 51 fail by character count, while 22
    // three-byte characters fail by their UTF-8 size although they are far fewer than 50.
    const Case cases[] = {
        {"", "10", "TourTask.input Task Name!"},
        {"Gate", "", "TourTask.input Task Time!"},
        {fifty + "b", "10", "TourTask.Task Name too long!"},
        {QString(22, QChar(0x4E2D)), "10", "TourTask.Task Name too long!"},   // 66 bytes
        {QString(50, QChar(0x4E2D)), "10", "TourTask.Task Name too long!"},
        {fifty, "10", nullptr},
        {threeByte, "10", nullptr},
    };
    for (const Case& c : cases) {
        ModalDriver driver;
        m_dlg->NameEdit()->setText(c.name);
        m_dlg->TimeEdit()->setText(c.time);
        const bool accepted = PressOk();
        EXPECT_EQ(accepted, c.message == nullptr) << c.name.toStdString();
        if (c.message) {
            ASSERT_EQ(driver.texts.size(), 1);
            EXPECT_EQ(driver.texts[0], TranslateText(QLatin1String(c.message)));
        } else {
            EXPECT_EQ(QString::fromUtf8(m_task->GetName()), c.name);
        }
    }
}

TEST_F(TaskEditor, OkAsksWhenAWindowStaysLongerThanTheTask)
{
    struct Case { std::vector<int> stays; const char* time; bool refuse; bool asked; bool accepted; };
    // The question comes only when the sum is greater than the time: 5 + 6 = 11 exceeds 10, but 5
    // + 5 = 10 does not. The last time does not fit an int and counts as 0, so a stay of 5 exceeds
    // it.
    const Case cases[] = {
        {{5, 6}, "10", false, true, true},
        {{5, 6}, "10", true, true, false},
        {{5, 5}, "10", false, false, true},
        {{5}, "99999999999", false, true, true},   // too large: read as 0
    };
    for (const Case& c : cases) {
        m_task = std::make_unique<XMLTask>(-1, "Task", 4, 10);
        for (int s : c.stays)
            m_task->GetWindow(2)->AddChannel(m_stage->gate, 0, 2, s, 0);
        m_dlg->SetTask(m_task.get());
        // The time is typed after SetTask, because SetTask fills the field from the task.
        m_dlg->TimeEdit()->setText(c.time);
        ModalDriver driver;
        driver.refuseQuestions = c.refuse;
        EXPECT_EQ(PressOk(), c.accepted);
        EXPECT_EQ(driver.texts.size(), c.asked ? 1 : 0);
    }
}

TEST_F(TaskEditor, ASecondUseNeverSavesTheFirstTasksRows)
{
    // First use: nine windows, window 6 active with rows in the table, then cancelled.
    auto first = std::make_unique<XMLTask>(-1, "First", 9, 10);
    m_dlg->SetTask(first.get());
    m_dlg->Grid()->SetActiveWnd(6);
    Drop(*m_dlg, m_stage->gate, 2, 6);
    Drop(*m_dlg, m_stage->gate, 3, 6);
    m_dlg->CancelButton()->click();
    // Second use: four windows, so the grid moves its active window while setting up.
    auto second = std::make_unique<XMLTask>(-1, "Second", 4, 10);
    // The table still holds two rows of the cancelled task. If they survived until the grid
    // changes its active window, the save on that change would write them into the second task.
    m_dlg->SetTask(second.get());
    for (int w = 0; w < 64; ++w) {
        if (XMLWindow* win = second->GetWindow(w))
            EXPECT_EQ(win->ChannelCount(), 0) << w;
    }
    EXPECT_EQ(Rows(), 0);
}

TEST_F(TaskEditor, AChannelOfADeviceGoneIsLeftOutAndDroppedAtTheSave)
{
    // No device has the id 9999, so the channel gets no row. A save rewrites the window from the
    // table, which removes that channel from the task.
    m_task->GetWindow(0)->AddChannel(9999, 0, 2, 5, 0);
    m_task->GetWindow(0)->AddChannel(m_stage->gate, 1, 2, 5, 0);
    m_dlg->SetTask(m_task.get());
    m_dlg->Grid()->SetActiveWnd(0);
    ASSERT_EQ(Rows(), 1);
    ASSERT_TRUE(PressOk());
    EXPECT_EQ(Channels(m_task.get(), 0), (std::vector<std::tuple<int, int, int, int>>{{m_stage->gate, 1, 5, 2}}));
}

}  // namespace
