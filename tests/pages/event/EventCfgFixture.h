/*
 * Puts the event configuration page over a store that starts from a freshly written data.xml, so
 * what a test adds or links stays in a temporary folder. SetUp writes the file, points the store
 * singleton at the folder, loads it and adds the two devices. The page is made by the first call
 * of Page(), after the store is ready, and the helpers that drop channels or read the list, the
 * table and the policies go through that call. Tree items given to the page belong to the fixture,
 * and TearDown releases page, items and store in that order.
 */
#pragma once
// Fixture of the event configuration page tests: English texts, the white skin, a scratch
// Organization folder with two devices of four channels, and the page over the store's real
// alarm linkage.

#include "pages/event/DefenceTimeWidget.h"
#include "pages/event/EventCfg.h"
#include "pages/event/TimeWidget.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "widgets/LoginDeviceTree.h"

#include "ArmingTestKit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QTableWidget>
#include <QTreeWidgetItem>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

class EventCfgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        arming::UseEnglish(m_dir);
        // The smallest organization the tests need: the root organization 0, to which AddDevice
        // attaches its devices, and empty device and video lists.
        QFile data(m_dir.filePath("data.xml"));
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        data.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalID ID=\"10\"/>\n"
                   "<OrgInfo><Org ID=\"0\" OrgID=\"0\" OrgName=\"Devices\" OrgType=\"0\"/></OrgInfo>\n"
                   "<DeviceInfo/>\n<VideoInfo/>\n");
        data.close();
        // The singleton may still hold what an earlier test loaded, so it is deleted first and the
        // next Store() makes a new one. The folder has to be set before LoadAll, which is to read
        // the file written above.
        CConfigStore::DeleteInstance();
        Store()->SetOrganizationFolder(m_dir.path());
        Store()->SetCurrentUser(QStringLiteral("admin"));
        Store()->LoadAll();
        m_devA = AddDevice("Gate", "10.0.0.7");
        m_devB = AddDevice("Yard", "10.0.0.8");
    }

    void TearDown() override
    {
        // The page works on the store's data and may have been handed the items, so it goes before
        // both.
        m_page.reset();
        m_items.clear();
        CConfigStore::DeleteInstance();
    }

    static CConfigStore* Store() { return CConfigStore::GetInstance(); }

    int AddDevice(const char* name, const char* address)
    {
        CDeviceRecord r;
        r.Clear();
        // At most size - 1 characters are copied, so the last byte of each field stays as Clear()
        // left it.
        std::strncpy(r.DevName, name, sizeof r.DevName - 1);
        std::strncpy(r.Adress, address, sizeof r.Adress - 1);
        std::strncpy(r.UserName, "admin", sizeof r.UserName - 1);
        r.Port = 6036;
        r.OrgID = 0;
        r.DevType = 1;
        r.TotalChannel = 4;
        const int id = Store()->AddDevice(r);
        EXPECT_GT(id, 0) << name;
        return id;
    }

    CEventCfg* Page()
    {
        if (!m_page)
            m_page = std::make_unique<CEventCfg>();
        return m_page.get();
    }

    // A device-tree item as the trees make them (roles 33 to 35).
    QTreeWidgetItem* Item(int device, int index, int kind = CLoginDeviceTree::KindChannel)
    {
        // The item has no tree as parent, so the fixture owns it. The vector holds pointers, so an
        // item returned earlier stays valid when the vector grows.
        auto item = std::make_unique<QTreeWidgetItem>(1);
        item->setData(0, CLoginDeviceTree::kIdRole, index);
        item->setData(0, CLoginDeviceTree::kDeviceRole, device);
        item->setData(0, CLoginDeviceTree::kKindRole, kind);
        m_items.push_back(std::move(item));
        return m_items.back().get();
    }
    // Calls the drop slot directly, with no mouse or drag event involved.
    void Drop(int device, int channel, int window) { Page()->slot_DragEvent(Item(device, channel), window); }

    std::vector<int> ListedTypes()
    {
        std::vector<int> out;
        for (int i = 0; i < Page()->listWidget->count(); ++i)
            out.push_back(Page()->listWidget->item(i)->data(Qt::UserRole).toInt());
        return out;
    }
    // Selects the row as a user would, by the type in its UserRole. A type that is not listed
    // leaves the current row alone.
    void ShowType(int type)
    {
        for (int i = 0; i < Page()->listWidget->count(); ++i)
            if (Page()->listWidget->item(i)->data(Qt::UserRole).toInt() == type)
                Page()->listWidget->setCurrentRow(i);
    }

    // Rows as "window|device|channel|preset|stream|duration".
    std::vector<std::string> Rows()
    {
        std::vector<std::string> out;
        QTableWidget* t = Page()->tableWidget;
        for (int r = 0; r < t->rowCount(); ++r) {
            QStringList cells;
            // Stops before the operation column. A missing cell becomes an empty text, so the
            // later columns keep their place between the bars.
            for (int c = 0; c < CEventCfg::ColOperation; ++c)
                cells << (t->item(r, c) ? t->item(r, c)->text() : QString());
            out.push_back(cells.join('|').toStdString());
        }
        return out;
    }
    // Policies of the shown type link as "device:channel@window".
    std::vector<std::string> Policies()
    {
        std::vector<std::string> out;
        // A policy of m_devB with channel 2 and window 0 reads "B:2@0". Every device other than
        // m_devA is written as B.
        for (const XMLAlarmPolicy& p : Page()->TypeLink()->Policies)
            out.push_back((p.DevID == static_cast<uint32_t>(m_devA) ? "A:" : "B:") + std::to_string(p.Channel) +
                          "@" + std::to_string(p.window));
        // Sorted, so that a test compares the set of policies and not the order in which they were
        // linked.
        std::sort(out.begin(), out.end());
        return out;
    }

    QTemporaryDir m_dir;
    int m_devA = 0;
    int m_devB = 0;
    std::unique_ptr<CEventCfg> m_page;
    std::vector<std::unique_ptr<QTreeWidgetItem>> m_items;
};
