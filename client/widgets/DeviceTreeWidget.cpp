/*
 * Runs drags of tree items and turns a drop into a request to regroup. A left press stores the
 * start point, a long enough move calls PerformDrag, and the receiving tree checks the payload in
 * its enter, move and drop handlers before DropDestination picks the group for sig_drop. The
 * payload carries a bare item pointer, and drag->exec runs a nested event loop in which items or
 * the tree itself can vanish. Therefore m_dragPayload lets the removal slots clear that pointer,
 * and QPointer guards protect the code after the loop.
 */
#include "widgets/DeviceTreeWidget.h"

#include "widgets/MyMimeData.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <cstdint>

CDeviceTreeWidget::CDeviceTreeWidget(QWidget* parent)
    : QTreeWidget(parent)
{
    setDragEnabled(false);
    setAcceptDrops(true);
    setDefaultDropAction(Qt::MoveAction);
    setDragDropMode(QAbstractItemView::DragDrop);
    // An item removed while its drag runs (a queued logout handled inside the drag loop)
    // must not stay in the payload for receivers to read.
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this, &CDeviceTreeWidget::ForgetRemovedRows);
    connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, &CDeviceTreeWidget::ForgetDraggedItem);
}

CDeviceTreeWidget::~CDeviceTreeWidget()
{
    // The model is the base class's child and is cleared after this destructor: its removal
    // signals must not reach this class's slots any more.
    disconnect(model(), nullptr, this, nullptr);
    // The payload can outlive this tree, so its pointer is cleared while the items still exist.
    ForgetDraggedItem();
}

// Blocks incoming drops for good, as nothing here resets noDrop. Drags started by this tree depend
// on dragAllowed instead.
void CDeviceTreeWidget::DisableDrop()
{
    noDrop = true;
    setDragEnabled(false);
}

void CDeviceTreeWidget::SetDragAllow(bool allow)
{
    dragAllowed = allow;
}

// Reads the first 32 bits at the stored address. The record must therefore stay allocated as long
// as the item holds its address; set the role to 0 before freeing it.
int CDeviceTreeWidget::ItemKind(const QTreeWidgetItem* item)
{
    if (!item)
        return -1;
    const qlonglong address = item->data(0, kRecordRole).toLongLong();
    if (address == 0)
        return -1;
    return *reinterpret_cast<const int32_t*>(static_cast<uintptr_t>(address));
}

// In a tree group > device > channel, a drop on the channel climbs two levels and a drop on the
// device one, so both give the group. A drop on a group gives that group itself. Where the climb
// runs past the top level the result is null.
QTreeWidgetItem* CDeviceTreeWidget::DropDestination(QTreeWidgetItem* dragged, QTreeWidgetItem* target)
{
    const int draggedKind = ItemKind(dragged);
    if (draggedKind < 0 || draggedKind == kKindChannel || !target)
        return nullptr;
    const int targetKind = ItemKind(target);
    if (targetKind < 0)
        return nullptr;
    QTreeWidgetItem* dest = target;
    if (targetKind == kKindChannel)
        dest = target->parent() ? target->parent()->parent() : nullptr;
    else if (targetKind == kKindDevice)
        dest = target->parent();
    if (!dest || dest == dragged)
        return nullptr;
    return dest;
}

// The format test matters most: dropEvent casts the data to MyMimeData without another check.
bool CDeviceTreeWidget::AcceptsPayload(const QMimeData* data, const QObject* source) const
{
    return !noDrop && data && data->hasFormat(QString::fromLatin1(MyMimeData::kFormat)) && data->text() == dragTag
           && source && source->inherits("CDeviceTreeWidget");
}

void CDeviceTreeWidget::mousePressEvent(QMouseEvent* event)
{
    // The base handler emits signals, and a slot may delete this tree before the call returns.
    QPointer<CDeviceTreeWidget> self(this);
    QTreeWidget::mousePressEvent(event);
    if (!self)
        return;
    QTreeWidgetItem* item = itemAt(event->pos());
    if (event->buttons() == Qt::LeftButton && item) {
        setCurrentItem(item, 0);
        // setDragDropMode in the constructor turns Qt's own dragging on. It is switched off here
        // so that the base class does not start a second drag beside PerformDrag.
        setDragEnabled(false);
        if (indexAt(event->pos()).isValid())
            dragStartPos = event->pos();
    } else if (event->buttons() == Qt::RightButton) {
        if (item) {
            setCurrentItem(item, 0);
            const QModelIndex index = currentIndex();
            if (index.isValid())
                emit rightClicked(index);
        } else {
            emit sig_RclickAddGroup();
        }
    }
}

