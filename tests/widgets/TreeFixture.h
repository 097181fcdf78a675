#pragma once
// A small organization tree for drag and drop tests: groups, devices and channels whose
// role-33 records carry their kind, as the trees' owners keep them.

#include "widgets/DeviceTreeWidget.h"

#include <QIcon>
#include <QPixmap>
#include <QTreeWidgetItem>

#include <cstdint>
#include <deque>

#include <QMetaType>

// Signal spies of sig_drop need the item pointer as a meta type.
Q_DECLARE_METATYPE(QTreeWidgetItem*)

struct TreeRecord
{
    int32_t kind;   // 0 group, 1 device, 2 channel
};

class TreeFixture
{
public:
    // root
    //   groupA: devA1 (chA1a, chA1b), subGroup (devS1 (chS1a))
    //   groupB: devB1 (chB1a)
    explicit TreeFixture(CDeviceTreeWidget& tree)
        : m_tree(tree)
    {
        qRegisterMetaType<QTreeWidgetItem*>();
        QPixmap pm(16, 16);
        pm.fill(Qt::darkGreen);
        m_icon = QIcon(pm);
        root = Add(nullptr, "root", 0);
        groupA = Add(root, "groupA", 0);
        devA1 = Add(groupA, "devA1", 1);
        chA1a = Add(devA1, "chA1a", 2);
        chA1b = Add(devA1, "chA1b", 2);
        subGroup = Add(groupA, "subGroup", 0);
        devS1 = Add(subGroup, "devS1", 1);
        chS1a = Add(devS1, "chS1a", 2);
        groupB = Add(root, "groupB", 0);
        devB1 = Add(groupB, "devB1", 1);
        chB1a = Add(devB1, "chB1a", 2);
        tree.expandAll();
    }

    QTreeWidgetItem* Add(QTreeWidgetItem* parent, const char* name, int kind)
    {
        m_records.push_back(TreeRecord{kind});
        QTreeWidgetItem* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&m_tree);
        item->setText(0, QString::fromLatin1(name));
        item->setIcon(0, m_icon);
        item->setData(0, CDeviceTreeWidget::kRecordRole,
                      QVariant::fromValue<qlonglong>(static_cast<qlonglong>(reinterpret_cast<intptr_t>(&m_records.back()))));
        return item;
    }

    QPoint Centre(QTreeWidgetItem* item) const { return m_tree.visualItemRect(item).center(); }

    QTreeWidgetItem *root, *groupA, *devA1, *chA1a, *chA1b, *subGroup, *devS1, *chS1a, *groupB, *devB1, *chB1a;

private:
    CDeviceTreeWidget& m_tree;
    QIcon m_icon;
    std::deque<TreeRecord> m_records;   // stable addresses
};
