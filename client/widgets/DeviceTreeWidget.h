#pragma once
// Tree control of the organization tree, the saved-view tree and the logged-in device tree.
// Starts its own drags with a MyMimeData payload, accepts drops only from device trees that
// carry the same tag, and reports a drop as a request to move the dragged item under a group
// (sig_drop); it never moves or deletes items itself.
// Built into the grid library from this same source. Source trees are recognised by class
// name (inherits), never by qobject_cast, as each build has its own copy of the class.
//
// Items of a tree that accepts drops hold, in column 0 under role 33, the address of their
// owner's record as a 64-bit integer; the record begins with the item kind (32-bit):
// 1 hangs directly below its group (device), 2 two levels below (channel), others are groups.

#include <QModelIndex>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTreeWidget>

class MyMimeData;
class QMimeData;

class CDeviceTreeWidget : public QTreeWidget
{
    Q_OBJECT
public:
    static constexpr int kRecordRole = 33;
    static constexpr int kKindDevice = 1;
    static constexpr int kKindChannel = 2;

    explicit CDeviceTreeWidget(QWidget* parent = nullptr);
    ~CDeviceTreeWidget() override;

    void DisableDrop();
    void SetDragAllow(bool allow);

    // Kind of an item from its role-33 record; -1 when the item has no record (value 0),
    // which is never read as an address.
    static int ItemKind(const QTreeWidgetItem* item);
    // The group a dragged item is to move under when dropped on target; null when the drop
    // changes nothing (dragged channel, no record, no target, or the dragged item itself).
    static QTreeWidgetItem* DropDestination(QTreeWidgetItem* dragged, QTreeWidgetItem* target);
    // Whether a drag with this payload from this source may be dropped here.
    bool AcceptsPayload(const QMimeData* data, const QObject* source) const;

    QString dragTag = QStringLiteral("0");

signals:
    void rightClicked(QModelIndex index);
    void sig_drop(QTreeWidgetItem* childpnode, QTreeWidgetItem* fatherpnode);
    void sig_RclickAddGroup();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void PerformDrag();
    void ForgetRemovedRows(const QModelIndex& parent, int first, int last);
    void ForgetDraggedItem();

    QPoint dragStartPos;
    bool dragAllowed = true;
    bool noDrop = false;
    // Payload of the drag this tree runs; its item is cleared when the item goes away.
    QPointer<MyMimeData> m_dragPayload;
};
