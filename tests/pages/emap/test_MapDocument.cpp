// map.info: the scripted edit written as expected, the skeleton for missing parts, broken
// files kept aside, atomic saving, picture names confined to the map folder and the picture
// copy that never overwrites.

#include "EmapTestKit.h"

#include <QCryptographicHash>
#include <QFileInfo>

using emaptest::MapFolder;

namespace {

// Checks how the map file is loaded, edited, saved and protected, mostly by comparing the bytes on
// disk. Each test works in a scratch folder; the first one also edits through a map view, which
// changes the elements of the document it was given, so saving the document writes what the view
// placed. The helpers build elements that belong to the document but hang in no tree until a view
// accepts them. The later tests cover damaged files, failing saves and picture names.
TiXmlElement* NewScene(CMapDocument& doc, int id)
{
    TiXmlElement* s = doc.Doc().NewElement("SCENE");
    s->SetAttribute("id", id);
    return s;
}

// The caller keeps responsibility for the element until a view places it: a refused one has to be
// deleted through the document that made it.
TiXmlElement* NewDevice(CMapDocument& doc, int id, int channel, int type)
{
    TiXmlElement* e = doc.Doc().NewElement("IDEV");
    e->SetAttribute("id", static_cast<unsigned>(id));
    e->SetAttribute("channel", channel);
    e->SetAttribute("channelType", type);
    return e;
}

}  // namespace

TEST(MapDocument, ScriptedEditIsWrittenAsExpectedAndXmllintAcceptsIt)
{
    MapFolder f;
    const int dev = f.Store().AddDevice("Gate", "10.0.0.7");
    f.MakeMapPicture(QStringLiteral("b.png"), 400, 300);
    f.MakeMapPicture(QStringLiteral("c.png"), 300, 200);

    CMapDocument doc;
    // A missing file is a normal start: the document still offers its picture and map sections,
    // which the calls below fill.
    EXPECT_EQ(CMapDocument::LoadResult::Missing, doc.Load(f.MapFile()));
    int counter = doc.Counter(CMapDocument::kFirstPictureCounter);
    EXPECT_EQ(10000, counter);
    TiXmlElement* a = doc.AddPicture(counter, QStringLiteral("A"), QStringLiteral("a.png"), QString());
    TiXmlElement* b = doc.AddPicture(counter, QStringLiteral("B"), QStringLiteral("b.png"), QStringLiteral("yard & gate"));
    // Removing A does not give its id back. The counter has reached 10002 by then, so C gets 10003
    // and no later picture can be mistaken for A. The pointer a is dead after this line.
    CMapDocument::RemoveElement(a);
    TiXmlElement* c = doc.AddPicture(counter, QStringLiteral("C"), QStringLiteral("c.png"), QString());
    EXPECT_EQ(10003, counter);
    ASSERT_EQ(10003, CMapDocument::Int(c, "id"));

    CMapView view(true, nullptr);
    // The view gets the document's own sections, not a copy, so accepted hot points are part of
    // the next save.
    view.SetMapData(doc.MapInfo(), doc.ImgInfo());
    ASSERT_TRUE(view.switchMapScene(NewScene(doc, 10002)));
    ASSERT_TRUE(view.switchMapScene(NewScene(doc, 10003)));
    ASSERT_EQ(10003, view.CurrentSceneId());

    // Each row says what is dropped, where, and whether map C takes it. The same device and
    // channel is refused a second time, but the alarm input with the same number counts as another
    // hot point.
    struct Drop { TiXmlElement* element; QPoint at; bool placed; const char* what; };
    const Drop onC[] = {
        {NewDevice(doc, dev, 0, 1), {10, 20}, true, "video channel 0"},
        {NewDevice(doc, dev, 0, 1), {30, 40}, false, "the same channel again"},
        {NewDevice(doc, dev, 0, 0), {50, 60}, true, "alarm input 0 of the same device"},
        {b, {70, 80}, true, "a link to picture B"},
        {c, {90, 100}, false, "a link to its own picture"},
    };
    for (const Drop& d : onC) {
        EXPECT_EQ(d.placed, view.AddHotPoint(d.element, d.at)) << d.what;
        // Only refused device elements are deleted. The picture rows pass b and c, the IMG entries
        // of the document itself, and deleting one would remove the picture from the file.
        if (!d.placed && QByteArray(d.element->Name()) == "IDEV")
            doc.Doc().DeleteNode(d.element);
    }
    ASSERT_TRUE(view.switchMapScene(NewScene(doc, 10002)));  // already built: only shown
    EXPECT_EQ(10002, view.CurrentSceneId());
    // C holds a link to B, so a link from B to C would close a circle and is refused.
    EXPECT_FALSE(view.AddHotPoint(c, 5, 5)) << "C links to B already: no link back";

    QString error;
    ASSERT_TRUE(doc.Save(&error)) << qPrintable(error);
    // Compared as a whole, so order, indentation and escaping count too. Refused drops leave no
    // trace, the SCENE of 10002 appears once and empty, and the ampersand in the description is
    // escaped.
    const QString expected = QStringLiteral(
        "<EMAPDATA>\n"
        "    <GlobalID id=\"10003\"/>\n"
        "    <IMGINFO>\n"
        "        <IMG id=\"10002\" name=\"B\" image=\"b.png\" desc=\"yard &amp; gate\" parentid=\"0\"/>\n"
        "        <IMG id=\"10003\" name=\"C\" image=\"c.png\" desc=\"\" parentid=\"0\"/>\n"
        "    </IMGINFO>\n"
        "    <MAPINFO>\n"
        "        <SCENE id=\"10002\"/>\n"
        "        <SCENE id=\"10003\">\n"
        "            <IDEV id=\"%1\" channel=\"0\" channelType=\"1\" posx=\"10\" posy=\"20\"/>\n"
        "            <IDEV id=\"%1\" channel=\"0\" channelType=\"0\" posx=\"50\" posy=\"60\"/>\n"
        "            <IIMG id=\"10002\" posx=\"70\" posy=\"80\" name=\"B\"/>\n"
        "        </SCENE>\n"
        "    </MAPINFO>\n"
        "</EMAPDATA>\n").arg(dev);
    EXPECT_EQ(expected, QString::fromUtf8(f.ReadMapInfo()));
    EXPECT_TRUE(emaptest::XmllintAccepts(f.MapFile()));
}

