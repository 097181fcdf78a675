#include "widgets/PortTable.h"

#include "widgets/CheckBoxHeaderView.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>

#include <cmath>

namespace {

// Watches a table's viewport and sets the column widths again at each of its resizes.
class ColumnFit : public QObject
{
public:
    ColumnFit(QTableView* table, const QVector<double>& shares, bool parts)
        : QObject(table), m_table(table), m_viewport(table->viewport()), m_shares(shares), m_parts(parts)
    {
        setObjectName(QStringLiteral("columnFit"));
        m_viewport->installEventFilter(this);
        Apply();
    }

    void Apply()
    {
        const int room = m_viewport->width();
        if (room <= 0 || m_shares.isEmpty())
            return;
        double total = 0;
        for (double s : m_shares)
            total += s;
        if (total <= 0)
            return;
        // Shares are parts of the room, pixel widths stay as given; either is scaled down,
        // all columns alike, when together they would need more than the room.
        const double asked = m_parts ? total * room : total;
        const double scale = (m_parts ? room : 1.0) * (asked > room ? room / asked : 1.0);
        for (int c = 0; c < m_shares.size(); ++c)
            m_table->setColumnWidth(c, static_cast<int>(std::floor(m_shares[c] * scale)));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The viewport is compared by the pointer kept at the start: while the table is being
        // destroyed its viewport still sends events, and the table can no longer be asked.
        if (watched == m_viewport && event->type() == QEvent::Resize)
            Apply();
        return false;
    }

private:
    QTableView* m_table;
    QWidget* m_viewport;
    QVector<double> m_shares;
    bool m_parts;
};

void Keep(QTableView* table, const QVector<double>& shares, bool fill)
{
    if (!table)
        return;
    delete table->findChild<QObject*>(QStringLiteral("columnFit"), Qt::FindDirectChildrenOnly);
    new ColumnFit(table, shares, fill);
}

}  // namespace

void KeepColumnShares(QTableView* table, const QVector<double>& shares)
{
    Keep(table, shares, true);
}

void KeepColumnWidthsWithin(QTableView* table, const QVector<int>& widths)
{
    QVector<double> shares;
    for (int w : widths)
        shares << w;
    Keep(table, shares, false);
}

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
