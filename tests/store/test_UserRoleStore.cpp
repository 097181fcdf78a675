// The user and role stores: file format, ids, rights restriction, cascades, lookups and the
// handling of files that cannot be read.
#include "core/PasswordCipher.h"
#include "store/XMLRoleInfo.h"
#include "store/XMLUserInfo.h"

#include "StoreTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <tinyxml2.h>

namespace {

// Checks the role and user stores by calling their static methods on two files in a scratch
// folder, then reading back through lookups or comparing raw bytes. Rights and passwords are
// stored enciphered with a name as prefix: Stored makes such text and Plain turns it back, given
// the same prefix. Role calls reach into the user file as well, because changing a role restricts
// its users and deleting it deletes them, so those tests prepare both files. Ids follow the order
// of addition, which is why tests can refer to a role or user by a literal number.
QString Stored(const QString& plain, const QString& prefix)
{
    // One more than the longest stored text, for the terminating zero.
    char out[kMaxStoredPasswordDigits + 1];
    EXPECT_TRUE(EncryptPassword(plain.toUtf8().constData(), out, prefix.toUtf8().constData()));
    return QString::fromLatin1(out);
}

// Gives a marker instead of an empty text when deciphering fails, so the failure shows up in the
// message of the comparison and cannot match an expected mask or password.
QString Plain(const QString& stored, const QString& prefix)
{
    char out[256] = {};
    if (!DecryptPassword(stored.toUtf8().constData(), out, prefix.toUtf8().constData()))
        return QStringLiteral("<undecipherable>");
    return QString::fromUtf8(out);
}

// Gives each test its own pair of file paths and builders for records whose secrets are already
// enciphered, as the stores expect them.
class UserRoleStore : public ScratchFolderTest
{
protected:
    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        m_roles = m_dir.filePath("roleinfo.xml");
        m_users = m_dir.filePath("userinfo.xml");
        // The paths belong to the classes, not to objects, and outlive a test. Without setting
        // them here a test would go on with the path of the one before, such as the missing folder
        // used by FailedWriteIsReported.
        XMLRoleInfo::SetFilePath(m_roles);
        XMLUserInfo::SetFilePath(m_users);
    }

    // The mask is enciphered as decimal text under the role's own name, so a renamed role needs
    // its right enciphered anew. No id is set, since AddRole assigns it.
    RoleRecord Role(const QString& name, int mask)
    {
        RoleRecord r;
        r.name = name;
        r.right = Stored(QString::number(mask), name);
        r.desc = name + " role";
        return r;
    }

    // The password is "pw-" plus the name, so "ann" gets "pw-ann". AddUser does not require roleId
    // to name an existing role: several tests add users without ever making a role file.
    UserRecord User(const QString& name, int roleId, int mask)
    {
        UserRecord u;
        u.name = name;
        u.pwd = Stored(QStringLiteral("pw-") + name, name);
        u.roleID = roleId;
        u.right = Stored(QString::number(mask), name);
        u.desc = name + " user";
        return u;
    }

    QString m_roles;
    QString m_users;
};

}  // namespace

// Constructing a store object is enough to create its missing file; the objects are not used
// further. MaxID starts at 0, so the first entry added gets id 1.
TEST_F(UserRoleStore, ConstructorsWriteDefaultFilesInTheirFormat)
{
    XMLRoleInfo roles;
    XMLUserInfo users;
    EXPECT_EQ(ReadAll(m_roles),
              QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RoleInfo>\n"
                         "    <MaxID value=\"0\"/>\n    <Roles/>\n</RoleInfo>\n"));
    EXPECT_EQ(ReadAll(m_users),
              QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<UserInfo>\n"
                         "    <MaxID value=\"0\"/>\n    <Users/>\n</UserInfo>\n"));
}

