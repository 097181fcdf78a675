// Split layouts: folders, built-in table, layout <-> mesh, previews, translation, and the
// SplitInfo.xml store with its bad files.
#include "VistrelTestTree.h"

#include "vistrel/XMLSplitInfo.h"

#include <QDir>
#include <QPixmap>

namespace {

// Window counts by table index. The index is one less than the NID in SplitInfo.xml, so index 3 (8
// windows) is saved as NID 4.
const int kCounts[kSplitLayoutCount] = {1, 4, 6, 8, 9, 16, 25, 36, 49, 64};

// Lists copies that were moved aside. The pattern needs a dot and more text after "xml", so the
// live SplitInfo.xml does not match.
QStringList AsideFiles(const VistrelTree& tree)
{
    return QDir(tree.Path("Organization")).entryList({"SplitInfo.xml.*"}, QDir::Files);
}

}  // namespace

TEST(SplitConfigFolders, ResolvedFromTheProgramFolderByStyle)
{
    struct Case { int style; const char* skin; };
    // Each pass builds its own tree and drops it at the end, so the second style is checked
    // against a new set of folders.
    for (const Case c : {Case{1, "ResourcesBlank"}, Case{2, "ResourcesWhite"}})
    {
        VistrelTree tree(c.style);
        CSplitConfig* cfg = CSplitConfig::Instance();
        EXPECT_EQ(cfg->m_nStyle, c.style);
        EXPECT_EQ(cfg->m_strResourcePath, QDir(tree.Path(c.skin)).absolutePath());
        EXPECT_EQ(cfg->m_strQssPath, QDir(tree.Path(QString(c.skin) + "/Qss")).absolutePath());
        EXPECT_EQ(cfg->m_strOrgPath, QDir(tree.Path("Organization")).absolutePath());
        EXPECT_EQ(cfg->m_strSplitFile, cfg->m_strOrgPath + "/SplitInfo.xml");
        // A QSize is invalid while either side is negative. Here it shows that no preview size has
        // been set yet; a test that draws previews has to set one itself.
        EXPECT_FALSE(cfg->m_PreviewSize.isValid());
    }
}

// With no Organization folder m_strOrgPath is empty, and "" + "/SplitInfo.xml" is a path at the
// root of the disk. Loading and saving both have to cope with that path.
TEST(SplitConfigFolders, MissingFoldersLeaveEmptyPathsAndPathsBuiltOnThemStartAtRoot)
{
    VistrelTree tree(2, false);
    CSplitConfig* cfg = CSplitConfig::Instance();
    EXPECT_TRUE(cfg->m_strOrgPath.isEmpty());
    EXPECT_TRUE(cfg->m_strQssPath.isEmpty());
    EXPECT_EQ(cfg->m_strSplitFile, QString("/SplitInfo.xml"));
    CSplitConfig::Instance()->LoadLayouts();  // no file to read: built-ins
    EXPECT_EQ(cfg->m_NormalLayouts[0].count, 1);
    // The machine running the test may already have such a file, so the check compares before and
    // after instead of demanding that none exists.
    const bool rootHadOne = QFile::exists("/SplitInfo.xml");
    EXPECT_FALSE(XMLSplitInfo::Save()) << "nothing is written at the root";
    EXPECT_EQ(QFile::exists("/SplitInfo.xml"), rootHadOne);
}

// Styles 1 and 2 have skins, 7 has none. Just the two known endings are ruled out; the exact path
// for an unknown style is left open.
TEST(SplitConfigFolders, UnknownStyleNamesNoSkin)
{
    VistrelTree tree(7);
    CSplitConfig* cfg = CSplitConfig::Instance();
    EXPECT_EQ(cfg->m_nStyle, 7);
    EXPECT_FALSE(cfg->m_strResourcePath.endsWith("ResourcesWhite"));
    EXPECT_FALSE(cfg->m_strResourcePath.endsWith("ResourcesBlank"));
}

