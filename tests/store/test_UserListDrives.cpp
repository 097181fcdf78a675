// The user list (userlist.xml) and the drives list: reading, ids, cursors and writing.
#include "store/XMLDrivesInfo.h"
#include "store/XMLUserList.h"

#include "StoreTestUtil.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include "TestPaths.h"

namespace {

// Drives the user list and the drives list through their public calls: load an XML file, walk the
// entries with First and Next, add, remove and save. Outcomes are compared as integer codes, 0 for
// success and negative for failure, while adding a user gives the new id and adding a drive a
// bool. Input comes from the test data folder or from XML written into a temporary folder.
const QString kData = testpaths::QData("/store/");

QByteArray Path(const QString& p) { return p.toUtf8(); }

// Makes an entry with a name only, since Add supplies the id. The names used here are short, so
// strncpy fills the rest of the array with zeros and the text is terminated.
UserListEntry Entry(const char* name)
{
    UserListEntry e;
    std::strncpy(e.UserName, name, sizeof e.UserName - 1);
    return e;
}

}  // namespace

TEST(UserList, LoadsSortsByIdAndSavesInTheSameForm)
{
    QTemporaryDir dir;
    XMLUserList list;
    ASSERT_EQ(list.Load(Path(kData + "userlist.xml")), 0);
    // The counter comes from the file and is not worked out from the entries: it is 5 while the
    // highest stored id is 3.
    EXPECT_EQ(list.GlobalID(), 5);
    UserListEntry e;
    ASSERT_EQ(list.First(e), 0);
    EXPECT_EQ(e.UserID, 1);
    EXPECT_STREQ(e.UserName, "admin");
    ASSERT_EQ(list.Next(e, false), 0);
    EXPECT_EQ(e.UserID, 3);
    EXPECT_EQ(list.Next(e, false), -1);

    const QString out = dir.filePath("userlist.xml");
    ASSERT_EQ(list.Save(Path(out)), 0);
    // Opened without the Text flag, so the bytes are compared as saved, line ends included.
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Userinfo>\n"
                                      "    <GlobalID ID=\"5\"/>\n"
                                      "    <User UserID=\"1\" UserName=\"admin\"/>\n"
                                      "    <User UserID=\"3\" UserName=\"carol\"/>\n</Userinfo>\n"));
}

// Add gives the counter's value as the id, writes it into the caller's entry and moves the counter
// on by one: bob gets 5, dan 6. The refused Admin uses up no number, which is why the counter ends
// at 7.
TEST(UserList, AddTakesGlobalIdAndRefusesNamesIgnoringCase)
{
    XMLUserList list;
    ASSERT_EQ(list.Load(Path(kData + "userlist.xml")), 0);
    UserListEntry bob = Entry("bob");
    EXPECT_EQ(list.Add(bob), 5);
    EXPECT_EQ(bob.UserID, 5);
    UserListEntry dan = Entry("dan");
    EXPECT_EQ(list.Add(dan), 6);
    UserListEntry admin = Entry("Admin");
    EXPECT_EQ(list.Add(admin), -1);
    EXPECT_EQ(list.RemoveByName("Admin"), -1);   // exact there
    EXPECT_EQ(list.RemoveByName("admin"), 0);
    EXPECT_EQ(list.RemoveById(3), 0);
    EXPECT_EQ(list.RemoveById(3), -1);
    EXPECT_EQ(list.Count(), 2);

    // Clone hands over a raw pointer that the caller must delete, hence the unique_ptr.
    std::unique_ptr<XMLUserList> copy(list.Clone());
    UserListEntry got;
    EXPECT_EQ(copy->GetById(6, got), 0);
    EXPECT_STREQ(got.UserName, "dan");
    EXPECT_EQ(copy->GlobalID(), 7);
}

