// The user page over fixture role and user stores in a scratch folder, with its message boxes
// answered by the test: the tree, the views, the password rules, saving, renaming, deleting,
// dropping a user on another role, and writes the store refuses.
#include "pages/users/MenuRights.h"
#include "pages/users/UserDeviceTree.h"
#include "pages/users/UsersWidget.h"
#include "widgets/LineEdits.h"
#include "widgets/Usertreewidget.h"

#include "UsersFixture.h"
#include "TestSource.h"
#include "../../support/PageCheck.h"
#include "HangGuard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeySequence>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtGlobal>

namespace {

// Registered before main runs, as for the tree tests: the page and its child widgets need the
// application object.
const auto* g_usersWidgetEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

class UsersPageTest : public ::testing::Test
{
protected:
    // The page is made here, after the stage member has been constructed, so it reads the
    // fixture's role and user files. It is destroyed in TearDown, before the scratch folder goes
    // away with the stage.
    void SetUp() override { page = std::make_unique<CUsersWidget>(); }
    void TearDown() override { page.reset(); }

    const CUserClass& ui() const { return page->Form(); }
    // Finds roles and users alike by their text. "admin" names both a role and a user, and the
    // role is what comes back, so the tests reach the admin user through child(0) of the role.
    // Null when there is no such item.
    QTreeWidgetItem* Item(const QString& name) const
    {
        const auto found = ui().userstree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Only moves the current item. To show the selected entry's info a test calls Updatewidget()
    // itself. The ASSERT ends this helper, not the test that called it.
    void Select(const QString& name)
    {
        QTreeWidgetItem* item = Item(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        ui().userstree->setCurrentItem(item);
    }
    // Selection first: Updatewidgetedit() edits the current item, and whether that is a role or a
    // user decides the mode.
    void Edit(const QString& name)
    {
        Select(name);
        page->Updatewidgetedit();
    }
    QStringList Roles() const
    {
        QStringList out;
        for (int i = 0; i < ui().userstree->topLevelItemCount(); ++i)
            out << ui().userstree->topLevelItem(i)->text(0);
        return out;
    }
    // An unknown role gives an empty list, the same as a role without users.
    QStringList Users(const QString& role) const
    {
        QStringList out;
        QTreeWidgetItem* r = Item(role);
        for (int i = 0; r && i < r->childCount(); ++i)
            out << r->child(i)->text(0);
        return out;
    }
    // Reads the boxes the current edit view offers, in the page's order. In these tests the texts
    // are the untranslated keys.
    QStringList BoxTexts(bool onlyChecked = false) const
    {
        QStringList out;
        for (const QCheckBox* b : page->MenuRightBoxes())
            if (!onlyChecked || b->isChecked())
                out << b->text();
        return out;
    }
    // Texts that are not offered are passed over silently, so a test that relies on a box has to
    // check separately that it exists.
    void CheckOnly(const QStringList& texts)
    {
        for (QCheckBox* b : page->MenuRightBoxes())
            b->setChecked(texts.contains(b->text()));
    }
    // Clicks into the password field, as the operator does before typing.
    void TypePassword(const QString& pwd, const QString& confirm)
    {
        // Has to come before the texts are set: the first focus empties both fields and ends the
        // state in which the stored password counts as kept.
        emit ui().linePassword_2->sig_focusIn();
        ui().linePassword_2->setText(pwd);
        ui().lineConfirm_2->setText(confirm);
    }
    // Returns the texts of the message boxes shown while saving; an empty list means the save went
    // through without a message. The answerer must exist before save() is called, because a modal
    // box would otherwise wait for a click that never comes.
    QStringList Save()
    {
        BoxAnswerer answer;
        page->save();
        return answer.texts;
    }
    // Finds a channel by device id and zero-based index kept in the item's roles, not by its text,
    // which may be a stored name. Null means that the tree does not show the channel, and several
    // tests check just that.
    static QTreeWidgetItem* Channel(CUserDeviceTree* tree, int device, int index)
    {
        for (QTreeWidgetItemIterator it(tree->Tree()); *it; ++it) {
            if ((*it)->data(0, CUserDeviceTree::kKindRole).toInt() == CUserDeviceTree::KindChannel &&
                (*it)->data(0, CUserDeviceTree::kDeviceRole).toInt() == device &&
                (*it)->data(0, CUserDeviceTree::kIdRole).toInt() == index)
                return *it;
        }
        return nullptr;
    }
    // Counts through GetCheckedChannels, so it counts what a save would collect. A tree in display
    // mode gives 0.
    static int CheckedChannels(CUserDeviceTree* tree)
    {
        ChannelRightMap m;
        tree->GetCheckedChannels(m);
        return m.size();
    }

    // Declared before page, so it is built first and destroyed last.
    UsersStage stage;
    std::unique_ptr<CUsersWidget> page;
};

TEST_F(UsersPageTest, StartsWithRolesInIdTextOrderAndTheFirstRolesInfo)
{
    // Ids are compared as text, where "10" comes before "2".
    EXPECT_EQ(Roles(), (QStringList{"admin", "night", "guard"}));   // ids 1, 10, 2
    EXPECT_EQ(Users("guard"), QStringList{"alice"});
    EXPECT_EQ(Users("night"), QStringList{"bob"});
    EXPECT_EQ(ui().userstree->currentItem(), Item("admin"));
    EXPECT_EQ(ui().stackedRight->currentIndex(), 0);
    EXPECT_EQ(ui().stackedChannel_1->currentIndex(), 0);
    EXPECT_EQ(ui().linename_1->text(), "admin");
    EXPECT_EQ(ui().lineRemark_1->text(), "Administrators");
    EXPECT_EQ(page->MenuRightLabels().size(), 12);
    EXPECT_FALSE(Item("alice")->icon(0).isNull());
    EXPECT_TRUE(ui().btnBackup_1->isHidden());
    EXPECT_TRUE(ui().btnEfocus_2->isHidden());
    EXPECT_FALSE(ui().btnPlayback_2->isHidden());

    // A user's info: its role, remark, labels and the channels of its own map.
    Select("alice");
    page->Updatewidget();
    EXPECT_EQ(ui().lineRole_1->text(), "guard");
    EXPECT_EQ(ui().lineRemark_1->text(), "Front desk");
    QStringList labels;
    // Alice's mask is 33025, that is 32768 + 256 + 1, which gives these three labels; her role
    // would also allow "User.Playback".
    for (const QLabel* l : page->MenuRightLabels())
        labels << l->text();
    EXPECT_EQ(labels, (QStringList{"User.Live view", "User.Log", "User.E-Map"}));
    EXPECT_NE(Channel(ui().Preview_1, 7, 0), nullptr);
    // Her entry for "8:0" is "2". Preview needs bit 1 and Playback bit 2, so the channel shows up
    // in the second tree only.
    EXPECT_EQ(Channel(ui().Preview_1, 8, 0), nullptr);   // 8:0 is Playback only
    EXPECT_NE(Channel(ui().Playback_1, 8, 0), nullptr);
}

TEST_F(UsersPageTest, UserEditShowsTheStoredTextMaskedAndLeavesTheBars)
{
    // A colour the page does not use serves as a marker. If filling in the stored text graded it,
    // the bar would be repainted and the marker lost.
    ui().labGrade1_2->setStyleSheet("background-color:rgb(1,2,3);");
    Edit("alice");
    EXPECT_EQ(page->CurrentEditMode(), CUsersWidget::EditUser);
    EXPECT_EQ(ui().stackedRight->currentIndex(), 1);
    EXPECT_FALSE(ui().wndLeftContainer->isEnabled());
    // The stored text is the enciphered form, not the password, and that is what the field gets.
    // It serves as a placeholder for "unchanged" and is not graded.
    const QString stored = XMLUserInfo::GetUserPwd("alice");
    EXPECT_EQ(ui().linePassword_2->text(), stored);
    EXPECT_EQ(ui().lineConfirm_2->text(), stored);
    EXPECT_NE(ui().linePassword_2->text(), "alicePw1");
    EXPECT_EQ(ui().linePassword_2->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(page->StoredPasswordShown());
    EXPECT_EQ(ui().labGrade1_2->styleSheet(), "background-color:rgb(1,2,3);");
    EXPECT_EQ(ui().comRole_2->currentText(), "guard");
    // Offered by the role, checked by the user.
    EXPECT_EQ(BoxTexts(), (QStringList{"User.Live view", "User.Playback", "User.Log", "User.E-Map"}));
    EXPECT_EQ(BoxTexts(true), (QStringList{"User.Live view", "User.Log", "User.E-Map"}));
    // Three of the four offered boxes are checked, hence the partial state.
    EXPECT_EQ(ui().checkRightAll_2->checkState(), Qt::PartiallyChecked);
    // Channels the role grants, ticked by the user's map.
    EXPECT_EQ(Channel(ui().Preview_2, 7, 0)->checkState(0), Qt::Checked);
    // The role guard grants preview on "7:0" and "7:1". Alice has only the first, so the second is
    // offered but not ticked. "8:0" is playback only in the role as well and has no item here.
    EXPECT_EQ(Channel(ui().Preview_2, 7, 1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(Channel(ui().Preview_2, 8, 0), nullptr);

    // The first click into a password field empties both.
    emit ui().lineConfirm_2->sig_focusIn();
    // The stored text cannot be edited character by character, so both fields are emptied
    // together, whichever of them gets the focus.
    EXPECT_TRUE(ui().linePassword_2->text().isEmpty());
    EXPECT_TRUE(ui().lineConfirm_2->text().isEmpty());
    EXPECT_FALSE(page->StoredPasswordShown());
}

TEST_F(UsersPageTest, AdminRoleEditShowsTwelveCheckedDisabledEntriesAndNoCheckBoxes)
{
    Edit("admin");
    EXPECT_EQ(page->CurrentEditMode(), CUsersWidget::EditRole);
    // Shown in full but locked: the admin role's rights and name cannot be changed here.
    EXPECT_EQ(BoxTexts(true).size(), 12);
    EXPECT_FALSE(ui().wndRight_2->isEnabled());
    EXPECT_FALSE(ui().lineName_2->isEnabled());
    EXPECT_FALSE(ui().checkRightAll_2->isEnabled());
    EXPECT_EQ(ui().checkRightAll_2->checkState(), Qt::Checked);
    EXPECT_TRUE(ui().comRole_2->isHidden());
    QTreeWidgetItem* door = Channel(ui().Preview_2, 7, 0);
    ASSERT_NE(door, nullptr);
    // The channel trees are in display mode, so there is no box to click and GetCheckedChannels
    // gives nothing for them.
    EXPECT_FALSE(door->data(0, Qt::CheckStateRole).isValid());
    EXPECT_EQ(ui().Preview_2->TreeMode(), CUserDeviceTree::DisplayMode);
}

TEST_F(UsersPageTest, ChoosingAnotherRoleRebuildsEntriesAndClearsChannels)
{
    Edit("alice");
    // Without a tick to start with, the zero counts after the role change would prove nothing.
    ASSERT_GT(CheckedChannels(ui().Preview_2), 0);
    // Selecting the entry makes the page rebuild its boxes and trees for the new role. The user's
    // old ticks are not carried over, even for "7:0", which both roles grant.
    ui().comRole_2->setCurrentText("night");
    EXPECT_EQ(BoxTexts(), QStringList{"User.Live view"});
    EXPECT_EQ(CheckedChannels(ui().Preview_2), 0);
    EXPECT_EQ(CheckedChannels(ui().Playback_2), 0);
    EXPECT_NE(Channel(ui().Preview_2, 7, 0), nullptr);   // night grants 7:0 only
    EXPECT_EQ(Channel(ui().Preview_2, 7, 1), nullptr);
    ui().comRole_2->setCurrentText("admin");
    EXPECT_EQ(BoxTexts().size(), 12);                      // with "User.User"
    EXPECT_NE(Channel(ui().Preview_2, 8, 7), nullptr);    // every channel
}

TEST_F(UsersPageTest, CheckAllFollowsTheBoxesAndChecksThem)
{
    page->addRole();
    // Twelve entries less "User.User", which is offered only under the admin role.
    EXPECT_EQ(BoxTexts(true).size(), 11);
    EXPECT_FALSE(BoxTexts().contains("User.User"));
    EXPECT_EQ(ui().checkRightAll_2->checkState(), Qt::Checked);
    // click() and not setChecked(), so the box behaves as under the operator's mouse and the page
    // updates the check-all box.
    page->MenuRightBoxes().first()->click();
    EXPECT_EQ(ui().checkRightAll_2->checkState(), Qt::PartiallyChecked);
    ui().checkRightAll_2->setCheckState(Qt::Checked);
    EXPECT_EQ(BoxTexts(true).size(), 11);
    ui().checkRightAll_2->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(BoxTexts(true).isEmpty());
    // Works out the check-all state from the boxes again; with none checked it must stay unchecked
    // and not turn partial.
    page->stateCheckAll();
    EXPECT_EQ(ui().checkRightAll_2->checkState(), Qt::Unchecked);

    // Live view, Log and E-Map: 33025 under the name typed, and under a new one.
    CheckOnly({"User.Live view", "User.Log", "User.E-Map"});
    EXPECT_EQ(page->MenuRightMask(), 33025);
    for (const QString name : {QStringLiteral("desk"), QStringLiteral("front desk")}) {
        ui().lineName_2->setText(name);
        // The text is made with the name in the field at that moment, so it has to be asked for
        // again after each change of name.
        EXPECT_EQ(rightsxml::DecipherMask(page->MenuRightText(), name), 33025);
    }
}

// A right whose text holds "&" shows it, takes no shortcut, and still maps back to its bit.
TEST_F(UsersPageTest, AnAmpersandInARightsTextIsShownAndKeepsItsBit)
{
    page->addRole();
    QCheckBox* tour = nullptr;
    // The box is found by the ampersand itself, as its text is escaped and does not equal the key.
    // A single "&" in a box's text would be taken by Qt as the mark of a shortcut.
    for (QCheckBox* b : page->MenuRightBoxes())
        if (b->text().contains('&'))
            tour = b;
    ASSERT_NE(tour, nullptr);
    EXPECT_TRUE(QKeySequence::mnemonic(tour->text()).isEmpty()) << tour->text().toStdString();
    EXPECT_EQ(pagecheck::ShownText(tour->text()), QStringLiteral("User.Toue&Task"));
    for (QCheckBox* b : page->MenuRightBoxes())
        b->setChecked(b == tour);
    // Escaping must be undone before the text is compared with the translations; otherwise no key
    // would match and the mask would be 0, not 16.
    EXPECT_EQ(page->MenuRightMask(), 16);
}

TEST_F(UsersPageTest, NewUserPasswordChecksRunInOrder)
{
    Select("alice");
    page->addUser();
    EXPECT_EQ(ui().comRole_2->currentText(), "guard");   // the selected user's role is offered
    EXPECT_EQ(BoxTexts(true), (QStringList{"User.Live view", "User.Playback", "User.Log", "User.E-Map"}));
    ui().lineName_2->setText("carol");
    struct Step { QString pwd; QString confirm; const char* key; };
    const Step steps[] = {
        {"aB1", "aB1", "User.Password should not be less than 8 characters!"},
        {"abcdefgh", "abcdefgh", "User.Please enter a min of two different types of character!"},
        {"abcdefg1", "", "User.Please confirm password!"},
    };
    // Each step fails on one check, shows a single message and leaves the page in edit mode with
    // nothing stored, so the next step can simply type again.
    for (const Step& s : steps) {
        TypePassword(s.pwd, s.confirm);
        EXPECT_EQ(Save(), QStringList{s.key}) << s.pwd.toStdString();
        EXPECT_EQ(ui().stackedRight->currentIndex(), 1);
        EXPECT_TRUE(XMLUserInfo::GetUserId("carol").isEmpty());
    }
    EXPECT_EQ(page->PasswordGrade(), 2);
    // "abcdefg1" has lower case and a digit, grade 2: the second bar is lit in the colour of that
    // grade and the third stays dark.
    EXPECT_EQ(ui().labGrade2_2->styleSheet(), "background-color:rgb(237,70,2);");
    EXPECT_EQ(ui().labGrade3_2->styleSheet(), "background-color:rgb(20,25,30);");

    CheckOnly({"User.Live view", "User.Playback"});
    // Set directly, without a click: the state of the channel item alone decides what is saved.
    // The parents' boxes play no part in it.
    Channel(ui().Preview_2, 7, 0)->setCheckState(0, Qt::Checked);
    TypePassword("abcdefg1", "abcdefg1");
    EXPECT_TRUE(Save().isEmpty());
    EXPECT_EQ(ui().stackedRight->currentIndex(), 0);
    EXPECT_TRUE(ui().wndLeftContainer->isEnabled());
    EXPECT_EQ(Users("guard"), (QStringList{"alice", "carol"}));
    // The password is enciphered under the user's name, so the name is needed to read it back.
    EXPECT_EQ(Plain(XMLUserInfo::GetUserPwd("carol"), "carol"), "abcdefg1");
    // 32768 for live view plus 16384 for playback gives 49152.
    EXPECT_EQ(rightsxml::DecipherMask(XMLUserInfo::GetUserRight("carol"), "carol"), 49152);
    // The value holds one bit for each kind of right; only the preview tree was ticked, so it is
    // "1".
    EXPECT_EQ(XMLUserInfo::GetUserChannelRights("carol"), (ChannelRightMap{{"7:0", "1"}}));
    EXPECT_EQ(XMLUserInfo::GetUserRoleId("carol"), "2");

    // Names are checked before passwords; an existing name is refused first.
    page->addUser();
    ui().lineName_2->setText("alice");
    // The passwords are empty too, but only one message appears, because the name is looked at
    // first.
    EXPECT_EQ(Save(), QStringList{"User.User name existed."});
    ui().lineName_2->clear();
    EXPECT_EQ(Save(), QStringList{"User.User name should not be empty!"});
}

TEST_F(UsersPageTest, KeptPasswordFollowsARenameAndANewOneNeedsTheChecks)
{
    Edit("alice");
    ui().lineName_2->setText("alicia");
    EXPECT_TRUE(Save().isEmpty());
    EXPECT_TRUE(XMLUserInfo::GetUserId("alice").isEmpty());
    // Password and right text are both bound to the name, so a rename has to read them under
    // "alice" and write them under "alicia". Without that step neither could be read back under
    // the new name.
    EXPECT_EQ(Plain(XMLUserInfo::GetUserPwd("alicia"), "alicia"), "alicePw1");
    EXPECT_EQ(rightsxml::DecipherMask(XMLUserInfo::GetUserRight("alicia"), "alicia"), kAliceMask);
    EXPECT_EQ(XMLUserInfo::GetUserChannelRights("alicia"), (ChannelRightMap{{"7:0", "3"}, {"8:0", "2"}}));

    // Unchanged name, password kept: the stored text stays as it is.
    const QString before = XMLUserInfo::GetUserPwd("bob");
    Edit("bob");
    EXPECT_TRUE(Save().isEmpty());
    // The text is compared as stored, not deciphered, so the check also covers a password that was
    // needlessly enciphered again.
    EXPECT_EQ(XMLUserInfo::GetUserPwd("bob"), before);

    // Clicked into the field: a new password is needed.
    Edit("bob");
    // Focus alone is enough to give up the stored password, even if nothing is typed after it.
    emit ui().linePassword_2->sig_focusIn();
    EXPECT_EQ(Save(), QStringList{"User.Password should not be empty!"});
    TypePassword("Night2Shift", "Night2Shift");
    EXPECT_TRUE(Save().isEmpty());
    EXPECT_EQ(Plain(XMLUserInfo::GetUserPwd("bob"), "bob"), "Night2Shift");
}

TEST_F(UsersPageTest, NamesTooLongForTheStoredFormAreRefused)
{
    page->addUser();
    ui().lineName_2->setText(QString(80, 'n'));
    // 80 characters of name and 16 of password make 96, which is refused.
    TypePassword("abcdefg1abcdefg1", "abcdefg1abcdefg1");   // 96 bytes with the name
    EXPECT_EQ(Save(), QStringList{"User.The name or password is too long!"});
    EXPECT_TRUE(XMLUserInfo::GetUserId(QString(80, 'n')).isEmpty());
    page->addRole();
    ui().lineName_2->setText(QString(91, 'r'));   // with five digits of rights: 96
    EXPECT_EQ(Save(), QStringList{"User.The name or password is too long!"});
    // The rights of a new role are 57851, five digits. With a name of 90 that makes 95, which
    // still fits, and the mask can be read back; a name of 91 is one too many.
    ui().lineName_2->setText(QString(90, 'r'));
    EXPECT_TRUE(Save().isEmpty());
    EXPECT_EQ(rightsxml::DecipherMask(XMLRoleInfo::GetRoleRight(QString(90, 'r')), QString(90, 'r')),
              65535 & ~menurights::kNeverOfferedBits & ~4);
}

TEST_F(UsersPageTest, RoleNamesAreCheckedAndAnUnchangedNamePasses)
{
    Edit("guard");
    // The name of another role is refused, while the role's own name further down passes, so the
    // check has to leave out the role being edited.
    ui().lineName_2->setText("night");
    EXPECT_EQ(Save(), QStringList{"User.Role name existed."});
    ui().lineName_2->clear();
    EXPECT_EQ(Save(), QStringList{"User.Role name should not be empty!"});
    ui().lineName_2->setText("guard");
    CheckOnly({"User.Live view"});
    // One more playback channel on top of those the role already has.
    Channel(ui().Playback_2, 8, 3)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(Save().isEmpty());
    EXPECT_EQ(rightsxml::DecipherMask(XMLRoleInfo::GetRoleRight("guard"), "guard"), 32768);
    // Each tree gives the bit of its own kind and the results are merged: "7:0" is ticked for
    // preview and playback, 1 | 2 = 3, and "8:3" gets just the new 2.
    EXPECT_EQ(XMLRoleInfo::GetRoleChannelRights("guard"),
              (ChannelRightMap{{"7:0", "3"}, {"7:1", "1"}, {"8:0", "2"}, {"8:3", "2"}}));
}

TEST_F(UsersPageTest, SavingAdminDropsTheFourHiddenBitsAndItsChannels)
{
    Edit("admin");
    EXPECT_TRUE(Save().isEmpty());
    // Here 65535 - 7680 = 57855. No box exists for the four bits, and the mask saved is built from
    // the boxes, so they vanish even when nothing was touched.
    const int expected = 65535 & ~(4096 | 2048 | 1024 | 512);
    EXPECT_EQ(rightsxml::DecipherMask(XMLRoleInfo::GetRoleRight("admin"), "admin"), expected);
    // The trees show the channels without boxes and therefore return none; the admin role needs no
    // list, as it is granted each channel anyway.
    EXPECT_TRUE(XMLRoleInfo::GetRoleChannelRights("admin").isEmpty());
    // The admin user keeps its password: only that can be changed, and only on purpose.
    ui().userstree->setCurrentItem(Item("admin")->child(0));
    page->Updatewidgetedit();
    ASSERT_EQ(page->CurrentEditMode(), CUsersWidget::EditUser);
    EXPECT_FALSE(ui().lineName_2->isEnabled());
    EXPECT_FALSE(ui().comRole_2->isEnabled());
    EXPECT_TRUE(ui().linePassword_2->isEnabled());
    EXPECT_TRUE(Save().isEmpty());
    // Saved without a click into the password field, so the stored password was kept.
    EXPECT_EQ(Plain(XMLUserInfo::GetUserPwd("admin"), "admin"), "Admin123");
    EXPECT_EQ(rightsxml::DecipherMask(XMLUserInfo::GetUserRight("admin"), "admin"), expected);
}

TEST_F(UsersPageTest, AdminCannotBeDeletedAndARoleGoesWithItsUsers)
{
    // Each answerer lives in a block of its own, so its texts belong to one call and it is gone
    // before the next one is set up.
    Select("admin");
    {
        BoxAnswerer answer;
        page->deleteRoleOrUser();
        EXPECT_EQ(answer.texts, QStringList{"User.Admin role can not be deleted."});
    }
    ui().userstree->setCurrentItem(Item("admin")->child(0));
    {
        BoxAnswerer answer;
        page->deleteRoleOrUser();
        EXPECT_EQ(answer.texts, QStringList{"User.Admin user can not be deleted."});
    }
    EXPECT_FALSE(XMLUserInfo::GetUserId("admin").isEmpty());

    Select("alice");
    {
        // Answers the question with "no", after which the user must still be in the store.
        BoxAnswerer cancel(false);
        page->deleteRoleOrUser();
        EXPECT_EQ(cancel.texts, QStringList{"User.Delete User alice?"});
    }
    EXPECT_FALSE(XMLUserInfo::GetUserId("alice").isEmpty());

    Select("night");
    {
        BoxAnswerer answer;
        page->deleteRoleOrUser();
        // The question is put together from translated pieces around the role's name. No
        // translation applies here, so the keys themselves appear in it.
        EXPECT_EQ(answer.texts, QStringList{"User.DeletenightUser.role and all users under this role?"});
    }
    EXPECT_TRUE(XMLRoleInfo::GetRoleId("night").isEmpty());
    // Deleting the role has to remove its users from the user store too; otherwise "bob" would
    // keep the id of a role that no longer exists.
    EXPECT_TRUE(XMLUserInfo::GetUserId("bob").isEmpty());
    EXPECT_EQ(Roles(), (QStringList{"admin", "guard"}));
}

TEST_F(UsersPageTest, CancelAsksAndLeavesTheStoresAlone)
{
    Edit("guard");
    ui().lineName_2->setText("changed");
    {
        BoxAnswerer no(false);
        // After "no" the page stays in edit mode with the left side locked; after "yes" below it
        // returns to the info view and the typed name is dropped.
        page->quit();
        EXPECT_EQ(no.texts, QStringList{"User.Exit without save?"});
    }
    EXPECT_EQ(ui().stackedRight->currentIndex(), 1);
    {
        BoxAnswerer yes;
        page->quit();
    }
    EXPECT_EQ(ui().stackedRight->currentIndex(), 0);
    EXPECT_TRUE(ui().wndLeftContainer->isEnabled());
    EXPECT_FALSE(XMLRoleInfo::GetRoleId("guard").isEmpty());
}

TEST_F(UsersPageTest, DropAndsMasksAndStoresLostChannelsAsZero)
{
    // alice (live view, log, e-map; 7:0 = 3, 8:0 = 2) onto night (live view; 7:0 = 1).
    page->slo_drop(Item("alice"), Item("night"));
    EXPECT_EQ(Users("night"), (QStringList{"bob", "alice"}));
    EXPECT_EQ(XMLUserInfo::GetUserRoleId("alice"), "10");
    // 33025 & 32768 = 32768: the user loses what the new role does not have and gains nothing.
    EXPECT_EQ(rightsxml::DecipherMask(XMLUserInfo::GetUserRight("alice"), "alice"), 32768);
    // "7:0" becomes 3 & 1 = 1. "8:0" is unknown to the new role and stays as an entry with "0"; it
    // is not removed.
    EXPECT_EQ(XMLUserInfo::GetUserChannelRights("alice"), (ChannelRightMap{{"7:0", "1"}, {"8:0", "0"}}));
    EXPECT_EQ(Plain(XMLUserInfo::GetUserPwd("alice"), "alice"), "alicePw1");

    // Onto "admin": the channels stay; dropping on a user means its role.
    page->slo_drop(Item("bob"), Item("admin"));
    EXPECT_EQ(XMLUserInfo::GetUserRoleId("bob"), "1");
    // The admin user never moves.
    page->slo_drop(Item("admin")->child(0), Item("guard"));
    // The role id is read from the store, so a move that was only undone on screen would be
    // noticed.
    EXPECT_EQ(XMLUserInfo::GetUserRoleId("admin"), "1");
    // Given a user, DropRole returns the role above it, which for alice is now night.
    EXPECT_EQ(CUsertreewidget::DropRole(Item("alice")), Item("night"));
}

TEST_F(UsersPageTest, AStoreThatCannotBeWrittenShowsAMessageAndKeepsTheEdit)
{
    Edit("bob");
    ui().lineRemark_2->setPlainText("changed");
    // userinfo.xml made a folder: nothing can be read or written there.
    ASSERT_TRUE(QFile::remove(stage.dir.filePath("userinfo.xml")));
    // A folder with the file's name makes opening it fail on each platform and for each account,
    // which read-only permissions would not do.
    ASSERT_TRUE(QDir(stage.dir.path()).mkdir("userinfo.xml"));
    // The page must stay in edit mode with the typed text, so that the operator can try again;
    // leaving would lose the changes.
    EXPECT_EQ(Save(), QStringList{"User.Failed to save the user information!"});
    EXPECT_EQ(ui().stackedRight->currentIndex(), 1);
    EXPECT_FALSE(ui().wndLeftContainer->isEnabled());
    EXPECT_EQ(ui().lineRemark_2->toPlainText(), "changed");
    EXPECT_EQ(ui().lineName_2->text(), "bob");

    // A drop the store refuses: the message once the drop is over, then the tree as stored.
    {
        BoxAnswerer yes;
        // Leaves the edit first, as the failed save kept the page in it.
        page->quit();
    }
    // Stays alive to the end of the test: the message comes from the event loop after slo_drop()
    // has returned, and it must still find an answer.
    BoxAnswerer answer;
    page->slo_drop(Item("alice"), Item("night"));
    // Runs the event loop until the message has been answered, for ten seconds at most.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answer.texts.isEmpty(); }, 10000));
    EXPECT_EQ(answer.texts, QStringList{"User.Failed to save the user information!"});
}

TEST_F(UsersPageTest, RightKindButtonsSwitchBothStacks)
{
    // One click on a button of the edit view switches the channel stack of the info view as well,
    // and the buttons of both views are coloured to match.
    emit ui().btnPlayback_2->clicked();
    EXPECT_EQ(ui().stackedChannel_1->currentIndex(), 1);
    EXPECT_EQ(ui().stackedChannel_2->currentIndex(), 1);
    EXPECT_TRUE(ui().btnPlayback_1->styleSheet().contains("#c4cbd5"));
    EXPECT_TRUE(ui().btnPreview_1->styleSheet().contains("transparent"));
    page->Updatewidget();   // the info view goes back to Preview
    EXPECT_EQ(ui().stackedChannel_2->currentIndex(), 0);
}

TEST_F(UsersPageTest, PasswordFieldsTakeOnlyThePatternsCharacters)
{
    struct Case { QString text; bool accepted; };
    const Case cases[] = {
        {"abcXYZ09", true}, {"-`=;',./~!@#$%^&*()_+|{}:<>?\"", true}, {"with blank", false},
        {QString::fromUtf8("caf\xc3\xa9"), false}, {QString::fromUtf8("\xe4\xb8\xad"), false}, {"a\\b", false},
        {"[x]", false},
    };
    for (const Case& c : cases) {
        // validate() takes its text and position by non-const reference, so it needs variables and
        // not the constants of the table.
        QString text = c.text;
        int pos = 0;
        // Acceptable is asked for because a validator may also answer Intermediate, which lets
        // text be typed although it is not yet valid.
        EXPECT_EQ(ui().linePassword_2->validator()->validate(text, pos) == QValidator::Acceptable, c.accepted)
            << c.text.toStdString();
    }
    // The same object serves both fields, so the confirmation can hold whatever the password can.
    EXPECT_EQ(ui().lineConfirm_2->validator(), ui().linePassword_2->validator());
}

// What Qt prints to the terminal while the test runs a step.
class QtWarnings
{
public:
    // Takes over Qt's message handler for the lifetime of the object. The list is static and still
    // holds the texts of an earlier object, so it is cleared first. Two objects at the same time
    // would share the list.
    QtWarnings() { s_texts.clear(); m_old = qInstallMessageHandler(&QtWarnings::Take); }
    // Puts back the handler that was active before, also when an ASSERT leaves the block early.
    ~QtWarnings() { qInstallMessageHandler(m_old); }
    QStringList Texts() const { return s_texts; }

private:
    // Has to be static, because Qt takes a plain function pointer with no object attached. Debug
    // and info messages are dropped; warnings and worse are collected and not printed.
    static void Take(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        // The offscreen test platform's own note about window size hints is not the page's.
        if (type != QtDebugMsg && type != QtInfoMsg && !text.contains(QLatin1String("propagateSizeHints")))
            s_texts << text;
    }
    // Static because Take() has no object to write to; inline so that it can be defined inside the
    // class.
    static inline QStringList s_texts;
    QtMessageHandler m_old = nullptr;
};

TEST_F(UsersPageTest, TypingAPasswordPrintsNothingToTheTerminal)
{
    // The page as the operator meets it: dressed by start-up's skin, shown, the strength bars
    // repainted at every character typed into the focused password field.
    page.reset();
    // Applied while no page exists, so that the new page is created under the skin and not
    // restyled afterwards.
    StartupDress dress(kWhiteSkin);
    page = std::make_unique<CUsersWidget>();
    page->resize(1100, 700);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    Select("alice");
    page->addUser();
    // Keyboard focus is given only within the active window, so the window has to be activated
    // before setFocus() can take effect.
    QApplication::setActiveWindow(page.get());
    ui().linePassword_2->setFocus();
    // Focus may arrive with a later event. Typing before that would send the keys elsewhere and
    // the test would pass without a single repaint.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == ui().linePassword_2; }, 5000));
    QStringList printed;
    {
        QtWarnings warnings;
        // Sends real key events one character at a time, so the grade and the bars change step by
        // step, which setText() would skip.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("aB3$xyz9"));
        // Repaints are only queued by the typing. They have to run while the handler is still
        // installed, or their warnings would be missed.
        QApplication::processEvents();
        printed = warnings.Texts();
    }
    EXPECT_EQ(ui().linePassword_2->text(), QStringLiteral("aB3$xyz9"));
    // Lower case, upper case, digits and "$" make four classes.
    EXPECT_EQ(page->PasswordGrade(), 4);
    EXPECT_TRUE(printed.isEmpty()) << printed.join('\n').toStdString();
    page->hide();
}

TEST_F(UsersPageTest, AHostileChannelCountInDataXmlOpensThePageWithoutItsChannels)
{
    // The fixture's page was built from the ordinary device data, so it is thrown away and a new
    // one is made after the hostile counts are loaded.
    page.reset();
    stage.LoadHostileChannelCounts();
    HangGuard guard(std::chrono::seconds(30), "the user page over a device of 2147483647 channels");
    page = std::make_unique<CUsersWidget>();
    // The admin role's info shows every channel of every device; editing a role builds the five
    // edit trees over every device too.
    Select("admin");
    page->Updatewidget();
    Edit("guard");
    // Collects the trees of the info view and of the edit view at once; the views just opened have
    // filled both.
    const QList<CUserDeviceTree*> trees = page->findChildren<CUserDeviceTree*>();
    ASSERT_GE(trees.size(), 6);
    for (CUserDeviceTree* tree : trees) {
        int blind = 0, lobby = 0;
        for (QTreeWidgetItemIterator it(tree->Tree()); *it; ++it) {
            const int device = (*it)->data(0, CUserDeviceTree::kDeviceRole).toInt();
            if ((*it)->data(0, CUserDeviceTree::kKindRole).toInt() != CUserDeviceTree::KindChannel)
                continue;
            // The comparison counts as 0 or 1. Device 9 is the one with the impossible count and
            // must have no channel item; device 7 has four channels, and a tree may show fewer,
            // depending on the role.
            blind += device == 9;
            lobby += device == 7;
        }
        EXPECT_EQ(blind, 0) << tree->objectName().toStdString();
        EXPECT_LE(lobby, 4) << tree->objectName().toStdString();
    }
    // Makes sure the zero for device 9 does not come from trees that are empty altogether.
    EXPECT_NE(Channel(ui().Preview_1, 7, 3), nullptr);   // the admin map shows the other devices' channels
}

// A plain TEST, because the fixture would create the page in SetUp, before the stores could be
// replaced by empty ones.
TEST(UsersPageEmpty, WithoutRolesTheTreeIsEmptyAndOnlyAddingARoleWorks)
{
    UsersStage stage;
    // Overwrites the files the stage has just written, in the same folder, before the page reads
    // them.
    UsersStage::Write(stage.dir.filePath("roleinfo.xml"),
                      "<?xml version=\"1.0\"?>\n<RoleInfo><MaxID value=\"0\"/><Roles/></RoleInfo>\n");
    UsersStage::Write(stage.dir.filePath("userinfo.xml"),
                      "<?xml version=\"1.0\"?>\n<UserInfo><MaxID value=\"0\"/><Users/></UserInfo>\n");
    CUsersWidget page;
    const CUserClass& ui = page.Form();
    EXPECT_EQ(ui.userstree->topLevelItemCount(), 0);
    EXPECT_EQ(ui.stackedRight->currentIndex(), 0);
    // With no current item these three slots have nothing to edit, to add a user to or to delete.
    // Each must return without a message and leave the left side usable.
    for (auto slot : {&CUsersWidget::Updatewidgetedit, &CUsersWidget::addUser, &CUsersWidget::deleteRoleOrUser}) {
        BoxAnswerer answer;
        (page.*slot)();
        EXPECT_TRUE(answer.texts.isEmpty());
        EXPECT_EQ(ui.stackedRight->currentIndex(), 0);
        EXPECT_TRUE(ui.wndLeftContainer->isEnabled());
    }
    // Adding a role needs no selection, so it is the way out of an empty store.
    page.addRole();
    ui.lineName_2->setText("first");
    BoxAnswerer answer;
    page.save();
    EXPECT_TRUE(answer.texts.isEmpty());
    ASSERT_EQ(ui.userstree->topLevelItemCount(), 1);
    EXPECT_EQ(ui.userstree->topLevelItem(0)->text(0), "first");
    // The stored MaxID was 0, and the new role gets the next number.
    EXPECT_EQ(XMLRoleInfo::GetRoleId("first"), "1");
}

} // namespace
