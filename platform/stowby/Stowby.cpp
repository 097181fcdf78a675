// The backup program: started by the client with the user name and "TimeRecord" (running) or
// "NoTimeRecord" (paused), it listens on 127.0.0.1 (port 9800, or MIREO_STOWBY_PORT) for one
// command line per connection and, while running, appends the main stream of every planned
// channel whose Regular period of today covers the present to
// <Storage/BackupRecordPath>/<DevID>_<channel+1>_<yyyyMMdd>.h264 (or .h265).
//
// The Organization folder is MIREO_STOWBY_ORG, else ../Organization beside the program. Its log
// goes to stderr and to Stowby.log there. MIREO_STOWBY_FAULT drives the client's error paths:
// "nolisten" (no listener), "crash" (ends abnormally on the first command), "garbage" (answers
// an unknown line), "slow:<ms>" (answers late), "listenat:<file>" (listens only once that file
// exists, as a program still starting). Each file's line in the log names the process that
// writes it.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/devsim/DevSim.h"
#include "platform/devsim/DevSimFeed.h"
#include "platform/stowby/StowbyPlan.h"

namespace {

QFile g_log;
std::mutex g_logLock;   // recorder threads log too

void Log(const QString& line)
{
    // The lock covers both writes, so lines from different threads stay whole and come in the same
    // order on stderr and in the file.
    std::lock_guard<std::mutex> lock(g_logLock);
    const QByteArray text = (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + line + '\n').toUtf8();
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    if (g_log.isOpen()) {
        g_log.write(text);
        // Flushed per line, so what was logged just before std::abort has already left the buffer.
        g_log.flush();
    }
}

// One channel being recorded: a feed thread appending its video frames to the day's file.
class Recorder
{
public:
    Recorder(std::shared_ptr<const devsim::Device> dev, int devId, int channelNo, QString folder)
        : m_dev(std::move(dev)), m_devId(devId), m_channelNo(channelNo), m_folder(std::move(folder))
    {
    }
    // Stops the feed thread before the members go; dropping the last shared_ptr to a Recorder is
    // therefore how Stowby ends a recording.
    ~Recorder() { m_worker.Stop(); }

    // Opens the feed on the caller's thread, so a channel without a stream is reported as false
    // before the worker starts; only then does the worker take over the feed. The lambda holds
    // copies of feed, base and ext and does not touch the Recorder itself.
    bool Start()
    {
        auto feed = std::make_shared<devsim::Feed>();
        if (!feed->OpenLive(*m_dev, m_channelNo, false))
            return false;
        // Channel numbers count from 0 inside and from 1 in file names: device 12, channel 0 gives
        // the prefix 12_1_, and the day and extension follow.
        const QString base = QStringLiteral("%1/%2_%3_").arg(m_folder).arg(m_devId).arg(m_channelNo + 1);
        const QString ext = feed->H265() ? QStringLiteral(".h265") : QStringLiteral(".h264");
        m_worker.Start([feed, base, ext](devsim::StopFlag& stop) {
            QString day;
            std::FILE* out = nullptr;
            devsim::FeedFrame frame;
            while (feed->Next(stop, &frame)) {
                if (!frame.video || !frame.data)
                    continue;
                const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
                // An empty day differs from any date, so the first video frame opens the first
                // file; after midnight the next one closes it and opens the new day's. The day
                // comes from the local clock at writing, not from the frame.
                if (today != day) {
                    if (out)
                        std::fclose(out);
                    // Set before the open, so a failed open is logged once for that day instead of
                    // once per frame; frames are passed over until the date changes.
                    day = today;
                    // Append mode lets a recording that stops and starts again within the day
                    // continue the same file.
                    out = std::fopen(QFile::encodeName(base + day + ext).constData(), "ab");
                    if (!out)
                        Log(QStringLiteral("file error %1").arg(base + day + ext));
                    else
                        Log(QStringLiteral("file %1 pid=%2").arg(base + day + ext).arg(QCoreApplication::applicationPid()));
                }
                if (out) {
                    std::fwrite(frame.data->data(), 1, frame.data->size(), out);
                    std::fflush(out);
                }
            }
            if (out)
                std::fclose(out);
        });
        return true;
    }

private:
    std::shared_ptr<const devsim::Device> m_dev;
    int m_devId;
    int m_channelNo;
    QString m_folder;
    devsim::Worker m_worker;
};

// Holds the running state and the plan and turns them into recorders. Its methods run on the event
// loop thread, from timer and socket signals or from main, so its members need no lock; the
// recorder threads share only Log with it.
class Stowby : public QObject
{
public:
    Stowby(QString orgDir, bool running) : m_orgDir(std::move(orgDir)), m_running(running)
    {
        // The number after a prefix is read with toInt, so slow:500 gives 500 ms, while a missing
        // or malformed number gives 0 and leaves the fault off.
        const QString fault = qEnvironmentVariable("MIREO_STOWBY_FAULT");
        m_crash = fault == QLatin1String("crash");
        m_garbage = fault == QLatin1String("garbage");
        m_hangUp = fault == QLatin1String("hangup");
        if (fault.startsWith(QLatin1String("slow:")))
            m_slowMs = fault.mid(5).toInt();
        if (fault.startsWith(QLatin1String("closecrash:")))
            m_closeCrashMs = fault.mid(11).toInt();
        // The plan has to be there before the first Reconcile. That call starts due recordings at
        // once, before main listens for commands; the timer then repeats it every second to follow
        // the borders of the periods.
        ReadPlan();
        connect(&m_tick, &QTimer::timeout, this, [this] { Reconcile(); });
        m_tick.start(1000);
        Reconcile();
    }

