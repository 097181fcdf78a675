// Downloads of the updater stay bounded whatever the server does: a version file past its limit,
// an installer past its stated size or the cap, a body without a length that is far larger than
// memory should hold, a server that stops sending or sends a trickle, a request that fails or a
// body cut short, an answer whose framing cannot be trusted, and a disk that takes no more.
// Every refused or partial file is removed, and the window says why the download ended.
// The server runs on 127.0.0.1 in a thread of its own (so it feeds the updater at full speed)
// and stops by itself. Each case waits for the window's end, however long a loaded machine takes;
// times are judged only from below (nothing is given up before its time), and the gaps a server
// leaves on purpose are a small part of the time they must not reach.
#include "UpdaterTestUtil.h"
#include "TestSource.h"

#include "updater/HttpGet.h"
#include "updater/MireoUpdata.h"
#include "updater/UpdateTrust.h"

#include <QFileInfo>
#include <QPushButton>

#include <sys/resource.h>
#include <csignal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

using namespace updtest;

namespace {
const auto* g_updateBoundsEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

// How long a case may take to reach its end: far beyond what it needs on a loaded machine.
constexpr int kEndMs = 180000;
// A stall time that the gaps of a server that keeps sending never reach, however loaded the
// machine: they are 50 ms, or none.
constexpr int kStallMs = 3000;

// The least time a timer of the updater of ms milliseconds takes: Qt's coarse timers may fire up
// to 5 % early.
constexpr qint64 AtLeast(qint64 ms)
{
    return ms * 95 / 100;
}

// Answers one connection at a time from its own thread. An answer is a status line and
// headers, then `prefix` and `filler` bytes of 'z' (with or without a length), or the headers
// and then silence, or silence from the start. A connection ends when its answer is sent, the
// peer closes, or the server's life (90 s) runs out.
class StreamServer
{
public:
    struct Answer
    {
        QByteArray prefix;
        qint64 filler = 0;
        bool bSendLength = true;
        qint64 nAnnounced = -1;  // the length announced, when not the body's
        bool bHeadersThenSilence = false;
        bool bSilent = false;
        int nTrickleMs = 0;      // the filler goes one byte at a time at this pace
        int nStatus = 200;       // the status line's code (200 or an error)
    };

    StreamServer()
        : m_net(std::chrono::seconds(90), [this](int c, const std::string&, const std::string& path) {
              Serve(c, path);
          })
    {
    }

    bool Listening() const { return m_net.Listening(); }
    QString Host() const { return m_net.Host(); }
    void SetAnswer(const QString& path, const Answer& a)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_answers[path.toStdString()] = a;
    }
    void Forget(const QString& path)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_answers.erase(path.toStdString());
    }
    qint64 BodyBytesSent() const { return m_sent.load(); }
    int Requests() const { return m_requests.load(); }

private:
    bool TimeLeft() const { return m_net.TimeLeft(); }

    void Serve(int c, const std::string& path)
    {
        ++m_requests;
        Answer a;
        bool found = false;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            const auto it = m_answers.find(path);
            found = it != m_answers.end();
            if (found)
                a = it->second;
        }
        if (a.bSilent) {
            WaitForPeer(c);
            return;
        }
        const qint64 total = a.prefix.size() + a.filler;
        std::string head = !found               ? "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"
                           : a.nStatus == 200 ? "HTTP/1.1 200 OK\r\nConnection: close\r\n"
                                              : "HTTP/1.1 " + std::to_string(a.nStatus) + " Refused\r\nConnection: close\r\n";
        if (found && a.bSendLength)
            head += "Content-Length: " + std::to_string(a.nAnnounced >= 0 ? a.nAnnounced : total) + "\r\n";
        head += "\r\n";
        if (!SendAll(c, head.data(), head.size(), false) || !found)
            return;
        if (a.bHeadersThenSilence) {
            WaitForPeer(c);
            return;
        }
        if (!SendAll(c, a.prefix.constData(), static_cast<size_t>(a.prefix.size()), true))
            return;
        for (qint64 left = a.nTrickleMs > 0 ? a.filler : 0; left > 0 && TimeLeft(); --left) {
            std::this_thread::sleep_for(std::chrono::milliseconds(a.nTrickleMs));
            if (!SendAll(c, "z", 1, true))
                return;
        }
        if (a.nTrickleMs > 0)
            return;
        const std::string block(64 << 10, 'z');
        for (qint64 left = a.filler; left > 0 && TimeLeft();) {
            const size_t n = static_cast<size_t>(std::min<qint64>(left, static_cast<qint64>(block.size())));
            if (!SendAll(c, block.data(), n, true))
                return;
            left -= static_cast<qint64>(n);
        }
    }

    bool SendAll(int c, const char* data, size_t size, bool body)
    {
        return m_net.SendAll(c, data, size, body ? &m_sent : nullptr);
    }

    // Holds the connection, sending nothing, until the peer closes it.
    void WaitForPeer(int c)
    {
        char buf[256];
        while (TimeLeft()) {
            pollfd p{c, POLLIN, 0};
            if (poll(&p, 1, 50) > 0 && recv(c, buf, sizeof buf, 0) <= 0)
                return;
        }
    }

    std::atomic<qint64> m_sent{0};
    std::atomic<int> m_requests{0};
    std::mutex m_lock;
    std::map<std::string, Answer> m_answers;
    LoopbackServer m_net;  // last: stops before the answers go
};