namespace {

struct RefusedAdd
{
    const char* name;
    const char* globalId;   // as the file gives it
    int expected;
};

// With the counter at 3 the next id already belongs to carol, giving kIdTaken. Zero, negative
// values and 2147483647 are refused as ids whatever the list holds, giving kNoIdLeft.
const RefusedAdd kRefusedAdds[] = {
    {"counter behind the stored ids", "3", XMLUserList::kIdTaken},
    {"counter at the highest id", "2147483647", XMLUserList::kNoIdLeft},
    {"counter wrapped by an older run", "-2147483648", XMLUserList::kNoIdLeft},
    {"counter at zero", "0", XMLUserList::kNoIdLeft},
};

// Returns a null string when the file cannot be opened. The QFile closes on return, so the text is
// written out before the caller loads it.
QString WriteUserList(const QTemporaryDir& dir, const char* globalId)
{
    const QString path = dir.filePath("userlist.xml");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Userinfo><GlobalID ID=\"") + globalId
            + "\"/><User UserID=\"1\" UserName=\"admin\"/><User UserID=\"3\" UserName=\"carol\"/></Userinfo>\n");
    return path;
}

}  // namespace

TEST(UserList, AddRefusesATakenIdAndAnExhaustedCounter)
{
    for (const RefusedAdd& c : kRefusedAdds) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = WriteUserList(dir, c.globalId);
        ASSERT_FALSE(path.isEmpty());
        XMLUserList list;
        ASSERT_EQ(list.Load(Path(path)), 0);
        const int counter = list.GlobalID();
        UserListEntry bob = Entry("bob");
        EXPECT_EQ(list.Add(bob), c.expected);
        // Nothing stored, nothing overwritten, the counter as it was.
        EXPECT_EQ(list.Count(), 2);
        EXPECT_EQ(list.GlobalID(), counter);
        UserListEntry got;
        ASSERT_EQ(list.GetById(3, got), 0);
        EXPECT_STREQ(got.UserName, "carol");
        EXPECT_FALSE(list.NameExists("bob"));
    }
}

// The counter holds the next id, and 2147483647 serves only as its end mark: bob gets 2147483646,
// the counter steps to 2147483647, and dan is refused without a further step that would overflow
// an int.
TEST(UserList, TheLastIdIsGivenOnceAndTheCounterNeverWraps)
{
    QTemporaryDir dir;
    const QString path = WriteUserList(dir, "2147483646");
    XMLUserList list;
    ASSERT_EQ(list.Load(Path(path)), 0);
    UserListEntry bob = Entry("bob");
    EXPECT_EQ(list.Add(bob), 2147483646);
    UserListEntry dan = Entry("dan");
    EXPECT_EQ(list.Add(dan), int{XMLUserList::kNoIdLeft});
    EXPECT_EQ(list.GlobalID(), 2147483647);
    ASSERT_EQ(list.Save(Path(path)), 0);
    XMLUserList again;
    ASSERT_EQ(again.Load(Path(path)), 0);
    EXPECT_EQ(again.GlobalID(), 2147483647) << "saved as the highest id, not as a negative number";
    EXPECT_EQ(again.Count(), 3);
}

// Next with true removes the entry it leaves. First gives one entry and two calls of Next the
// others; the third returns -1 but still removes the last one, or Count would be 1.
TEST(UserList, NextWithEraseWalksAndEmpties)
{
    XMLUserList list;
    for (const char* n : {"a", "b", "c"})
    {
        UserListEntry e = Entry(n);
        list.Add(e);
    }
    UserListEntry e;
    ASSERT_EQ(list.First(e), 0);
    int seen = 1;
    while (list.Next(e, true) == 0)
        ++seen;
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(list.Count(), 0);
}

