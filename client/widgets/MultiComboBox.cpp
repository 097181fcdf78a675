/*
 * Stores each tick as a bool in the item's data beside a matching icon, and ToggleItem changes
 * both together. The horizontal mouse position against the icon width decides between ticking and
 * normal combo behaviour.
 */
#include "widgets/MultiComboBox.h"

#include "widgets/WidgetSkin.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QMouseEvent>

CMultiComboBox::CMultiComboBox(QWidget* parent)
    : QComboBox(parent)
{
}

QString CMultiComboBox::TickPicture(bool ticked)
{
    return WidgetResourceFolder() + (ticked ? QStringLiteral("/Dialog/Checked.png") : QStringLiteral("/Dialog/Unchecked.png"));
}

void CMultiComboBox::AppendItem(const QString& text, bool ticked)
{
    addItem(QIcon(TickPicture(ticked)), text, ticked);
}

bool CMultiComboBox::IsTicked(int index) const
{
    return itemData(index, Qt::UserRole).toBool();
}

void CMultiComboBox::ToggleItem(int index)
{
    // An empty combo or a list without a current row passes -1.
    if (index < 0 || index >= count())
        return;
    const bool ticked = IsTicked(index);
    setItemIcon(index, QIcon(TickPicture(!ticked)));
    setItemData(index, !ticked, Qt::UserRole);
}

void CMultiComboBox::mousePressEvent(QMouseEvent* event)
{
    if (event->pos().x() > iconSize().width())
        QComboBox::mousePressEvent(event);
    else
        ToggleItem(currentIndex());
}

void CMultiComboBox::hidePopup()
{
    // Measured from the combo's left edge: with icons 16 wide, x = 16 still ticks and 17 closes.
    // Skipping the base call keeps the list open.
    const int x = QCursor::pos().x() - mapToGlobal(QPoint(0, 0)).x();
    if (x >= 0 && x <= iconSize().width()) {
        ToggleItem(view()->currentIndex().row());
        return;
    }
    QComboBox::hidePopup();
}
