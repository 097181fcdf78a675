// Check-box header, port table and table pager.
#include "widgets/CheckBoxHeaderView.h"
#include "widgets/PortTable.h"
#include "widgets/TurePageWidget.h"

#include "../core/QtTestApp.h"
#include "TestSource.h"
#include "MessageAnswer.h"
#include "WidgetTestSkin.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const auto* g_tablesAndPagerEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

// A table of the given rows with a check header over three columns.
struct HeaderTable
{
    explicit HeaderTable(int rows)
    {
        // The table is the parent and deletes the header, so the member is a borrowed pointer that
        // must not be deleted.
        header = new CCheckBoxHeaderView(0, Qt::Horizontal, &table);
        table.setHorizontalHeader(header);
        // A header view built by hand starts with unclickable sections; without this the sort
        // tests would get no reaction from their clicks.
        header->setSectionsClickable(true);
        table.setColumnCount(3);
        table.setRowCount(rows);
        for (int r = 0; r < rows; ++r) {
            auto* box = new QTableWidgetItem;
            box->setCheckState(Qt::Unchecked);
            table.setItem(r, 0, box);
            // The letters run against the row numbers: with 4 rows, row 0 gets 'a' + 3 = d and row
            // 3 gets a. Column 1 thus reads dcba while column 2 reads 0123, and a sort by either
            // is visible in the other.
            table.setItem(r, 1, new QTableWidgetItem(QString(QChar('a' + (rows - 1 - r)))));
            table.setItem(r, 2, new QTableWidgetItem(QString::number(r)));
        }
        table.resize(400, 300);
        table.show();
        // Clicks need an exposed window with its sections laid out. This is EXPECT because the
        // ASSERT macros return from the function and do not compile in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&table));
    }
    QPoint SectionCentre(int section) const
    {
        // The position is in viewport coordinates, so it suits clicks sent to header->viewport()
        // and follows horizontal scrolling.
        return QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
    }
    CPortTable table;
    CCheckBoxHeaderView* header = nullptr;
};

TEST(CheckBoxHeader, ClickCyclesAndReportsSetCheckedIsSilent)
{
    HeaderTable t(3);
    QSignalSpy spy(t.header, &CCheckBoxHeaderView::sig_HeardCheck);
    t.header->setChecked(1);   // partly checked by the owner
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(t.table.IsHeaderChecked());

    // From the partly checked state the first click goes to checked, not to unchecked, although
    // IsHeaderChecked already returned true.
    const bool expected[] = {true, false, true};
    for (bool e : expected) {
        QTest::mouseClick(t.header->viewport(), Qt::LeftButton, Qt::NoModifier, t.SectionCentre(0));
        ASSERT_FALSE(spy.isEmpty());
        // takeFirst also empties the spy, so a second signal from one click would show up in a
        // later check.
        EXPECT_EQ(spy.takeFirst().at(0).toBool(), e);
        EXPECT_EQ(t.table.IsHeaderChecked(), e);
    }
    // A press on another section does not touch the box.
    QTest::mouseClick(t.header->viewport(), Qt::LeftButton, Qt::NoModifier, t.SectionCentre(2));
    EXPECT_TRUE(spy.isEmpty());
    t.header->setChecked(0);
    EXPECT_TRUE(spy.isEmpty());
    EXPECT_FALSE(t.table.IsHeaderChecked());
    EXPECT_EQ(t.header->CheckBoxRect(), QRect(16, 7, 15, 15));
}

TEST(CheckBoxHeader, WorksWithoutItsStyleSheet)
{
    // Declared before the table so that the folder outlives it.
    QTemporaryDir skin;
    ASSERT_TRUE(skin.isValid());
    UseSkinFolders(skin.path(), 2);   // no Qss/dialogsheet.qss there
    HeaderTable t(2);
    QSignalSpy spy(t.header, &CCheckBoxHeaderView::sig_HeardCheck);
    QTest::mouseClick(t.header->viewport(), Qt::LeftButton, Qt::NoModifier, t.SectionCentre(0));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    // The value the header reported is handed on to the table's slot, so both ends of the path are
    // tested with the same argument.
    t.table.slot_setAllChecked(spy.at(0).at(0).toBool());
    EXPECT_EQ(t.table.item(1, 0)->checkState(), Qt::Checked);
}

