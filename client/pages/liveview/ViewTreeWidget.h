#pragma once
// Saved-view panel of a live view page: the view groups of viewinfo.xml with their views, the
// menus that add, rename and delete them, and the restore of a view into this page's windows
// by a double click. It keeps no view data: the tree is rebuilt from the store whenever the
// main window says the views changed. GUI thread only.

#include <QModelIndex>
#include <QWidget>

class CDeviceTreeWidget;
class QAction;

class CViewTreeWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kIdRole = Qt::UserRole + 1;    // id of the group or view, as text
    static constexpr int kKindRole = Qt::UserRole + 2;  // 1 view group, 2 view
    enum ItemKind { GroupItem = 1, ViewItem = 2 };

    explicit CViewTreeWidget(int page, QWidget* parent = nullptr);
    int Page() const { return m_nPage; }
    CDeviceTreeWidget* Tree() const { return treeWidget; }

    // Rights check of a "device:channel" key for the logged-in user.
    static bool HasChannelRight(const QString& key);

signals:
    void sig_closeAllWnd();
    void sig_setPageNum(int n);

public slots:
    void slot_updatetree();
    void slot_RClickAddGroup();
    void slot_NewGroup_click();
    void slot_rightClicked(const QModelIndex& index);
    void OnNMDblclkTree(const QModelIndex& index);
    void slot_DelGroup_click();
    void slot_EditGroup_click();
    void slot_DelView_click();
    void slot_EditView_click();
    void Onmenutriggered(QAction* action);

private:
    void RunNameDialog(int kind, bool rename);
    void RunMenu(const QList<QPair<const char*, int>>& entries);
    void Restore(const QString& viewId);

    int m_nPage = 0;
    CDeviceTreeWidget* treeWidget = nullptr;
};
