#pragma once
// List table with a check box in column 0 of every row (header: CCheckBoxHeaderView, which the
// owner installs). Can number its rows at every paint and sorts only by the header's listed
// sections.

#include <QTableWidget>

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