    bool Listen(quint16 port)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                s->setParent(this);
                connect(s, &QTcpSocket::readyRead, this, [this, s] { Read(s); });
                // The socket is its own receiver here, so this connection outlives the disconnect
                // from Stowby in Read and still frees the socket.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        return m_server.listen(QHostAddress(QHostAddress::LocalHost), port);
    }

private:
    QByteArray StateLine() const { return m_running ? "qprocess::start\n" : "qprocess::pause\n"; }

    void Read(QTcpSocket* s)
    {
        // Data may come in pieces, so bytes gather per socket until a newline: "qprocess::sta"
        // waits, and "tus\n" completes the command.
        QByteArray& pending = m_pending[s];
        pending += s->readAll();
        const int end = pending.indexOf('\n');
        if (end < 0)
            return;
        // The newline is kept, as the comparisons below include it. left() copies, so the line
        // stays valid after the buffer is removed.
        const QByteArray line = pending.left(end + 1);
        m_pending.remove(s);
        s->disconnect(this);
        Log(QStringLiteral("command %1").arg(QString::fromLatin1(line.trimmed())));
        if (m_crash) {
            Log(QStringLiteral("fault: crash"));
            std::abort();
        }
        // A program dying slowly (a crash handler at work) has closed its connections a while
        // before it ends; one hanging up stays.
        if (m_closeCrashMs > 0 || m_hangUp) {
            Log(m_hangUp ? QStringLiteral("fault: hang up") : QStringLiteral("fault: close, then crash"));
            s->close();
            if (m_closeCrashMs > 0)
                QTimer::singleShot(m_closeCrashMs, this, [] { std::abort(); });
            return;
        }
        QByteArray reply;
        if (line == "qprocess::start\n" || line == "qprocess::resum\n") {
            SetRunning(true);
            reply = StateLine();
        } else if (line == "qprocess::pause\n") {
            SetRunning(false);
            reply = StateLine();
        } else if (line == "qprocess::status\n") {
            reply = StateLine();
        } else if (line == "qprocess::restart\n") {
            ReadPlan();
            Reconcile();
            reply = StateLine();
        } else if (line == "qprocess::quite\n") {
            Log(QStringLiteral("quit"));
            // Recorders are released before the loop is told to exit. The client gets no reply to
            // this command, just the closed connection.
            m_recorders.clear();
            s->close();
            QCoreApplication::exit(0);
            return;
        } else {
            Log(QStringLiteral("unknown command"));
        }
        if (m_garbage && !reply.isEmpty())
            reply = "garbage\n";
        // With a delay the client may leave first and the socket be deleted; the QPointer then
        // reads null and the answer is dropped.
        QPointer<QTcpSocket> socket(s);
        auto answer = [socket, reply] {
            if (!socket)
                return;
            if (!reply.isEmpty())
                socket->write(reply);
            // Unlike abort(), disconnectFromHost() lets the written reply go out before the
            // connection closes.
            socket->disconnectFromHost();
        };
        if (m_slowMs > 0)
            QTimer::singleShot(m_slowMs, this, answer);
        else
            answer();
    }

    void SetRunning(bool running)
    {
        if (m_running != running)
            Log(running ? QStringLiteral("state running") : QStringLiteral("state paused"));
        m_running = running;
        Reconcile();
    }

    void ReadPlan()
    {
        m_plan = stowby::LoadPlan(m_orgDir);
        QStringList names;
        for (const stowby::PlanChannel& c : m_plan.channels)
            names << QStringLiteral("%1_%2").arg(c.devId).arg(c.channelNo + 1);
        Log(QStringLiteral("plan channels: %1").arg(names.join(' ')));
        if (!m_plan.error.isEmpty())
            Log(QStringLiteral("plan: %1").arg(m_plan.error));
        // A changed plan starts every recording afresh.
        m_recorders.clear();
    }

