/*
 * Covers two independent parts of the core: cutting and loading skin pictures, and deriving device
 * rights from channel rights. The cutting tests draw a strip whose colours encode position, so one
 * pixel tells where a frame began. The skin tests load the shipped resource folders or a small ini
 * file written on the spot. The rights tests fill the channel map by hand, call
 * BuildDeviceRightMap and read the device map it leaves behind.
 */
#include "core/SkinImages.h"
#include "core/UserRights.h"
#include "QtTestApp.h"
#include "TestSource.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include "TestPaths.h"

namespace {

// Only this file's runs set up the application (support/TestSource.h).
const auto* g_skinRightsEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

// A strip whose column x has red = x, so a frame shows where it was cut.
QString MakeStrip(const QTemporaryDir& dir, int w, int h)
{
    // Green holds y in the same way, for vertical cuts. Values wrap at 256, so a strip must stay
    // below that size for a colour to name one position. PNG is lossless, which keeps the values
    // exact.
    QImage img(w, h, QImage::Format_RGB32);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            img.setPixel(x, y, qRgb(x % 256, y % 256, 0));
    const QString path = dir.filePath("strip.png");
    img.save(path);
    return path;
}

TEST(CutPixmap, HorizontalFramesUseIntegerWidth)
{
    QTemporaryDir dir;
    const QString path = MakeStrip(dir, 130, 20);
    // The frame width is the integer quotient and the remainder is dropped: 130 / 4 = 32, so frame
    // 3 starts at 3 * 32 = 96 and the last two columns belong to no frame.
    struct Case { int count; int index; int width; int x0; } cases[] = {
        {4, 0, 32, 0}, {4, 3, 32, 96}, {1, 0, 130, 0}, {5, 2, 26, 52},
    };
    for (const Case& c : cases) {
        const QPixmap frame = CSkinImages::CutPixmapH(path, c.count, c.index);
        ASSERT_FALSE(frame.isNull());
        EXPECT_EQ(frame.width(), c.width);
        EXPECT_EQ(frame.height(), 20);
        EXPECT_EQ(qRed(frame.toImage().pixel(0, 0)), c.x0) << c.count << "/" << c.index;
    }
    // A count of zero or less, or an empty path, yields a null pixmap; the zero count must be
    // caught before the division.
    EXPECT_TRUE(CSkinImages::CutPixmapH(path, 0, 0).isNull());
    EXPECT_TRUE(CSkinImages::CutPixmapH(path, -2, 0).isNull());
    EXPECT_TRUE(CSkinImages::CutPixmapH(QString(), 4, 0).isNull());
}

TEST(CutPixmap, VerticalFramesStackDownwards)
{
    QTemporaryDir dir;
    const QString path = MakeStrip(dir, 10, 90);
    // 90 / 4 = 22 rows a frame, so frame 2 starts at row 44, which its green value shows.
    const QPixmap frame = CSkinImages::CutPixmapV(path, 4, 2);
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame.height(), 22);
    EXPECT_EQ(frame.width(), 10);
    EXPECT_EQ(qGreen(frame.toImage().pixel(0, 0)), 44);
}

TEST(SkinImages, ShippedSkinGivesEveryTreeIconAndTabPicture)
{
    for (const char* skin : {"ResourcesWhite", "ResourcesBlank"}) {
        const QString dir = testpaths::QStage("/") + skin;
        CSkinImages s;
        s.LoadSkinImages(dir);
        s.LoadPainterColors(dir + "/Qss");
        EXPECT_EQ(s.m_TreeIcons.size(), 14);
        // These are the pairs that must have an icon. There are fifteen of them against 14 loaded
        // entries, so the two counts need not match.
        const int set[][2] = {{0, 0}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {2, 2}, {2, 3}, {3, 0},
                              {3, 1}, {3, 2}, {3, 3}, {4, 0}, {4, 1}, {5, 0}, {5, 1}};
        for (const auto& kv : set)
            EXPECT_FALSE(s.GetTreeIcon(kv[0], kv[1]).isNull()) << skin << kv[0] << kv[1];
        EXPECT_TRUE(s.GetTreeIcon(0, 1).isNull());
        EXPECT_TRUE(s.GetTreeIcon(6, 0).isNull());
        EXPECT_TRUE(s.GetTreeIcon(9, 9).isNull());
        // Asserted rather than expected, because the loop below indexes up to this count.
        ASSERT_EQ(s.m_TabPixmaps.size(), CSkinImages::kTabPixmapCount);
        for (int i = 0; i < CSkinImages::kTabPixmapCount; ++i)
            EXPECT_FALSE(s.m_TabPixmaps[i].isNull()) << skin << " " << CSkinImages::TabPixmapFile(i);
        EXPECT_GT(s.m_nTabHeight, 0);
        EXPECT_EQ(s.m_nPTBFont[0], s.m_nPTBFont[2]);
    }
}