QByteArray WithLength(const QByteArray& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

class UpdateBounds : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.Listening()); }

    std::unique_ptr<MireoUpdata> Start(qint64 nCap = qint64(1) << 30, int nStallMs = 30000,
                                       std::function<void(UpdaterConfig&)> adjust = nullptr)
    {
        UpdaterConfig config;
        config.strProgramDir = install.ProgramDir();
        config.strHost = server.Host();
        config.publicKey = PublicKeyFromHex(TestPublicKeyHex());
        config.launcher = [this](const QString& path) {
            launched << path;
            return true;
        };
        config.nMaxInstallerBytes = nCap;
        config.nStallMs = nStallMs;
        if (adjust)
            adjust(config);
        return std::make_unique<MireoUpdata>(config);
    }

    // A signed version file offering a newer installer of these bytes, with a stated size when
    // nSize >= 0.
    void OfferInstaller(const QString& name, const QByteArray& sha256Of, qint64 nSize = -1)
    {
        QByteArray body = VersionIniBody("1.2.3.5", name, sha256Of);
        if (nSize >= 0)
            body += "TarselSize=" + QByteArray::number(nSize) + "\n";
        StreamServer::Answer a;
        a.prefix = SignedIni(body);
        server.SetAnswer(kIniPath, a);
    }

    // The exchange has ended: the installer started, or a message other than the byte count.
    bool Ended(MireoUpdata& w) const
    {
        const QString t = w.messageText();
        return !launched.isEmpty() || (!t.isEmpty() && !t.endsWith(QLatin1String("bytes received")));
    }

    QString Download(const QString& name) const { return install.Root() + "/" + name; }
    QStringList Files() const { return QDir(install.Root()).entryList(QDir::Files, QDir::Name); }
    static QString Text(const char* key) { return QString::fromUtf8(key).mid(int(std::strlen("Updata."))); }

    FakeInstall install;
    StreamServer server;
    QStringList launched;
};

}  // namespace

TEST_F(UpdateBounds, AVersionFilePastItsLimitIsCutOffAndRemoved)
{
    // 300 MB announced, and 300 MB without a length: reading stops past 1 MiB.
    for (const bool bLength : {true, false}) {
        StreamServer::Answer a;
        a.prefix = "TarselVersion=9.9.9.9\nTarselFileName=big.run\n";
        a.filler = qint64(300) << 20;
        a.bSendLength = bLength;
        server.SetAnswer(kIniPath, a);
        const qint64 nBefore = server.BodyBytesSent();
        auto w = Start();
        ASSERT_TRUE(WaitFor([&] { return Ended(*w); }, kEndMs)) << bLength;
        EXPECT_EQ(w->messageText(), Text(kReasonTooLarge)) << bLength;
        EXPECT_FALSE(QFile::exists(Download("MireoVersion.ini"))) << bLength;
        EXPECT_LT(server.BodyBytesSent() - nBefore, qint64(64) << 20) << bLength;
        EXPECT_EQ(w->phase(), 0);
        EXPECT_TRUE(launched.isEmpty());
    }
}

