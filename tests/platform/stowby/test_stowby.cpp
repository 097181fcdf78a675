// The backup program's stand-in: its six command lines, a restart that re-reads the plan, and
// recording of the planned channels only inside today's Regular periods and only while running.
#include "BackupKit.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace {

using namespace backuptest;

// The reply of one command line on a connection of its own (empty: none before it closed).
QByteArray Ask(quint16 port, const QByteArray& line)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    // The text matches no expected reply, so a failed connection cannot pass for a program that
    // stayed silent.
    if (!s.waitForConnected(5000))
        return "no connection";
    s.write(line);
    s.waitForBytesWritten(5000);
    QByteArray reply;
    // Reads until the program closes the connection or sends nothing for 5 s, so a reply that
    // comes in pieces is put together.
    while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(5000))
        reply += s.readAll();
    // Reply and close may both arrive before the loop starts; it is then never entered, and the
    // bytes still buffered are fetched here.
    reply += s.readAll();
    return reply;
}

class StowbyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        m_port = UseFreePort();
    }
    void TearDown() override
    {
        // Tests that do not send the quitting line leave the program running. Waiting after the
        // kill makes sure it has ended before the folder it works in goes away.
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(10000);
        }
    }
    void Start(const char* mode)
    {
        m_proc.start(StowbyProgram(), {QStringLiteral("tester"), QString::fromLatin1(mode)});
        ASSERT_TRUE(m_proc.waitForStarted(30000));
        // A started process need not be listening yet, so connections are tried until one
        // succeeds. These probes send no line, which the program has to put up with.
        ASSERT_TRUE(PumpUntil([&] {
            QTcpSocket s;
            s.connectToHost(QHostAddress(QHostAddress::LocalHost), m_port);
            return s.waitForConnected(200);
        }, 20000));
    }
    static int Now() { return QTime(0, 0).secsTo(QTime::currentTime()); }
    // Qt counts Monday as 1 to Sunday as 7; the remainder turns Sunday into 0 and keeps the other
    // days, as the plan's periods number them.
    static QString WeekNo() { return QString::number(QDate::currentDate().dayOfWeek() % 7); }
    // Channels count from 0 in the plan but from 1 in file names: device 1, channel 1 on 1 March
    // 2026 gives Backup/1_2_20260301.h264.
    QString File(int dev, int ch, const char* ext) const
    {
        return m_org.Path("Backup") + QStringLiteral("/%1_%2_%3.%4").arg(dev).arg(ch + 1)
                   .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))).arg(QLatin1String(ext));
    }
    // QFileInfo reports 0 for a file that does not exist, so a wait for growth can begin before
    // the file is created.
    static qint64 Size(const QString& path) { return QFileInfo(path).size(); }

    OrgFolder m_org;
    quint16 m_port = 0;
    QProcess m_proc;
};

