// The backup program's client against the stand-in (started by absolute path on a free port)
// and against a fake program that records bytes and answers from a list.
#include "BackupKit.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <csignal>
#include <memory>

#include "platform/os/ProcessProbe.h"
#include "store/ConfigStore.h"

namespace {

using namespace backuptest;

CSharedUiState& Ui()
{
    return CAppContext::GetInstance()->m_UiState;
}

class BackupClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        m_port = UseFreePort();
        CConfigStore::GetInstance()->SetCurrentUser(QStringLiteral("operator7"));
        Ui().m_nBackupState = 0;
        Ui().m_bExitRequested = false;
        m_client = std::make_unique<CClient>();
        m_client->SetProgram(StowbyProgram());
        m_client->SetRunningProbe([this] { return m_running; });
        m_client->SetMessageSink([this](const QString& key) { m_messages << key; });
    }
    void TearDown() override
    {
        m_client.reset();
        Ui().m_nBackupState = 0;
        Ui().m_bExitRequested = false;
        qunsetenv("MIREO_STOWBY_FAULT");
    }
    // A client of its own for one case of a table: no program found running, nothing shown yet.
    void FreshClient()
    {
        m_client.reset(new CClient);
        m_client->SetProgram(StowbyProgram());
        m_client->SetRunningProbe([] { return QList<qint64>(); });
        m_client->SetMessageSink([this](const QString& key) { m_messages << key; });
        m_messages.clear();
        Ui().m_nBackupState = 0;
    }
    bool LogHas(const char* text, int ms = 10000)
    {
        return PumpUntil([&] { return m_org.Log().contains(text); }, ms);
    }

    OrgFolder m_org;
    quint16 m_port = 0;
    QList<qint64> m_running;   // the backup programs the client finds running
    QStringList m_messages;
    std::unique_ptr<CClient> m_client;
};

TEST_F(BackupClientTest, RunStartsTheProgramWithUserAndTimeRecordAndShowsRunningOnceItAnswers)
{
    EXPECT_TRUE(m_client->StartBackupHelper(true));
    EXPECT_EQ(0, Ui().m_nBackupState);   // not before it answers
    EXPECT_TRUE(m_client->HasProcess());
    ASSERT_TRUE(LogHas("start user=operator7 mode=TimeRecord"));
    ASSERT_TRUE(PumpUntil([] { return Ui().m_nBackupState == 2; }, 30000)) << m_org.Log().constData();
    EXPECT_FALSE(m_client->AwaitingAnswer());
    EXPECT_EQ(1, m_org.Log().count("command")) << m_org.Log().constData();
    EXPECT_TRUE(m_org.Log().contains("command qprocess::status"));
    // A second start while the process object exists changes nothing.
    Ui().m_nBackupState = 3;
    EXPECT_TRUE(m_client->StartBackupHelper(false));
    EXPECT_EQ(3, Ui().m_nBackupState);
    EXPECT_EQ(1, m_org.Log().count("start user="));
    EXPECT_TRUE(m_messages.isEmpty()) << qPrintable(m_messages.join('|'));
}

TEST_F(BackupClientTest, NoTimeRecordStartsPausedAndPauseResumeFollowTheReplies)
{
    m_client->StartBackupHelper(false);
    EXPECT_EQ(0, Ui().m_nBackupState);
    ASSERT_TRUE(LogHas("mode=NoTimeRecord"));
    ASSERT_TRUE(PumpUntil([] { return Ui().m_nBackupState == 3; }, 30000));   // its answer
    ASSERT_TRUE(m_client->SendStart());
    ASSERT_TRUE(PumpUntil([] { return Ui().m_nBackupState == 2; }));
    EXPECT_TRUE(m_org.Log().contains("command qprocess::start"));
    EXPECT_TRUE(m_client->SendPause());
    EXPECT_EQ(2, Ui().m_nBackupState);   // the reply sets it
    ASSERT_TRUE(PumpUntil([] { return Ui().m_nBackupState == 3; }));
    EXPECT_TRUE(m_client->SendRestart());
    ASSERT_TRUE(LogHas("command qprocess::restart"));
    EXPECT_EQ(3, Ui().m_nBackupState);
    EXPECT_TRUE(m_messages.isEmpty()) << qPrintable(m_messages.join('|'));
}