void CDeviceTreeWidget::mouseMoveEvent(QMouseEvent* event)
{
    // The distance is the sum of both axes: with a drag distance of 10, a move of 6 across and 4
    // down starts the drag.
    if ((event->buttons() & Qt::LeftButton)
        && (event->pos() - dragStartPos).manhattanLength() >= QApplication::startDragDistance() && dragAllowed) {
        QPointer<CDeviceTreeWidget> self(this);
        PerformDrag();
        // The drag loop runs queued work; the tree may be gone when it returns.
        if (!self)
            return;
    }
    QTreeWidget::mouseMoveEvent(event);
}

void CDeviceTreeWidget::PerformDrag()
{
    QTreeWidgetItem* item = currentItem();
    // Items without an icon cannot be dragged.
    if (!item || item->icon(0).isNull())
        return;

    MyMimeData* payload = new MyMimeData;
    payload->setText(dragTag);
    payload->SetItem(item);

    QDrag* drag = new QDrag(this);
    QPixmap picture(116, 16);
    picture.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the drag.
        QPainter p(&picture);
        QFont font(QStringLiteral("微软雅黑"));
        font.setPointSize(10);
        p.setFont(font);
        p.setPen(QColor(255, 255, 255, 255));
        p.drawText(QRect(16, 0, 100, 16), Qt::AlignLeft | Qt::AlignVCenter, item->text(0));
        p.drawPixmap(0, 0, 16, 16, item->icon(0).pixmap(16, 16, QIcon::Normal, QIcon::Off));
    }
    drag->setPixmap(picture);
    // The drag takes ownership of the payload, so this class must not delete it; m_dragPayload
    // turns null by itself when it goes.
    drag->setMimeData(payload);
    drag->setHotSpot(QPoint(12, picture.height() / 2));

    // Set before exec, because rows can be removed while the nested loop runs.
    m_dragPayload = payload;
    QPointer<CDeviceTreeWidget> self(this);
    drag->exec(Qt::MoveAction);
    if (self)
        m_dragPayload.clear();
}

// Runs before the rows go, so indexFromItem still finds them. If rows 2 to 4 of a group are
// removed and the dragged item lies below row 3, the climb reaches row 3, matches and clears the
// pointer.
void CDeviceTreeWidget::ForgetRemovedRows(const QModelIndex& parent, int first, int last)
{
    if (!m_dragPayload || !m_dragPayload->GetItem())
        return;
    // The dragged item, or any item above it, among the removed rows.
    QTreeWidgetItem* dragged = static_cast<QTreeWidgetItem*>(m_dragPayload->GetItem());
    for (QTreeWidgetItem* it = dragged; it; it = it->parent()) {
        const QModelIndex index = indexFromItem(it);
        if (index.parent() == parent && index.row() >= first && index.row() <= last) {
            m_dragPayload->SetItem(nullptr);
            return;
        }
    }
}

void CDeviceTreeWidget::ForgetDraggedItem()
{
    if (m_dragPayload)
        m_dragPayload->SetItem(nullptr);
}

void CDeviceTreeWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (noDrop)
        return;
    if (AcceptsPayload(event->mimeData(), event->source()) && itemAt(event->pos())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
}

void CDeviceTreeWidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (noDrop)
        return;
    // Checked again on each move, since the pointer may have left the items for empty space.
    if (AcceptsPayload(event->mimeData(), event->source()) && itemAt(event->pos())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
}

// The base handler is not called, so Qt moves no rows itself; any change is up to the receivers of
// sig_drop.
void CDeviceTreeWidget::dropEvent(QDropEvent* event)
{
    if (noDrop)
        return;
    if (!AcceptsPayload(event->mimeData(), event->source()))
        return;
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // Both copies of the payload class share one layout; the format check above says it is one.
    const MyMimeData* payload = static_cast<const MyMimeData*>(event->mimeData());
    QTreeWidgetItem* dragged = static_cast<QTreeWidgetItem*>(payload->GetItem());
    // Null when the item was removed during the drag.
    if (!dragged)
        return;
    QTreeWidgetItem* dest = DropDestination(dragged, itemAt(event->pos()));
    if (dest)
        emit sig_drop(dragged, dest);
}
