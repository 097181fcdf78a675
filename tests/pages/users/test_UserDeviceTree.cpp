// The channel-right tree over the real configuration store (fixture data.xml in a scratch
// folder): what each mode and pair of maps shows and ticks, check propagation, channel names,
// channel counts that change under kept items, the search, and the main window's signals.
#include "pages/users/UserDeviceTree.h"
#include "store/DeviceRecord.h"
#include "widgets/LineEdits.h"
#include "widgets/MainWindowLink.h"

#include "UsersFixture.h"
#include "TestSource.h"
#include "HangGuard.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// Initialized before main runs, so the environment is registered before the first test starts. Qt
// widgets cannot be created without an application object.
const auto* g_userDeviceTreeEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

// Plays the main window: a test emits a signal here and the tree reacts to it. The class has
// Q_OBJECT inside a .cpp file, which is why the .moc file is included at the end.
class MainSignals : public QObject
{
    Q_OBJECT
signals:
    void sig_AddDevice(int deviceId);
    void sig_DelDevice(int deviceId, int orgId);
    void sig_UpdateDevice(int deviceId);
    void sig_DropDevice(int deviceId, int orgId);
    void sig_AddGroupOrg(int orgId);
    void sig_DelGroupOrg(int orgId);
    void sig_EditGroupOrg(int orgId);
    void sig_DropGroup(int childId, int parentId);
};

// The two special maps: "admin"/"admin" grants each channel asked for, "add"/"add" grants none.
// Neither needs to list a device.
const ChannelRightMap kAll{{"admin", "admin"}};
const ChannelRightMap kNone{{"add", "add"}};

class UserTreeTest : public ::testing::Test
{
protected:
    // The source is set before the test body creates its tree. It is cleared again in TearDown,
    // while main is still alive, so no pointer to a destroyed object stays behind.
    void SetUp() override { SetMainWindowSignalSource(&main); }
    void TearDown() override { SetMainWindowSignalSource(nullptr); }

