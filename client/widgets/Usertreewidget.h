#pragma once
// Tree of the user page: roles at the top level, users below their role. A user dragged onto
// another role (or onto one of its users) is reported with sig_drop; the page moves it.
// Drags carry a MyMimeData payload with tag "1" and are accepted only from user trees.

#include <QPoint>
#include <QPointer>
#include <QTreeWidget>

class MyMimeData;
class QMimeData;

class CUsertreewidget : public QTreeWidget
{
    Q_OBJECT
public:
    explicit CUsertreewidget(QWidget* parent = nullptr);
    ~CUsertreewidget() override;

    // Whether the item may be dragged: a user (not a role), not "admin", with an icon.
    static bool IsDraggable(const QTreeWidgetItem* item);
    // Whether a drag of this payload from this source is one of user trees.
    static bool IsUserPayload(const QMimeData* data, const QObject* source);
    // The role a user dropped on target goes to; null without a target.
    static QTreeWidgetItem* DropRole(QTreeWidgetItem* target);

signals:
    void RclickDeviceTree(QTreeWidgetItem* item, int column);
    void sig_drop(QTreeWidgetItem* childpnode, QTreeWidgetItem* fatherpnode);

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
    // Payload of the drag this tree runs; its item is cleared when the item goes away.
    QPointer<MyMimeData> m_dragPayload;
};
