/*
 * Builds the pager bar and drives the vertical scroll bar of a table handed over with
 * SetTableView. Page figures are not stored: Measure reads rows, heights and scroll position
 * afresh, and the page methods work from that snapshot. The buttons call the page methods, which
 * move the scroll bar through MoveTo; the bar's valueChanged signal then brings the page label up
 * to date, whether the pager or the user scrolled. Without a table the counts are -1 and the moves
 * return false.
 */
#include "widgets/TurePageWidget.h"

#include "core/InitLanguage.h"
#include "widgets/Information.h"

#include <QAbstractItemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExpValidator>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTableView>

// The layout places widgets in the order they are added, so the order of these calls is the order
// from left to right. The arrow buttons get no text or icon here, only an object name and a size.
CTurePageWidget::CTurePageWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CTurePageWidget"));
    resize(674, 46);
    setWindowTitle(QStringLiteral("CTurePageWidget"));
    horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(6);
    horizontalLayout->setContentsMargins(11, 11, 11, 11);

    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        horizontalLayout->addWidget(l);
        return l;
    };
    auto arrow = [this](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(12, 12);
        horizontalLayout->addWidget(b);
        return b;
    };
    labPageshow = label("labPageshow");
    labPageshow->setMinimumHeight(23);
    labPageRowCount = label("labPageRowCount");
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnFirst = arrow("btnFirst");
    btnPre = arrow("btnPre");
    labPage = label("labPage");
    btnNext = arrow("btnNext");
    btnLast = arrow("btnLast");
    labJump = label("labJump");
    lineEdit = new QLineEdit(this);
    lineEdit->setObjectName(QStringLiteral("lineEdit"));
    lineEdit->setFixedSize(50, 23);
    horizontalLayout->addWidget(lineEdit);
    labpageto = label("labpageto");
    btnJump = new QPushButton(this);
    btnJump->setObjectName(QStringLiteral("btnJump"));
    btnJump->setFixedSize(75, 23);
    horizontalLayout->addWidget(btnJump);

    labPageshow->setText(TranslateText(QStringLiteral("MyCtrl.Every page shows:")));
    labPageRowCount->setText(QStringLiteral("1"));
    labPage->setText(QStringLiteral("1/1"));
    labJump->setText(TranslateText(QStringLiteral("MyCtrl.Jump to")));
    labpageto->setText(TranslateText(QStringLiteral("MyCtrl.Page")));
    btnJump->setText(TranslateText(QStringLiteral("MyCtrl.Jump")));
    // Rejects a leading zero and anything but digits while typing. An empty field stays possible,
    // and slot_btnJumpclick reads it as 0.
    lineEdit->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("[1-9][0-9]+$"), Qt::CaseSensitive), lineEdit));

    connect(btnFirst, &QPushButton::clicked, this, &CTurePageWidget::slot_btnFirstclick);
    connect(btnLast, &QPushButton::clicked, this, &CTurePageWidget::slot_btnLastclick);
    connect(btnPre, &QPushButton::clicked, this, &CTurePageWidget::slot_btnPreclick);
    connect(btnNext, &QPushButton::clicked, this, &CTurePageWidget::slot_btnNextclick);
    connect(btnJump, &QPushButton::clicked, this, &CTurePageWidget::slot_btnJumpclick);
}

// The table is not owned and its pointer is kept raw, so it must stay alive as long as the pager
// uses it. The labels are not refreshed here; call UpdatePageInfo for that.
void CTurePageWidget::SetTableView(QTableView* table)
{
    tableView = table;
    if (table)
        connect(table->verticalScrollBar(), &QScrollBar::valueChanged, this, &CTurePageWidget::slot_valueChanged);
}

// Needs a table; callers test tableView first. With 95 rows of height 30 in a table 330 high, per
// is 330 / 30 - 1 = 10 and span is 85. If the scroll maximum is 85 as well, pageStep is 85 * 10 /
// 85 = 10 scroll units.
CTurePageWidget::Figures CTurePageWidget::Measure() const
{
    Figures f;
    QAbstractItemModel* model = tableView->model();
    f.rows = model ? model->rowCount() : 0;
    f.rowH = tableView->rowHeight(0);
    f.tableH = tableView->height();
    // A row 0 of height 0, or a table lower than one row, holds no page of rows.
    f.per = f.rowH > 0 ? qMax(0, f.tableH / f.rowH - 1) : 0;
    f.span = f.rows - f.per;
    f.max = tableView->verticalScrollBar()->maximum();
    f.value = tableView->verticalScrollBar()->value();
    // The product is taken in 64 bits because maximum times rows can exceed an int on a long
    // table.
    f.pageStep = f.span != 0 ? static_cast<int>(static_cast<qint64>(f.max) * f.per / f.span) : 0;
    return f;
}