TEST(SkinImages, PainterColoursDefaultToZero)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("QPainterColor.ini"));
    f.open(QIODevice::WriteOnly);
    // Key numbers start at 1 and array indexes at 0, so PTBBG2 lands in m_nPTBBG[1]. The second
    // font colour has no key here and takes the first one's 51 instead of zero.
    f.write("[General]\nPTBQFont1=51\nPTBBG2=7\n");
    f.close();
    CSkinImages s;
    s.LoadPainterColors(dir.path());
    EXPECT_EQ(s.m_nPTBFont[0], 51);
    EXPECT_EQ(s.m_nPTBFont[1], 51);
    EXPECT_EQ(s.m_nPTBBG[0], 0);
    EXPECT_EQ(s.m_nPTBBG[1], 7);
    EXPECT_EQ(s.m_nTabTop, 0);
}

TEST(SkinImages, TabPixmapFitsAndPicksTheCaptionFont)
{
    const QString pic = testpaths::QStage("/ResourcesWhite/TabImages/title.png");
    const QPixmap p = CSkinImages::MakeTabPixmap(pic, "Live", 1);
    ASSERT_FALSE(p.isNull());
    EXPECT_LE(p.width(), 100);
    EXPECT_LE(p.height(), 64);
    EXPECT_EQ(CSkinImages::TabCaptionFont(1).family(), "Arial");
    EXPECT_EQ(CSkinImages::TabCaptionFont(0).family(), QString::fromUtf8("宋体"));
    EXPECT_EQ(CSkinImages::TabCaptionFont(0).pointSize(), 10);
    EXPECT_EQ(CSkinImages::GetTreeIconPath("/s", "Group"), "/s/TreeIcon/Group.png");
}

TEST(UserRights, DeviceMaskIsTheAndOfItsChannels)
{
    // Masks are decimal strings, and the device is the part before the last colon. 15 & 6 = 6 for
    // device 7; "nocolon" and ":3" both fall under the empty device, giving 12 & 10 = 8. The last
    // row needs unsigned 64-bit arithmetic, since its result is the top bit alone.
    struct Case {
        std::vector<std::pair<const char*, const char*>> channels;
        std::vector<std::pair<const char*, const char*>> devices;
    } cases[] = {
        {{{"7:0", "15"}, {"7:1", "6"}}, {{"7", "6"}}},
        {{{"7:0", "15"}, {"8:0", "1"}}, {{"7", "15"}, {"8", "1"}}},
        {{{"nocolon", "12"}, {":3", "10"}}, {{"", "8"}}},
        {{{"a:b:1", "18446744073709551615"}, {"a:b:2", "9223372036854775808"}},
         {{"a:b", "9223372036854775808"}}},
    };
    for (const Case& c : cases) {
        CUserRights r;
        r.m_strUserName = "operator";
        for (const auto& ch : c.channels)
            r.m_ChannelRights.insert(ch.first, ch.second);
        r.BuildDeviceRightMap();
        // The size check catches surplus devices, which the lookups below would not notice.
        ASSERT_EQ(r.m_DeviceRights.size(), int(c.devices.size()));
        for (const auto& d : c.devices)
            EXPECT_EQ(r.m_DeviceRights.value(d.first), d.second) << d.first;
    }
}

TEST(UserRights, SecondLoginDoesNotMixInTheFirstUsersRights)
{
    CUserRights r;
    r.m_strUserName = "first";
    r.m_ChannelRights.insert("7:0", "15");
    r.m_ChannelRights.insert("9:0", "3");
    r.BuildDeviceRightMap();
    EXPECT_EQ(r.m_DeviceRights.value("7"), "15");

    r.m_strUserName = "second";
    // Only the channel map is cleared here; dropping the old device entries is left to
    // BuildDeviceRightMap. Were the first user's 15 still mixed in, 15 & 16 would give 0 instead
    // of 16, and device 9 would remain.
    r.m_ChannelRights.clear();
    r.m_ChannelRights.insert("7:0", "16");
    r.BuildDeviceRightMap();
    EXPECT_EQ(r.m_DeviceRights.value("7"), "16");
    EXPECT_FALSE(r.m_DeviceRights.contains("9"));

    // The channel right for "7:0" is still present, yet for this user name the device map holds
    // just the one admin entry.
    r.m_strUserName = "admin";
    r.BuildDeviceRightMap();
    ASSERT_EQ(r.m_DeviceRights.size(), 1);
    EXPECT_EQ(r.m_DeviceRights.value("admin"), "admin");
}

} // namespace
