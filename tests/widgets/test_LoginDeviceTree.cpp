// The logged-in device tree over the real configuration store, loaded from a fixture
// data.xml copied into a scratch folder: organization chains, channel children per mode,
// selection signals, and the main window's signals (one of them from a worker thread).
#include "adapters/common/ZelkApi.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "widgets/DeviceTreeWidget.h"
#include "widgets/LineEdits.h"
#include "widgets/LoginDeviceTree.h"
#include "widgets/MainWindowLink.h"

#include "../core/QtTestApp.h"
#include "TestSource.h"
#include "WidgetTestSkin.h"
#include "HangGuard.h"
#include "FileEdit.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <cstring>
#include <thread>

#include <gtest/gtest.h>
#include "TestPaths.h"

namespace {

const auto* g_loginDeviceTreeEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

// The main window's nine signals, with the same signatures.
class MainSignals : public QObject
{
    Q_OBJECT
signals:
    void sig_LoginDevice(int deviceId);
    void sig_LogoutDevice(int deviceId, int orgId);
    void sig_DelDevice(int deviceId, int orgId);
    void sig_UpdateDevice(int deviceId);
    void sig_DropDevice(int deviceId, int orgId);
    void sig_AddGroupOrg(int orgId);
    void sig_DelGroupOrg(int orgId);
    void sig_EditGroupOrg(int orgId);
    void sig_DropGroup(int childId, int parentId);
};

class LoginTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseSkin(kWhiteSkin);
        CAppContext::GetInstance()->LoadSkinImages();
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QFile::copy(testpaths::QData("/widgets/logintree/data.xml"), m_dir.filePath("data.xml")));
        LoadStore();
        KX_CHANNELNAME_CFG names{};
        std::strcpy(names.Slot[0].Name, "Door");
        std::strcpy(names.Slot[1].Name, "Hall");
        ASSERT_EQ(store->SetChannelNames(7, names), 0);
        SetMainWindowSignalSource(&main);
    }

    void TearDown() override
    {
        SetMainWindowSignalSource(nullptr);
        CConfigStore::DeleteInstance();
    }

    // The store from the scratch data.xml. Logged in: 7 (Floor 1 under Group A), 8 (Group B, no
    // name); 9 and 10 are not.
    void LoadStore()
    {
        CConfigStore::DeleteInstance();
        store = CConfigStore::GetInstance();
        store->SetOrganizationFolder(m_dir.path());
        ASSERT_EQ(store->LoadAll(), 0);
        SetLogin(7, 101);
        SetLogin(8, 102);
    }

    void SetLogin(int id, int handle)
    {
        CDeviceRecord* d = store->FindDeviceById(id);
        ASSERT_NE(d, nullptr);
        d->LoginHandle = handle;
        d->Release();
    }

    void SetChannels(int id, int total)
    {
        CDeviceRecord* d = store->FindDeviceById(id);
        ASSERT_NE(d, nullptr);
        d->TotalChannel = total;
        d->Release();
    }

    static QStringList Texts(const QTreeWidgetItem* item)
    {
        QStringList out;
        for (int i = 0; item && i < item->childCount(); ++i)
            out << item->child(i)->text(0);
        return out;
    }

    // Organization names from the root down to the item's parent.
    static QStringList Chain(const QTreeWidgetItem* item)
    {
        QStringList out;
        for (const QTreeWidgetItem* p = item ? item->parent() : nullptr; p; p = p->parent())
            out.prepend(p->text(0));
        return out;
    }

    QTemporaryDir m_dir;
    CConfigStore* store = nullptr;
    MainSignals main;
};