    // Records exactly the planned channels while running inside a Regular period.
    void Reconcile()
    {
        const bool record = m_running && m_plan.RecordsAt(QDateTime::currentDateTime());
        if (!record) {
            if (!m_recorders.isEmpty())
                Log(QStringLiteral("recording stopped"));
            m_recorders.clear();
            return;
        }
        // A non-empty map means recorders are already going, so the tick leaves them alone. If
        // none could be started, the map stays empty and the next tick tries the channels again.
        if (!m_recorders.isEmpty() || m_plan.channels.isEmpty())
            return;
        QDir().mkpath(m_plan.recordPath);
        for (const stowby::PlanChannel& c : m_plan.channels) {
            const QString key = QStringLiteral("%1_%2").arg(c.devId).arg(c.channelNo + 1);
            // backup.xml may list a channel twice; a second recorder would append to the same file
            // from another thread.
            if (m_recorders.contains(key))
                continue;
            const stowby::DeviceAddress addr = m_plan.devices.value(c.devId);
            const QString maker = stowby::MakerOfFac(addr.fac);
            std::shared_ptr<const devsim::Device> dev;
            if (!maker.isEmpty())
                dev = devsim::FindByAddress(maker.toStdString(), addr.address.toStdString(), addr.port);
            if (!dev) {
                Log(QStringLiteral("no device for %1").arg(key));
                continue;
            }
            auto rec = std::make_shared<Recorder>(dev, c.devId, c.channelNo, m_plan.recordPath);
            if (!rec->Start()) {
                Log(QStringLiteral("no stream for %1").arg(key));
                continue;
            }
            Log(QStringLiteral("recording %1").arg(key));
            m_recorders.insert(key, rec);
        }
    }

    QString m_orgDir;
    bool m_running;
    bool m_crash = false;
    bool m_garbage = false;
    bool m_hangUp = false;
    int m_slowMs = 0;
    int m_closeCrashMs = 0;
    stowby::Plan m_plan;
    QTcpServer m_server;
    QTimer m_tick;
    QMap<QTcpSocket*, QByteArray> m_pending;
    // The lasting owner of the recorders, so clearing the map ends the recordings.
    QMap<QString, std::shared_ptr<Recorder>> m_recorders;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString orgDir = qEnvironmentVariable("MIREO_STOWBY_ORG");
    if (orgDir.isEmpty())
        orgDir = QDir(app.applicationDirPath()).absoluteFilePath(QStringLiteral("../Organization"));
    // Opened before the arguments are checked, so a usage error reaches the log file too.
    g_log.setFileName(QDir(orgDir).filePath(QStringLiteral("Stowby.log")));
    (void)g_log.open(QIODevice::WriteOnly | QIODevice::Append);
    if (args.size() != 3 || (args[2] != QLatin1String("TimeRecord") && args[2] != QLatin1String("NoTimeRecord"))) {
        Log(QStringLiteral("usage: Stowby <user> TimeRecord|NoTimeRecord"));
        return 2;
    }
    Log(QStringLiteral("start user=%1 mode=%2 pid=%3").arg(args[1], args[2]).arg(QCoreApplication::applicationPid()));
    bool ok = false;
    int port = qEnvironmentVariableIntValue("MIREO_STOWBY_PORT", &ok);
    // An unset, non-numeric or out-of-range value (0 or 70000, say) falls back to 9800.
    if (!ok || port <= 0 || port > 65535)
        port = 9800;
    Stowby stowby(orgDir, args[2] == QLatin1String("TimeRecord"));
    const QString fault = qEnvironmentVariable("MIREO_STOWBY_FAULT");
    const auto listen = [&stowby, port] {
        if (stowby.Listen(static_cast<quint16>(port)))
            return true;
        Log(QStringLiteral("cannot listen on port %1").arg(port));
        return false;
    };
    QTimer startWatch;
    if (fault == QLatin1String("nolisten")) {
        Log(QStringLiteral("fault: no listener"));
    } else if (fault.startsWith(QLatin1String("listenat:"))) {
        const QString file = fault.mid(9);
        Log(QStringLiteral("fault: listens once %1 exists").arg(file));
        // The file's name by value: the watch outlives this block.
        QObject::connect(&startWatch, &QTimer::timeout, [&startWatch, &listen, file] {
            if (!QFile::exists(file))
                return;
            // Stopped first, so that Listen, which also connects the signal, is tried only once. A
            // failure ends exec with the same code 3 as a direct one.
            startWatch.stop();
            if (!listen())
                QCoreApplication::exit(3);
        });
        startWatch.start(50);
    } else if (!listen()) {
        return 3;
    }
    // Returns the value given to exit: 0 after the quit command, 3 when the delayed listen fails.
    const int code = app.exec();
    Log(QStringLiteral("exit"));
    return code;
}