    // Searches the whole tree, hidden items included, and returns the first match or null. The
    // names looked up here have to be unique in the fixture for the answer to be clear.
    static QTreeWidgetItem* Find(const CUserDeviceTree& tree, const QString& text)
    {
        const QList<QTreeWidgetItem*> found = tree.Tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    // A null item gives an empty list, so a failed lookup shows up as a failed comparison and not
    // as a crash. States() does the same.
    static QStringList Children(const QTreeWidgetItem* item)
    {
        QStringList out;
        for (int i = 0; item && i < item->childCount(); ++i)
            out << item->child(i)->text(0);
        return out;
    }
    static QList<Qt::CheckState> States(const QTreeWidgetItem* item)
    {
        QList<Qt::CheckState> out;
        for (int i = 0; item && i < item->childCount(); ++i)
            out << item->child(i)->checkState(0);
        return out;
    }
    // Changes the count in the store only; the tree learns of it when sig_UpdateDevice is emitted
    // afterwards. The record found has to be given back with Release(). The ASSERT leaves this
    // helper only, not the calling test.
    void SetChannels(int id, int total)
    {
        CDeviceRecord* d = CConfigStore::GetInstance()->FindDeviceById(id);
        ASSERT_NE(d, nullptr);
        d->TotalChannel = total;
        d->Release();
    }
    // setCheckState alone does not emit itemClicked, and it is the click that makes the tree pass
    // the state down to children and up to parents. So both steps are needed, in this order.
    void Click(CUserDeviceTree& tree, QTreeWidgetItem* item, Qt::CheckState state)
    {
        item->setCheckState(0, state);   // what the check box click leaves
        emit tree.Tree()->itemClicked(item, 0);
    }

    // Built before main and before any tree, since the trees read the store the stage prepares.
    UsersStage stage;
    MainSignals main;
};

TEST_F(UserTreeTest, AdminMapShowsEveryChannelAndTheCheckedMapTicksThem)
{
    struct Case { ChannelRightMap checked; Qt::CheckState channels; Qt::CheckState root; };
    const Case cases[] = {
        {kAll, Qt::Checked, Qt::Checked},
        {kNone, Qt::Unchecked, Qt::Unchecked},
        {ChannelRightMap{{"admin", "admin"}, {"add", "add"}}, Qt::Checked, Qt::Checked},   // "admin" first
    };
    for (const Case& c : cases) {
        CUserDeviceTree tree;
        // The third argument decides which channels get an item, the fourth which of them are
        // ticked. Here the first is constant, so the shape of the tree stays the same across the
        // cases and only the ticks change.
        tree.InitTree(0, CUserDeviceTree::CheckMode, kAll, c.checked);
        ASSERT_NE(tree.RootItem(), nullptr);
        EXPECT_EQ(tree.Tree()->topLevelItemCount(), 1);
        EXPECT_EQ(Children(tree.RootItem()), (QStringList{"Site", "Annex", "Empty wing"}));
        QTreeWidgetItem* lobby = Find(tree, "Lobby");
        ASSERT_NE(lobby, nullptr);
        EXPECT_EQ(lobby->parent()->text(0), "Floor");
        EXPECT_EQ(lobby->parent()->parent()->text(0), "Site");
        EXPECT_EQ(Children(lobby).size(), 4);
        QTreeWidgetItem* unnamed = Find(tree, "10.0.0.8");   // no name: the address
        ASSERT_NE(unnamed, nullptr);
        EXPECT_EQ(unnamed->toolTip(0), "10.0.0.8");
        EXPECT_EQ(Children(unnamed).size(), 8);
        EXPECT_EQ(Find(tree, "Blind"), nullptr);   // no channel, no item
        // Visits the items of all levels; the kind role picks out the channels, as devices and
        // organizations carry states derived from what they hold.
        for (QTreeWidgetItemIterator it(tree.Tree()); *it; ++it) {
            if ((*it)->data(0, CUserDeviceTree::kKindRole).toInt() == CUserDeviceTree::KindChannel)
                EXPECT_EQ((*it)->checkState(0), c.channels) << (*it)->text(0).toStdString();
        }
        // Even with all channels ticked the root is partial: "Empty wing" has nothing to tick and
        // stays unchecked, so the root's children differ.
        EXPECT_EQ(tree.RootItem()->checkState(0), c.root == Qt::Checked ? Qt::PartiallyChecked : Qt::Unchecked)
            << "the root also holds organizations without devices, which stay unchecked";
        QTreeWidgetItem* wing = Find(tree, "Empty wing");
        ASSERT_NE(wing, nullptr);
        EXPECT_EQ(wing->checkState(0), Qt::Unchecked);
        // "Site" can still be fully checked, because a device without channels gets no item and so
        // no unchecked child.
        EXPECT_EQ(Find(tree, "Site")->checkState(0), c.root) << "the device without channels adds nothing to Site";
    }
}

TEST_F(UserTreeTest, RightTestReadsTheKindBitOfTheKey)
{
    struct Case { QString value; int kind; bool granted; };
    const Case cases[] = {
        {"3", 0, true}, {"3", 1, true}, {"3", 2, false}, {"3", 3, false}, {"8", 3, true},
        {"16", 4, true}, {"abc", 0, false}, {"", 0, false},
    };
    // The kind is a bit position: kind k needs the bit 1 << k. The value "3" is 1 + 2 and grants
    // kinds 0 and 1, "8" grants kind 3 and "16" kind 4. Text that is no number, or empty, grants
    // nothing.
    for (const Case& c : cases) {
        CUserDeviceTree tree;
        const ChannelRightMap map{{"7:0", c.value}};
        tree.InitTree(c.kind, CUserDeviceTree::DisplayMode, map, map);
        EXPECT_EQ(tree.HasRight("7:0", 1), c.granted) << c.value.toStdString() << " kind " << c.kind;
        // A channel with no entry in the map has no right, whatever its neighbours have.
        EXPECT_EQ(tree.HasRight("7:1", 1), false);
        // "Door" is channel 0 of device 7, so the item must be present exactly when HasRight
        // grants "7:0".
        EXPECT_EQ(Find(tree, "Door") != nullptr, c.granted) << c.value.toStdString() << " kind " << c.kind;
    }
}

TEST_F(UserTreeTest, PartialGrantsMakeAncestorsPartialAndClicksPropagate)
{
    CUserDeviceTree tree;
    tree.InitTree(0, CUserDeviceTree::CheckMode, kAll, ChannelRightMap{{"7:1", "1"}, {"7:3", "1"}});
    QTreeWidgetItem* lobby = Find(tree, "Lobby");
    ASSERT_NE(lobby, nullptr);
    EXPECT_EQ(States(lobby), (QList<Qt::CheckState>{Qt::Unchecked, Qt::Checked, Qt::Unchecked, Qt::Checked}));
    // Starts at the device and goes up to the root: two of four channels are ticked, and a partial
    // child makes its parent partial.
    for (QTreeWidgetItem* p = lobby; p; p = p->parent())
        EXPECT_EQ(p->checkState(0), Qt::PartiallyChecked) << p->text(0).toStdString();

    // The device: all four channels; Floor holds only it, so Floor is checked; Site and the root mix.
    Click(tree, lobby, Qt::Checked);
    EXPECT_EQ(States(lobby), (QList<Qt::CheckState>{Qt::Checked, Qt::Checked, Qt::Checked, Qt::Checked}));
    EXPECT_EQ(Find(tree, "Floor")->checkState(0), Qt::Checked);
    EXPECT_EQ(tree.RootItem()->checkState(0), Qt::PartiallyChecked);

    // One channel off again: device and ancestors partial.
    Click(tree, lobby->child(2), Qt::Unchecked);
    EXPECT_EQ(lobby->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(Find(tree, "Floor")->checkState(0), Qt::PartiallyChecked);

    ChannelRightMap got;
    tree.GetCheckedChannels(got);
    // Unticked channel 2 leaves no entry rather than a "0". The values are "1" because the tree
    // was built for kind 0.
    EXPECT_EQ(got, (ChannelRightMap{{"7:0", "1"}, {"7:1", "1"}, {"7:3", "1"}}));
}

TEST_F(UserTreeTest, DisplayModeShowsNoCheckBoxesAndIgnoresClicks)
{
    CUserDeviceTree tree;
    // Built for kind 1, so bit 2 is needed: both "2" and "3" contain it. The checked map grants
    // everything, but in display mode it has no effect.
    tree.InitTree(1, CUserDeviceTree::DisplayMode, ChannelRightMap{{"7:0", "2"}, {"8:2", "3"}}, kAll);
    QTreeWidgetItem* door = Find(tree, "Door");
    ASSERT_NE(door, nullptr);
    // An invalid value means the item has no check state at all, so no box is drawn. Comparing
    // checkState() would not tell this from an unchecked box.
    EXPECT_FALSE(door->data(0, Qt::CheckStateRole).isValid());
    // Clicks on a channel and on its device: propagation must not write a state here, as that
    // would make a box appear.
    emit tree.Tree()->itemClicked(door, 0);
    emit tree.Tree()->itemClicked(door->parent(), 0);
    EXPECT_FALSE(door->data(0, Qt::CheckStateRole).isValid());
    EXPECT_FALSE(door->parent()->data(0, Qt::CheckStateRole).isValid());
    ChannelRightMap got;
    tree.GetCheckedChannels(got);
    EXPECT_TRUE(got.isEmpty());
    // Only the granted channels, with stored names or the translated key and number.
    EXPECT_EQ(Children(Find(tree, "Lobby")), QStringList{"Door"});
    // The key and number are used when no name is stored. Numbers shown start at 1 and indexes at
    // 0, so "Channel3" has index 2.
    EXPECT_EQ(Children(Find(tree, "10.0.0.8")), QStringList{"Channel3"});
    EXPECT_EQ(Find(tree, "Door")->data(0, CUserDeviceTree::kDeviceRole).toInt(), 7);
    EXPECT_EQ(Find(tree, "Channel3")->data(0, CUserDeviceTree::kIdRole).toInt(), 2);
}

TEST_F(UserTreeTest, ChannelCountChangesKeepItemsByIndex)
{
    CUserDeviceTree tree;
    tree.InitTree(0, CUserDeviceTree::CheckMode, kAll, ChannelRightMap{{"8:1", "1"}, {"8:6", "1"}});
    QTreeWidgetItem* dev = Find(tree, "10.0.0.8");
    ASSERT_NE(dev, nullptr);
    Click(tree, dev->child(2), Qt::Checked);   // the operator's tick survives the updates

    // Shrinking removes indexes 4 to 7 and leaves the first four alone: index 1 keeps its tick
    // from the map, index 2 the operator's.
    SetChannels(8, 4);
    emit main.sig_UpdateDevice(8);
    EXPECT_EQ(Children(dev), (QStringList{"Channel1", "Channel2", "Channel3", "Channel4"}));
    EXPECT_EQ(States(dev), (QList<Qt::CheckState>{Qt::Unchecked, Qt::Checked, Qt::Checked, Qt::Unchecked}));

    // Growing again creates items 4 to 7 anew. New items take their state from the checked map, so
    // index 6 is ticked once more, while items 0 to 3 are not reset to the map.
    SetChannels(8, 8);
    emit main.sig_UpdateDevice(8);
    EXPECT_EQ(Children(dev).size(), 8);
    EXPECT_EQ(Children(dev).last(), "Channel8");
    EXPECT_EQ(States(dev).mid(0, 4), (QList<Qt::CheckState>{Qt::Unchecked, Qt::Checked, Qt::Checked, Qt::Unchecked}));
    EXPECT_EQ(dev->child(6)->checkState(0), Qt::Checked);   // the grant of a new channel
    EXPECT_EQ(dev->child(7)->checkState(0), Qt::Unchecked);
}

TEST_F(UserTreeTest, ImpossibleChannelCountsBuildNoItems)
{
    // From data.xml, and as a record can be left by whatever wrote it: the tree builds items only
    // from counts in bounds.
    stage.LoadHostileChannelCounts();
    // Guards the whole test with a time limit: a loop over an unchecked count would otherwise run
    // on and hold up the test run.
    HangGuard guard(std::chrono::seconds(30), "the channel-right tree over a device of 2147483647 channels");
    CUserDeviceTree tree;
    tree.InitTree(0, CUserDeviceTree::CheckMode, kAll, ChannelRightMap{{"9:5", "1"}, {"8:1", "1"}});
    EXPECT_EQ(Find(tree, "Blind"), nullptr);   // no channel in bounds, no item
    QTreeWidgetItem* dev = Find(tree, "10.0.0.8");
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->childCount(), 8);
    // The largest int, one past the limit and a negative number. Each is treated as no channels.
    // The device's item itself stays during an update, so dev can still be used in the next round.
    for (int total : {2147483647, kMaxDeviceChannels + 1, -1}) {
        SetChannels(8, total);
        emit main.sig_UpdateDevice(8);
        EXPECT_EQ(dev->childCount(), 0) << total;
    }
    // The limit itself is still allowed, and the emptied device fills up again.
    SetChannels(8, kMaxDeviceChannels);
    emit main.sig_UpdateDevice(8);
    EXPECT_EQ(dev->childCount(), kMaxDeviceChannels);
}

TEST_F(UserTreeTest, RepeatedUpdatesWithPartialGrantsAddNoItem)
{
    // Only indexes 1 and 5 are shown, so child positions and channel indexes differ: child 0 is
    // "Channel2" and child 1 is "Channel6".
    const ChannelRightMap shown{{"8:1", "1"}, {"8:5", "1"}};
    CUserDeviceTree tree;
    tree.InitTree(0, CUserDeviceTree::CheckMode, shown, ChannelRightMap{{"8:5", "1"}});
    QTreeWidgetItem* dev = Find(tree, "10.0.0.8");
    ASSERT_NE(dev, nullptr);
    Click(tree, dev->child(0), Qt::Unchecked);
    Click(tree, dev->child(1), Qt::Unchecked);   // the operator clears every channel
    // Three rounds, since an update that matched items by position instead of index would add
    // items each time. The map still grants "8:5", but the kept item stays as the operator left
    // it.
    for (int i = 0; i < 3; ++i)
        emit main.sig_UpdateDevice(8);
    EXPECT_EQ(Children(dev), (QStringList{"Channel2", "Channel6"}));
    ChannelRightMap got;
    tree.GetCheckedChannels(got);
    EXPECT_TRUE(got.isEmpty()) << got.keys().join(',').toStdString();
}

TEST_F(UserTreeTest, SearchHiddenCheckedChannelIsStillReturnedWithTheKindBit)
{
    CUserDeviceTree tree;
    tree.InitTree(3, CUserDeviceTree::CheckMode, kAll, ChannelRightMap{{"7:0", "8"}, {"8:4", "24"}});
    // Filters the tree by the typed text; "Door" does not match and is hidden, not removed, so its
    // tick is still there to be read.
    tree.SearchLine()->setText("Hall");
    QTreeWidgetItem* door = Find(tree, "Door");
    ASSERT_NE(door, nullptr);
    EXPECT_TRUE(door->isHidden());
    ChannelRightMap got;
    got.insert("9:0", "1");   // entries under other keys stay
    tree.GetCheckedChannels(got);
    // Kind 3 gives the bit 8. The stored "24" is 8 + 16, so channel "8:4" was ticked, but only
    // this tree's own bit is returned. The other bits come from the trees of the other kinds.
    EXPECT_EQ(got, (ChannelRightMap{{"7:0", "8"}, {"8:4", "8"}, {"9:0", "1"}}));
}

TEST_F(UserTreeTest, FollowsTheMainWindowsDeviceAndOrganizationSignals)
{
    CUserDeviceTree tree;
    tree.InitTree(0, CUserDeviceTree::CheckMode, kAll, kNone);

    // A new organization, a device under it, then moves and renames.
    OrgRecord org;
    // When an organization is added this field holds the parent, 2 for "Annex"; the new
    // organization's own id is what AddOrg returns.
    org.OrgID = 2;
    std::strcpy(org.OrgName, "Yard");
    const int yard = CConfigStore::GetInstance()->AddOrg(org);
    ASSERT_GT(yard, 0);
    emit main.sig_AddGroupOrg(yard);
    ASSERT_NE(Find(tree, "Yard"), nullptr);
    EXPECT_EQ(Find(tree, "Yard")->parent()->text(0), "Annex");

    // The arguments are the device and its new organization: 4 is "Empty wing". For sig_DropGroup
    // they are the child and its new parent.
    emit main.sig_DropDevice(7, 4);
    EXPECT_EQ(Find(tree, "Lobby")->parent()->text(0), "Empty wing");
    emit main.sig_DropGroup(3, 2);   // Floor under Annex
    EXPECT_EQ(Find(tree, "Floor")->parent()->text(0), "Annex");
    emit main.sig_DropGroup(0, 3);   // the root under a descendant: refused
    EXPECT_EQ(tree.Tree()->topLevelItemCount(), 1);

    // These signals change the tree only. The store still holds device 8, which is why
    // sig_AddDevice can bring it back below.
    emit main.sig_DelDevice(8, 2);
    EXPECT_EQ(Find(tree, "10.0.0.8"), nullptr);
    emit main.sig_DelGroupOrg(1);
    EXPECT_EQ(Find(tree, "Site"), nullptr);
    emit main.sig_AddDevice(8);   // back from the store
    EXPECT_NE(Find(tree, "10.0.0.8"), nullptr);
    emit main.sig_AddDevice(8);   // once only
    EXPECT_EQ(tree.Tree()->findItems("10.0.0.8", Qt::MatchExactly | Qt::MatchRecursive).size(), 1);

    // The root's organization: the tree shows nothing until the next build.
    emit main.sig_DelGroupOrg(0);
    EXPECT_EQ(tree.Tree()->topLevelItemCount(), 0);
    EXPECT_EQ(tree.RootItem(), nullptr);
    // Both signals reach a tree without a root and must be ignored. There is nothing to compare;
    // the rebuild below shows that the tree still works.
    emit main.sig_UpdateDevice(7);
    emit main.sig_EditGroupOrg(2);
    tree.InitTree(0, CUserDeviceTree::DisplayMode, kAll, kAll);
    EXPECT_NE(Find(tree, "Door"), nullptr);
}

TEST_F(UserTreeTest, SlotsBeforeTheFirstBuildUseDisplayModeAndPreview)
{
    CUserDeviceTree tree;
    EXPECT_EQ(tree.TreeMode(), CUserDeviceTree::DisplayMode);
    EXPECT_EQ(tree.RightKind(), 0);
    // The organization chain is made; with no map yet no channel is granted, so no device.
    emit main.sig_AddDevice(7);
    ASSERT_NE(Find(tree, "Floor"), nullptr);
    EXPECT_EQ(Find(tree, "Floor")->parent()->text(0), "Site");
    EXPECT_EQ(Find(tree, "Lobby"), nullptr);
    EXPECT_FALSE(Find(tree, "Floor")->data(0, Qt::CheckStateRole).isValid());
}

} // namespace

#include "test_UserDeviceTree.moc"