TEST_F(UpdateBounds, AnInstallerPastItsStatedSizeOrTheCapIsCutOffAndRemoved)
{
    struct Case
    {
        const char* name;
        qint64 nStated;   // -1: not stated, the cap holds
        qint64 nCap;
        bool bLength;
    };
    const QByteArray small(1000, 'z');
    for (const Case& c : {Case{"stated size, no length", 1000, qint64(1) << 30, false},
                          Case{"stated size, longer length", 1000, qint64(1) << 30, true},
                          Case{"cap, no length", -1, qint64(4) << 20, false},
                          Case{"cap, length over it", -1, qint64(4) << 20, true}}) {
        launched.clear();
        OfferInstaller("setup.run", small, c.nStated);
        StreamServer::Answer a;
        a.filler = qint64(256) << 20;
        a.bSendLength = c.bLength;
        server.SetAnswer("/Mireo-Updata/setup.run", a);
        const qint64 nBefore = server.BodyBytesSent();
        auto w = Start(c.nCap);
        ASSERT_TRUE(WaitFor([&] { return Ended(*w); }, kEndMs)) << c.name;
        EXPECT_EQ(w->messageText(), Text(kReasonTooLarge)) << c.name;
        EXPECT_EQ(w->phase(), 1) << c.name;
        EXPECT_FALSE(QFile::exists(Download("setup.run"))) << c.name;
        EXPECT_LT(server.BodyBytesSent() - nBefore, qint64(64) << 20) << c.name;
        EXPECT_TRUE(launched.isEmpty()) << c.name;
    }
}

TEST_F(UpdateBounds, AnInstallerOfItsStatedSizeIsStarted)
{
    const QByteArray bytes = QByteArray("#!/bin/sh\n") + QByteArray(70000, 'z');
    OfferInstaller("ok.run", bytes, bytes.size());
    StreamServer::Answer a;
    a.prefix = bytes;
    a.bSendLength = false;
    server.SetAnswer("/Mireo-Updata/ok.run", a);
    auto w = Start();
    ASSERT_TRUE(WaitFor([&] { return Ended(*w); }, kEndMs));
    EXPECT_EQ(launched, QStringList() << Download("ok.run"));
    EXPECT_EQ(ReadAll(Download("ok.run")), bytes);

    // A size that is not a number refuses the version file, which is not kept.
    StreamServer::Answer ini;
    ini.prefix = SignedIni(VersionIniBody("1.2.3.5", "ok.run", bytes) + "TarselSize=lots\n");
    server.SetAnswer(kIniPath, ini);
    launched.clear();
    QFile::remove(Download("ok.run"));
    auto again = Start();
    ASSERT_TRUE(WaitFor([&] { return Ended(*again); }, kEndMs));
    EXPECT_EQ(again->messageText(), Text(kReasonBadSizeKey));
    EXPECT_TRUE(Files().isEmpty()) << Files().join(' ').toStdString();
    EXPECT_TRUE(launched.isEmpty());
}

TEST_F(UpdateBounds, ABodyWithoutALengthIsReadThroughABoundedBuffer)
{
    // 400 MB without a length under a cap that admits it: the file grows, the process does not.
    // The sanitized build does not measure the bound (below), so a smaller body serves it.
    const qint64 nBody = qint64(kAddressSanitizer ? 64 : 400) << 20;
    OfferInstaller("large.run", QByteArray("not these bytes"));
    StreamServer::Answer a;
    a.filler = nBody;
    a.bSendLength = false;
    server.SetAnswer("/Mireo-Updata/large.run", a);
    ResetPeakResident();
    const long nPeakBefore = PeakResidentKb();
    auto w = Start(qint64(1) << 30);
    ASSERT_TRUE(WaitFor([&] { return Ended(*w); }, 2 * kEndMs));
    const long nGrowthKb = PeakResidentKb() - nPeakBefore;
    EXPECT_GE(server.BodyBytesSent(), nBody);
    // AddressSanitizer keeps freed blocks in its quarantine (256 MB by default), so there the
    // peak shows the quarantine, not the reply buffer: the bound is only measured in plain builds.
    if (!kAddressSanitizer)
        EXPECT_LT(nGrowthKb, 64 * 1024) << "peak resident size grew by " << nGrowthKb << " kB";
    // Its checksum does not match: refused and deleted.
    EXPECT_EQ(w->messageText(), Text(kReasonChecksumMismatch));
    EXPECT_FALSE(QFile::exists(Download("large.run")));
}

