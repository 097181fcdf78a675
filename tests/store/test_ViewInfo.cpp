// Saved views store (viewinfo.xml): id counter shared by groups and views, listings, lookups
// and the replacement of a missing or unreadable file.
#include "store/XMLViewInfo.h"

#include "StoreTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Builds one window record. WndNo and DevID differ between calls and the other fields hold fixed
// texts, so a check on those two tells which window came back.
ViewWndRecord Wnd(int no, int dev)
{
    ViewWndRecord w;
    w.WndNo = QString::number(no);
    w.RealPlayType = "1";
    w.DevID = QString::number(dev);
    w.ChannelNo = "2";
    w.PlayStatus = "1";
    w.ShowType = "0";
    w.NerverFocus = "0";
    return w;
}

class ViewInfo : public ScratchFolderTest
{
protected:
    // The base SetUp runs first, before m_dir is used to build the path. The path is handed over
    // by a static call and so outlives a test, which is why each test sets it anew to its own
    // file.
    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        m_path = m_dir.filePath("viewinfo.xml");
        XMLViewInfo::SetFilePath(m_path);
    }
    QString m_path;
};

}  // namespace

TEST_F(ViewInfo, DefaultFileAndSharedIdCounter)
{
    ASSERT_TRUE(XMLViewInfo::CreateDefaultFile());
    // Compared byte for byte: indentation, line ends and the two empty lists are part of the
    // expected default. The counter starts at 0, and 0 is also the first id given out.
    EXPECT_EQ(ReadAll(m_path), QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ViewInfo>\n"
                                          "    <MaxID value=\"0\"/>\n    <ViewGroud/>\n    <View/>\n"
                                          "</ViewInfo>\n"));
    ASSERT_TRUE(XMLViewInfo::AddGroup("first"));
    ViewRecord v;
    v.Groudid = "0";
    v.ScreenNumber = "4";
    v.Name = "lobby";
    ASSERT_TRUE(XMLViewInfo::AddView(v));
    ASSERT_TRUE(XMLViewInfo::AddGroup("second"));

    QMap<QString, QString> groups;
    XMLViewInfo::GetGroups(groups);
    // Groups and views draw from one counter: "first" takes 0, the view "lobby" takes 1, so
    // "second" gets 2 and not 1.
    EXPECT_EQ(groups, (QMap<QString, QString>{{"0", "first"}, {"2", "second"}}));
    QMap<QString, QString> views;
    XMLViewInfo::GetViewsOfGroup(views, "0");
    EXPECT_EQ(views, (QMap<QString, QString>{{"1", "lobby"}}));
}

TEST_F(ViewInfo, ViewRoundTripsItsWindowsInOrder)
{
    ViewRecord v;
    v.Groudid = "0";
    v.ScreenNumber = "9";
    // Quotes, ampersand and angle brackets have a meaning in XML, so the name comes back intact
    // only if it is escaped on writing and unescaped on reading.
    v.Name = "O'Hare \"gate\" & <hall>";
    // The window numbers 3, 0, 7 are out of order on purpose: a store that sorted by number would
    // return 0 first and fail the index checks below.
    v.windows = {Wnd(3, 10), Wnd(0, 11), Wnd(7, 12)};
    ASSERT_TRUE(XMLViewInfo::AddView(v));   // missing file: default first, then id 0

    ViewRecord back;
    XMLViewInfo::GetView(back, "0");
    EXPECT_EQ(back.id, "0");
    EXPECT_EQ(back.Name, v.Name);
    EXPECT_EQ(back.ScreenNumber, "9");
    ASSERT_EQ(back.windows.size(), 3);
    EXPECT_EQ(back.windows[0].WndNo, "3");
    EXPECT_EQ(back.windows[1].WndNo, "0");
    EXPECT_EQ(back.windows[2].DevID, "12");
    EXPECT_TRUE(XMLViewInfo::ViewNameExists(v.Name));
}

TEST_F(ViewInfo, GroupsListInTextOrderAndNamesAreCaseSensitive)
{
    ASSERT_TRUE(WriteAll(m_path, "<ViewInfo><MaxID value=\"11\"/><ViewGroud><Groud id=\"0\" Name=\"A\"/>"
                                 "<Groud id=\"2\" Name=\"B\"/><Groud id=\"10\" Name=\"C\"/></ViewGroud><View/></ViewInfo>"));
    QMap<QString, QString> groups;
    XMLViewInfo::GetGroups(groups);
    // The map is keyed by text, so "10" sorts before "2". Callers that need numeric order have to
    // sort the ids themselves.
    EXPECT_EQ(groups.keys(), (QStringList{"0", "10", "2"}));
    EXPECT_TRUE(XMLViewInfo::GroupNameExists("B"));
    EXPECT_FALSE(XMLViewInfo::GroupNameExists("b"));
}