TEST(MapDocument, MissingPartsAreAddedAndWhatTheFileHadIsKept)
{
    struct Case { const char* text; int counter; const char* kept; };
    // Each row gives a file, the counter expected from it and a text that must survive the save.
    // In the last row GlobalID has no id: the counter falls back to 10000, and reading it must not
    // write an id into the file.
    const Case cases[] = {
        {"<EMAPDATA/>", 10000, "<EMAPDATA>"},
        {"<EMAPDATA><MAPINFO><SCENE id=\"4\"/></MAPINFO></EMAPDATA>", 10000, "<SCENE id=\"4\"/>"},
        {"<?xml version=\"1.0\"?>\n<!-- maps -->\n<EMAPDATA><GlobalID id=\"10007\"/></EMAPDATA>", 10007, "<!-- maps -->"},
        {"<EMAPDATA><GlobalID/><IMGINFO/><MAPINFO/></EMAPDATA>", 10000, "<GlobalID/>"},
    };
    for (const Case& c : cases) {
        MapFolder f;
        f.WriteMapInfo(c.text);
        CMapDocument doc;
        EXPECT_EQ(CMapDocument::LoadResult::Loaded, doc.Load(f.MapFile())) << c.text;
        EXPECT_NE(nullptr, doc.GlobalId()) << c.text;
        EXPECT_NE(nullptr, doc.ImgInfo()) << c.text;
        EXPECT_NE(nullptr, doc.MapInfo()) << c.text;
        // The value passed in is only the fallback; an id in the file wins, as 10007 does in the
        // third row.
        EXPECT_EQ(c.counter, doc.Counter(CMapDocument::kFirstPictureCounter)) << c.text;
        ASSERT_TRUE(doc.Save()) << c.text;
        EXPECT_TRUE(f.ReadMapInfo().contains(c.kept)) << c.text;
        EXPECT_TRUE(emaptest::XmllintAccepts(f.MapFile())) << c.text;
    }
}

TEST(MapDocument, BrokenFileIsKeptAsideAndNeverOverwritten)
{
    MapFolder f;
    const QByteArray broken("<EMAPDATA><IMGINFO><IMG id=\"10001\" name=\"Hall\"");
    f.WriteMapInfo(broken);

    // A reader that never saves leaves it where it is, and cannot save over it.
    CMapDocument viewer;
    // With false as second argument the file is not moved aside. Save must then refuse, or it
    // would replace content that nobody could read.
    EXPECT_EQ(CMapDocument::LoadResult::Unreadable, viewer.Load(f.MapFile(), false));
    EXPECT_FALSE(viewer.Save());
    EXPECT_EQ(broken, f.ReadMapInfo());

    CMapDocument editor;
    EXPECT_EQ(CMapDocument::LoadResult::SetAside, editor.Load(f.MapFile()));
    ASSERT_FALSE(editor.SetAsidePath().isEmpty());
    QFile aside(editor.SetAsidePath());
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(broken, aside.readAll());
    EXPECT_FALSE(QFileInfo::exists(f.MapFile()));
    EXPECT_NE(nullptr, editor.ImgInfo());
    // After setting the file aside the editor starts with an empty skeleton, so nothing half read
    // gets into the next save.
    EXPECT_EQ(nullptr, editor.ImgInfo()->FirstChildElement());

    ASSERT_TRUE(editor.Save());
    EXPECT_TRUE(emaptest::XmllintAccepts(f.MapFile()));
    // The same open file is read again from its start, to show that the save left the kept copy
    // alone.
    aside.seek(0);
    EXPECT_EQ(broken, aside.readAll());
}

