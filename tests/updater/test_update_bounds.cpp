// Downloads of the updater stay bounded whatever the server does: a version file past its limit,
// an installer past its stated size or the cap, a body without a length that is far larger than
// memory should hold, and a server that stops sending. Every refused or partial file is removed.
// The server runs on 127.0.0.1 in a thread of its own (so it feeds the updater at full speed)
// and stops by itself.
#include "UpdaterTestUtil.h"

#include "updater/MireoUpdata.h"
#include "updater/UpdateTrust.h"

#include <QFileInfo>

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

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

namespace {
const auto* g_env = ::testing::AddGlobalTestEnvironment(new QtTestApp);

const QString kIniPath = QStringLiteral("/Mireo-Updata/MireoVersion.ini");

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
    };

    StreamServer()
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_fd, 4) != 0
            || getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            return;
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~StreamServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            close(m_fd);
    }

    bool Listening() const { return m_port != 0; }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    void SetAnswer(const QString& path, const Answer& a)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_answers[path.toStdString()] = a;
    }
    qint64 BodyBytesSent() const { return m_sent.load(); }
    int Requests() const { return m_requests.load(); }

private:
    bool TimeLeft() const { return !m_stop && std::chrono::steady_clock::now() < m_end; }

    void Run()
    {
        while (TimeLeft()) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            const int c = accept(m_fd, nullptr, nullptr);
            if (c < 0)
                continue;
            Serve(c);
            close(c);
        }
    }

    void Serve(int c)
    {
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos && TimeLeft()) {
            pollfd p{c, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                return;
            request.append(buf, static_cast<size_t>(n));
        }
        const size_t sp = request.find(' ');
        const std::string path = request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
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
        std::string head = found ? "HTTP/1.1 200 OK\r\nConnection: close\r\n" : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n";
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
        while (size > 0 && TimeLeft()) {
            pollfd p{c, POLLOUT, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = send(c, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            if (body)
                m_sent += n;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return size == 0;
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

    int m_fd = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_sent{0};
    std::atomic<int> m_requests{0};
    const std::chrono::steady_clock::time_point m_end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    std::mutex m_lock;
    std::map<std::string, Answer> m_answers;
};

long PeakResidentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

class UpdateBounds : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.Listening()); }

    std::unique_ptr<MireoUpdata> Start(qint64 nCap = qint64(1) << 30, int nStallMs = 30000)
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
        ASSERT_TRUE(WaitFor([&] { return Ended(*w); }, 15000)) << bLength;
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
        ASSERT_TRUE(WaitFor([&] { return Ended(*w); }, 15000)) << c.name;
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
    ASSERT_TRUE(WaitFor([&] { return Ended(*w); }, 15000));
    EXPECT_EQ(launched, QStringList() << Download("ok.run"));
    EXPECT_EQ(ReadAll(Download("ok.run")), bytes);

    // A size that is not a number refuses the version file, which is not kept.
    StreamServer::Answer ini;
    ini.prefix = SignedIni(VersionIniBody("1.2.3.5", "ok.run", bytes) + "TarselSize=lots\n");
    server.SetAnswer(kIniPath, ini);
    launched.clear();
    QFile::remove(Download("ok.run"));
    auto again = Start();
    ASSERT_TRUE(WaitFor([&] { return Ended(*again); }, 15000));
    EXPECT_EQ(again->messageText(), Text(kReasonBadSizeKey));
    EXPECT_TRUE(Files().isEmpty()) << Files().join(' ').toStdString();
    EXPECT_TRUE(launched.isEmpty());
}

TEST_F(UpdateBounds, ABodyWithoutALengthIsReadThroughABoundedBuffer)
{
    // 400 MB without a length under a cap that admits it: the file grows, the process does not.
    const qint64 nBody = qint64(400) << 20;
    OfferInstaller("large.run", QByteArray("not these bytes"));
    StreamServer::Answer a;
    a.filler = nBody;
    a.bSendLength = false;
    server.SetAnswer("/Mireo-Updata/large.run", a);
    const long nPeakBefore = PeakResidentKb();
    auto w = Start(qint64(1) << 30);
    ASSERT_TRUE(WaitFor([&] { return Ended(*w); }, 60000));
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
        auto w = Start(qint64(1) << 30, 700);
        ASSERT_TRUE(WaitFor([&] { return Ended(*w); }, 10000)) << c.name;
        EXPECT_EQ(w->messageText(), Text(kReasonStalled)) << c.name;
        EXPECT_LT(t.elapsed(), 8000) << c.name;
        // The partial file is removed; a version file that was read whole stays.
        const QStringList left = Files();
        EXPECT_EQ(left, c.bInstaller ? QStringList() << "MireoVersion.ini" : QStringList()) << c.name << ": "
                                                                                         << left.join(' ').toStdString();
        EXPECT_TRUE(launched.isEmpty()) << c.name;
    }
}