TEST_F(UpdateBounds, AServerThatStopsSendingIsGivenUpWithAMessage)
{
    struct Case
    {
        const char* name;
        bool bInstaller;      // the stall is in the installer's download, not the version file's
        bool bHeaders;        // headers come, then nothing; else nothing at all
    };
    const QByteArray bytes(5000, 'z');
    for (const Case& c : {Case{"version file, headers then nothing", false, true},
                          Case{"version file, nothing at all", false, false},
                          Case{"installer, headers then nothing", true, true}}) {
        launched.clear();
        StreamServer::Answer stall;
        stall.bHeadersThenSilence = c.bHeaders;
        stall.bSilent = !c.bHeaders;
        stall.nAnnounced = bytes.size();
        if (c.bInstaller) {
            OfferInstaller("slow.run", bytes, bytes.size());
            server.SetAnswer("/Mireo-Updata/slow.run", stall);
        } else {
            server.SetAnswer(kIniPath, stall);
        }
        QElapsedTimer t;
        t.start();
        auto w = Start(qint64(1) << 30, kStallMs);
        ASSERT_TRUE(WaitFor([&] { return Ended(*w); }, kEndMs)) << c.name;
        EXPECT_EQ(w->messageText(), Text(kReasonStalled)) << c.name;
        // Given up by the stall time (the file's deadline says another thing), never before it.
        EXPECT_GE(t.elapsed(), AtLeast(kStallMs)) << c.name;
        // The partial file is removed; a version file that was read whole stays.
        const QStringList left = Files();
        EXPECT_EQ(left, c.bInstaller ? QStringList() << "MireoVersion.ini" : QStringList()) << c.name << ": "
                                                                                         << left.join(' ').toStdString();
        EXPECT_TRUE(launched.isEmpty()) << c.name;
    }
}

// A port of 127.0.0.1 where nothing listens.
quint16 ClosedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    quint16 port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        close(fd);
    return port;
}

