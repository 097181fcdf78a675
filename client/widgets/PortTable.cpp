#include "widgets/PortTable.h"

#include "widgets/CheckBoxHeaderView.h"

#include <QHeaderView>

CPortTable::CPortTable(QWidget* parent)
    : QTableWidget(parent)
{
    verticalHeader()->hide();
}

bool CPortTable::IsHeaderChecked() const
{
    const auto* header = qobject_cast<const CCheckBoxHeaderView*>(horizontalHeader());
    return header && header->isChecked();
}

void CPortTable::sortByColumn(int column, Qt::SortOrder order)
{
    const auto* header = qobject_cast<const CCheckBoxHeaderView*>(horizontalHeader());
    if (!header)
        return;
    for (int listed : header->sortColumns) {
        if (listed == column)
            QTableWidget::sortByColumn(column, order);
    }
}

void CPortTable::slot_setAllChecked(bool checked)
{
    for (int r = 0; r < rowCount(); ++r) {
        if (QTableWidgetItem* cell = item(r, 0))
            cell->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

void CPortTable::paintEvent(QPaintEvent* event)
{
    if (rowNumbers) {
        for (int r = 0; r < rowCount(); ++r) {
            QTableWidgetItem* cell = item(r, 0);
            if (cell && cell->text() != QString::number(r + 1))
                cell->setText(QString::number(r + 1));
        }
    }
    QTableWidget::paintEvent(event);
}