TEST_F(BackupClientTest, AlreadyRunningProgramIsAskedItsStateAndNotStartedAgain)
{
    QProcess outside;
    outside.start(StowbyProgram(), {QStringLiteral("someone"), QStringLiteral("NoTimeRecord")});
    ASSERT_TRUE(outside.waitForStarted(30000));
    ASSERT_TRUE(PumpUntil([&] {
        QTcpSocket s;
        s.connectToHost(QHostAddress(QHostAddress::LocalHost), m_port);
        return s.waitForConnected(200);
    }));
    m_running = {outside.processId()};
    EXPECT_TRUE(m_client->StartBackupHelper(true));
    EXPECT_TRUE(m_client->AlreadyRunning());
    EXPECT_EQ(0, Ui().m_nBackupState);   // not running before it answers
    ASSERT_TRUE(PumpUntil([] { return Ui().m_nBackupState == 3; }));   // "qprocess::pause\n" came back
    EXPECT_FALSE(m_client->AwaitingAnswer());
    EXPECT_TRUE(m_org.Log().contains("command qprocess::status"));
    EXPECT_EQ(1, m_org.Log().count("start user="));
    outside.kill();
    outside.waitForFinished(10000);
}

TEST_F(BackupClientTest, LinesAreByteExactAndEachReplyClosesTheConnection)
{
    m_running = FakeRunning();   // no process is started: only the fake answers
    FakeStowby fake(m_port);
    fake.replies = {"qprocess::start\n", "", "", "", ""};
    m_client->StartBackupHelper(true);
    ASSERT_TRUE(PumpUntil([&] { return fake.received.size() == 1 && fake.closed == 1; }));
    EXPECT_EQ(QByteArray("qprocess::status\n"), fake.received[0]);
    struct Case { std::function<bool()> send; const char* bytes; } cases[] = {
        {[&] { return m_client->SendStart(); }, "qprocess::start\n"},
        {[&] { return m_client->SendPause(); }, "qprocess::pause\n"},
        {[&] { return m_client->SendRestart(); }, "qprocess::restart\n"},
    };
    int n = 1;
    for (const Case& c : cases) {
        fake.replies = {"qprocess::status\n"};
        EXPECT_TRUE(c.send());
        ++n;
        ASSERT_TRUE(PumpUntil([&] { return fake.received.size() == n && fake.received.last() == c.bytes && fake.closed == n; }))
            << c.bytes;
        EXPECT_FALSE(m_client->IsConnected());
    }
    EXPECT_EQ(n, fake.connections);   // a new connection per command
}

TEST_F(BackupClientTest, RepliesSetTheStateAsTheTableSays)
{
    m_running = FakeRunning();
    FakeStowby fake(m_port);
    fake.replies = {"qprocess::status\n"};
    m_client->StartBackupHelper(true);
    ASSERT_TRUE(PumpUntil([&] { return fake.closed == 1; }));
    struct Case { QByteArray reply; int before; int after; } cases[] = {
        {"qprocess::start\n", 3, 2},
        {"qprocess::pause\n", 2, 3},
        {"qprocess::resum\n", 3, 2},
        {"qprocess::quite\n", 3, 3},
        {"qprocess::restart\n", 3, 3},
        {"qprocess::status\n", 3, 3},
        {"QPROCESS::PAUSE\n", 3, 2},                    // unknown text means running
        {"qprocess::pause", 3, 2},                       // a partial line
        {"qprocess::pause\nqprocess::start\n", 3, 2},    // two lines in one read
        {"garbage", 0, 2},
    };
    for (const Case& c : cases) {
        Ui().m_nBackupState = c.before;
        fake.replies = {c.reply};
        const int closed = fake.closed;
        ASSERT_TRUE(m_client->SendRestart());
        ASSERT_TRUE(PumpUntil([&] { return fake.closed > closed; })) << c.reply.constData();
        PumpUntil([] { return false; }, 100);
        EXPECT_EQ(c.after, Ui().m_nBackupState) << c.reply.constData();
    }
}

