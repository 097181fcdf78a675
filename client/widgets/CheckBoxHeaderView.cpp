/*
 * Paints a check box into one header section and flips it on a mouse press. The QCheckBox is never
 * shown: it lends its style and style sheet to paintSection, while the value itself lives in
 * checkState. A press changes that value, repaints the section and emits sig_HeardCheck;
 * setChecked only stores and repaints.
 */
#include "widgets/CheckBoxHeaderView.h"

#include "widgets/WidgetSkin.h"

#include <QCheckBox>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

CCheckBoxHeaderView::CCheckBoxHeaderView(int column, Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent)
    , checkColumn(column)
{
    checkBox = new QCheckBox;
    QFile file(WidgetQssFolder() + QStringLiteral("/dialogsheet.qss"));
    if (file.open(QIODevice::ReadOnly)) {
        QString sheet = QString::fromUtf8(file.readAll());
        // This overload replaces the literal text ".*?", not a pattern.
        sheet.replace(QStringLiteral(".*?"), WidgetResourceFolder());
        checkBox->setStyleSheet(sheet);
    }
    checkState = 0;
}

CCheckBoxHeaderView::~CCheckBoxHeaderView()
{
    // The box has no parent, so no other object would delete it.
    delete checkBox;
}

void CCheckBoxHeaderView::setChecked(int state)
{
    checkState = state;
    viewport()->update();
}

QRect CCheckBoxHeaderView::CheckBoxRect() const
{
    int x = 16;
    // Column 2 after sections 50 and 80 wide gives x = 16 + 50 + 80 = 146.
    for (int i = 0; i < checkColumn; ++i)
        x += sectionSize(i);
    return QRect(x, 7, 15, 15);
}

void CCheckBoxHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (logicalIndex != checkColumn)
        return;
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = CheckBoxRect();
    // The three states exclude one another, so any old flag goes before the one for checkState is
    // set.
    option.state &= ~(QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange);
    option.state |= checkState == 2 ? QStyle::State_On : checkState == 1 ? QStyle::State_NoChange : QStyle::State_Off;
    checkBox->style()->drawControl(QStyle::CE_CheckBox, &option, painter, checkBox);
}

void CCheckBoxHeaderView::mousePressEvent(QMouseEvent* event)
{
    QHeaderView::mousePressEvent(event);
    if (visualIndexAt(orientation() == Qt::Horizontal ? event->pos().x() : event->pos().y()) != checkColumn)
        return;
    // Partly checked (1) becomes 2, just as unchecked does; only 2 becomes 0.
    checkState = checkState == 2 ? 0 : 2;
    updateSection(checkColumn);
    emit sig_HeardCheck(checkState != 0);
}

void CCheckBoxHeaderView::mouseReleaseEvent(QMouseEvent* event)
{
    setSortIndicatorShown(false);
    const int visual = visualIndexAt(orientation() == Qt::Horizontal ? event->pos().x() : event->pos().y());
    // The base handler, which emits sectionClicked, runs only for a section listed here; an index
    // listed twice would run it twice.
    for (int column : sortColumns) {
        if (column == visual) {
            setSortIndicatorShown(true);
            QHeaderView::mouseReleaseEvent(event);
        }
    }
}