TEST(MapDocument, SaveFailsWithoutTheFolderAndLeavesTheOldFileWhole)
{
    MapFolder f;
    CMapDocument doc;
    doc.Load(f.Scratch() + QStringLiteral("/gone/map.info"));
    QString error;
    EXPECT_FALSE(doc.Save(&error));
    EXPECT_FALSE(error.isEmpty());

    f.WriteMapInfo("<EMAPDATA><GlobalID id=\"10004\"/><IMGINFO/><MAPINFO/></EMAPDATA>");
    const QByteArray before = f.ReadMapInfo();
    CMapDocument other;
    other.Load(f.MapFile());
    // File and folder both lose their write permission, because a save that replaces the file
    // through a new one beside it depends on the folder's permission.
    QFile(f.MapFile()).setPermissions(QFileDevice::ReadOwner);
    QFile(f.Folder()).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    other.GlobalId()->SetAttribute("id", 10009);
    const bool saved = other.Save();
    // Restored before any check, so the file can be compared and the temporary folder can be
    // deleted at the end.
    QFile(f.Folder()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!saved)  // (running as root writes anyway; then the new text is whole)
        EXPECT_EQ(before, f.ReadMapInfo());
    else
        EXPECT_TRUE(f.ReadMapInfo().contains("10009"));
}

TEST(MapDocument, PictureNamesStayInsideTheMapFolder)
{
    MapFolder f;
    f.MakeMapPicture(QStringLiteral("ok.png"), 40, 30);
    // The picture outside really exists, so a refusal comes from the name and not from a missing
    // file.
    f.MakePicture(f.Scratch() + QStringLiteral("/outside.png"), 40, 30, Qt::red);
    struct Case { const char* image; bool loads; };
    const Case cases[] = {
        {"ok.png", true}, {"../outside.png", false}, {"/etc/passwd", false},
        {"sub/ok.png", false}, {"..", false}, {"", false}, {"..\\outside.png", false},
    };
    for (const Case& c : cases) {
        CMapScene scene(nullptr, false);
        // Loading and path lookup must agree on each name: a refused name gives no picture and an
        // empty path.
        EXPECT_EQ(c.loads, scene.LoadPicture(QString::fromUtf8(c.image)) != nullptr) << c.image;
        EXPECT_EQ(c.loads, !CMapDocument::PicturePath(QString::fromUtf8(c.image)).isEmpty()) << c.image;
    }
}

TEST(MapDocument, CopiedPictureNeverOverwritesAndReusesTheSameFile)
{
    MapFolder f;
    const QString srcDir = f.Scratch() + QStringLiteral("/src");
    const QString same = f.MakePicture(srcDir + QStringLiteral("/plan.png"), 60, 40, Qt::blue);
    // Same size and colour as the source drawn above, so both files hold the same bytes and the
    // first copy can reuse this one.
    f.MakeMapPicture(QStringLiteral("plan.png"), 60, 40, Qt::blue);  // the same bytes
    const QString other = f.MakePicture(srcDir + QStringLiteral("/b/plan.png"), 60, 40, Qt::green);
    const QString third = f.MakePicture(srcDir + QStringLiteral("/c/plan.png"), 60, 40, Qt::yellow);
    auto digest = [](const QString& path) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    };
    const QByteArray existing = digest(f.Folder() + QStringLiteral("/plan.png"));

    struct Case { QString source; const char* name; };
    // The order of the rows matters. The second row creates plan_1.png, the third finds both names
    // taken by other pictures and gets plan_2.png, and the last finds its own bytes in plan_1.png
    // again.
    const Case cases[] = {
        {same, "plan.png"},     // the same picture: reused
        {other, "plan_1.png"},  // another picture of that name: a free derived name
        {third, "plan_2.png"},
        {other, "plan_1.png"},  // and that one is reused too
    };
    for (const Case& c : cases) {
        QString error;
        const QString stored = CMapDocument::CopyPictureIn(c.source, f.Folder(), &error);
        EXPECT_EQ(QString::fromLatin1(c.name), stored) << qPrintable(c.source) << qPrintable(error);
        EXPECT_EQ(digest(c.source), digest(f.Folder() + QLatin1Char('/') + stored));
    }
    EXPECT_EQ(existing, digest(f.Folder() + QStringLiteral("/plan.png")));

    QString error;
    // A missing source gives an empty name together with an error text, which is how callers tell
    // failure from a stored picture.
    EXPECT_TRUE(CMapDocument::CopyPictureIn(srcDir + QStringLiteral("/none.png"), f.Folder(), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}