TEST_F(BackupClientTest, QuitOfAReachableProgramKeepsItsProcessObjectAndReportsItsEnd)
{
    m_client->StartBackupHelper(true);
    ASSERT_TRUE(PumpUntil([&] { return m_client->SendPause(); }, 10000));
    ASSERT_TRUE(PumpUntil([] { return Ui().m_nBackupState == 3; }));
    EXPECT_TRUE(m_client->QuitBackupHelper());
    EXPECT_EQ(0, Ui().m_nBackupState);
    EXPECT_TRUE(m_client->WatchdogRunning());
    ASSERT_TRUE(LogHas("command qprocess::quite"));
    // The program ends: without a pending close the breakdown is reported; the object stays.
    ASSERT_TRUE(PumpUntil([&] { return !m_messages.isEmpty(); }, 15000));
    EXPECT_EQ(QStringList{QStringLiteral("Tip.The backup progress brake down!")}, m_messages);
    EXPECT_TRUE(m_client->HasProcess());
    EXPECT_FALSE(m_client->WatchdogRunning());
    // While the object stays, a start does nothing.
    m_client->StartBackupHelper(true);
    EXPECT_EQ(0, Ui().m_nBackupState);
}

TEST_F(BackupClientTest, QuitWithAClosePendingEndsWithoutAMessage)
{
    m_client->StartBackupHelper(true);
    ASSERT_TRUE(PumpUntil([&] { return m_client->SendRestart(); }, 10000));
    ASSERT_TRUE(PumpUntil([&] { return !m_client->IsConnected(); }));   // the reply closed it
    Ui().m_bExitRequested = true;
    EXPECT_TRUE(m_client->QuitBackupHelper());
    ASSERT_TRUE(LogHas("exit"));
    PumpUntil([] { return false; }, 1000);
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_EQ(0, Ui().m_nBackupState);
}

TEST_F(BackupClientTest, QuitOfAnUnreachableProgramEndsAndDropsItAndWithoutOneReturnsFalse)
{
    Ui().m_nBackupState = 2;
    EXPECT_FALSE(m_client->QuitBackupHelper());   // nothing to quit
    EXPECT_EQ(0, Ui().m_nBackupState);

    qputenv("MIREO_STOWBY_FAULT", "nolisten");
    m_client->StartBackupHelper(true);
    ASSERT_TRUE(LogHas("fault: no listener"));
    EXPECT_FALSE(m_client->SendPause());   // cannot connect: nothing sent
    EXPECT_EQ(0, Ui().m_nBackupState);
    Ui().m_nBackupState = 2;
    EXPECT_TRUE(m_client->QuitBackupHelper());
    EXPECT_EQ(0, Ui().m_nBackupState);
    EXPECT_FALSE(m_client->HasProcess());
    EXPECT_FALSE(m_client->WatchdogRunning());
    PumpUntil([] { return false; }, 300);
    EXPECT_TRUE(m_messages.isEmpty());
    // The next start runs the program again.
    qunsetenv("MIREO_STOWBY_FAULT");
    m_client->StartBackupHelper(true);
    EXPECT_TRUE(m_client->HasProcess());
    EXPECT_TRUE(PumpUntil([] { return Ui().m_nBackupState == 2; }, 30000));
}

TEST_F(BackupClientTest, FailedStartsEachShowTheirMessageAndKeepStateZero)
{
    m_client->SetProgram(m_org.Path("no-such-program"));
    for (int i = 1; i <= 2; ++i) {
        EXPECT_FALSE(m_client->StartBackupHelper(true));
        EXPECT_EQ(0, Ui().m_nBackupState);
        EXPECT_FALSE(m_client->HasProcess());
        ASSERT_EQ(i, m_messages.size());
        EXPECT_EQ(QStringLiteral("Tip.Start backup error!"), m_messages.last());
    }
}

