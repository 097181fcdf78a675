/*
 * Arranges items in rows and derives the layout's height from its width. doLayout does both jobs:
 * setGeometry runs it to place the items and heightForWidth runs it only to measure, so both break
 * the rows by the same rule. The order of itemList is the order on screen. The layout owns the
 * items in that list until takeAt hands one out.
 */
#include "widgets/FlowLayout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget* parent, int margin, int hSpace, int vSpace)
    : QLayout(parent)
    , hSpacing(hSpace)
    , vSpacing(vSpace)
{
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::FlowLayout(int margin, int hSpace, int vSpace)
    : hSpacing(hSpace)
    , vSpacing(vSpace)
{
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::~FlowLayout()
{
    // takeAt gives null once the list is empty, which ends the loop. Deleting an item leaves the
    // widget it wraps alive; that belongs to its parent widget.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItemWidget(QWidget* widget)
{
    // Equal minimum and maximum pin the size. It is read here, so setItemSize has to come first
    // and does not change widgets already added.
    widget->setMinimumSize(itemSize);
    widget->setMaximumSize(itemSize);
    addWidget(widget);
}

void FlowLayout::swapItems(int a, int b)
{
    if (a < 0 || b < 0 || a >= itemList.size() || b >= itemList.size())
        return;
    itemList.swapItemsAt(a, b);
    invalidate();
}

void FlowLayout::addItem(QLayoutItem* item)
{
    itemList.append(item);
}

int FlowLayout::count() const
{
    return itemList.size();
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    // value() gives null for an index outside the list, the sign by which code walking a layout
    // knows it has reached the end.
    return itemList.value(index);
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index >= 0 && index < itemList.size())
        return itemList.takeAt(index);
    return nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return doLayout(QRect(0, 0, width, 0), true);
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : itemList)
        size = size.expandedTo(item->minimumSize());
    const int m = margin();
    size += QSize(2 * m, 2 * m);
    return size;
}

int FlowLayout::horizontalSpacing() const
{
    return hSpacing >= 0 ? hSpacing : smartSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int FlowLayout::verticalSpacing() const
{
    return vSpacing >= 0 ? vSpacing : smartSpacing(QStyle::PM_LayoutVerticalSpacing);
}

// Stands in for a spacing that was not given: the style's metric under a widget, the outer
// layout's spacing when nested. Without a parent it gives -1, and doLayout then asks each widget's
// own style.
int FlowLayout::smartSpacing(QStyle::PixelMetric pm) const
{
    QObject* p = parent();
    if (!p)
        return -1;
    if (p->isWidgetType()) {
        auto* pw = static_cast<QWidget*>(p);
        return pw->style()->pixelMetric(pm, nullptr, pw);
    }
    return static_cast<QLayout*>(p)->spacing();
}

int FlowLayout::doLayout(const QRect& rect, bool testOnly) const
{
    int left, top, right, bottom;
    getContentsMargins(&left, &top, &right, &bottom);
    const QRect area = rect.adjusted(+left, +top, -right, -bottom);
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;

    for (QLayoutItem* item : itemList) {
        QWidget* wid = item->widget();
        int spaceX = horizontalSpacing();
        if (spaceX == -1 && wid)
            spaceX = wid->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal);
        int spaceY = verticalSpacing();
        if (spaceY == -1 && wid)
            spaceY = wid->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Vertical);
        const QSize hint = item->sizeHint();
        int nextX = x + hint.width() + spaceX;
        // right() is the last pixel inside the area, hence the + 1. Two items 50 wide with 6
        // between them end at 106: they share a row in an area 106 wide and break in one 105 wide.
        // The lineHeight test keeps an item wider than the area on the row it starts, instead of
        // leaving an empty row above it.
        if (nextX - spaceX > area.right() + 1 && lineHeight > 0) {
            x = area.x();
            y = y + lineHeight + spaceY;
            nextX = x + hint.width() + spaceX;
            lineHeight = 0;
        }
        if (!testOnly)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        lineHeight = qMax(lineHeight, hint.height());
    }
    // Measured from the top of rect, margins included: with margins of 9 and two rows of 20 spaced
    // by 6, y is 35 and the result 35 + 20 + 9 = 64.
    return y + lineHeight - rect.y() + bottom;
}
