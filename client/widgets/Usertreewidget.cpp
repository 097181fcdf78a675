/*
 * Runs drags of user items between trees and reports the result without moving anything itself. A
 * left press stores the start point, and a long enough move calls PerformDrag, which puts a raw
 * item pointer into the payload and blocks until the drag ends. The receiving tree checks the
 * payload, finds the role under the cursor and emits sig_drop. Meanwhile the source tree watches
 * its model through m_dragPayload and clears the pointer if the item is about to disappear.
 */
#include "widgets/Usertreewidget.h"

#include "widgets/MyMimeData.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

CUsertreewidget::CUsertreewidget(QWidget* parent)
    : QTreeWidget(parent)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setDefaultDropAction(Qt::MoveAction);
    setDragDropMode(QAbstractItemView::DragDrop);
    // A user removed while its drag runs must not stay in the payload for the drop to read.
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this, &CUsertreewidget::ForgetRemovedRows);
    // A reset names no rows, so the item is forgotten without a range test.
    connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, &CUsertreewidget::ForgetDraggedItem);
}

CUsertreewidget::~CUsertreewidget()
{
    // The model is the base class's child and is cleared after this destructor: its removal
    // signals must not reach this class's slots any more.
    disconnect(model(), nullptr, this, nullptr);
    ForgetDraggedItem();
}

// Walks from the dragged item up to its role, because removing a role takes its users along. For a
// user under role 1, removing top-level rows 0 to 2 matches at the role, not at the user. It must
// run before the removal, while the items still have indexes.
void CUsertreewidget::ForgetRemovedRows(const QModelIndex& parent, int first, int last)
{
    if (!m_dragPayload || !m_dragPayload->GetItem())
        return;
    auto* dragged = static_cast<QTreeWidgetItem*>(m_dragPayload->GetItem());
    for (QTreeWidgetItem* it = dragged; it; it = it->parent()) {
        const QModelIndex index = indexFromItem(it);
        if (index.parent() == parent && index.row() >= first && index.row() <= last) {
            m_dragPayload->SetItem(nullptr);
            return;
        }
    }
}

void CUsertreewidget::ForgetDraggedItem()
{
    if (m_dragPayload)
        m_dragPayload->SetItem(nullptr);
}

bool CUsertreewidget::IsDraggable(const QTreeWidgetItem* item)
{
    return item && item->parent() && item->text(0) != QLatin1String("admin") && !item->icon(0).isNull();
}

// dropEvent's cast to MyMimeData rests on this test. The source is null for a drag from another
// application, and inherits also lets subclasses of this tree pass.
bool CUsertreewidget::IsUserPayload(const QMimeData* data, const QObject* source)
{
    return data && data->hasFormat(QString::fromLatin1(MyMimeData::kFormat)) && data->text() == QLatin1String("1")
           && source && source->inherits("CUsertreewidget");
}

QTreeWidgetItem* CUsertreewidget::DropRole(QTreeWidgetItem* target)
{
    if (!target)
        return nullptr;
    return target->parent() ? target->parent() : target;
}

void CUsertreewidget::mousePressEvent(QMouseEvent* event)
{
    // Receivers of signals sent by the base handler may delete this tree; the guarded pointer
    // shows whether members can still be used.
    QPointer<CUsertreewidget> self(this);
    // The base class runs first so that the pressed item is already current when currentItem is
    // read.
    QTreeWidget::mousePressEvent(event);
    if (!self)
        return;
    if (event->buttons() == Qt::LeftButton) {
        dragStartPos = event->pos();
    } else if (event->buttons() == Qt::RightButton) {
        if (QTreeWidgetItem* item = currentItem())
            emit RclickDeviceTree(item, 0);
    }
}

void CUsertreewidget::mouseMoveEvent(QMouseEvent* event)
{
    // The distance is the sum of both axes: from (10, 10) to (16, 14) it is 10, enough when the
    // start distance is 10.
    if ((event->buttons() & Qt::LeftButton)
        && (event->pos() - dragStartPos).manhattanLength() >= QApplication::startDragDistance() && dragEnabled()) {
        QPointer<CUsertreewidget> self(this);
        PerformDrag();
        if (!self)
            return;
    }
    QTreeWidget::mouseMoveEvent(event);
}

void CUsertreewidget::PerformDrag()
{
    QTreeWidgetItem* item = currentItem();
    if (!IsDraggable(item))
        return;
    auto* payload = new MyMimeData;
    payload->setText(QStringLiteral("1"));
    payload->SetItem(item);

    QDrag* drag = new QDrag(this);
    QPixmap picture(116, 16);
    // The icon takes the first 16 pixels and the name the other 100. The inner block ends the
    // painter before the pixmap is handed to the drag.
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        QFont font(QStringLiteral("微软雅黑"));
        font.setPointSize(10);
        p.setFont(font);
        p.setPen(QColor(255, 255, 255, 255));
        p.drawText(QRect(16, 0, 100, 16), Qt::AlignLeft | Qt::AlignVCenter, item->text(0));
        p.drawPixmap(0, 0, 16, 16, item->icon(0).pixmap(16, 16, QIcon::Normal, QIcon::Off));
    }
    drag->setPixmap(picture);
    drag->setMimeData(payload);
    drag->setHotSpot(QPoint(12, picture.height() / 2));
    // Set before exec, which runs its own event loop: items, or the whole tree, can go away before
    // it returns.
    m_dragPayload = payload;
    QPointer<CUsertreewidget> self(this);
    drag->exec(Qt::MoveAction);
    if (self)
        m_dragPayload.clear();
}

void CUsertreewidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (IsUserPayload(event->mimeData(), event->source()) && itemAt(event->pos())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
}

// Over the tree that started the drag, the event keeps the accept state it came with.
void CUsertreewidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (IsUserPayload(event->mimeData(), event->source()) && event->source() != this) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
}

// The base handler is not called, so the tree widget moves no rows of its own. A drop on empty
// space, or of an item forgotten meanwhile, emits nothing.
void CUsertreewidget::dropEvent(QDropEvent* event)
{
    if (!IsUserPayload(event->mimeData(), event->source()))
        return;
    event->setDropAction(Qt::MoveAction);
    event->accept();
    QTreeWidgetItem* role = DropRole(itemAt(event->pos()));
    if (!role)
        return;
    const auto* payload = static_cast<const MyMimeData*>(event->mimeData());
    auto* dragged = static_cast<QTreeWidgetItem*>(payload->GetItem());
    if (dragged)
        emit sig_drop(dragged, role);
}