TEST_F(BackupClientTest, ACrashBeforeTheAnswerIsReportedAndNeverRunning)
{
    // Ours ending is told as its end even when its connection closed first (a crash handler at
    // work); one that hangs up and stays does not answer, and is ended.
    struct Case { const char* fault; const char* log; const char* message; } cases[] = {
        {"crash", "fault: crash", CClient::kEndedMessage},
        {"closecrash:400", "fault: close, then crash", CClient::kEndedMessage},
        {"hangup", "fault: hang up", CClient::kNoAnswerMessage},
    };
    for (const Case& c : cases) {
        FreshClient();
        UseFreePort();
        QFile::remove(m_org.Path("Stowby.log"));
        qputenv("MIREO_STOWBY_FAULT", c.fault);   // on the first line: the status line
        m_client->StartBackupHelper(true);
        int highest = 0;
        ASSERT_TRUE(PumpUntil([&] {
            highest = std::max(highest, static_cast<int>(Ui().m_nBackupState));
            return !m_messages.isEmpty();
        }, 30000)) << c.fault;
        EXPECT_EQ(c.message, m_messages.join('|').toStdString()) << c.fault;
        EXPECT_TRUE(m_org.Log().contains(c.log)) << c.fault << "\n" << m_org.Log().constData();
        EXPECT_EQ(0, highest) << c.fault;
        EXPECT_EQ(0, Ui().m_nBackupState) << c.fault;
        EXPECT_FALSE(m_client->HasProcess()) << c.fault;   // ended: the next Run starts it again
        const QRegularExpressionMatch started =
            QRegularExpression(QStringLiteral("start user=\\S+ mode=\\S+ pid=(\\d+)")).match(QString::fromUtf8(m_org.Log()));
        ASSERT_TRUE(started.hasMatch()) << c.fault << "\n" << m_org.Log().constData();
        const QString proc = QStringLiteral("/proc/") + started.captured(1);
        EXPECT_TRUE(PumpUntil([&] { return !QFileInfo::exists(proc); }, 30000)) << c.fault << ": the program is left running";
    }
}

TEST_F(BackupClientTest, AGarbledReplyMeansRunningAndASlowOneIsNotWaitedFor)
{
    struct Case { const char* fault; int before; int after; } cases[] = {
        {"garbage", 3, 2},     // an unknown line sets running
        {"slow:1500", 2, 3},   // the pause reply comes late; nothing waits for it
    };
    for (const Case& c : cases) {
        FreshClient();
        UseFreePort();
        qputenv("MIREO_STOWBY_FAULT", c.fault);
        m_client->StartBackupHelper(true);
        ASSERT_TRUE(LogHas("start user=")) << c.fault;
        ASSERT_TRUE(PumpUntil([&] { return !m_client->AwaitingAnswer(); }, 30000)) << c.fault;
        Ui().m_nBackupState = c.before;
        QElapsedTimer t;
        t.start();
        EXPECT_TRUE(m_client->SendPause());
        EXPECT_LT(t.elapsed(), 1400) << c.fault;
        EXPECT_EQ(c.before, Ui().m_nBackupState) << c.fault;
        ASSERT_TRUE(PumpUntil([&] { return Ui().m_nBackupState == c.after; })) << c.fault;
        m_client.reset();   // ends the program it started
        QFile::remove(m_org.Path("Stowby.log"));
    }
    EXPECT_TRUE(m_messages.isEmpty()) << qPrintable(m_messages.join('|'));
}

