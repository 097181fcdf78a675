// Names of downloaded files: one table over the task kinds, adapter kinds, names, container
// settings and pictures, the confinement of hostile names, and the folder's creation.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "pages/playback/DownloadNames.h"

namespace {

// Reads the fields as local time, so the result depends on the zone in force when it is called.
// Under the fixture's EST5, 09:07:03 becomes the epoch second for 14:07:03 UTC. Qt's 64-bit
// seconds are narrowed to 32 bits, which holds for dates up to January 2038.
int32_t Local(int y, int mo, int d, int h, int mi, int s)
{
    return static_cast<int32_t>(QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toSecsSinceEpoch());
}

class DownloadNamesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // EST5 is five hours behind UTC with no daylight saving, so the expected names don't vary
        // with the machine's zone. The variable must be set before tzset(), which makes the C
        // library reread it, and before any call to Local().
        qputenv("TZ", "EST5");
        tzset();
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.path() + "/Remote";
    }

    QTemporaryDir m_dir;
    // A path below the temporary directory that SetUp() leaves uncreated, so a test can tell
    // whether building names touched the disk.
    QString m_folder;
};

struct NameCase
{
    // Printed when a check fails, as the rows share one loop and the line number alone would not
    // identify the row.
    const char* what;
    // 2 marks the "file" rows, named after the device; 3 marks the "time" rows, named after the
    // address and carrying an end time.
    int kind;
    // In file rows this picks the prefix: 3 gives "03_", 4 gives "04_", while 1 and 2 give
    // "00_01_" and "00_02_". Time rows start with "00_" whatever it is.
    int devFac;
    const char* devName;
    const char* address;
    // Zero-based, while names count from one: 11 becomes 12. Time rows pad to two digits, so 0
    // gives "01" there but "1" in file rows.
    int channel;
    // 1 gives .avi and 2 gives .mp4; 0 and the unlisted 9 give .h264. Adapter kind 4 overrides it
    // with .h264, and a picture in a file row overrides both with .jpg.
    int record;
    bool picture;
    const char* expected;
};

TEST_F(DownloadNamesTest, NamesFollowKindDeviceContainerAndPicture)
{
    const int32_t start = Local(2024, 3, 5, 9, 7, 3);
    const int32_t end = Local(2024, 3, 5, 9, 37, 3);
    const NameCase cases[] = {
        {"file, kind 3", 2, 3, "Gate", "10.0.0.5", 0, 1, false, "03_Gate_1_20240305_090703.avi"},
        {"file, another kind", 2, 1, "Gate", "10.0.0.5", 0, 1, false, "00_01_Gate_1_20240305_090703.avi"},
        {"file, kind 4 always raw", 2, 4, "Gate", "10.0.0.5", 0, 2, false, "04_Gate_1_20240305_090703.h264"},
        {"file, kind 4 slash", 2, 4, "a/b", "10.0.0.5", 0, 1, false, "04_a_b_1_20240305_090703.h264"},
        {"file, other kind slash stays in the folder", 2, 2, "a/b", "10.0.0.5", 0, 1, false,
         "00_02_a_b_1_20240305_090703.avi"},
        {"file, kind 4 empty name", 2, 4, "", "10.0.0.5", 0, 1, false, "04_10.0.0.5_1_20240305_090703.h264"},
        {"file, kind 3 empty name", 2, 3, "", "10.0.0.5", 0, 2, false, "03_10.0.0.5_1_20240305_090703.mp4"},
        {"file, other kind empty name", 2, 2, "", "10.0.0.5", 0, 0, false, "00_02_10.0.0.5_1_20240305_090703.h264"},
        {"file, record 0", 2, 3, "Gate", "x", 11, 0, false, "03_Gate_12_20240305_090703.h264"},
        {"file, record other", 2, 3, "Gate", "x", 0, 9, false, "03_Gate_1_20240305_090703.h264"},
        {"file, picture beats kind 4", 2, 4, "Gate", "x", 0, 2, true, "04_Gate_1_20240305_090703.jpg"},
        {"file, picture beats the setting", 2, 1, "Gate", "x", 0, 1, true, "00_01_Gate_1_20240305_090703.jpg"},
        {"file, Chinese name", 2, 3, "大门", "x", 0, 1, false, "03_大门_1_20240305_090703.avi"},
        {"time, address even with a name", 3, 3, "Gate", "10.0.0.5", 0, 2, false,
         "00_10.0.0.5_01_20240305_090703-093703.mp4"},
        {"time, empty name", 3, 2, "", "10.0.0.5", 11, 1, false, "00_10.0.0.5_12_20240305_090703-093703.avi"},
        {"time, kind 4 raw", 3, 4, "Gate", "10.0.0.5", 0, 1, false, "00_10.0.0.5_01_20240305_090703-093703.h264"},
        {"time, picture flag ignored", 3, 1, "Gate", "10.0.0.5", 0, 0, true,
         "00_10.0.0.5_01_20240305_090703-093703.h264"},
    };
    for (const NameCase& c : cases) {
        KX_Record_File_Info file;
        std::memset(&file, 0, sizeof file);
        file.StartTime = start;
        file.EndTime = end;
        file.PictureFlag = c.picture ? 1 : 0;
        downloadnames::Input in;
        in.kind = c.kind;
        in.channel = c.channel;
        in.startTime = start;
        in.endTime = end;
        // Only the address is passed, so the record has to outlive the Make() call.
        in.firstFile = &file;
        in.devName = QString::fromUtf8(c.devName);
        in.address = QString::fromUtf8(c.address);
        in.devFac = c.devFac;
        in.folder = m_folder;
        in.record = c.record;
        const downloadnames::Names n = downloadnames::Make(in);
        EXPECT_EQ(QString::fromUtf8(c.expected), n.name) << c.what;
        EXPECT_EQ(m_folder, n.folder) << c.what;
        EXPECT_EQ(m_folder + "/" + n.name, n.fullPath) << c.what;
        // Both kinds hand the full path to the request: the list finds the file there.
        EXPECT_EQ(n.fullPath, n.requestPath) << c.what;
    }
    EXPECT_FALSE(QDir(m_folder).exists());  // the names alone create nothing
}