TEST_F(UpdateBounds, AFailedRequestOrABodyCutShortEndsTheDownloadWithItsReason)
{
    enum Where { VersionFile, Installer };
    struct Case
    {
        const char* name;
        Where where;
        int nStatus;           // 0: no answer set (the server's 404)
        qint64 nAnnounced;     // > sent: the connection closes early
        bool bRefused;         // nothing listens at the server's port
        const char* detail;    // what the window names
    };
    const QByteArray bytes(5000, 'z');
    for (const Case& c : {Case{"version file not found", VersionFile, 0, -1, false, "(HTTP 404 Not Found)"},
                          Case{"installer not found", Installer, 0, -1, false, "(HTTP 404 Not Found)"},
                          Case{"installer refused by the server", Installer, 503, -1, false, "(HTTP 503 Refused)"},
                          Case{"installer redirected, not followed", Installer, 302, -1, false, "(HTTP 302 Refused)"},
                          Case{"connection refused", VersionFile, 200, -1, true, "Connection refused"},
                          Case{"version file cut short", VersionFile, 200, 9000, false, "closed"},
                          Case{"installer cut short", Installer, 200, 5000, false, "closed"}}) {
        SCOPED_TRACE(c.name);
        launched.clear();
        for (const QString& f : Files())
            QFile::remove(Download(f));
        server.Forget(kIniPath);
        server.Forget("/Mireo-Updata/setup.run");
        StreamServer::Answer a;
        a.prefix = c.where == Installer ? bytes.left(1000) : QByteArray("TarselVersion=9.9.9.9\n");
        a.nAnnounced = c.nAnnounced;
        a.nStatus = c.nStatus == 0 ? 200 : c.nStatus;
        if (c.where == Installer) {
            OfferInstaller("setup.run", bytes, bytes.size());
            if (c.nStatus != 0)
                server.SetAnswer("/Mireo-Updata/setup.run", a);
        } else if (c.nStatus != 0) {
            server.SetAnswer(kIniPath, a);
        }
        const quint16 nClosed = ClosedPort();
        auto w = Start(qint64(1) << 30, 30000, [&](UpdaterConfig& config) {
            if (c.bRefused)
                config.strHost = QStringLiteral("127.0.0.1:%1").arg(nClosed);
        });
        ASSERT_TRUE(WaitFor([&] { return Ended(*w); }, kEndMs));
        const QString text = w->messageText();
        const QString prefix = Text(kReasonNetwork).section(QLatin1Char('('), 0, 0);
        EXPECT_TRUE(text.startsWith(prefix) && text.contains(QLatin1String(c.detail), Qt::CaseInsensitive))
            << text.toStdString();
        if (c.bRefused)
            EXPECT_TRUE(text.contains(QStringLiteral("127.0.0.1:%1").arg(nClosed))) << "the server is named";
        // The ring shows how far the failed file came: never a full ring beside a failure, not
        // for an error page, nor the version file's full ring for an installer that never came.
        EXPECT_LT(w->progressBar()->value(), 1000);
        if (c.nStatus != 200)
            EXPECT_EQ(w->progressBar()->value(), 0);
        EXPECT_EQ(w->phase(), c.where == Installer ? 1 : 0);
        EXPECT_TRUE(launched.isEmpty());
        // Nothing partial stays; the version file read whole before the installer does.
        EXPECT_EQ(Files(), c.where == Installer ? QStringList() << "MireoVersion.ini" : QStringList())
            << Files().join(' ').toStdString();
        // The exchange is over: once its replies are gone, nothing is left to change the window.
        EXPECT_TRUE(WaitFor([&] { return w->findChildren<HttpGet*>().isEmpty(); }, kEndMs));
        EXPECT_EQ(w->messageText(), text);
    }
}

TEST_F(UpdateBounds, AServerThatSendsATrickleIsGivenUpAtTheFilesDeadline)
{
    // A byte every 50 ms keeps the stall time (3 s) from running out; the deadline of each file,
    // 4 s plus its bound at 1 MiB/s, ends it: the version file's 1 MiB bound gives 5 s, the
    // installer's stated 5000 bytes about 4 s. Both are past the stall time, so only bytes that
    // keep coming reach them.
    constexpr int kBaseMs = 4000;
    constexpr qint64 kRate = 1 << 20;
    const QByteArray bytes(5000, 'z');
    for (const bool bInstaller : {false, true}) {
        SCOPED_TRACE(bInstaller ? "installer" : "version file");
        launched.clear();
        StreamServer::Answer trickle;
        trickle.prefix = bInstaller ? QByteArray("z") : QByteArray("TarselVersion=9.9.9.9\n");
        trickle.filler = 4000;
        trickle.nAnnounced = bytes.size();
        trickle.nTrickleMs = 50;
        if (bInstaller) {
            OfferInstaller("trickle.run", bytes, bytes.size());
            server.SetAnswer("/Mireo-Updata/trickle.run", trickle);
        } else {
            server.SetAnswer(kIniPath, trickle);
        }
        QElapsedTimer t;
        t.start();
        auto w = Start(qint64(1) << 30, kStallMs, [&](UpdaterConfig& config) {
            config.nDeadlineBaseMs = kBaseMs;
            config.nMinBytesPerSecond = kRate;
        });
        ASSERT_TRUE(WaitFor([&] { return Ended(*w); }, kEndMs));
        EXPECT_EQ(w->messageText(), Text(kReasonTooSlow));
        // Not before the trickled file's own deadline.
        EXPECT_GE(t.elapsed(), AtLeast(kBaseMs + (bInstaller ? bytes.size() : qint64(1) << 20) * 1000 / kRate));
        EXPECT_EQ(Files(), bInstaller ? QStringList() << "MireoVersion.ini" : QStringList())
            << Files().join(' ').toStdString();
        EXPECT_TRUE(launched.isEmpty());
    }
}