// A program of the user's found running that takes the connection but does not answer the
// status line (hung, closing on it, or stopped) is not taken for ours: the state never reads
// running, the start is reported, nothing of it is kept, and the program is left as it was; the
// next start asks again.
TEST_F(BackupClientTest, AProgramFoundRunningThatDoesNotAnswerIsReportedAndNeverRunning)
{
    enum Kind { Hung, Closes, Stopped };
    struct Case { const char* what; Kind kind; } cases[] = {
        {"a listener that never answers", Hung},
        {"a listener that closes without an answer", Closes},
        {"a stopped program", Stopped},
    };
    for (const Case& c : cases) {
        m_client.reset(new CClient);
        m_client->SetProgram(StowbyProgram());
        m_client->SetMessageSink([this](const QString& key) { m_messages << key; });
        m_messages.clear();
        Ui().m_nBackupState = 0;
        const quint16 port = UseFreePort();
        std::unique_ptr<FakeStowby> fake;
        QTemporaryDir otherOrg;
        QProcess other;
        if (c.kind == Stopped) {
            // The staged program itself, found by the client's own look at the user's processes.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("MIREO_STOWBY_ORG"), otherOrg.path());
            other.setProcessEnvironment(env);
            other.start(StowbyProgram(), {QStringLiteral("someone"), QStringLiteral("TimeRecord")});
            ASSERT_TRUE(other.waitForStarted(30000));
            ASSERT_TRUE(PumpUntil([&] {
                QTcpSocket s;
                s.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
                return s.waitForConnected(200);
            }, 30000)) << c.what;
            ASSERT_EQ(0, ::kill(static_cast<pid_t>(other.processId()), SIGSTOP));
        } else {
            m_client->SetRunningProbe(FakeRunning);
            fake = std::make_unique<FakeStowby>(port);
            fake->closeUnanswered = c.kind == Closes;
        }
        for (int attempt = 1; attempt <= 2; ++attempt) {
            m_client->StartBackupHelper(true);
            EXPECT_EQ(0, Ui().m_nBackupState) << c.what;
            int highest = 0;
            const bool told = PumpUntil([&] {
                highest = std::max(highest, static_cast<int>(Ui().m_nBackupState));
                return m_messages.size() == attempt;
            }, 30000);
            EXPECT_TRUE(told) << c.what << " attempt " << attempt;
            if (!told)
                break;
            EXPECT_EQ(0, highest) << c.what;
            EXPECT_EQ(0, Ui().m_nBackupState) << c.what;
            EXPECT_EQ(QStringLiteral("Tip.The backup program does not answer!"), m_messages.last()) << c.what;
            EXPECT_FALSE(m_client->HasProcess()) << c.what;
            EXPECT_FALSE(m_client->AlreadyRunning()) << c.what;
            EXPECT_FALSE(m_client->AwaitingAnswer()) << c.what;
        }
        if (fake) {
            EXPECT_EQ("qprocess::status\n|qprocess::status\n", fake->received.join('|').toStdString()) << c.what;
        } else {
            EXPECT_EQ(QProcess::Running, other.state()) << c.what;   // left as it was
            other.kill();
            other.waitForFinished(30000);
        }
        EXPECT_FALSE(m_org.Log().contains("start user=")) << c.what;   // none of ours started
    }
}

// Each recording file of the log with the processes that opened it.
QMap<QString, QSet<qint64>> FileWriters(const QByteArray& log)
{
    QMap<QString, QSet<qint64>> writers;
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("file (\\S+) pid=(\\d+)")).globalMatch(QString::fromUtf8(log));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        writers[m.captured(1)] << m.captured(2).toLongLong();
    }
    return writers;
}

// The programs that opened a recording file.
QSet<qint64> Writers(const QByteArray& log)
{
    QSet<qint64> all;
    for (const QSet<qint64>& pids : FileWriters(log))
        all += pids;
    return all;
}