TEST(SplitLayouts, WithoutAFileTheBuiltInsFillBothKinds)
{
    VistrelTree tree;
    CSplitConfig* cfg = CSplitConfig::Instance();
    cfg->LoadLayouts();
    // A window is {x1, y1, x2, y2}, where x counts rows, y counts columns and the end is
    // exclusive. {0, 0, 4, 4} is the large window over rows 0-3 and columns 0-3 of a 6 x 6 grid;
    // the five others are 2 x 2 and lie to its right and below it.
    const QVector<SplitWndRect> six = {{0, 0, 4, 4}, {0, 4, 2, 6}, {2, 4, 4, 6}, {4, 0, 6, 2}, {4, 2, 6, 4}, {4, 4, 6, 6}};
    EXPECT_EQ(cfg->m_NormalLayouts[2].rects, six);
    EXPECT_EQ(cfg->m_CustomLayouts[2].rects, six);
    for (int i = 0; i < kSplitLayoutCount; ++i)
    {
        const SplitLayout& l = cfg->m_NormalLayouts[i];
        EXPECT_EQ(l.count, kCounts[i]) << i;
        EXPECT_EQ(l.rects.size(), kCounts[i]) << i;
        EXPECT_EQ(cfg->m_CustomLayouts[i], l) << i;
        // windows tile the grid exactly
        int area = 0;
        // For the six-window layout the sum is 16 + 5 * 4 = 36, which is 6 rows times 6 columns.
        for (const SplitWndRect& r : l.rects)
            area += (r.x2 - r.x1) * (r.y2 - r.y1);
        EXPECT_EQ(area, l.rows * l.cols) << i;
    }
    // Index 5 is the 4 x 4 grid. Its second window is row 0, column 1; column-first order would
    // give {1, 0, 2, 1} instead.
    EXPECT_EQ(cfg->m_NormalLayouts[5].rects[1], (SplitWndRect{0, 1, 1, 2}));  // row order
    EXPECT_EQ(cfg->m_NormalLayouts[9].rows, 8);
    EXPECT_TRUE(AsideFiles(tree).isEmpty());
}

TEST(SplitLayouts, MeshRoundTripGivesTheSameWindowsInOrder)
{
    // BuiltInLayouts, LayoutToMesh and MeshToLayout are static and work on their arguments, so
    // this test sets up no tree.
    const QVector<SplitLayout> built = CSplitConfig::BuiltInLayouts();
    for (int i = 0; i < built.size(); ++i)
    {
        SplitGrid mesh;
        CSplitConfig::LayoutToMesh(built[i], mesh);
        // The mesh has two points per grid cell in each direction: grid line k lies at index 2k
        // and the odd indices lie between lines. The far corner of an 8 x 8 layout is therefore
        // points[16][16]. Both outer corners must hold 2.
        EXPECT_EQ(mesh.points[0][0], 2) << i;
        EXPECT_EQ(mesh.points[2 * built[i].rows][2 * built[i].cols], 2) << i;
        SplitLayout back;
        CSplitConfig::MeshToLayout(mesh, back);
        // The order of the windows matters as well as their shape, because a window's position in
        // the list is its place in the layout. The way back must list them as the built-in table
        // does, large window first in the six-window case.
        EXPECT_EQ(back, built[i]) << "layout " << i;
    }
}

// Four 3 x 3 windows on a 6 x 6 grid give mesh indices 0 to 12, with the middle lines at index 6.
// Clearing points 1 to 5 of column 6 opens the side between the two upper windows; its end points
// 0 and 6 stay because the top border and the horizontal middle line use them too.
TEST(SplitLayouts, AMissingSideGivesNoWindow)
{
    SplitGrid mesh;
    CSplitConfig::LayoutToMesh(CSplitConfig::BuiltInLayouts()[1], mesh);  // four 3x3 windows
    // Remove the inner part of the top-left window's right side (column line 3, rows 0..3).
    for (int i = 1; i < 6; ++i)
        mesh.points[i][6] = 0;
    // The arguments are start row, start column, end row and end column in mesh points, not grid
    // cells. (0, 6) to (6, 6) is the side just opened, and (0, 0) to (0, 12) is the untouched top
    // border.
    EXPECT_FALSE(CSplitConfig::EdgeComplete(mesh, 0, 6, 6, 6));
    EXPECT_TRUE(CSplitConfig::EdgeComplete(mesh, 0, 0, 0, 12));
    SplitLayout back;
    CSplitConfig::MeshToLayout(mesh, back);
    for (const SplitWndRect& r : back.rects)
        EXPECT_FALSE(r == (SplitWndRect{0, 0, 3, 3}));
    EXPECT_EQ(back.count, back.rects.size());
    // The opened side was also the left side of {0, 3, 3, 6}, so more than one window can be lost.
    // The test sets an upper bound and does not fix the number.
    EXPECT_LT(back.count, 4);
}