TEST_F(UpdateBounds, AnInstallerThatCannotBeWrittenNamesTheWriteError)
{
    const QByteArray bytes = QByteArray("#!/bin/sh\n") + QByteArray(300000, 'z');
    StreamServer::Answer a;
    a.prefix = bytes;
    server.SetAnswer("/Mireo-Updata/big.run", a);

    // The disk takes no more than 64 KiB of the file: the process's file-size limit stands in for
    // a full disk (the write fails the same way, with its own reason).
    {
        SCOPED_TRACE("disk full");
        OfferInstaller("big.run", bytes, bytes.size());
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit low = old;
        low.rlim_cur = 64 << 10;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
        auto w = Start();
        const bool ended = WaitFor([&] { return Ended(*w); }, kEndMs);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        ASSERT_TRUE(ended);
        EXPECT_EQ(w->messageText(), Text(kReasonWriteFailed).arg(QString::fromLocal8Bit(std::strerror(EFBIG))));
        EXPECT_EQ(Files(), QStringList() << "MireoVersion.ini");
        EXPECT_TRUE(launched.isEmpty());
    }
    // A folder holds the installer's name: the file cannot be made.
    {
        SCOPED_TRACE("name taken by a folder");
        ASSERT_TRUE(QDir(install.Root()).mkdir("big.run"));
        auto w = Start();
        ASSERT_TRUE(WaitFor([&] { return Ended(*w); }, kEndMs));
        const QString prefix = Text(kReasonWriteFailed).section(QLatin1Char('('), 0, 0);
        EXPECT_TRUE(w->messageText().startsWith(prefix)) << w->messageText().toStdString();
        EXPECT_TRUE(QFileInfo(Download("big.run")).isDir());
        EXPECT_TRUE(launched.isEmpty());
    }
}

