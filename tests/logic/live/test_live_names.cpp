// Names of local record files and snapshots: the documented shapes, and names made from hostile
// or overlong device names that must stay inside their folder and within 255 bytes.

#include "LiveCommon.h"

#include "logic/LiveFileNames.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace livenames;
using livetest::LocalTime;

namespace {

// Pins down the names built by the livenames functions by comparing them with literal strings.
// Device text is cleaned by SanitizePart, the record and snapshot builders put it between index,
// channel and time, and ConfinedPath joins a finished name to its folder or returns an empty
// string as refusal. The cases need no files on disk, since only strings are compared.
TEST(LiveNamesTest, PartsKeepOnlySafeCharacters)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Gate", "Gate"},
        {"Front door (2)", "Front door (2)"},
        {"a/b", "a_b"},
        {"../x", "_x"},
        {"..", ""},
        {"a..b", "a.b"},
        {"a\\b:c*?\"<>|", "a_b_c______"},
        {"tab\there", "tab_here"},
        {" .hidden. ", "hidden"},
        {"\xe5\x8d\x97\xe9\x97\xa8", "\xe5\x8d\x97\xe9\x97\xa8"},  // letters of any script stay
    };
    for (const Case& c : cases)
        EXPECT_EQ(SanitizePart(QString::fromUtf8(c.in)).toUtf8().toStdString(), c.out) << c.in;
}

TEST(LiveNamesTest, RecordAndSnapshotNamesHaveTheirDocumentedShape)
{
    const time_t t = LocalTime(2024, 1, 1, 12, 0, 0);
    // The channel argument counts from 0 but the name counts from 1, so 0 gives _1 and 9 gives
    // _10. The leading number is padded to two digits: 3 becomes 03.
    EXPECT_EQ(RecordFileName("/rec", 3, "Gate", 0, t, ".h264").toStdString(), "03_Gate_1_20240101_120000.h264");
    EXPECT_EQ(RecordFileName("/rec", 15, "Gate", 9, t, ".avi").toStdString(), "15_Gate_10_20240101_120000.avi");
    EXPECT_EQ(SnapshotFileName("/pic", "RealCapture", "Gate", 0, t, ".jpg").toStdString(),
              "[RealCapture][Gate_1]20240101_120000.jpg");

    // Format 7 shows the fallback: without H.265 it gets .h264 and reports 7 back unchanged, with
    // H.265 it gets .h265 and reports 0.
    struct Ext {
        int format;
        bool h265;
        const char* ext;
        int type;
    } exts[] = {{0, false, ".h264", 0}, {0, true, ".h265", 0}, {1, true, ".avi", 1},
                {2, true, ".mp4", 2},   {7, false, ".h264", 7}, {7, true, ".h265", 0}};
    for (const Ext& e : exts) {
        // No row expects -5, so a call that leaves the type unwritten fails the check.
        int type = -5;
        EXPECT_EQ(RecordExtension(e.format, e.h265, &type).toStdString(), e.ext) << e.format << e.h265;
        EXPECT_EQ(type, e.type) << e.format << e.h265;
    }
}

TEST(LiveNamesTest, HostileAndOverlongNamesStayInsideTheirFolder)
{
    const time_t t = LocalTime(2024, 1, 1, 12, 0, 0);
    const QString folder = "/data/rec";
    const QString name = RecordFileName(folder, 0, "../../etc/passwd", 0, t, ".h264");
    EXPECT_FALSE(name.contains('/'));
    EXPECT_EQ(ConfinedPath(folder, name), folder + "/" + name);

    // An overlong device name is cut so that the path fits 255 bytes; the tail stays whole.
    const QString longName = RecordFileName(folder, 0, QString(400, QChar(0x00e9)), 0, t, ".h264");
    const QString path = ConfinedPath(folder, longName);
    // An empty path would pass the length check below, so it has to be ruled out first.
    ASSERT_FALSE(path.isEmpty());
    // The limit counts UTF-8 bytes, not characters: 400 letters of U+00E9 take 800 bytes.
    EXPECT_LE(path.toUtf8().size(), kMaxPathBytes);
    EXPECT_TRUE(longName.endsWith("_1_20240101_120000.h264"));
    const QString longSnap = SnapshotFileName("/pic", "RealCapture", QString(400, 'x'), 2, t, ".bmp");
    EXPECT_LE(("/pic/" + longSnap).toUtf8().size(), kMaxPathBytes);
    EXPECT_TRUE(longSnap.endsWith("_3]20240101_120000.bmp"));

    // A folder that leaves no room for a name gives no name at all.
    EXPECT_TRUE(RecordFileName("/" + QString(250, 'f'), 0, "Gate", 0, t, ".h264").isEmpty());

    // An empty path means refused. Dots in the folder are resolved, while a name holding a slash
    // is refused even when it would stay below the folder.
    struct Confine {
        const char* folder;
        const char* name;
        const char* path;
    } confines[] = {
        {"/pic", "a.jpg", "/pic/a.jpg"}, {"/pic/", "a.jpg", "/pic/a.jpg"}, {"/pic/x/..", "a.jpg", "/pic/a.jpg"},
        {"/pic", "../a.jpg", ""},        {"/pic", "..", ""},              {"/pic", "b/a.jpg", ""},
        {"", "a.jpg", ""},               {"/pic", "", ""},
    };
    for (const Confine& c : confines)
        EXPECT_EQ(ConfinedPath(c.folder, c.name).toStdString(), c.path) << c.folder << " " << c.name;
}

}  // namespace
