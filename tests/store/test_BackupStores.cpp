// Backup plan stores (backup.xml and backupPeriod.xml): defaults, reading, writing, errors.
#include "store/XmlBackUpManager.h"
#include "store/XmlBackupPeriodTimeManager.h"

#include "StoreTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "TestPaths.h"

namespace {

// The trailing slash is part of the value because the tests append the bare file name to it.
const QString kData = testpaths::QData("/store/");

}  // namespace

TEST(BackupStore, MissingFileKeepsDefaultsAndSaveWritesThem)
{
    // A failed Load still has two effects that the rest of the test uses: the members hold their
    // defaults and the path is remembered. That is why Save, which takes no path, can create the
    // file afterwards.
    QTemporaryDir dir;
    const QString p = dir.filePath("backup.xml");
    CXmlBackUpManager m;
    EXPECT_EQ(m.Load(p.toUtf8()), -102);
    EXPECT_EQ(m.PacketTime, 15);
    EXPECT_EQ(m.Cover, 0);
    EXPECT_EQ(m.Linkpackettime, 1);
    EXPECT_EQ(m.Reservetime, 5);
    EXPECT_STREQ(m.name, "");
    ASSERT_EQ(m.Save(), 0);
    EXPECT_EQ(ReadAll(p), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BackupManager>\n"
                                     "    <Maininfo Name=\"\" PacketTime=\"15\" Cover=\"0\" Reservetime=\"5\" "
                                     "Linkpackettime=\"1\"/>\n</BackupManager>\n"));
    // With no path ever given, both directions answer -101, which keeps "no path" apart from the
    // -102 of a path that has no file behind it.
    CXmlBackUpManager none;
    EXPECT_EQ(none.Save(), -101);
    EXPECT_EQ(none.Load(nullptr), -101);
}

TEST(BackupStore, LoadsAndRoundTripsSettingsDisksAndChannels)
{
    QTemporaryDir dir;
    const QString p = dir.filePath("backup.xml");
    // The test works on a copy, as Save writes back to the path that was loaded and would
    // otherwise change the fixture itself.
    ASSERT_TRUE(WriteAll(p, ReadAll(kData + "backup.xml")));
    CXmlBackUpManager m;
    ASSERT_EQ(m.Load(p.toUtf8()), 0);
    EXPECT_EQ(m.PacketTime, 30);
    EXPECT_EQ(m.Cover, 1);   // any nonzero value
    EXPECT_EQ(m.Reservetime, 9);
    EXPECT_EQ(m.Linkpackettime, 2);
    EXPECT_STREQ(m.name, "plan");
    EXPECT_TRUE(m.HasDisk(3));
    EXPECT_TRUE(m.HasChannel(1001, 1));
    // FirstChannel and NextChannel move a cursor kept inside the manager. Once it has run past the
    // last channel it stays at the end, so asking twice gives null twice instead of starting over.
    CXmlBackupChannel* c = m.FirstChannel();
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->name, "Channel0");
    EXPECT_EQ(c->channelType, 2);
    c = m.NextChannel();
    EXPECT_EQ(c->channelType, 3);
    EXPECT_EQ(m.NextChannel(), nullptr);
    EXPECT_EQ(m.NextChannel(), nullptr);

    // The record plan page's rewrite of the channels.
    m.ClearChannels();
    // Clearing the channels leaves the disks and the main settings alone: the saved file still has
    // disk 1 and Cover, and the reloaded manager counts exactly this one channel.
    m.AddChannel(7, 2, "Channel2", 2);
    ASSERT_EQ(m.Save(), 0);
    const QByteArray saved = ReadAll(p);
    EXPECT_TRUE(saved.contains("Cover=\"1\""));
    EXPECT_TRUE(saved.contains("<Disk Diskid=\"1\"/>"));
    EXPECT_TRUE(saved.contains("<Channel DevID=\"7\" ChannelNo=\"2\" Name=\"Channel2\" channeltype=\"2\"/>"));
    CXmlBackUpManager back;
    ASSERT_EQ(back.Load(p.toUtf8()), 0);
    EXPECT_EQ(back.ChannelCount(), 1);
    back.RemoveDisk(1);
    EXPECT_FALSE(back.HasDisk(1));
    EXPECT_TRUE(back.HasDisk(3));
}

TEST(BackupStore, MaininfoWithoutPacketTimeReadsZero)
{
    QTemporaryDir dir;
    const QString p = dir.filePath("backup.xml");
    ASSERT_TRUE(WriteAll(p, "<BackupManager><Maininfo Cover=\"0\"/></BackupManager>"));
    CXmlBackUpManager m;
    // An element that is present but lacks the attribute reads as 0. The default of 15 stays only
    // when the file itself is missing.
    ASSERT_EQ(m.Load(p.toUtf8()), 0);
    EXPECT_EQ(m.PacketTime, 0);
}