TEST(CheckBoxHeader, OnlyListedSectionsSort)
{
    HeaderTable t(4);
    // Enabling sorting may reorder the rows at once by the current indicator. The indicator is
    // therefore cleared and the rows are put back by column 2 before sortColumns limits sorting to
    // column 1.
    t.table.setSortingEnabled(true);
    t.header->setSortIndicator(-1, Qt::AscendingOrder);
    t.table.sortItems(2, Qt::AscendingOrder);   // rows in their first order: column 1 reads d c b a
    t.header->sortColumns = {1};
    auto column1 = [&] {
        QString s;
        for (int r = 0; r < t.table.rowCount(); ++r)
            s += t.table.item(r, 1)->text();
        return s;
    };
    ASSERT_EQ(column1(), "dcba");
    QTest::mouseClick(t.header->viewport(), Qt::LeftButton, Qt::NoModifier, t.SectionCentre(2));
    EXPECT_EQ(column1(), "dcba");
    EXPECT_FALSE(t.header->isSortIndicatorShown());
    QTest::mouseClick(t.header->viewport(), Qt::LeftButton, Qt::NoModifier, t.SectionCentre(1));
    EXPECT_TRUE(t.header->isSortIndicatorShown());
    // Either direction is accepted for the first click; the result is kept so that the second
    // click only has to differ from it.
    EXPECT_TRUE(column1() == "abcd" || column1() == "dcba");
    const QString afterFirst = column1();
    QTest::mouseClick(t.header->viewport(), Qt::LeftButton, Qt::NoModifier, t.SectionCentre(1));
    EXPECT_NE(column1(), afterFirst);   // the listed section sorts, and flips on a second click

    // The table's slot sorts by a listed column only.
    const QString before = column1();
    t.table.sortByColumn(2, Qt::DescendingOrder);
    t.table.sortByColumn(2, Qt::AscendingOrder);
    EXPECT_EQ(column1(), before);
    t.table.sortByColumn(1, Qt::AscendingOrder);
    EXPECT_EQ(column1(), "abcd");
}

TEST(PortTable, RowNumbersAfterSortAndRemovalAndCheckAll)
{
    HeaderTable t(4);
    t.header->sortColumns = {1};
    t.table.EnableRowNumbers();
    t.table.sortByColumn(1, Qt::AscendingOrder);
    // Removing the second of four rows leaves three, which must read 1, 2, 3 without a gap.
    t.table.removeRow(1);
    // repaint() paints at once instead of waiting for the event loop, so the texts below are read
    // after a full paint.
    t.table.viewport()->repaint();
    for (int r = 0; r < t.table.rowCount(); ++r)
        EXPECT_EQ(t.table.item(r, 0)->text(), QString::number(r + 1));

    // takeItem passes ownership to the caller, hence the delete. The cell then holds a null item
    // that the slot has to skip, and the loop starts at row 1 because item(0, 0) is null.
    delete t.table.takeItem(0, 0);
    t.table.slot_setAllChecked(true);
    for (int r = 1; r < t.table.rowCount(); ++r)
        EXPECT_EQ(t.table.item(r, 0)->checkState(), Qt::Checked);
    t.table.slot_setAllChecked(false);
    EXPECT_EQ(t.table.item(1, 0)->checkState(), Qt::Unchecked);

    CPortTable empty;
    empty.slot_setAllChecked(true);
    EXPECT_EQ(empty.rowCount(), 0);
}

// A table 330 pixels high whose rows are 30 high, with per-item scrolling.
struct PagedTable
{
    explicit PagedTable(int rows, int rowHeight = 30)
    {
        model.setColumnCount(1);
        for (int r = 0; r < rows; ++r)
            model.appendRow(new QStandardItem(QString::number(r)));
        view.setModel(&model);
        // Fixed rows cannot be resized by the user or by their contents, so the page sizes
        // expected below hold.
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view.verticalHeader()->setMinimumSectionSize(0);
        view.verticalHeader()->setDefaultSectionSize(rowHeight > 0 ? rowHeight : 30);
        // Only row 0 becomes flat while the others keep 30, which is enough to make RowsPerPage
        // return 0 in the last test.
        if (rowHeight == 0 && rows > 0)
            view.setRowHeight(0, 0);
        // With per-item scrolling the bar's value is the index of the top row, so a value of 10
        // means that ten rows have passed.
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        view.resize(300, 330);
        view.show();
        pager.SetTableView(&view);
        // Layout and scroll range are updated through events; without this the pager could be
        // asked before the bar has its range.
        QApplication::processEvents();
    }
    QString Label(const char* name) const { return pager.findChild<QLabel*>(name)->text(); }
    // The order of these members matters: the pager is destroyed first, then the view, then the
    // model, so none is left pointing at a dead one.
    QStandardItemModel model;
    QTableView view;
    CTurePageWidget pager;
};