TEST(SplitLayouts, PreviewsDrawOnlyInnerLines)
{
    VistrelTree tree;
    CSplitConfig* cfg = CSplitConfig::Instance();
    // The table is filled directly, so the preview does not depend on a SplitInfo.xml.
    cfg->FillBuiltInLayouts();
    cfg->m_PreviewSize = QSize(40, 40);
    const QColor bg("#5c6576");
    const QColor line("#eeeeee");
    // Index 0 is the single window. It has no inner lines, so each pixel of the picture must be
    // background.
    const QImage one = cfg->DrawPreview(false, 0, bg.name(), line.name()).toImage();
    ASSERT_EQ(one.size(), QSize(40, 40));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(QColor(one.pixel(x, y)), bg) << x << "," << y;

    const QImage sixteen = cfg->DrawPreview(false, 5, bg.name(), line.name()).toImage();
    auto isLine = [&](int x, int y) { return QColor(sixteen.pixel(x, y)) == line; };
    // Index 5 has four rows and four columns, so on 40 pixels a cell is 40 / 4 = 10 wide and the
    // inner lines fall at 10, 20 and 30. Each is followed over its full length, crossings
    // included.
    for (int k : {10, 20, 30})
        for (int t = 0; t < 40; ++t)
        {
            EXPECT_TRUE(isLine(k, t)) << "vertical " << k << " at " << t;
            EXPECT_TRUE(isLine(t, k)) << "horizontal " << k << " at " << t;
        }
    // The border points are taken at 5, halfway between lines. At (0, 10) a horizontal line does
    // reach the edge, and the check would fail for the wrong reason.
    EXPECT_FALSE(isLine(0, 5));   // no outer border
    EXPECT_FALSE(isLine(5, 0));
    EXPECT_FALSE(isLine(5, 5));
}

TEST(SplitLayouts, StripFrameCutsOneOfEqualFrames)
{
    VistrelTree tree;
    QImage strip(30, 5, QImage::Format_RGB32);
    // Three frames of 30 / 3 = 10 pixels: red in x 0-9, green in 10-19, blue in 20-29. PNG keeps
    // colours exactly, so the frame cut out can be compared without tolerance.
    for (int x = 0; x < 30; ++x)
        for (int y = 0; y < 5; ++y)
            strip.setPixel(x, y, x < 10 ? qRgb(255, 0, 0) : x < 20 ? qRgb(0, 255, 0) : qRgb(0, 0, 255));
    ASSERT_TRUE(strip.save(tree.Path("strip.png")));
    // The arguments are the number of frames and the zero-based frame index, so this takes the
    // green one.
    const QImage mid = CSplitConfig::StripFrame(tree.Path("strip.png"), 3, 1).toImage();
    EXPECT_EQ(mid.size(), QSize(10, 5));
    EXPECT_EQ(QColor(mid.pixel(0, 0)), QColor(0, 255, 0));
    // The last pixel of the cut is x = 19 of the strip. One column too far would show blue.
    EXPECT_EQ(QColor(mid.pixel(9, 4)), QColor(0, 255, 0));
    EXPECT_TRUE(CSplitConfig::StripFrame(QString(), 3, 1).isNull());
    // Zero frames leave no frame width to work out; the answer is a null pixmap, as for an empty
    // path.
    EXPECT_TRUE(CSplitConfig::StripFrame(tree.Path("strip.png"), 0, 0).isNull());
}

TEST(SplitTranslation, FirstDictionaryPathWinsAndMissingKeysStayAsThey)
{
    VistrelTree tree;
    // This lookup happens before a dictionary is loaded and must not fix the result: the load
    // below still takes effect for the same key.
    EXPECT_EQ(TranslateText("Vistrel.Normal Split"), QString("Vistrel.Normal Split"));  // no dictionary
    // A key with an empty value counts as missing, so the caller gets the key back and not a blank
    // text.
    tree.Write("one.ini", "[String]\nVistrel.Normal Split=Standard\nVistrel.Empty=\n");
    tree.Write("two.ini", "[String]\nVistrel.Normal Split=Other\n");
    CSplitConfig::Instance()->LoadLanguageDictionary(tree.Path("one.ini"));
    // The second path is ignored, not merged: "Other" must not replace "Standard".
    CSplitConfig::Instance()->LoadLanguageDictionary(tree.Path("two.ini"));
    EXPECT_EQ(TranslateText("Vistrel.Normal Split"), QString("Standard"));
    EXPECT_EQ(TranslateText("Vistrel.Empty"), QString("Vistrel.Empty"));
    EXPECT_EQ(TranslateText("Vistrel.Missing"), QString("Vistrel.Missing"));
}