TEST_F(UpdateBounds, AnAnswerIsReadWholeOrRefusedAtItsHead)
{
    // The hostile answer is followed by nothing, and its connection is held open: an answer
    // refused at its head needs neither a body nor the close (the stall time, 30 s, is far off).
    // Or it goes on for ever with framing only, which keeps the stall time from running out: it
    // is refused long before the file's deadline (92 s for the version file, hours for an
    // installer). Each case has a server of its own, which writes the answer exactly as the
    // table gives it.
    enum Where { VersionFile, Installer };
    struct Case
    {
        const char* name;
        Where where;           // whose answer is the one under test (the other is plain)
        QByteArray answer;     // all of it: status line, headers and what follows
        bool bStarted;         // the installer is read whole and started
        const char* failure;   // else the network's reason; none: the download is too large
        QByteArray forEver;    // sent again and again after the answer, until the updater closes
    };
    const QByteArray installer = QByteArray("#!/bin/sh\n") + QByteArray(5000, 'z');
    const QByteArray ini = SignedIni(VersionIniBody("1.2.3.5", "setup.run", installer) + "TarselSize="
                                     + QByteArray::number(installer.size()) + "\n");
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const Case cases[] = {
        {"a version file with 5000 zeros before each chunk size", VersionFile,
         chunked + Chunked(ini, {100}, QByteArray(), 5000), true, nullptr},
        {"an installer with zeros past the read buffer before each chunk size", Installer,
         chunked + Chunked(installer, {4000}, QByteArray(), 300 << 10), true, nullptr},
        {"a version file stated past its bound, nothing after the head", VersionFile,
         "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number((1 << 20) + 1) + "\r\n\r\n", false, nullptr},
        {"an installer stated past its stated size, nothing after the head", Installer,
         "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(installer.size() + 1) + "\r\n\r\n", false,
         nullptr},
        {"a version file with two different lengths", VersionFile,
         "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: " + QByteArray::number(ini.size()) + "\r\n\r\n"
             + ini,
         false, "The answer states two different Content-Length values"},
        {"an installer with a length that is no number", Installer,
         "HTTP/1.1 200 OK\r\nContent-Length: 5e3\r\n\r\n" + installer, false,
         "The answer's Content-Length is not a valid length"},
        {"a version file whose chunk size's zeros never end", VersionFile, chunked, false,
         "The chunked body's framing is larger than allowed", QByteArray(64 << 10, '0')},
        {"an installer whose trailers never end", Installer, chunked + Chunked(installer, {4000}).chopped(2), false,
         "The chunked body's framing is larger than allowed", "X-Trailer: " + QByteArray(4000, 't') + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launched.clear();
        for (const QString& f : Files())
            QFile::remove(Download(f));
        const QByteArray answer = c.answer;
        const QByteArray forEver = c.forEver;
        const bool bIni = c.where == VersionFile;
        auto hostile = [=](ScriptServer::Conn& conn) {
            conn.SendThenHoldOrRepeat(answer, forEver);
        };
        ScriptServer net;
        ASSERT_TRUE(net.Listening());
        net.Set(kIniPath.toStdString(), [=](ScriptServer::Conn& conn) {
            if (bIni)
                hostile(conn);
            else
                conn.Send(WithLength(ini));
        });
        net.Set("/Mireo-Updata/setup.run", [=](ScriptServer::Conn& conn) {
            if (bIni)
                conn.Send(WithLength(installer));
            else
                hostile(conn);
        });
        auto w = Start(qint64(1) << 30, 30000, [&](UpdaterConfig& config) { config.strHost = net.Host(); });
        ASSERT_TRUE(WaitFor([&] { return Ended(*w); }, kEndMs));
        if (c.bStarted) {
            EXPECT_EQ(launched, QStringList() << Download("setup.run")) << w->messageText().toStdString();
            EXPECT_EQ(ReadAll(Download("setup.run")), installer);
            continue;
        }
        const QString expected = c.failure ? Text(kReasonNetwork).arg(net.Host() + ": " + c.failure)
                                           : Text(kReasonTooLarge);
        EXPECT_EQ(w->messageText().toStdString(), expected.toStdString());
        EXPECT_EQ(w->phase(), bIni ? 0 : 1);
        EXPECT_LT(w->progressBar()->value(), 1000);
        EXPECT_EQ(Files(), bIni ? QStringList() : QStringList() << "MireoVersion.ini") << Files().join(' ').toStdString();
        EXPECT_TRUE(launched.isEmpty());
    }
}

TEST_F(UpdateBounds, TheStallTimeCountsFromTheRequestAndRestartsAtEveryByte)
{
    // Each answer takes longer than the stall time in all, its bytes 50 ms apart from the
    // request's sending on (or all at once): read whole. The version file offers the installed
    // version.
    enum How { HeadByteByByte, ZerosByteByByte, ConnectionOpensLate };
    struct Case
    {
        const char* name;
        How how;
    };
    const QByteArray ini = SignedIni("TarselVersion=1.2.3.4\nTarselFileName=setup.run\nTarselSha256="
                                     + Sha256Hex("none") + "\n");
    constexpr int kGapMs = 50;
    // Bytes enough to take the stall time and a second more.
    constexpr int kSlowBytes = (kStallMs + 1000) / kGapMs;
    for (const Case& c : {Case{"a head a byte at a time", HeadByteByByte},
                          Case{"a chunk size's leading zeros a byte at a time", ZerosByteByByte},
                          Case{"a connection that opens after the stall time", ConnectionOpensLate}}) {
        SCOPED_TRACE(c.name);
        // For a late connection, one at most in the kernel's queue: while one waits there
        // unaccepted, the updater's connection is not made (the kernel drops its attempts until
        // the queue has room; it tries again 1, 3 and 7 s after the first).
        const How how = c.how;
        ScriptServer net(how == ConnectionOpensLate ? 0 : 4);
        ASSERT_TRUE(net.Listening());
        net.Set(kIniPath.toStdString(), [=](ScriptServer::Conn& conn) {
            if (how == HeadByteByByte) {
                const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(ini.size())
                                        + "\r\nX-Pad: " + QByteArray(kSlowBytes, 'p') + "\r\n\r\n";
                conn.Trickle(head, kGapMs) && conn.Send(ini);
            } else if (how == ZerosByteByByte) {
                conn.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
                    && conn.Trickle(QByteArray(kSlowBytes, '0'), kGapMs) && conn.Send(Chunked(ini, {100}));
            } else {
                conn.Send(WithLength(ini));
            }
        });
        int nFiller = -1;
        if (how == ConnectionOpensLate) {
            net.HoldAccepting(true);
            nFiller = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(net.Port());
            ASSERT_EQ(::connect(nFiller, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
            // Its connect returns at the server's answer, which a loaded machine may queue
            // later; until then the updater's connection would be made, its request sent and
            // not read: a stall, not a late connection.
            ASSERT_TRUE(WaitFor([&] { return net.QueuedConnections() >= 1; }, kEndMs))
                << "queued: " << net.QueuedConnections();
        }
        QElapsedTimer t;
        t.start();
        auto w = Start(qint64(1) << 30, kStallMs, [&](UpdaterConfig& config) { config.strHost = net.Host(); });
        if (how == ConnectionOpensLate) {
            // The queue is let go once the stall time has passed since the start, with a second
            // more; the updater's connection is made at its next try after that.
            WaitFor([&] { return t.elapsed() > kStallMs + 1000; }, kEndMs);
            EXPECT_TRUE(net.Requests().isEmpty()) << "the connection was made at once";
            close(nFiller);
            net.HoldAccepting(false);
        }
        ASSERT_TRUE(WaitFor([&] { return Ended(*w); }, kEndMs));
        EXPECT_EQ(w->messageText().toStdString(), "Has been updated to the latest version");
        EXPECT_GT(t.elapsed(), kStallMs) << "the answer came within the stall time: nothing was shown";
        EXPECT_EQ(Files(), QStringList() << "MireoVersion.ini");
        EXPECT_TRUE(launched.isEmpty());
        QFile::remove(Download("MireoVersion.ini"));
    }
}

TEST_F(UpdateBounds, ADownloadTheUserEndsByClosingTheWindowKeepsNothing)
{
    // The server sends the head and a part of the file, then holds the connection: the user
    // closes the window while the part lies on disk.
    enum Where { VersionFile, Installer };
    const QByteArray installer = QByteArray("#!/bin/sh\n") + QByteArray(5000, 'z');
    const QByteArray ini = SignedIni(VersionIniBody("1.2.3.5", "setup.run", installer) + "TarselSize="
                                     + QByteArray::number(installer.size()) + "\n");
    for (const Where where : {VersionFile, Installer}) {
        const bool bIni = where == VersionFile;
        SCOPED_TRACE(bIni ? "version file" : "installer");
        launched.clear();
        for (const QString& f : Files())
            QFile::remove(Download(f));
        const QByteArray file = bIni ? ini : installer;
        const QByteArray part = file.left(100);
        ScriptServer net;
        ASSERT_TRUE(net.Listening());
        auto partly = [=](ScriptServer::Conn& conn) {
            if (conn.Send("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(file.size()) + "\r\n\r\n" + part))
                conn.HoldUntilClosed();
        };
        net.Set(kIniPath.toStdString(), [=](ScriptServer::Conn& conn) {
            if (bIni)
                partly(conn);
            else
                conn.Send(WithLength(ini));
        });
        net.Set("/Mireo-Updata/setup.run", partly);
        // The held download is the user's to end: neither the stall time nor the file's deadline
        // may end it first on a loaded machine.
        auto w = Start(qint64(1) << 30, 3600000, [&](UpdaterConfig& config) {
            config.strHost = net.Host();
            config.nDeadlineBaseMs = 3600000;
        });
        w->show();
        const QString path = Download(bIni ? "MireoVersion.ini" : "setup.run");
        ASSERT_TRUE(WaitFor([&] { return QFileInfo(path).size() == part.size() || Ended(*w); }, kEndMs));
        ASSERT_EQ(QFileInfo(path).size(), part.size()) << w->messageText().toStdString();
        auto* close = w->findChild<QPushButton*>(QStringLiteral("btnclose"));
        ASSERT_NE(close, nullptr);
        close->click();
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(Files(), bIni ? QStringList() : QStringList() << "MireoVersion.ini") << Files().join(' ').toStdString();
        // Its reply is let go: nothing comes back to the window.
        EXPECT_TRUE(WaitFor([&] { return w->findChildren<HttpGet*>().isEmpty(); }, kEndMs));
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_TRUE(launched.isEmpty());
    }
}
