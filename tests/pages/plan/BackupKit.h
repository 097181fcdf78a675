#pragma once
// Test kit of the backup program's client and stand-in: a free port shared through the
// environment, a scratch Organization folder the stand-in reads, the stand-in's log, and a
// fake backup program that records the bytes of each connection and answers from a list.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "../mainframe/BridgeTestKit.h"
#include "core/AppContext.h"
#include "pages/plan/Client.h"
#include "TestPaths.h"

namespace backuptest {

using bridgetest::App;
using bridgetest::PumpUntil;

inline QString StowbyProgram()
{
    return testpaths::QStage("/bin/Stowby");
}

inline quint16 FreePort()
{
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress(QHostAddress::LocalHost), 0));
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// For the client's look at running backup programs: the fake below runs in this process.
inline QList<qint64> FakeRunning()
{
    return {QCoreApplication::applicationPid()};
}

// Points client and stand-in at a fresh free port; clears the fault switch.
inline quint16 UseFreePort()
{
    const quint16 port = FreePort();
    qputenv(CClient::kPortVariable, QByteArray::number(port));
    qunsetenv("MIREO_STOWBY_FAULT");
    return port;
}

inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    f.write(bytes);
}

// The demo stage's devices, an empty plan and a backup folder in a temporary Organization.
class OrgFolder
{
public:
    OrgFolder()
    {
        const QByteArray data = ReadFile(testpaths::QStage("/Organization/data.xml"));
        EXPECT_FALSE(data.isEmpty());
        WriteFile(Path("data.xml"), data);
        WriteFile(Path("Config.ini"), "[Storage]\nBackupRecordPath=" + Path("Backup").toUtf8() + "\n");
        SetPlan({}, {});
        qputenv("MIREO_STOWBY_ORG", m_dir.path().toUtf8());
        CAppContext::GetInstance()->m_Settings.m_strOrgPath = m_dir.path();
    }
    QString Path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QString Folder() const { return m_dir.path(); }
    QByteArray Log() const { return ReadFile(Path("Stowby.log")); }
    // channels: "devId:channelNo"; periods: "weekNo:start:end:type".
    void SetPlan(const QStringList& channels, const QStringList& periods)
    {
        QByteArray b = "<?xml version=\"1.0\"?>\n<BackupManager><ChannelS>";
        for (const QString& c : channels) {
            const QStringList p = c.split(':');
            b += "<Channel DevID=\"" + p[0].toLatin1() + "\" ChannelNo=\"" + p[1].toLatin1() +
                 "\" Name=\"Channel" + p[1].toLatin1() + "\" channeltype=\"2\"/>";
        }
        b += "</ChannelS></BackupManager>\n";
        WriteFile(Path("backup.xml"), b);
        QByteArray w = "<?xml version=\"1.0\"?>\n<BackupManager><Weeks>";
        for (const QString& s : periods) {
            const QStringList p = s.split(':');
            w += "<Week WeekNo=\"" + p[0].toLatin1() + "\"><Period Status=\"2\" StartTime=\"" + p[1].toLatin1() +
                 "\" EndTime=\"" + p[2].toLatin1() + "\" type=\"" + p[3].toLatin1() + "\"/></Week>";
        }
        w += "</Weeks></BackupManager>\n";
        WriteFile(Path("backupPeriod.xml"), w);
    }

private:
    QTemporaryDir m_dir;
};

// Listens on the shared port; keeps each connection's bytes and answers every complete line
// with the next reply of the list, then with the default reply (an empty one answers nothing,
// and with closeUnanswered closes the connection instead).
class FakeStowby : public QObject
{
public:
    explicit FakeStowby(quint16 port)
    {
        EXPECT_TRUE(m_server.listen(QHostAddress(QHostAddress::LocalHost), port));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                const int index = received.size();
                received << QByteArray();
                ++connections;
                connect(s, &QTcpSocket::readyRead, this, [this, s, index] {
                    received[index] += s->readAll();
                    if (!received[index].endsWith('\n'))
                        return;
                    const QByteArray reply = replies.isEmpty() ? defaultReply : replies.takeFirst();
                    if (!reply.isEmpty())
                        s->write(reply);
                    else if (closeUnanswered)
                        s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, this, [this, s] {
                    ++closed;
                    s->deleteLater();
                });
            }
        });
    }
    QTcpServer m_server;
    QList<QByteArray> received;   // per connection
    QList<QByteArray> replies;
    QByteArray defaultReply;   // when the list is used up
    bool closeUnanswered = false;
    int connections = 0;
    int closed = 0;
};

}  // namespace backuptest