// A program of the user's from the same file, with the same Organization and timed recording,
// found running: Run waits for it to take the port (it may still be starting) and takes its
// answer, or tells the operator it does not answer; a second program is never started beside
// it, so no recording is written by two.
TEST_F(BackupClientTest, AProgramFoundRunningIsAwaitedAndNeverJoinedByASecond)
{
    const QString weekNo = QString::number(QDate::currentDate().dayOfWeek() % 7);
    m_org.SetPlan({"1:1"}, {weekNo + ":0:86400:4"});
    enum Listens { AtOnce, WhenLetGo, Never, OnItsOwnPort };
    struct Case { const char* what; Listens listens; bool answers; bool portHeld; } cases[] = {
        {"a program listening on our port", AtOnce, true, false},
        {"a program still starting, listening a moment later", WhenLetGo, true, false},
        {"a program hung before it listens", Never, false, false},
        {"a program hung before it listens, another answering on the port", Never, false, true},
        {"a program listening on a port of its own", OnItsOwnPort, false, false},
    };
    for (const Case& c : cases) {
        m_client.reset(new CClient);
        m_client->SetProgram(StowbyProgram());   // the client's own look at the user's processes
        m_client->SetMessageSink([this](const QString& key) { m_messages << key; });
        m_messages.clear();
        Ui().m_nBackupState = 0;
        const quint16 port = UseFreePort();
        std::unique_ptr<FakeStowby> other;
        if (c.portHeld) {
            other = std::make_unique<FakeStowby>(port);
            other->defaultReply = "qprocess::start\n";
        }
        QTemporaryDir gate;
        const QString letGo = QDir(gate.path()).filePath(QStringLiteral("listen"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (c.listens == WhenLetGo)
            env.insert(QStringLiteral("MIREO_STOWBY_FAULT"), QStringLiteral("listenat:") + letGo);
        else if (c.listens == Never)
            env.insert(QStringLiteral("MIREO_STOWBY_FAULT"), QStringLiteral("nolisten"));
        else if (c.listens == OnItsOwnPort)
            env.insert(QString::fromLatin1(CClient::kPortVariable), QString::number(FreePort()));
        QProcess found;
        found.setProcessEnvironment(env);
        found.start(StowbyProgram(), {QStringLiteral("someone"), QStringLiteral("TimeRecord")});
        ASSERT_TRUE(found.waitForStarted(30000)) << c.what;
        const qint64 foundPid = found.processId();
        // It records before Run is pressed.
        ASSERT_TRUE(PumpUntil([&] { return Writers(m_org.Log()).contains(foundPid); }, 60000))
            << c.what << "\n" << m_org.Log().constData();
        if (c.listens == AtOnce) {
            ASSERT_TRUE(PumpUntil([&] {
                QTcpSocket s;
                s.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
                return s.waitForConnected(200);
            }, 30000)) << c.what;
        }

        const int startsBefore = m_org.Log().count("start user=");
        EXPECT_TRUE(m_client->StartBackupHelper(true)) << c.what;
        EXPECT_EQ(0, Ui().m_nBackupState) << c.what;   // not before an answer
        if (c.listens == WhenLetGo) {
            EXPECT_TRUE(m_client->AwaitingAnswer()) << c.what;
            ASSERT_TRUE(QFile(letGo).open(QIODevice::WriteOnly));
        }
        int highest = 0;
        ASSERT_TRUE(PumpUntil([&] {
            highest = std::max(highest, static_cast<int>(Ui().m_nBackupState));
            return !m_client->AwaitingAnswer();
        }, 30000)) << c.what;
        if (other)
            EXPECT_EQ(0, other->connections) << c.what << ": the other program was taken for the one found";
        if (c.answers) {
            EXPECT_EQ(2, Ui().m_nBackupState) << c.what;
            EXPECT_EQ(1, m_org.Log().count("command qprocess::status")) << c.what << ": the answer came from elsewhere";
            EXPECT_TRUE(m_messages.isEmpty()) << c.what << ": " << qPrintable(m_messages.join('|'));
            EXPECT_TRUE(m_client->AlreadyRunning()) << c.what;
        } else {
            EXPECT_EQ(0, highest) << c.what;
            EXPECT_EQ(CClient::kNoAnswerMessage, m_messages.join('|').toStdString()) << c.what;
            EXPECT_FALSE(m_client->HasProcess()) << c.what;
        }

        // One program at the end, the one found, and each recording written by one program:
        // every program still running has written its recording by then.
        const QList<qint64> running = FindUserProcesses(QStringLiteral("Stowby"), StowbyProgram());
        EXPECT_EQ(QList<qint64>{foundPid}, running) << c.what;
        EXPECT_EQ(startsBefore, m_org.Log().count("start user=")) << c.what << ": a second program started";
        EXPECT_TRUE(PumpUntil([&] {
            const QSet<qint64> writing = Writers(m_org.Log());
            return std::all_of(running.cbegin(), running.cend(), [&](qint64 pid) { return writing.contains(pid); });
        }, 60000)) << c.what << "\n" << m_org.Log().constData();
        const QMap<QString, QSet<qint64>> writers = FileWriters(m_org.Log());
        for (auto it = writers.cbegin(); it != writers.cend(); ++it)
            EXPECT_EQ(1, it.value().size()) << c.what << ": " << qPrintable(it.key()) << " written by two programs";
        EXPECT_EQ(QProcess::Running, found.state()) << c.what;   // left as it was

        m_client.reset();
        found.kill();
        found.waitForFinished(30000);
        for (qint64 pid : running) {
            if (pid != foundPid)
                ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
        ASSERT_TRUE(PumpUntil([] { return FindUserProcesses(QStringLiteral("Stowby"), StowbyProgram()).isEmpty(); }, 30000));
        QFile::remove(m_org.Path("Stowby.log"));
    }
}

// The port is held by another program and no backup program runs: ours is started but cannot
// listen. Whatever the other answers there, the state never reads running, and the operator is
// told that the program ended because its port is in use.
TEST_F(BackupClientTest, APortHeldByAnotherProgramNeverShowsRunningAndTellsWhy)
{
    struct Case { const char* what; QByteArray reply; } cases[] = {
        {"a listener that never answers", ""},
        {"a listener that answers as the program would", "qprocess::start\n"},
    };
    for (const Case& c : cases) {
        FreshClient();
        FakeStowby other(UseFreePort());
        other.defaultReply = c.reply;
        EXPECT_TRUE(m_client->StartBackupHelper(true)) << c.what;
        int highest = 0;
        ASSERT_TRUE(PumpUntil([&] {
            highest = std::max(highest, static_cast<int>(Ui().m_nBackupState));
            return !m_messages.isEmpty();
        }, 60000)) << c.what << "\n" << m_org.Log().constData();
        EXPECT_EQ(0, highest) << c.what;
        EXPECT_EQ(0, Ui().m_nBackupState) << c.what;
        EXPECT_EQ(CClient::kPortTakenMessage, m_messages.join('|').toStdString()) << c.what;
        EXPECT_TRUE(m_org.Log().contains("cannot listen on port")) << c.what << "\n" << m_org.Log().constData();
        EXPECT_EQ(0, other.connections) << c.what << ": the other program was taken for ours";
        EXPECT_FALSE(m_client->HasProcess()) << c.what;
        EXPECT_FALSE(m_client->AwaitingAnswer()) << c.what;
        QFile::remove(m_org.Path("Stowby.log"));
    }
}

TEST_F(BackupClientTest, TheWatchdogForcesTheCloseOnlyWhenAReplySetTheStateAgain)
{
    m_running = FakeRunning();
    FakeStowby fake(m_port);
    std::atomic<int64_t> now{1000000};
    m_client->SetClock([&now] { return now.load(); });
    fake.replies = {"qprocess::status\n"};
    m_client->StartBackupHelper(true);
    ASSERT_TRUE(PumpUntil([&] { return fake.closed == 1; }));
    struct Case { int stateAfterQuit; bool forced; } cases[] = {{0, false}, {2, true}};
    for (const Case& c : cases) {
        Ui().m_bExitRequested = false;
        EXPECT_TRUE(m_client->QuitBackupHelper());
        ASSERT_TRUE(m_client->WatchdogRunning());
        Ui().m_nBackupState = c.stateAfterQuit;
        now += 44;
        PumpUntil([] { return false; }, 1500);
        EXPECT_TRUE(m_client->WatchdogRunning());   // not before 45 s
        EXPECT_FALSE(Ui().m_bExitRequested);
        now += 1;
        ASSERT_TRUE(PumpUntil([&] { return !m_client->WatchdogRunning(); }, 10000));
        EXPECT_EQ(c.forced, static_cast<bool>(Ui().m_bExitRequested)) << c.stateAfterQuit;
    }
    Ui().m_bExitRequested = false;
}

}  // namespace