TEST(TablePager, QuantitiesFromTheTable)
{
    // Header and frame leave room for 10 whole rows of 30. A started page counts, so 21 rows make
    // 3 pages while 20 make 2, and an empty table still has 1.
    struct Case
    {
        int rows;
        int perPage;
        int pages;
    } cases[] = {{0, 0, 1}, {20, 10, 2}, {21, 10, 3}, {10, 10, 1}};
    for (const Case& c : cases) {
        PagedTable t(c.rows);
        EXPECT_EQ(t.pager.RowsPerPage(), c.perPage) << c.rows;
        EXPECT_EQ(t.pager.PageCount(), c.pages) << c.rows;
        t.pager.UpdatePageInfo();
        EXPECT_EQ(t.Label("labPageRowCount"), QString::number(c.perPage));
        EXPECT_EQ(t.Label("labPage"), QStringLiteral("1/%1").arg(c.pages));
    }

    CTurePageWidget detached;
    // Without a table the quantities are -1 and the moves return false; the label is still
    // written, as -1/-1.
    EXPECT_EQ(detached.RowsPerPage(), -1);
    EXPECT_EQ(detached.PageCount(), -1);
    EXPECT_EQ(detached.CurrentPage(), -1);
    EXPECT_FALSE(detached.GotoPage(1));
    EXPECT_FALSE(detached.NextPage());
    EXPECT_FALSE(detached.FirstPage());
    detached.UpdatePageInfo();
    EXPECT_EQ(detached.findChild<QLabel*>("labPage")->text(), "-1/-1");
}

TEST(TablePager, ScrollValueToPageAndMoves)
{
    PagedTable t(25);
    QScrollBar* bar = t.view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    t.pager.UpdatePageInfo();
    // A value between page starts counts as the next page: 11 / 10 rounds up to 2, plus 1 is 3.
    // The order avoids starting at 0, because the bar signals only a changed value and the label
    // would not be tested.
    const struct
    {
        int value;
        int page;
    } pages[] = {{10, 2}, {0, 1}, {11, 3}};
    for (const auto& p : pages) {
        bar->setValue(p.value);
        EXPECT_EQ(t.pager.CurrentPage(), p.page) << p.value;
        EXPECT_EQ(t.Label("labPage"), QStringLiteral("%1/3").arg(p.page));   // follows the bar
    }
    bar->setValue(0);
    t.pager.findChild<QPushButton*>("btnNext")->click();
    EXPECT_EQ(bar->value(), 10);
    t.pager.findChild<QPushButton*>("btnLast")->click();
    EXPECT_EQ(bar->value(), bar->maximum());
    t.pager.findChild<QPushButton*>("btnPre")->click();
    // Back moves ten rows from wherever the bar stands, so after the last page it need not land on
    // a multiple of ten.
    EXPECT_EQ(bar->value(), bar->maximum() - 10);
    t.pager.findChild<QPushButton*>("btnFirst")->click();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(t.Label("labPage"), "1/3");
}

TEST(TablePager, JumpField)
{
    PagedTable t(25);
    QScrollBar* bar = t.view.verticalScrollBar();
    auto* edit = t.pager.findChild<QLineEdit*>("lineEdit");
    auto* jump = t.pager.findChild<QPushButton*>("btnJump");
    // Page p starts at row (p - 1) * 10, so 2 gives 10 and 3 gives 20. An empty field and 0 both
    // lead to the top.
    struct Case
    {
        const char* typed;
        int value;
    } cases[] = {{"2", 10}, {"", 0}, {"3", 20}, {"0", 0}};
    for (const Case& c : cases) {
        // None of the targets is 5, so every case has to move the bar to pass.
        bar->setValue(5);
        edit->setText(QString::fromLatin1(c.typed));
        jump->click();
        // The bar cannot pass its maximum, so the start of the last page is cut to that.
        EXPECT_EQ(bar->value(), qMin(c.value, bar->maximum())) << c.typed;
    }

    // One over the page count: a message, nothing moves.
    bar->setValue(5);
    // 25 rows at 10 a page make 3 pages, so 4 is the first number refused.
    edit->setText("4");
    const QString shown = RunAnsweringMessage([&] { jump->click(); });
    EXPECT_EQ(shown, "MyCtrl.Page out of range!");
    EXPECT_EQ(bar->value(), 5);
}

TEST(TablePager, RowOfHeightZeroOrLowTableGivesOnePage)
{
    {
        // A row height of 0 cannot serve as a divisor, so the pager reports no rows per page,
        // stays on one page and refuses the moves.
        PagedTable t(25, 0);
        EXPECT_EQ(t.pager.RowsPerPage(), 0);
        EXPECT_EQ(t.pager.PageCount(), 1);
        EXPECT_EQ(t.pager.CurrentPage(), 1);
        EXPECT_FALSE(t.pager.GotoPage(1));
        EXPECT_FALSE(t.pager.NextPage());
        EXPECT_FALSE(t.pager.PrevPage());
    }
    {
        PagedTable t(25);
        t.view.resize(300, 20);   // lower than one row
        QApplication::processEvents();
        EXPECT_EQ(t.pager.RowsPerPage(), 0);
        EXPECT_EQ(t.pager.PageCount(), 1);
    }
}

} // namespace