TEST_F(LoginTreeTest, BuildsOrganizationChainsOfLoggedInDevices)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        CLoginDeviceTree tree(nullptr, mode);
        ASSERT_NE(tree.RootItem(), nullptr);
        EXPECT_EQ(tree.Tree()->topLevelItemCount(), 1);
        QTreeWidgetItem* lobby = tree.FindDeviceItem(7, -1);
        ASSERT_NE(lobby, nullptr);
        EXPECT_EQ(Chain(lobby), (QStringList{"Devices", "Group A", "Floor 1"}));
        EXPECT_EQ(lobby->toolTip(0), "Lobby");
        QTreeWidgetItem* unnamed = tree.FindDeviceItem(8, -1);
        ASSERT_NE(unnamed, nullptr);
        EXPECT_EQ(unnamed->text(0), "10.0.0.8");   // no name: the address
        EXPECT_EQ(tree.FindDeviceItem(9, -1), nullptr);   // not logged in
        EXPECT_EQ(tree.FindDeviceItem(10, -1), nullptr);
        EXPECT_FALSE(lobby->icon(0).isNull());
        EXPECT_EQ(lobby->data(0, CLoginDeviceTree::kKindRole).toInt(), 1);
        EXPECT_EQ(tree.FindOrgItem(3)->data(0, CLoginDeviceTree::kIdRole).toLongLong(), 3);

        // Stored names for device 7 in their channel order, the key and number for device 8.
        QStringList expected7{"Door", "Hall", "", ""};
        if (mode == 1)
            expected7 << "Alarm Channel1" << "Alarm Channel2";
        EXPECT_EQ(Texts(lobby), expected7);
        QStringList expected8{"Channel1", "Channel2", "Channel3", "Channel4", "Channel5", "Channel6", "Channel7", "Channel8"};
        if (mode == 1)
            expected8 << "Alarm Channel1";
        EXPECT_EQ(Texts(unnamed), expected8);
        EXPECT_EQ(unnamed->child(2)->data(0, CLoginDeviceTree::kIdRole).toInt(), 2);
        EXPECT_EQ(unnamed->child(2)->data(0, CLoginDeviceTree::kDeviceRole).toInt(), 8);
        EXPECT_EQ(unnamed->child(2)->data(0, CLoginDeviceTree::kKindRole).toInt(), 2);
    }
}

TEST_F(LoginTreeTest, ChannelChildrenFollowTheMode)
{
    // Mode 2: devices only, until an update brings the video channels.
    {
        CLoginDeviceTree tree(nullptr, 2);
        QTreeWidgetItem* dev = tree.FindDeviceItem(8, -1);
        ASSERT_NE(dev, nullptr);
        EXPECT_EQ(dev->childCount(), 0);
        emit main.sig_UpdateDevice(8);
        EXPECT_EQ(dev->childCount(), 8);
    }
    // Mode 1: built once; a changed channel count does not rebuild.
    {
        CLoginDeviceTree tree(nullptr, 1);
        QTreeWidgetItem* dev = tree.FindDeviceItem(8, -1);
        ASSERT_NE(dev, nullptr);
        SetChannels(8, 2);
        tree.slot_refreshChannel(dev);
        EXPECT_EQ(dev->childCount(), 9);
        SetChannels(8, 8);
    }
    // Mode 0: from 8 to 4 the first four stay with their texts; back up to 6 adds two.
    {
        CLoginDeviceTree tree(nullptr, 0);
        QTreeWidgetItem* dev = tree.FindDeviceItem(8, -1);
        ASSERT_NE(dev, nullptr);
        for (int i = 0; i < 8; ++i)
            dev->child(i)->setText(0, QStringLiteral("old%1").arg(i));
        QTreeWidgetItem* third = dev->child(2);
        SetChannels(8, 4);
        emit main.sig_UpdateDevice(8);
        EXPECT_EQ(Texts(dev), (QStringList{"old0", "old1", "old2", "old3"}));
        EXPECT_EQ(dev->child(2), third);
        SetChannels(8, 6);
        tree.slot_refreshChannel(dev);
        EXPECT_EQ(Texts(dev), (QStringList{"old0", "old1", "old2", "old3", "Channel5", "Channel6"}));
    }
}

TEST_F(LoginTreeTest, ImpossibleChannelCountsBuildNoItems)
{
    // Device 8 claims 2147483647 channels and alarm inputs in data.xml (read the real way), then
    // in the record itself as whatever wrote it may leave it.
    ASSERT_TRUE(ReplaceOnceInFile(m_dir.filePath("data.xml"), "TotalChannel=\"8\" DigitChannel=\"0\" AlarmChannel=\"1\"",
                                  "TotalChannel=\"2147483647\" DigitChannel=\"0\" AlarmChannel=\"2147483647\""));
    LoadStore();

    HangGuard guard(std::chrono::seconds(30), "the device tree over a device of 2147483647 channels");
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            CDeviceRecord* d = store->FindDeviceById(8);
            ASSERT_NE(d, nullptr);
            d->TotalChannel = 2147483647;
            d->AlarmChannel = -1;
            d->Release();
        }
        for (int mode : {0, 1, 2}) {
            CLoginDeviceTree tree(nullptr, mode);
            QTreeWidgetItem* dev = tree.FindDeviceItem(8, -1);
            ASSERT_NE(dev, nullptr);
            emit main.sig_UpdateDevice(8);
            tree.slot_refreshChannel(dev);
            EXPECT_EQ(dev->childCount(), 0) << "round " << round << " mode " << mode;
            QTreeWidgetItem* lobby = tree.FindDeviceItem(7, -1);
            ASSERT_NE(lobby, nullptr);
            tree.slot_refreshChannel(lobby);
            EXPECT_GT(lobby->childCount(), 0) << "round " << round << " mode " << mode;
        }
    }
}