TEST_F(ViewInfo, RemovingAGroupKeepsItsViews)
{
    XMLViewInfo::CreateDefaultFile();
    XMLViewInfo::AddGroup("g");   // 0
    ViewRecord v;
    v.Groudid = "0";
    v.Name = "v";
    XMLViewInfo::AddView(v);      // 1
    // View 1 still names group 0 after this. The next group gets id 2 rather than the freed 0, so
    // the left-over view does not turn up in a group it was never put into.
    ASSERT_TRUE(XMLViewInfo::RemoveGroup("0"));
    XMLViewInfo::AddGroup("h");   // 2
    QMap<QString, QString> views;
    XMLViewInfo::GetViewsOfGroup(views, "2");
    EXPECT_TRUE(views.isEmpty());
    ViewRecord back;
    XMLViewInfo::GetView(back, "1");
    EXPECT_EQ(back.Name, "v");
}

TEST_F(ViewInfo, RenameAndRemoveOfUnknownIdsWriteNothing)
{
    XMLViewInfo::CreateDefaultFile();
    XMLViewInfo::AddGroup("g");
    ViewRecord v;
    v.Name = "v";
    XMLViewInfo::AddView(v);
    // Snapshot of the whole file. The four calls with id 9, which nothing uses, must return false
    // and leave these bytes as they are.
    const QByteArray before = ReadAll(m_path);
    EXPECT_FALSE(XMLViewInfo::RenameGroup("9", "x"));
    EXPECT_FALSE(XMLViewInfo::RenameView("9", "x"));
    EXPECT_FALSE(XMLViewInfo::RemoveView("9"));
    EXPECT_FALSE(XMLViewInfo::RemoveGroup("9"));
    EXPECT_EQ(ReadAll(m_path), before);

    // The group was added first and has id 0, the view second and has id 1. These calls show that
    // the same operations do work on known ids.
    ASSERT_TRUE(XMLViewInfo::RenameGroup("0", "g2"));
    ASSERT_TRUE(XMLViewInfo::RenameView("1", "v2"));
    EXPECT_TRUE(XMLViewInfo::GroupNameExists("g2"));
    EXPECT_TRUE(XMLViewInfo::ViewNameExists("v2"));
    ASSERT_TRUE(XMLViewInfo::RemoveView("1"));
    EXPECT_FALSE(XMLViewInfo::ViewNameExists("v2"));
}

TEST_F(ViewInfo, SharedIdReturnsLastTextsAndAllWindows)
{
    // Two monitor elements share id 4. GetView goes through both: the attributes of the later one
    // replace those of the earlier, while the windows add up, 1 + 1 = 2.
    ASSERT_TRUE(WriteAll(m_path, "<ViewInfo><MaxID value=\"5\"/><ViewGroud/><View>"
                                 "<monitor id=\"4\" Groudid=\"0\" ScreenNumber=\"1\" Name=\"one\"><Wnd WndNo=\"0\"/></monitor>"
                                 "<monitor id=\"4\" Groudid=\"0\" ScreenNumber=\"4\" Name=\"two\"><Wnd WndNo=\"1\"/></monitor>"
                                 "</View></ViewInfo>"));
    ViewRecord back;
    XMLViewInfo::GetView(back, "4");
    EXPECT_EQ(back.Name, "two");
    EXPECT_EQ(back.windows.size(), 2);
}

TEST_F(ViewInfo, UnreadableFileIsSetAsideAndReplaced)
{
    // The text breaks off inside the Groud tag, so the file can't be parsed, although MaxID before
    // it is complete.
    const QByteArray broken = "<ViewInfo><MaxID value=\"3\"/><ViewGroud><Groud id=\"0\"";
    ASSERT_TRUE(WriteAll(m_path, broken));
    QMap<QString, QString> groups;
    XMLViewInfo::GetGroups(groups);
    EXPECT_TRUE(groups.isEmpty());
    // Reading the groups is enough to move the broken file away; no write is needed. The end of
    // the new name varies, hence the wildcard.
    const QStringList aside = QDir(m_dir.path()).entryList({"viewinfo.xml.broken-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(ReadAll(m_dir.filePath(aside.first())), broken);
    ASSERT_TRUE(XMLViewInfo::AddGroup("fresh"));
    XMLViewInfo::GetGroups(groups);
    // The new group gets id 0, not 3 or more: the counter of the broken file is not carried over
    // to its replacement.
    EXPECT_EQ(groups.value("0"), "fresh");
}

TEST_F(ViewInfo, FileWithoutMaxIdStillGivesUniqueIds)
{
    // Neither MaxID nor View is present. The highest id in use is 6, so the group gets 7 and the
    // view, added after it, gets 8.
    ASSERT_TRUE(WriteAll(m_path, "<ViewInfo><ViewGroud><Groud id=\"6\" Name=\"a\"/></ViewGroud></ViewInfo>"));
    ASSERT_TRUE(XMLViewInfo::AddGroup("b"));
    ViewRecord v;
    v.Name = "v";
    ASSERT_TRUE(XMLViewInfo::AddView(v));
    QMap<QString, QString> groups;
    XMLViewInfo::GetGroups(groups);
    EXPECT_EQ(groups.value("7"), "b");
    ViewRecord back;
    XMLViewInfo::GetView(back, "8");
    EXPECT_EQ(back.Name, "v");
}
