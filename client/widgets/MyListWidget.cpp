/*
 * Fills a list with check boxes and keeps their states, values, texts and widgets in parallel
 * lists, where one index means the same entry. Each state change updates one flag and rebuilds the
 * combo's text from all of them.
 */
#include "widgets/MyListWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidgetItem>

MyListWidget::MyListWidget(QWidget* parent, const QStringList& texts, const QList<QVariant>& data, QComboBox* combo)
    : QListWidget(parent)
    , m_pCombo(combo)
{
    setViewMode(QListView::ListMode);
    setSelectionMode(QAbstractItemView::SingleSelection);
    for (int i = 0; i < texts.size(); ++i) {
        // A missing data value reads as an invalid one rather than past the list's end.
        const QVariant value = i < data.size() ? data.at(i) : QVariant();
        // All four lists must grow together, and before the connection, because set_select_item
        // uses one index for them.
        m_checked.append(false);
        m_data.append(value);
        QListWidgetItem* item = new QListWidgetItem;
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setData(Qt::UserRole + 1, value);
        addItem(item);
        QCheckBox* box = new QCheckBox(texts.at(i));
        setItemWidget(item, box);
        m_boxes.append(box);
        m_texts.append(texts.at(i));
        connect(box, &QCheckBox::stateChanged, this, &MyListWidget::set_select_item);
    }
}

void MyListWidget::GetSelectedData(QList<QVariant>& out) const
{
    for (int i = 0; i < m_checked.size(); ++i) {
        if (m_checked.at(i))
            out.append(m_data.at(i));
    }
}

void MyListWidget::set_select_item(int state)
{
    // The sender identifies the box, so this slot has to be reached through a signal.
    QCheckBox* box = qobject_cast<QCheckBox*>(sender());
    const int i = m_boxes.indexOf(box);
    if (i >= 0)
        m_checked[i] = (state == Qt::Checked);
    // Rebuilt in list order, whatever the order of clicking: with A and C checked it becomes
    // "A,C,".
    QString text;
    for (int k = 0; k < m_checked.size(); ++k) {
        if (m_checked.at(k))
            text += m_texts.at(k) + QLatin1Char(',');
    }
    if (m_pCombo)
        m_pCombo->setEditText(text);
}
