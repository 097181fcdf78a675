// Ids of the user, role and view stores at their limits: lists read from files whose MaxID lies
// far above their entries, and additions once no id is left.
#include "store/XMLRoleInfo.h"
#include "store/XMLUserInfo.h"
#include "store/XMLViewInfo.h"

#include "StoreTestUtil.h"

#include <gtest/gtest.h>

#include <QMap>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

namespace {

// Runs work on a thread of its own and waits for it with a generous deadline. A reader that
// walked every id up to MaxID would never come back: the test then fails and the process ends
// instead of hanging the suite.
void FinishesInTime(const std::function<void()>& work)
{
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, work] {
        work();
        std::lock_guard<std::mutex> l(shared->m);
        shared->done = true;
        shared->cv.notify_all();
    }).detach();
    std::unique_lock<std::mutex> l(shared->m);
    if (!shared->cv.wait_for(l, std::chrono::seconds(60), [&] { return shared->done; })) {
        ADD_FAILURE() << "the store read every id up to MaxID";
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

class StoreIds : public ScratchFolderTest
{
protected:
    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        XMLRoleInfo::SetFilePath(m_dir.filePath("roleinfo.xml"));
        XMLUserInfo::SetFilePath(m_dir.filePath("userinfo.xml"));
        XMLViewInfo::SetFilePath(m_dir.filePath("viewinfo.xml"));
    }
};

}  // namespace

TEST_F(StoreIds, ListsReadTheEntriesPresentInIdOrderWhateverMaxIdSays)
{
    // Entries out of order, a repeated id (the first counts), ids that are not the plain decimal
    // form of a number in 1..MaxID, and one entry inside another list element.
    ASSERT_TRUE(WriteAll(m_dir.filePath("userinfo.xml"),
                         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<UserInfo><MaxID value=\"2147483647\"/><Users>"
                         "<User id=\"9\" name=\"nine\" roleID=\"2\"/>"
                         "<User id=\"2\" name=\"two\" roleID=\"2\"/>"
                         "<User id=\"2\" name=\"two again\" roleID=\"2\"/>"
                         "<User id=\"02\" name=\"padded\" roleID=\"2\"/>"
                         "<User id=\"0\" name=\"zero\" roleID=\"2\"/>"
                         "<User id=\"5\" name=\"other role\" roleID=\"3\"/>"
                         "</Users><Old><User id=\"2147483647\" name=\"last\" roleID=\"2\"/></Old></UserInfo>\n"));
    ASSERT_TRUE(WriteAll(m_dir.filePath("roleinfo.xml"),
                         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RoleInfo><MaxID value=\"2147483647\"/><Roles>"
                         "<Role id=\"3\" name=\"viewer\"/><Role id=\"2\" name=\"operator\"/>"
                         "<Role id=\"x\" name=\"bad\"/></Roles></RoleInfo>\n"));

    QMap<QString, QString> users;
    QMap<QString, QString> roles;
    FinishesInTime([&] {
        XMLUserInfo::GetUsersOfRole(users, "2");
        XMLRoleInfo::GetRoleList(roles);
    });
    EXPECT_EQ(users, (QMap<QString, QString>{{"2", "two"}, {"9", "nine"}, {"2147483647", "last"}}));
    EXPECT_EQ(roles, (QMap<QString, QString>{{"2", "operator"}, {"3", "viewer"}}));

    // Changing walks delete and rewrite the same entries.
    FinishesInTime([&] { EXPECT_TRUE(XMLUserInfo::DeleteUsersOfRole("2")); });
    users.clear();
    XMLUserInfo::GetUsersOfRole(users, "3");
    EXPECT_EQ(users, (QMap<QString, QString>{{"5", "other role"}}));
    EXPECT_TRUE(XMLUserInfo::UserExists("two again"));   // a repeated id is not the user of that id
    EXPECT_TRUE(XMLUserInfo::UserExists("padded"));
    EXPECT_FALSE(XMLUserInfo::UserExists("last"));
}

// ---- no id left ----