TEST_F(LoginTreeTest, SelectionAndDoubleClickSignals)
{
    CLoginDeviceTree tree(nullptr, 1);
    QSignalSpy chnl(&tree, &CLoginDeviceTree::sig_currentCHNNL);
    QSignalSpy disable(&tree, &CLoginDeviceTree::sig_disable);
    QSignalSpy dbl(&tree, &CLoginDeviceTree::sig_ChannelDouble);
    QTreeWidgetItem* dev = tree.FindDeviceItem(7, -1);
    ASSERT_NE(dev, nullptr);

    struct Case
    {
        QTreeWidgetItem* item;
        QList<QVariant> expected;   // empty: sig_disable
    } cases[] = {
        {tree.FindOrgItem(1), {}},
        {dev, {7, 0, 2}},
        {dev->child(1), {7, 1, 0}},
        {dev->child(5), {7, 1, 1}},   // second alarm input
    };
    for (const Case& c : cases) {
        chnl.clear();
        disable.clear();
        tree.Tree()->setCurrentItem(c.item);
        if (c.expected.isEmpty()) {
            EXPECT_EQ(disable.count(), 1);
            EXPECT_EQ(chnl.count(), 0);
        } else {
            ASSERT_EQ(chnl.count(), 1) << c.item->text(0).toStdString();
            EXPECT_EQ(chnl.at(0), c.expected);
        }
    }

    emit tree.Tree()->itemDoubleClicked(dev->child(3), 0);
    ASSERT_EQ(dbl.count(), 1);
    EXPECT_EQ(dbl.at(0), (QList<QVariant>{7, 3}));
    emit tree.Tree()->itemDoubleClicked(dev->child(4), 0);   // alarm input
    emit tree.Tree()->itemDoubleClicked(dev, 0);
    EXPECT_EQ(dbl.count(), 1);

    chnl.clear();
    tree.SetCurrentDevice(8);
    ASSERT_EQ(chnl.count(), 1);
    EXPECT_EQ(chnl.at(0), (QList<QVariant>{8, 0, 2}));
}

TEST_F(LoginTreeTest, LoginAndLogoutFollowTheMainWindow)
{
    CLoginDeviceTree tree(nullptr, 0);
    SetLogin(9, 103);
    emit main.sig_LoginDevice(9);
    QTreeWidgetItem* yard = tree.FindDeviceItem(9, -1);
    ASSERT_NE(yard, nullptr);
    EXPECT_EQ(Chain(yard), (QStringList{"Devices", "Group A"}));
    EXPECT_EQ(yard->childCount(), 2);
    emit main.sig_LoginDevice(9);   // already there: nothing doubles
    EXPECT_EQ(tree.FindOrgItem(1)->childCount(), 2);

    // A logout from the message-pump thread arrives queued on the GUI thread.
    tree.Tree()->setCurrentItem(yard->child(0));
    std::thread pump([this] { emit main.sig_LogoutDevice(9, 1); });
    pump.join();
    EXPECT_NE(tree.FindDeviceItem(9, -1), nullptr);   // not yet: queued
    EXPECT_TRUE(QTest::qWaitFor([&] { return tree.FindDeviceItem(9, -1) == nullptr; }, 10000));
    EXPECT_EQ(Texts(tree.FindOrgItem(1)), (QStringList{"Floor 1"}));

    // A device the store no longer holds is found under the organization given.
    ASSERT_EQ(store->RemoveDevice(8), 0);
    emit main.sig_DelDevice(8, 2);
    EXPECT_EQ(tree.FindOrgItem(2)->childCount(), 0);
}