TEST_F(StowbyTest, AnswersTheSixLinesByItsState)
{
    Start("TimeRecord");
    // The rows run in order against one program, and each reply depends on the state the rows
    // before it left. A restart keeps that state: it answers pause while paused and start while
    // running.
    struct Case { QByteArray line; QByteArray reply; } cases[] = {
        {"qprocess::status\n", "qprocess::start\n"},
        {"qprocess::pause\n", "qprocess::pause\n"},
        {"qprocess::status\n", "qprocess::pause\n"},
        {"qprocess::restart\n", "qprocess::pause\n"},
        {"qprocess::resum\n", "qprocess::start\n"},
        {"qprocess::pause\n", "qprocess::pause\n"},
        {"qprocess::start\n", "qprocess::start\n"},
        {"qprocess::restart\n", "qprocess::start\n"},
        {"hello\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.reply, Ask(m_port, c.line)) << c.line.constData();
    EXPECT_EQ(QByteArray(), Ask(m_port, "qprocess::quite\n"));
    ASSERT_TRUE(m_proc.waitForFinished(10000));
    EXPECT_EQ(0, m_proc.exitCode());
    // Tells an orderly end from a crash, for which the exit code alone would mean nothing.
    EXPECT_EQ(QProcess::NormalExit, m_proc.exitStatus());
}

TEST_F(StowbyTest, NoTimeRecordStartsPaused)
{
    Start("NoTimeRecord");
    EXPECT_EQ(QByteArray("qprocess::pause\n"), Ask(m_port, "qprocess::status\n"));
}

TEST_F(StowbyTest, RecordsPlannedChannelsOnlyInRegularPeriodsWhileRunning)
{
    const QString day = WeekNo();
    // Channel 1:1 (H.264) and 1:2 (H.265) planned; today's MD period does not record.
    m_org.SetPlan({"1:1", "1:2"}, {day + ":0:86400:2"});
    Start("TimeRecord");
    // That nothing is recorded can only be shown by waiting; the check after it demands that not
    // even the folder was made.
    QThread::msleep(2500);
    EXPECT_FALSE(QFileInfo::exists(m_org.Path("Backup"))) << m_org.Log().constData();

    // Regular now, with a restart: both record, into their own files.
    m_org.SetPlan({"1:1", "1:2"}, {day + ":0:86400:4"});
    EXPECT_EQ(QByteArray("qprocess::start\n"), Ask(m_port, "qprocess::restart\n"));
    ASSERT_TRUE(PumpUntil([&] { return Size(File(1, 1, "h264")) > 20000 && Size(File(1, 2, "h265")) > 20000; }, 20000))
        << m_org.Log().constData();
    // The log counts channels from 1 as the file names do, so the plan's 1:1 and 1:2 appear as 1_2
    // and 1_3.
    EXPECT_TRUE(m_org.Log().contains("plan channels: 1_2 1_3"));
    EXPECT_EQ(2, QDir(m_org.Path("Backup")).entryList(QDir::Files).size());
    const QByteArray head = ReadFile(File(1, 1, "h264")).left(4);
    // An H.264 byte stream opens with this start code. The length is given because the literal
    // begins with a zero byte and would otherwise make an empty array.
    EXPECT_EQ(QByteArray("\x00\x00\x00\x01", 4), head);

    // Paused: the files stop growing.
    EXPECT_EQ(QByteArray("qprocess::pause\n"), Ask(m_port, "qprocess::pause\n"));
    // Lets a write already under way finish before the size is taken as the reference.
    QThread::msleep(500);
    const qint64 paused = Size(File(1, 1, "h264"));
    QThread::msleep(1500);
    EXPECT_EQ(paused, Size(File(1, 1, "h264")));

    // Running again, a restart with another plan records only its channel.
    m_org.SetPlan({"2:0"}, {day + ":0:86400:6"});
    EXPECT_EQ(QByteArray("qprocess::start\n"), Ask(m_port, "qprocess::start\n"));
    // The start has to come first, since a restart of a paused program leaves it paused. The
    // period type is now 6, which is 4 and 2 together, and must record like 4.
    EXPECT_EQ(QByteArray("qprocess::start\n"), Ask(m_port, "qprocess::restart\n"));
    ASSERT_TRUE(PumpUntil([&] { return Size(File(2, 0, "h264")) > 20000; }, 20000)) << m_org.Log().constData();
    // Measured once the new channel records: between the start and the restart the old plan could
    // still add to this file.
    const qint64 other = Size(File(1, 1, "h264"));
    QThread::msleep(1500);
    EXPECT_EQ(other, Size(File(1, 1, "h264")));
    EXPECT_TRUE(m_org.Log().contains("plan channels: 2_1"));
}

TEST_F(StowbyTest, APeriodOfAnotherDayOrTimeRecordsNothing)
{
    const int now = Now();
    // Tomorrow in the plan's numbering: Saturday gives (6 + 1) % 7 = 0, which is Sunday, and
    // Sunday gives (7 + 1) % 7 = 1.
    const QString other = QString::number((QDate::currentDate().dayOfWeek() + 1) % 7);
    QStringList periods{other + ":0:86400:4"};
    // Adds a period of today that ended a minute ago: at 10:00, second 36000, it runs from 0 to
    // 35940. Just after midnight it is left out, since at second 30 its end would be -30.
    if (now > 120)
        periods << WeekNo() + ":0:" + QString::number(now - 60) + ":4";
    m_org.SetPlan({"1:1"}, periods);
    Start("TimeRecord");
    QThread::msleep(2500);
    EXPECT_FALSE(QFileInfo::exists(File(1, 1, "h264"))) << m_org.Log().constData();
}

}  // namespace