struct AddCase
{
    const char* name;
    const char* file;       // file name in the scratch folder
    const char* document;   // its text before the addition
    std::function<bool(QString*)> add;
};

void PrintTo(const AddCase& c, std::ostream* os)
{
    *os << c.name;
}

class NoIdLeft : public StoreIds, public ::testing::WithParamInterface<AddCase>
{
};

TEST_P(NoIdLeft, AdditionIsRefusedWithAReasonAndTheFileStaysAsItWas)
{
    const AddCase& c = GetParam();
    const QString path = m_dir.filePath(c.file);
    ASSERT_TRUE(WriteAll(path, c.document));
    QString error;
    EXPECT_FALSE(c.add(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadAll(path), QByteArray(c.document));
    EXPECT_FALSE(c.add(nullptr));   // no error text wanted: refused all the same
    EXPECT_EQ(ReadAll(path), QByteArray(c.document));
}

const AddCase kNoIdCases[] = {
    {"User", "userinfo.xml",
     "<UserInfo><MaxID value=\"2147483647\"/><Users><User id=\"1\" name=\"a\"/></Users></UserInfo>",
     [](QString* e) {
         UserRecord u;
         u.name = "new";
         return XMLUserInfo::AddUser(u, e);
     }},
    {"UserBelowZero", "userinfo.xml", "<UserInfo><MaxID value=\"-5\"/><Users/></UserInfo>",
     [](QString* e) {
         UserRecord u;
         u.name = "new";
         return XMLUserInfo::AddUser(u, e);
     }},
    {"Role", "roleinfo.xml", "<RoleInfo><MaxID value=\"2147483647\"/><Roles/></RoleInfo>",
     [](QString* e) {
         RoleRecord r;
         r.name = "new";
         return XMLRoleInfo::AddRole(r, e);
     }},
    {"ViewGroup", "viewinfo.xml", "<ViewInfo><MaxID value=\"2147483647\"/><ViewGroud/><View/></ViewInfo>",
     [](QString* e) { return XMLViewInfo::AddGroup("new", e); }},
    {"View", "viewinfo.xml", "<ViewInfo><MaxID value=\"2147483647\"/><ViewGroud/><View/></ViewInfo>",
     [](QString* e) {
         ViewRecord v;
         v.Name = "new";
         return XMLViewInfo::AddView(v, e);
     }},
    {"ViewWithoutMaxId", "viewinfo.xml",
     "<ViewInfo><ViewGroud><Groud id=\"2147483647\" Name=\"g\"/></ViewGroud><View/></ViewInfo>",
     [](QString* e) { return XMLViewInfo::AddGroup("new", e); }},
};

INSTANTIATE_TEST_SUITE_P(Stores, NoIdLeft, ::testing::ValuesIn(kNoIdCases),
                         [](const ::testing::TestParamInfo<AddCase>& i) { return std::string(i.param.name); });

TEST_F(StoreIds, TheLastIdIsGivenOnceThenAdditionsStop)
{
    ASSERT_TRUE(WriteAll(m_dir.filePath("userinfo.xml"),
                         "<UserInfo><MaxID value=\"2147483646\"/><Users/></UserInfo>"));
    UserRecord u;
    u.name = "last";
    ASSERT_TRUE(XMLUserInfo::AddUser(u));
    EXPECT_EQ(XMLUserInfo::GetUserId("last"), "2147483647");
    u.name = "one more";
    QString error;
    EXPECT_FALSE(XMLUserInfo::AddUser(u, &error));
    EXPECT_FALSE(XMLUserInfo::UserExists("one more"));

    ASSERT_TRUE(WriteAll(m_dir.filePath("viewinfo.xml"),
                         "<ViewInfo><MaxID value=\"2147483646\"/><ViewGroud/><View/></ViewInfo>"));
    ASSERT_TRUE(XMLViewInfo::AddGroup("last"));
    EXPECT_FALSE(XMLViewInfo::AddGroup("one more"));
    QMap<QString, QString> groups;
    XMLViewInfo::GetGroups(groups);
    EXPECT_EQ(groups, (QMap<QString, QString>{{"2147483646", "last"}}));
}