TEST_F(UserRoleStore, FirstRunContentRoundTrips)
{
    XMLRoleInfo::CreateDefaultFile();
    XMLUserInfo::CreateDefaultFile();
    ASSERT_TRUE(XMLRoleInfo::AddRole(Role("admin", 65535)));
    // Role id 1 is the one the line above was given, as the first role in a new file.
    UserRecord admin = User("admin", 1, 65535);
    admin.channelRights.insert("1001:2", "7");
    admin.channelRights.insert("1001:10", "3");
    ASSERT_TRUE(XMLUserInfo::AddUser(admin));

    EXPECT_EQ(XMLRoleInfo::GetRoleId("admin"), "1");
    EXPECT_EQ(XMLRoleInfo::GetRoleName("1"), "admin");
    EXPECT_EQ(XMLRoleInfo::GetRoleDesc("admin"), "admin role");
    EXPECT_EQ(Plain(XMLRoleInfo::GetRoleRight("admin"), "admin"), "65535");
    EXPECT_TRUE(XMLUserInfo::UserExists("admin"));
    EXPECT_EQ(XMLUserInfo::GetUserId("admin"), "1");
    EXPECT_EQ(XMLUserInfo::GetUserRoleId("admin"), "1");
    EXPECT_EQ(Plain(XMLUserInfo::GetUserPwd("admin"), "admin"), "pw-admin");
    EXPECT_EQ(Plain(XMLUserInfo::GetUserRight("admin"), "admin"), "65535");
    EXPECT_EQ(XMLUserInfo::GetUserDesc("admin"), "admin user");
    const ChannelRightMap rights = XMLUserInfo::GetUserChannelRights("admin");
    EXPECT_EQ(rights.value("1001:2"), "7");
    EXPECT_EQ(rights.value("1001:10"), "3");

    // Attribute order and chnl children in key order, as the file format gives them.
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.LoadFile(m_users.toUtf8().constData()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* u = doc.RootElement()->FirstChildElement("Users")->FirstChildElement("User");
    // Six names, matching the count checked after the loop. Without that count a missing last
    // attribute would go unnoticed, because the loop ends with the last attribute present.
    const char* order[] = {"id", "name", "pwd", "roleID", "right", "desc"};
    int i = 0;
    for (const tinyxml2::XMLAttribute* a = u->FirstAttribute(); a; a = a->Next(), ++i)
        EXPECT_STREQ(a->Name(), order[i]);
    EXPECT_EQ(i, 6);
    // Keys are compared as text: "1001:10" comes before "1001:2" because '1' sorts before '2',
    // although it was inserted second.
    EXPECT_STREQ(u->FirstChildElement("chnl")->Attribute("id"), "1001:10");
    // MaxID holds the last id given, not the next one: after one user it is 1.
    EXPECT_STREQ(doc.RootElement()->FirstChildElement("MaxID")->Attribute("value"), "1");
}

// Deleting b, which had id 2, does not lower MaxID, so c gets 3. A reused id would tie users that
// still carry the old role id to a new role.
TEST_F(UserRoleStore, IdsComeFromMaxIdAndAreNeverReused)
{
    XMLRoleInfo::CreateDefaultFile();
    ASSERT_TRUE(XMLRoleInfo::AddRole(Role("a", 1)));
    ASSERT_TRUE(XMLRoleInfo::AddRole(Role("b", 2)));
    ASSERT_TRUE(XMLRoleInfo::DeleteRole("b"));
    ASSERT_TRUE(XMLRoleInfo::AddRole(Role("c", 3)));
    EXPECT_EQ(XMLRoleInfo::GetRoleId("c"), "3");

    // n runs in step with the ids, so role "r10" gets id 10, as checked at the end.
    for (int n = 4; n <= 12; ++n)
        ASSERT_TRUE(XMLRoleInfo::AddRole(Role(QStringLiteral("r%1").arg(n), n)));
    QMap<QString, QString> list;
    ASSERT_TRUE(XMLRoleInfo::GetRoleList(list));
    // Keys in text order; id 2 was deleted.
    EXPECT_EQ(list.keys(), (QStringList{"1", "10", "11", "12", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(list.value("10"), "r10");
}

// Without a MaxID element AddRole still succeeds but has nothing to count up, so both roles get id
// 0. Lookups by name find them, while the list takes ids from 1 on and stays empty.
TEST_F(UserRoleStore, FileWithoutMaxIdGivesIdZeroThatListsDoNotShow)
{
    ASSERT_TRUE(WriteAll(m_roles, "<?xml version=\"1.0\" encoding=\"utf-8\"?><RoleInfo><Roles/></RoleInfo>"));
    ASSERT_TRUE(XMLRoleInfo::AddRole(Role("x", 1)));
    ASSERT_TRUE(XMLRoleInfo::AddRole(Role("y", 1)));
    EXPECT_EQ(XMLRoleInfo::GetRoleId("x"), "0");
    EXPECT_EQ(XMLRoleInfo::GetRoleId("y"), "0");
    QMap<QString, QString> list;
    ASSERT_TRUE(XMLRoleInfo::GetRoleList(list));
    EXPECT_TRUE(list.isEmpty());
}

// A user's new right is the old one ANDed with the role's new mask, so a role change can take
// rights away but not add any. 49152 is 32768 + 16384, so ann keeps 32768 and bob, with 16384
// alone, ends at 0.
TEST_F(UserRoleStore, ChangingARoleRightRestrictsItsUsersOnly)
{
    XMLRoleInfo::CreateDefaultFile();
    XMLUserInfo::CreateDefaultFile();
    ASSERT_TRUE(XMLRoleInfo::AddRole(Role("ops", 65535)));     // id 1
    ASSERT_TRUE(XMLRoleInfo::AddRole(Role("other", 65535)));   // id 2
    ASSERT_TRUE(XMLUserInfo::AddUser(User("ann", 1, 49152)));
    ASSERT_TRUE(XMLUserInfo::AddUser(User("bob", 1, 16384)));
    ASSERT_TRUE(XMLUserInfo::AddUser(User("cid", 2, 49152)));

    ChannelRightMap chn{{"5:1", "1"}};
    // The right is enciphered under the new name, because the role is called "ops2" once this call
    // is done. The users' rights are written back under their own names, as the loop below reads
    // them.
    ASSERT_TRUE(XMLRoleInfo::ModifyRole("1", "ops2", "changed", Stored("32768", "ops2"), chn));

    struct Case { const char* user; const char* mask; } cases[] = {
        {"ann", "32768"},   // 49152 & 32768
        {"bob", "0"},       // 16384 & 32768
        {"cid", "49152"},   // other role: unchanged
    };
    for (const auto& c : cases)
        EXPECT_EQ(Plain(XMLUserInfo::GetUserRight(c.user), c.user), c.mask) << c.user;

    EXPECT_EQ(XMLRoleInfo::GetRoleName("1"), "ops2");
    EXPECT_EQ(XMLRoleInfo::GetRoleDesc("ops2"), "changed");
    EXPECT_EQ(XMLRoleInfo::GetRoleChannelRights("ops2"), chn);
}

// A right that cannot be deciphered counts as mask 0: 65535 & 0 = 0. The change itself still
// succeeds, and ann loses her rights instead of keeping the old ones.
TEST_F(UserRoleStore, UndecipherableRoleRightLeavesUsersWithoutRights)
{
    XMLRoleInfo::CreateDefaultFile();
    XMLUserInfo::CreateDefaultFile();
    ASSERT_TRUE(XMLRoleInfo::AddRole(Role("ops", 65535)));
    ASSERT_TRUE(XMLUserInfo::AddUser(User("ann", 1, 65535)));
    ChannelRightMap none;
    ASSERT_TRUE(XMLRoleInfo::ModifyRole("1", "ops", "", "NOT-HEX", none));
    EXPECT_EQ(Plain(XMLUserInfo::GetUserRight("ann"), "ann"), "0");
}

TEST_F(UserRoleStore, DeletingARoleDeletesItsUsers)
{
    XMLRoleInfo::CreateDefaultFile();
    XMLUserInfo::CreateDefaultFile();
    ASSERT_TRUE(XMLRoleInfo::AddRole(Role("ops", 1)));
    ASSERT_TRUE(XMLRoleInfo::AddRole(Role("view", 1)));
    ASSERT_TRUE(XMLUserInfo::AddUser(User("ann", 1, 1)));
    ASSERT_TRUE(XMLUserInfo::AddUser(User("bob", 2, 1)));
    ASSERT_TRUE(XMLUserInfo::AddUser(User("cid", 1, 1)));

    // The role is given by name, but its users are found by its id: ann and cid carry role id 1
    // and go, bob carries 2 and stays.
    ASSERT_TRUE(XMLRoleInfo::DeleteRole("ops"));
    EXPECT_TRUE(XMLRoleInfo::GetRoleId("ops").isEmpty());
    EXPECT_FALSE(XMLUserInfo::UserExists("ann"));
    EXPECT_FALSE(XMLUserInfo::UserExists("cid"));
    EXPECT_TRUE(XMLUserInfo::UserExists("bob"));
    QMap<QString, QString> users;
    ASSERT_TRUE(XMLUserInfo::GetUsersOfRole(users, "2"));
    EXPECT_EQ(users, (QMap<QString, QString>{{"2", "bob"}}));

    // An unknown role changes nothing.
    const QByteArray before = ReadAll(m_users);
    EXPECT_FALSE(XMLRoleInfo::DeleteRole("nobody"));
    EXPECT_EQ(ReadAll(m_users), before);
}

// ModifyUser leaves the stored password text as it is, even when the name changes. That text was
// enciphered under "ann", so it must still be read with the old name until ModifyUserWithPwd
// stores one made under "anna".
TEST_F(UserRoleStore, ModifyUserKeepsOrChangesThePassword)
{
    XMLUserInfo::CreateDefaultFile();
    ASSERT_TRUE(XMLUserInfo::AddUser(User("ann", 1, 1)));
    ASSERT_TRUE(XMLUserInfo::ModifyUser("1", "anna", 2, "d", Stored("3", "anna"), {{"b", "1"}, {"a", "2"}}));
    EXPECT_EQ(Plain(XMLUserInfo::GetUserPwd("anna"), "ann"), "pw-ann");   // untouched
    EXPECT_EQ(XMLUserInfo::GetUserRoleId("anna"), "2");
    EXPECT_EQ(XMLUserInfo::GetUserChannelRights("anna").keys(), (QStringList{"a", "b"}));

    // The map passed in replaces the stored channel rights, so an empty one removes them.
    ASSERT_TRUE(XMLUserInfo::ModifyUserWithPwd("1", "anna", 2, Stored("new", "anna"), "d", Stored("3", "anna"), {}));
    EXPECT_EQ(Plain(XMLUserInfo::GetUserPwd("anna"), "anna"), "new");
    EXPECT_TRUE(XMLUserInfo::GetUserChannelRights("anna").isEmpty());

    const QByteArray before = ReadAll(m_users);
    EXPECT_FALSE(XMLUserInfo::ModifyUser("9", "ghost", 1, "", "", {}));
    EXPECT_EQ(ReadAll(m_users), before);
}

// Names may hold quotes, apostrophes and markup characters and must come back unchanged, with case
// respected. AddUser accepts a name twice under separate ids, here 2 and 3; lookups and DeleteUser
// then act on the first, so deleting it brings the second into view.
TEST_F(UserRoleStore, NamesAreFoundExactlyAndTheFirstDuplicateWins)
{
    XMLUserInfo::CreateDefaultFile();
    ASSERT_TRUE(XMLUserInfo::AddUser(User("O'Brien \"x\" <&>", 1, 1)));
    UserRecord dup = User("same", 1, 1);
    ASSERT_TRUE(XMLUserInfo::AddUser(dup));
    dup.desc = "second";
    ASSERT_TRUE(XMLUserInfo::AddUser(dup));

    EXPECT_EQ(XMLUserInfo::GetUserId("O'Brien \"x\" <&>"), "1");
    EXPECT_FALSE(XMLUserInfo::UserExists("o'brien \"x\" <&>"));
    EXPECT_EQ(XMLUserInfo::GetUserId("same"), "2");
    EXPECT_EQ(XMLUserInfo::GetUserDesc("same"), "same user");
    ASSERT_TRUE(XMLUserInfo::DeleteUser("same"));
    EXPECT_EQ(XMLUserInfo::GetUserDesc("same"), "second");
}

TEST_F(UserRoleStore, SetUserPwdReportsAMissingFileInsteadOfShowingABox)
{
    bool notLoaded = false;
    // The flag tells an unreadable file from an unknown user, since both return false. The call
    // must not create the file either.
    EXPECT_FALSE(XMLUserInfo::SetUserPwd("admin", "x", &notLoaded));
    EXPECT_TRUE(notLoaded);
    EXPECT_FALSE(QFile::exists(m_users));

    XMLUserInfo::CreateDefaultFile();
    ASSERT_TRUE(XMLUserInfo::AddUser(User("admin", 1, 1)));
    // The flag is still true from the call above, so this also shows that SetUserPwd resets it.
    EXPECT_FALSE(XMLUserInfo::SetUserPwd("nobody", "x", &notLoaded));
    EXPECT_FALSE(notLoaded);
    EXPECT_TRUE(XMLUserInfo::SetUserPwd("admin", Stored("pw2", "admin"), &notLoaded));
    EXPECT_EQ(Plain(XMLUserInfo::GetUserPwd("admin"), "admin"), "pw2");
}

TEST_F(UserRoleStore, BrokenFileIsSetAsideNotOverwritten)
{
    const QByteArray broken = "<UserInfo><Users><User id=\"1\" name=\"keep\"";   // cut short
    ASSERT_TRUE(WriteAll(m_users, broken));

    // Readers find nothing and leave the file alone.
    EXPECT_FALSE(XMLUserInfo::UserExists("keep"));
    EXPECT_EQ(ReadAll(m_users), broken);

    // Making sure the file exists keeps the old content beside the new default file.
    XMLUserInfo users;
    // The end of the name varies, so the copy is found by pattern; exactly one must exist.
    const QStringList aside = QDir(m_dir.path()).entryList({"userinfo.xml.broken-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(ReadAll(m_dir.filePath(aside.first())), broken);
    ASSERT_TRUE(XMLUserInfo::AddUser(User("new", 1, 1)));
    // The new file counts from 0 again and takes nothing over from the broken one, so id 1 is
    // given although "keep" had it there.
    EXPECT_EQ(XMLUserInfo::GetUserId("new"), "1");
}

// The stores do not create the missing folder; creating the default file and adding an entry both
// answer false.
TEST_F(UserRoleStore, FailedWriteIsReported)
{
    // A folder that does not exist cannot take the file.
    XMLUserInfo::SetFilePath(m_dir.filePath("missing/userinfo.xml"));
    EXPECT_FALSE(XMLUserInfo::CreateDefaultFile());
    EXPECT_FALSE(XMLUserInfo::AddUser(User("bob", 1, 1)));
    XMLRoleInfo::SetFilePath(m_dir.filePath("missing/roleinfo.xml"));
    EXPECT_FALSE(XMLRoleInfo::AddRole(Role("ops", 1)));
}