int CTurePageWidget::RowsPerPage() const
{
    if (!tableView)
        return -1;
    const Figures f = Measure();
    return f.rows == 0 ? 0 : f.per;
}

// Rounds up so that a partly filled last page counts: 95 rows at 10 per page give 9 + 1 = 10. An
// empty table, or one too low for a page, reports one page, which also avoids dividing by zero.
int CTurePageWidget::PageCount() const
{
    if (!tableView)
        return -1;
    const Figures f = Measure();
    if (f.rows == 0 || f.per == 0)
        return 1;
    return f.rows / f.per + (f.rows % f.per != 0 ? 1 : 0);
}

// A position between two page starts counts as the later page. With a step of 10, value 20 gives
// page 3 and value 25 gives page 4. This lets the end of a 95-row table, value 85, show as page
// 10.
int CTurePageWidget::CurrentPage() const
{
    if (!tableView)
        return -1;
    const Figures f = Measure();
    if (f.rowH == 0 || f.span == 0 || f.max == 0 || f.pageStep == 0)
        return 1;
    int page = f.value / f.pageStep + 1 + (f.value % f.pageStep != 0 ? 1 : 0);
    return page == 0 ? 1 : page;
}

// A maximum of 0 means there is nothing to scroll.
bool CTurePageWidget::CanStep(const Figures& f) const
{
    return f.rowH != 0 && f.span != 0 && f.max != 0;
}

void CTurePageWidget::MoveTo(int value)
{
    tableView->verticalScrollBar()->setSliderPosition(value);
}

// Pages count from 1, so page 3 with a step of 10 goes to 20. The start of the last page may lie
// past the maximum, such as 90 against 85; the slider clamps it.
bool CTurePageWidget::GotoPage(int page)
{
    if (!tableView || page > PageCount())
        return false;
    const Figures f = Measure();
    if (!CanStep(f))
        return false;
    MoveTo((page - 1) * f.pageStep);
    return true;
}

bool CTurePageWidget::PrevPage()
{
    if (!tableView)
        return false;
    const Figures f = Measure();
    if (!CanStep(f))
        return false;
    // A step that would pass the top, such as 7 - 10, is clamped to the minimum by the slider.
    MoveTo(f.value > 0 ? f.value - f.pageStep : 0);
    return true;
}

bool CTurePageWidget::NextPage()
{
    if (!tableView)
        return false;
    const Figures f = Measure();
    if (!CanStep(f))
        return false;
    MoveTo(f.value < f.max ? f.value + f.pageStep : f.max);
    return true;
}

bool CTurePageWidget::FirstPage()
{
    if (!tableView || tableView->verticalScrollBar()->maximum() == 0)
        return false;
    MoveTo(0);
    return true;
}

bool CTurePageWidget::LastPage()
{
    if (!tableView || tableView->verticalScrollBar()->maximum() == 0)
        return false;
    MoveTo(tableView->verticalScrollBar()->maximum());
    return true;
}

void CTurePageWidget::ShowPage()
{
    labPage->setText(QStringLiteral("%1/%2").arg(CurrentPage()).arg(PageCount()));
}

// Call this after the rows or the table's height change, since the pager itself listens only to
// scrolling.
void CTurePageWidget::UpdatePageInfo()
{
    labPageRowCount->setText(QString::number(RowsPerPage()));
    ShowPage();
}

void CTurePageWidget::slot_btnFirstclick()
{
    FirstPage();
}

void CTurePageWidget::slot_btnLastclick()
{
    LastPage();
    ShowPage();
}

void CTurePageWidget::slot_btnPreclick()
{
    PrevPage();
    ShowPage();
}

void CTurePageWidget::slot_btnNextclick()
{
    NextPage();
    ShowPage();
}

void CTurePageWidget::slot_btnJumpclick()
{
    const int page = lineEdit->text().toInt();
    // Without a table PageCount is -1, so even an empty field, read as 0, ends in the message.
    if (PageCount() < page) {
        CInformation box;
        box.SetText(TranslateText(QStringLiteral("MyCtrl.Page out of range!")));
        box.exec();
        return;
    }
    GotoPage(page);
    ShowPage();
}

void CTurePageWidget::slot_valueChanged(int)
{
    ShowPage();
}