TEST_F(DownloadNamesTest, ASpanPastMidnightWritesOnlyTheEndsTimeOfDay)
{
    downloadnames::Input in;
    in.kind = 3;
    in.address = "10.0.0.5";
    in.startTime = Local(2024, 3, 5, 23, 50, 0);
    // The end falls on the next day, yet the name carries one date, so its tail 001005 reads as
    // earlier than 235000.
    in.endTime = Local(2024, 3, 6, 0, 10, 5);
    in.folder = m_folder;
    EXPECT_EQ("00_10.0.0.5_01_20240305_235000-001005.h264", downloadnames::Make(in).name);
}

TEST_F(DownloadNamesTest, HostileNamesAndAddressesStayInsideTheFolder)
{
    // Mixes both separators, bare dots and an absolute path. ". ." has no adjacent dots as given,
    // so it matters if the space between them were dropped.
    const char* names[] = {"../x/y", "..", "a\\..\\b", "/etc/passwd", "..\\..\\win", ". .", "x/../../y"};
    for (int kind : {2, 3}) {
        for (int fac : {1, 3, 4}) {
            for (const char* hostile : names) {
                KX_Record_File_Info file;
                std::memset(&file, 0, sizeof file);
                downloadnames::Input in;
                in.kind = kind;
                in.firstFile = &file;
                in.devFac = fac;
                in.devName = hostile;
                // Both fields get the hostile text because file names use the device name and time
                // names use the address.
                in.address = hostile;
                in.folder = m_folder;
                const downloadnames::Names n = downloadnames::Make(in);
                const QString what = QStringLiteral("%1 %2 %3").arg(kind).arg(fac).arg(hostile);
                // Comes first because an empty path would make the checks below meaningless; a
                // failure here ends the whole test, not just this combination.
                ASSERT_FALSE(n.fullPath.isEmpty()) << qPrintable(what);
                EXPECT_FALSE(n.name.contains('/')) << qPrintable(what);
                EXPECT_FALSE(n.name.contains('\\')) << qPrintable(what);
                EXPECT_FALSE(n.name.contains("..")) << qPrintable(what);
                // Compares the parent directory as text, which works although the folder doesn't
                // exist. A separator surviving in the name would add a level and break the
                // equality.
                EXPECT_EQ(QDir(m_folder).absolutePath(), QFileInfo(n.fullPath).absolutePath()) << qPrintable(what);
            }
        }
    }
}

TEST_F(DownloadNamesTest, ANameThatCannotFitGivesNoPath)
{
    downloadnames::Input in;
    in.kind = 3;
    in.address = "10.0.0.5";
    // Each component stays below 255 characters, so it is the whole path that is too long: 240 for
    // the folder, 1 for the slash and 42 for the name make 283, before the temporary directory is
    // counted.
    in.folder = m_dir.path() + "/" + QString(240, 'f');
    const downloadnames::Names n = downloadnames::Make(in);
    EXPECT_TRUE(n.fullPath.isEmpty());
    EXPECT_TRUE(n.requestPath.isEmpty());
}

TEST_F(DownloadNamesTest, AMissingFolderIsCreatedWithItsParents)
{
    const QString deep = m_dir.path() + "/a/b/c";
    EXPECT_TRUE(downloadnames::CreateFolder(deep));
    EXPECT_TRUE(QFileInfo(deep).isDir());
    EXPECT_TRUE(downloadnames::CreateFolder(deep));  // already there
    // A regular file can't act as a parent directory, which forces creation to fail without
    // relying on permissions.
    QFile blocker(m_dir.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(downloadnames::CreateFolder(m_dir.path() + "/file/sub"));
    EXPECT_FALSE(downloadnames::CreateFolder(QString()));
}

}  // namespace