TEST_F(LoginTreeTest, OrganizationSignalsMoveRenameAndRemove)
{
    CLoginDeviceTree tree(nullptr, 0);
    // A drop under the item itself or one of its descendants changes nothing.
    emit main.sig_DropGroup(1, 3);
    emit main.sig_DropGroup(1, 1);
    EXPECT_EQ(Chain(tree.FindOrgItem(3)), (QStringList{"Devices", "Group A"}));
    EXPECT_EQ(tree.FindOrgItem(1)->parent(), tree.RootItem());
    // Group B under Floor 1 moves with its device.
    emit main.sig_DropGroup(2, 3);
    EXPECT_EQ(Chain(tree.FindDeviceItem(8, -1)), (QStringList{"Devices", "Group A", "Floor 1", "Group B"}));

    // A device moves before the store changes its organization.
    emit main.sig_DropDevice(7, 1);
    EXPECT_EQ(tree.FindDeviceItem(7, 1), nullptr);   // the store still says 3
    EXPECT_EQ(tree.FindOrgItem(1)->child(tree.FindOrgItem(1)->childCount() - 1)->text(0), "Lobby");

    OrgRecord org;
    ASSERT_EQ(store->FindOrg(2, org), 0);
    std::strcpy(org.OrgName, "Yard side");
    ASSERT_EQ(store->ModifyOrg(org), 0);
    emit main.sig_EditGroupOrg(2);
    EXPECT_EQ(tree.FindOrgItem(2)->text(0), "Yard side");

    emit main.sig_DelGroupOrg(3);
    EXPECT_EQ(tree.FindOrgItem(3), nullptr);
    EXPECT_EQ(tree.FindOrgItem(2), nullptr);   // was below Floor 1
    // The root keeps its item; only what hangs below it goes.
    emit main.sig_DelGroupOrg(0);
    ASSERT_NE(tree.RootItem(), nullptr);
    EXPECT_EQ(tree.Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(tree.RootItem()->childCount(), 0);

    // An organization added later is found under its parent's item, created on the way.
    OrgRecord added;
    added.OrgID = 0;
    std::strcpy(added.OrgName, "New");
    const int newId = store->AddOrg(added);
    ASSERT_GT(newId, 0);
    emit main.sig_AddGroupOrg(newId);
    ASSERT_NE(tree.FindOrgItem(newId), nullptr);
    EXPECT_EQ(tree.FindOrgItem(newId)->parent(), tree.RootItem());
}

TEST_F(LoginTreeTest, DeviceWithoutOrganizationChainIsNotShown)
{
    CLoginDeviceTree tree(nullptr, 0);
    const int topLevel = tree.Tree()->topLevelItemCount();
    // Device 10 logs in under an organization whose parent the store does not hold.
    OrgRecord orphan;
    orphan.OrgID = 77;
    std::strcpy(orphan.OrgName, "Orphan");
    const int orphanId = store->AddOrg(orphan);
    ASSERT_GT(orphanId, 0);
    ASSERT_EQ(store->FindOrg(orphanId, orphan), 0);
    ASSERT_EQ(orphan.OrgID, 77);
    CDeviceRecord* gate = store->FindDeviceById(10);
    ASSERT_NE(gate, nullptr);
    gate->OrgID = orphanId;
    gate->LoginHandle = 104;
    gate->Release();
    emit main.sig_AddGroupOrg(orphanId);
    emit main.sig_LoginDevice(10);
    EXPECT_EQ(tree.FindOrgItem(orphanId), nullptr);
    EXPECT_EQ(tree.FindDeviceItem(10, -1), nullptr);
    EXPECT_EQ(tree.Tree()->topLevelItemCount(), topLevel);
}

TEST_F(LoginTreeTest, SearchLineFiltersTheTree)
{
    CLoginDeviceTree tree(nullptr, 0);
    QTreeWidgetItem* lobby = tree.FindDeviceItem(7, -1);
    ASSERT_NE(lobby, nullptr);
    tree.SearchLine()->setText("Hall");
    EXPECT_FALSE(lobby->child(1)->isHidden());
    EXPECT_FALSE(lobby->isHidden());
    EXPECT_TRUE(lobby->child(0)->isHidden());
    EXPECT_TRUE(tree.FindOrgItem(2)->isHidden());
    // Hidden items keep their data and place.
    EXPECT_EQ(lobby->child(0)->text(0), "Door");
    tree.SearchLine()->clear();
    QTreeWidgetItemIterator it(tree.Tree());
    for (; *it; ++it)
        EXPECT_FALSE((*it)->isHidden());
}

TEST_F(LoginTreeTest, DragTagAndDropsOff)
{
    CLoginDeviceTree tree(nullptr, 0);
    EXPECT_EQ(tree.Tree()->dragTag, "2");
    EXPECT_FALSE(tree.Tree()->dragEnabled());
    EXPECT_FALSE(tree.Tree()->AcceptsPayload(nullptr, tree.Tree()));
}

} // namespace

#include "test_LoginDeviceTree.moc"