TEST(UserList, ReadErrors)
{
    QTemporaryDir dir;
    const QString p = dir.filePath("u.xml");
    struct Case { const char* xml; int code; int kept; } cases[] = {
        {"<Other/>", -201, 0},
        {"<Userinfo><GlobalID/></Userinfo>", -401, 0},
        {"<Userinfo><User UserID=\"1\" UserName=\"a\"/><User UserName=\"b\"/></Userinfo>", -401, 1},
        {"<Userinfo><User UserID=\"1\"/></Userinfo>", -402, 0},
        {"<Userinfo><User UserID=\"2\" UserName=\"a\"/></Userinfo>", 0, 1},   // no GlobalID is fine
    };
    // Each list starts with a seed entry, so a kept count of 0 shows that Load drops the old
    // entries even when it then fails on the content. In the third case the user read before the
    // faulty one stays, giving 1.
    for (const auto& c : cases)
    {
        XMLUserList list;
        UserListEntry seed = Entry("seed");
        list.Add(seed);
        ASSERT_TRUE(WriteAll(p, c.xml));
        EXPECT_EQ(list.Load(Path(p)), c.code) << c.xml;
        EXPECT_EQ(list.Count(), c.kept) << c.xml;
    }
    XMLUserList list;
    UserListEntry seed = Entry("seed");
    list.Add(seed);
    EXPECT_EQ(list.Load(nullptr), -101);
    EXPECT_EQ(list.Load(Path(dir.filePath("none.xml"))), -102);
    EXPECT_EQ(list.Count(), 1);   // kept on a file that cannot be loaded
}

// The value is 254 + 4 = 258 bytes. A plain cut at 255 would keep the first byte of a two-byte
// character and leave broken UTF-8, so the whole character goes and 254 bytes remain.
TEST(UserList, OverlongNameIsCutAtACharacterBoundary)
{
    QTemporaryDir dir;
    const QString p = dir.filePath("u.xml");
    QByteArray name(254, 'a');
    name += "\xC3\xA9\xC3\xA9";   // two 2-byte characters cross the 255-byte limit
    ASSERT_TRUE(WriteAll(p, "<Userinfo><User UserID=\"1\" UserName=\"" + name + "\"/></Userinfo>"));
    XMLUserList list;
    ASSERT_EQ(list.Load(Path(p)), 0);
    UserListEntry e;
    ASSERT_EQ(list.GetById(1, e), 0);
    EXPECT_EQ(std::strlen(e.UserName), 254u);
}

TEST(Drives, LoadDropsDuplicatesAndRoundTrips)
{
    QTemporaryDir dir;
    XMLDrivesInfo drives;
    ASSERT_EQ(drives.Load(Path(kData + "drives.xml")), 0);
    EXPECT_EQ(drives.Count(), 2);
    QString p;
    ASSERT_EQ(drives.First(p), 0);
    EXPECT_EQ(p, "/mnt/a");
    ASSERT_EQ(drives.Next(p), 0);
    EXPECT_EQ(p, "/mnt/b");
    EXPECT_EQ(drives.Next(p), -1);

    // Add answers false for a path already held, so the list keeps each path once.
    EXPECT_FALSE(drives.Add("/mnt/b"));
    EXPECT_TRUE(drives.Add("/mnt/ü"));
    drives.Remove("/mnt/a");
    const QString out = dir.filePath("d.xml");
    ASSERT_EQ(drives.Save(Path(out)), 0);
    XMLDrivesInfo back;
    ASSERT_EQ(back.Load(Path(out)), 0);
    EXPECT_TRUE(back.Contains("/mnt/b"));
    EXPECT_TRUE(back.Contains("/mnt/ü"));
    EXPECT_FALSE(back.Contains("/mnt/a"));
}

TEST(Drives, CursorAndErrors)
{
    QTemporaryDir dir;
    XMLDrivesInfo drives;
    QString p;
    EXPECT_EQ(drives.First(p), -1);
    drives.Add("x");
    EXPECT_EQ(drives.First(p), 0);
    EXPECT_EQ(drives.Next(p), -1);

    const QString f = dir.filePath("d.xml");
    ASSERT_TRUE(WriteAll(f, "<DrivesInfo><Drive FilePath=\"a\"/><Drive/></DrivesInfo>"));
    EXPECT_EQ(drives.Load(Path(f)), -202);
    // The faulty Drive comes second and adds nothing, so the count is 1.
    EXPECT_EQ(drives.Count(), 1);
    ASSERT_TRUE(WriteAll(f, "<Drives/>"));
    EXPECT_EQ(drives.Load(Path(f)), -201);
    EXPECT_EQ(drives.Load(nullptr), -101);
    EXPECT_EQ(drives.Save(nullptr), -101);
    // Save does not create missing folders.
    EXPECT_EQ(drives.Save(Path(dir.filePath("no/such/d.xml"))), -102);
}