TEST(BackupStore, ChannelWithoutNameStopsReadingAndKeepsTheFile)
{
    QTemporaryDir dir;
    const QString p = dir.filePath("backup.xml");
    // The third channel has no Name. Reading stops there, so "a" and "b" are kept and the
    // well-formed "d" and "e" behind it are not read, which gives a count of 2.
    const QByteArray xml = "<BackupManager><ChannelS>"
                           "<Channel DevID=\"1\" ChannelNo=\"0\" Name=\"a\" channeltype=\"2\"/>"
                           "<Channel DevID=\"1\" ChannelNo=\"1\" Name=\"b\" channeltype=\"2\"/>"
                           "<Channel DevID=\"1\" ChannelNo=\"2\" channeltype=\"2\"/>"
                           "<Channel DevID=\"1\" ChannelNo=\"3\" Name=\"d\" channeltype=\"2\"/>"
                           "<Channel DevID=\"1\" ChannelNo=\"4\" Name=\"e\" channeltype=\"2\"/>"
                           "</ChannelS></BackupManager>";
    ASSERT_TRUE(WriteAll(p, xml));
    CXmlBackUpManager m;
    EXPECT_EQ(m.Load(p.toUtf8()), -202);
    EXPECT_EQ(m.ChannelCount(), 2);
    ASSERT_EQ(m.Save(), 0);
    // Saving two channels over a file that held five would lose the rest, so the original text
    // must be found unchanged under a .broken- name.
    const QStringList aside = QDir(dir.path()).entryList({"backup.xml.broken-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(ReadAll(dir.filePath(aside.first())), xml);

    // A foreign root element has its own code, -201, apart from the -202 of a bad channel.
    ASSERT_TRUE(WriteAll(p, "<Other/>"));
    EXPECT_EQ(m.Load(p.toUtf8()), -201);
}

TEST(BackupPeriods, LoadsIndexesByPositionAndRoundTrips)
{
    QTemporaryDir dir;
    const QString p = dir.filePath("backupPeriod.xml");
    ASSERT_TRUE(WriteAll(p, ReadAll(kData + "backupPeriod.xml")));
    CXmlBackupPeriodTimeManager m;
    ASSERT_EQ(m.Load(p.toUtf8()), 0);
    CXmlBackupWeek* sunday = m.FindWeek(0);
    ASSERT_NE(sunday, nullptr);
    ASSERT_EQ(sunday->PeriodCount(), 3);
    // Periods are found by their position within the day, counted from 0, so index 1 is the second
    // one.
    CXmlBackupPeriod* second = sunday->FindPeriod(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->StartTime, 7200);
    EXPECT_EQ(second->type, 2);
    // A day listed without periods is still found and counts 0, while a day absent from the file
    // gives null.
    EXPECT_EQ(m.FindWeek(1)->PeriodCount(), 0);
    EXPECT_EQ(m.FindWeek(5), nullptr);

    // The weekly editor's save: every day again, periods whose start lies before their end.
    m.ClearWeeks();
    for (int day = 0; day < 7; ++day)
    {
        // Days without periods are added too and are written as empty Week elements, so the reload
        // counts seven weeks although only day 2 has a period.
        CXmlBackupWeek* w = m.AddWeek(day);
        if (day == 2)
            w->AddPeriod(0, 2, 100, 200, 1);
    }
    ASSERT_EQ(m.Save(), 0);
    const QByteArray saved = ReadAll(p);
    EXPECT_TRUE(saved.contains("<Week WeekNo=\"0\"/>"));
    EXPECT_TRUE(saved.contains("<Period Status=\"2\" StartTime=\"100\" EndTime=\"200\" type=\"1\"/>"));
    CXmlBackupPeriodTimeManager back;
    ASSERT_EQ(back.Load(p.toUtf8()), 0);
    EXPECT_EQ(back.WeekCount(), 7);
    EXPECT_EQ(back.FindWeek(2)->FindPeriod(0)->EndTime, 200);
}

TEST(BackupPeriods, EmptyAndBrokenFiles)
{
    QTemporaryDir dir;
    const QString p = dir.filePath("backupPeriod.xml");
    CXmlBackupPeriodTimeManager m;
    // Before the first Load there is no path, hence -101. The failed Load that follows supplies
    // it, and the next Save then writes a bare root element.
    EXPECT_EQ(m.Save(), -101);
    EXPECT_EQ(m.Load(p.toUtf8()), -102);
    ASSERT_EQ(m.Save(), 0);
    EXPECT_EQ(ReadAll(p), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BackupManager/>\n"));

    ASSERT_TRUE(WriteAll(p, "<BackupManager><Weeks><Week WeekNo=\"3\""));   // cut short
    // Broken XML gives the same -102 as a missing file. What tells them apart is the copy set
    // aside, which exists only for the broken one.
    EXPECT_EQ(m.Load(p.toUtf8()), -102);
    EXPECT_EQ(QDir(dir.path()).entryList({"backupPeriod.xml.broken-*"}).size(), 1);
}