TEST(SplitInfoFile, RoundTripKeepsTwentyLayoutsAndWritesTheFormat)
{
    VistrelTree tree;
    CSplitConfig* cfg = CSplitConfig::Instance();
    cfg->FillBuiltInLayouts();
    // Changing one custom layout makes the two tables differ at index 3. A writer or reader that
    // mixed up the two sections would show there.
    cfg->m_CustomLayouts[3] = SplitLayout{2, 3, 2, {{0, 0, 2, 2}, {0, 2, 2, 3}}};
    // Copies are kept by value because Activate() below replaces the configuration object. After
    // that cfg must not be used, which is why the last loop asks for Instance() again.
    SplitLayout saved[2][kSplitLayoutCount];
    for (int i = 0; i < kSplitLayoutCount; ++i)
    {
        saved[0][i] = cfg->m_NormalLayouts[i];
        saved[1][i] = cfg->m_CustomLayouts[i];
    }
    ASSERT_TRUE(XMLSplitInfo::Save());
    QFile f(cfg->m_strSplitFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
    // The count on a section is the number of layouts in it, while the count on a Split is its
    // number of windows.
    EXPECT_TRUE(text.contains("<NormalSplit count=\"10\">"));
    EXPECT_TRUE(text.contains("<CustoSplit count=\"10\">"));
    // These checks fix the exact text, including the order of the attributes and the spelling
    // CustoSplit. Split NIDs start at 1 but Wnd IDs start at 0, so the second window has ID 1 and
    // the last of 64 has ID 63.
    EXPECT_TRUE(text.contains("<Split NID=\"4\" row=\"2\" col=\"3\" count=\"2\">"));
    EXPECT_TRUE(text.contains("<Wnd ID=\"1\" x1=\"0\" y1=\"2\" x2=\"2\" y2=\"3\"/>"));
    EXPECT_TRUE(text.contains("<Wnd ID=\"63\""));

    tree.Activate();  // a new resource object with empty layouts
    CSplitConfig::Instance()->LoadLayouts();
    for (int i = 0; i < kSplitLayoutCount; ++i)
    {
        EXPECT_EQ(CSplitConfig::Instance()->m_NormalLayouts[i], saved[0][i]) << i;
        EXPECT_EQ(CSplitConfig::Instance()->m_CustomLayouts[i], saved[1][i]) << i;
    }
}

TEST(SplitInfoFile, WindowsTakeThePositionsOfTheirDocumentOrder)
{
    VistrelTree tree;
    // The right-hand window stands first in the file and must stay first after loading: the reader
    // does not sort windows by their coordinates. The empty custom section is accepted, although
    // its count says 10.
    QByteArray xml = "<?xml version=\"1.0\"?><SplitInfo><NormalSplit count=\"10\">"
                     "<Split NID=\"2\" row=\"1\" col=\"2\" count=\"2\">"
                     "<Wnd ID=\"0\" x1=\"0\" y1=\"1\" x2=\"1\" y2=\"2\"/><Wnd ID=\"1\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"/>"
                     "</Split></NormalSplit><CustoSplit count=\"10\"/></SplitInfo>";
    tree.Write("Organization/SplitInfo.xml", xml);
    CSplitConfig* cfg = CSplitConfig::Instance();
    // Load() overwrites just the layouts the file names, so the table is filled first. Otherwise
    // index 0 would have nothing to keep.
    cfg->FillBuiltInLayouts();
    EXPECT_EQ(XMLSplitInfo::Load(), 1);
    EXPECT_EQ(cfg->m_NormalLayouts[1].rects, (QVector<SplitWndRect>{{0, 1, 1, 2}, {0, 0, 1, 1}}));
    EXPECT_EQ(cfg->m_NormalLayouts[0].count, 1);  // NIDs not in the file keep what they held
}

TEST(SplitInfoFile, AFileWithFewLayoutsFillsTheRestAndIsSavedInAFormItReadsBack)
{
    // Three normal layouts and the operator's two custom ones: the rest take the built-in
    // layouts, and what is saved loads again whole, custom layouts included.
    VistrelTree tree;
    // The Wnd elements carry no ID here, so the reader must do without it. NID 5 has two windows
    // where the built-in layout has nine: a layout's count need not match the built-in one.
    const QByteArray xml = "<?xml version=\"1.0\"?><SplitInfo><NormalSplit count=\"3\">"
                           "<Split NID=\"1\" row=\"1\" col=\"1\" count=\"1\"><Wnd x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"/></Split>"
                           "<Split NID=\"2\" row=\"1\" col=\"2\" count=\"2\"><Wnd x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"/>"
                           "<Wnd x1=\"0\" y1=\"1\" x2=\"1\" y2=\"2\"/></Split>"
                           "<Split NID=\"5\" row=\"2\" col=\"1\" count=\"2\"><Wnd x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"/>"
                           "<Wnd x1=\"1\" y1=\"0\" x2=\"2\" y2=\"1\"/></Split>"
                           "</NormalSplit><CustoSplit count=\"2\">"
                           "<Split NID=\"1\" row=\"2\" col=\"3\" count=\"2\"><Wnd x1=\"0\" y1=\"0\" x2=\"2\" y2=\"2\"/>"
                           "<Wnd x1=\"0\" y1=\"2\" x2=\"2\" y2=\"3\"/></Split>"
                           "<Split NID=\"7\" row=\"1\" col=\"3\" count=\"1\"><Wnd x1=\"0\" y1=\"0\" x2=\"1\" y2=\"3\"/></Split>"
                           "</CustoSplit></SplitInfo>";
    tree.Write("Organization/SplitInfo.xml", xml);
    const QVector<SplitLayout> built = CSplitConfig::BuiltInLayouts();
    const SplitLayout custom1{2, 3, 2, {{0, 0, 2, 2}, {0, 2, 2, 3}}};
    const SplitLayout custom7{1, 3, 1, {{0, 0, 1, 3}}};
    // The lambda asks for Instance() on each call, because Activate() replaces the object between
    // the two checks.
    auto check = [&](const char* when) {
        CSplitConfig* cfg = CSplitConfig::Instance();
        for (int i = 0; i < kSplitLayoutCount; ++i)
        {
            EXPECT_GT(cfg->m_NormalLayouts[i].count, 0) << when << " normal " << i;
            EXPECT_GT(cfg->m_CustomLayouts[i].count, 0) << when << " custom " << i;
        }
        EXPECT_EQ(cfg->m_NormalLayouts[1], (SplitLayout{1, 2, 2, {{0, 0, 1, 1}, {0, 1, 1, 2}}})) << when;
        EXPECT_EQ(cfg->m_NormalLayouts[3], built[3]) << when;
        EXPECT_EQ(cfg->m_CustomLayouts[0], custom1) << when;
        EXPECT_EQ(cfg->m_CustomLayouts[6], custom7) << when;
        EXPECT_EQ(cfg->m_CustomLayouts[9], built[9]) << when;
    };
    // LoadLayouts() is used here, not Load(), because it also fills the places the file leaves out
    // with built-in layouts.
    CSplitConfig::Instance()->LoadLayouts();
    check("first load");
    ASSERT_TRUE(XMLSplitInfo::Save());

    tree.Activate();  // the next start: a new table, the file as saved
    // Load() alone does no filling and the new table starts empty. If all twenty layouts are
    // present now, the saved file itself held all of them.
    EXPECT_EQ(XMLSplitInfo::Load(), 1);
    check("after the save");
    EXPECT_TRUE(AsideFiles(tree).isEmpty()) << AsideFiles(tree).join(' ').toStdString();

    // A layout in the table that the reader would refuse is written as the built-in one.
    CSplitConfig::Instance()->m_CustomLayouts[4] = SplitLayout{0, 0, 3, {}};
    ASSERT_TRUE(XMLSplitInfo::Save());
    tree.Activate();
    EXPECT_EQ(XMLSplitInfo::Load(), 1);
    // The table held three windows on a grid of 0 rows with no rectangles. Replacing just that
    // layout keeps the file loadable, and custom layout 0 beside it survives.
    EXPECT_EQ(CSplitConfig::Instance()->m_CustomLayouts[4], built[4]);
    EXPECT_EQ(CSplitConfig::Instance()->m_CustomLayouts[0], custom1);
    EXPECT_TRUE(AsideFiles(tree).isEmpty());
}

TEST(SplitInfoFile, BadFilesGiveBuiltInsAndAreKeptAside)
{
    const QByteArray head = "<?xml version=\"1.0\"?>";
    // This layout is valid on its own, so the case without a custom section fails for the missing
    // section and nothing else.
    const QByteArray split = "<Split NID=\"1\" row=\"1\" col=\"1\" count=\"1\"><Wnd ID=\"0\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"/></Split>";
    struct Case { const char* name; QByteArray xml; int result; };
    // Load() gives 0 for text that does not parse or a missing section, -201 for a wrong root,
    // -401 for a missing attribute and kBadLayout for values that cannot be used. Examples of the
    // last: x2 = 2 on a grid of one row, x1 = x2 = 1 for an empty window, or a count of 3 with one
    // Wnd.
    const Case cases[] = {
        {"not XML", "<SplitInfo><NormalSplit>", 0},
        {"no root", head + "<Other/>", -201},
        {"no custom section", head + "<SplitInfo><NormalSplit count=\"10\">" + split + "</NormalSplit></SplitInfo>", 0},
        {"no y2", head + "<SplitInfo><NormalSplit><Split NID=\"1\" row=\"1\" col=\"1\" count=\"1\"><Wnd x1=\"0\" y1=\"0\" x2=\"1\"/></Split></NormalSplit><CustoSplit/></SplitInfo>", -401},
        {"no NID", head + "<SplitInfo><NormalSplit><Split row=\"1\" col=\"1\" count=\"0\"/></NormalSplit><CustoSplit/></SplitInfo>", -401},
        {"NID 11", head + "<SplitInfo><NormalSplit><Split NID=\"11\" row=\"1\" col=\"1\" count=\"0\"/></NormalSplit><CustoSplit/></SplitInfo>", XMLSplitInfo::kBadLayout},
        {"rows 9", head + "<SplitInfo><NormalSplit><Split NID=\"1\" row=\"9\" col=\"1\" count=\"0\"/></NormalSplit><CustoSplit/></SplitInfo>", XMLSplitInfo::kBadLayout},
        {"count mismatch", head + "<SplitInfo><NormalSplit><Split NID=\"1\" row=\"1\" col=\"1\" count=\"3\"><Wnd x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"/></Split></NormalSplit><CustoSplit/></SplitInfo>", XMLSplitInfo::kBadLayout},
        {"window leaves grid", head + "<SplitInfo><NormalSplit><Split NID=\"1\" row=\"1\" col=\"1\" count=\"1\"><Wnd x1=\"0\" y1=\"0\" x2=\"2\" y2=\"1\"/></Split></NormalSplit><CustoSplit/></SplitInfo>", XMLSplitInfo::kBadLayout},
        {"empty window", head + "<SplitInfo><NormalSplit><Split NID=\"1\" row=\"2\" col=\"2\" count=\"1\"><Wnd x1=\"1\" y1=\"0\" x2=\"1\" y2=\"1\"/></Split></NormalSplit><CustoSplit/></SplitInfo>", XMLSplitInfo::kBadLayout},
    };
    const QVector<SplitLayout> built = CSplitConfig::BuiltInLayouts();
    for (const Case& c : cases)
    {
        // A new tree for each case, so the one file moved aside must come from this case.
        VistrelTree tree;
        tree.Write("Organization/SplitInfo.xml", c.xml);
        CSplitConfig* cfg = CSplitConfig::Instance();
        EXPECT_EQ(XMLSplitInfo::Load(), c.result) << c.name;
        EXPECT_FALSE(QFile::exists(cfg->m_strSplitFile)) << c.name << ": moved aside";
        const QStringList aside = AsideFiles(tree);
        // This has to stop the test, because aside.first() below needs an entry.
        ASSERT_EQ(aside.size(), 1) << c.name;
        QFile kept(tree.Path("Organization/" + aside.first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.xml) << c.name << ": kept whole";

        // Load() has moved the bad file away, so it is written again; otherwise LoadLayouts()
        // would just find no file.
        tree.Write("Organization/SplitInfo.xml", c.xml);
        cfg->LoadLayouts();
        for (int i = 0; i < kSplitLayoutCount; ++i)
        {
            EXPECT_EQ(cfg->m_NormalLayouts[i], built[i]) << c.name << " " << i;
            // Several cases have a fault in the normal section alone, yet both tables must be
            // built-in: a bad file is not used in part.
            EXPECT_EQ(cfg->m_CustomLayouts[i], built[i]) << c.name << " " << i;
        }
    }
}
