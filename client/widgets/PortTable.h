#pragma once
// List table with a check box in column 0 of every row (header: CCheckBoxHeaderView, which the
// owner installs). Can number its rows at every paint and sorts only by the header's listed
// sections.

#include <QTableWidget>
#include <QVector>

class QTableView;

// Keeps a table's columns at parts of its visible width (0.2 is a fifth of it), also when a
// vertical scroll bar comes or goes, and never wider together than that width: widths that add
// up to even a few pixels more than the view give the table a horizontal scroll bar. With
// `widths` the columns keep those pixel widths while they fit. Either is scaled down, all
// columns alike, when the columns would not fit. Calling again replaces what the table kept.
void KeepColumnShares(QTableView* table, const QVector<double>& shares);
void KeepColumnWidthsWithin(QTableView* table, const QVector<int>& widths);

class CPortTable : public QTableWidget
{
    Q_OBJECT
public:
    explicit CPortTable(QWidget* parent = nullptr);

    void EnableRowNumbers() { rowNumbers = true; }
    void DisableRowNumbers() { rowNumbers = false; }
    bool RowNumbersOn() const { return rowNumbers; }
    bool IsHeaderChecked() const;

public slots:
    void sortByColumn(int column, Qt::SortOrder order);
    void slot_setAllChecked(bool checked);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool rowNumbers = false;
};
