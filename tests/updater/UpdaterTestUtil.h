#pragma once
// Shared pieces of the updater tests: signing version INIs with the test keys, a scripted HTTP
// responder on 127.0.0.1, and a program folder laid out like a stage.

#include "tests/core/QtTestApp.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include "TestPaths.h"

namespace updtest {

// Where the client asks for the signed version file.
inline const QString kIniPath = QStringLiteral("/Mireo-Updata/MireoVersion.ini");

inline QString DataPath(const QString& name)
{
    return testpaths::QData("/updater/") + name;
}

inline QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QString TestPublicKeyHex()
{
    return QString::fromLatin1(ReadAll(DataPath("test_update_key.pub.hex")).trimmed());
}

// Ed25519 signature of message with the private key in pemFile, base64.
inline QByteArray SignBase64(const QByteArray& message, const QString& pemFile)
{
    const QByteArray pem = ReadAll(DataPath(pemFile));
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), pem.size()), &BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char sig[64];
    size_t nSig = sizeof(sig);
    if (!key || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(ctx.get(), sig, &nSig, reinterpret_cast<const unsigned char*>(message.constData()),
                          static_cast<size_t>(message.size())) != 1)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(sig), static_cast<int>(nSig)).toBase64();
}

inline QByteArray Sha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A version INI signed as the update server signs it.
inline QByteArray SignedIni(const QByteArray& body, const QString& pemFile = QStringLiteral("test_update_key.pem"))
{
    return body + "TarselSignature=" + SignBase64(body, pemFile) + "\n";
}

inline QByteArray VersionIniBody(const QString& version, const QString& fileName, const QByteArray& installer)
{
    return QStringLiteral("TarselVersion=%1\nTarselFileName=%2\nTarselSha256=%3\n")
        .arg(version, fileName, QString::fromLatin1(Sha256Hex(installer)))
        .toUtf8();
}

// body in chunks of the given sizes in turn, every other size line with an extension; each size
// line (the last one's too) after nZeros zeros, which HTTP allows.
inline QByteArray Chunked(const QByteArray& body, const QList<int>& sizes,
                          const QByteArray& trailer = QByteArray(), int nZeros = 0)
{
    const QByteArray zeros(nZeros, '0');
    QByteArray out;
    int nDone = 0;
    for (int i = 0; nDone < body.size(); ++i) {
        const int n = qMin(sizes.at(i % sizes.size()), body.size() - nDone);
        out += zeros + QByteArray::number(n, 16) + (i % 2 ? ";piece=" + QByteArray::number(i) : QByteArray()) + "\r\n";
        out += body.mid(nDone, n) + "\r\n";
        nDone += n;
    }
    return out + zeros + "0\r\n" + trailer + "\r\n";
}

// The sanitized build keeps freed blocks in its quarantine: resident sizes measure that there.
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

// Peak resident size of this process, kB.
inline long PeakResidentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Starts the peak resident size again from the size now, so that a growth measured after it is
// the measuring test's own, not an earlier test's of the same process.
inline void ResetPeakResident()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

inline bool WaitFor(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Serves one connection at a time on 127.0.0.1 from a thread of its own: reads the request's
// head, hands the connection to `serve` and closes it when `serve` returns. It stops when
// destroyed or when its life runs out, so a test that goes wrong cannot hang on it. Its owner
// holds it as its last member, so that it stops before what `serve` uses goes away.
class LoopbackServer
{
public:
    // The connection, the request's head and the path of its request line.
    using Serve = std::function<void(int, const std::string&, const std::string&)>;

    // nBacklog: connections the kernel queues before accept; past them it drops a new one's
    // first packet and the peer tries again a second or more later.
    LoopbackServer(std::chrono::seconds life, Serve serve, int nBacklog = 4)
        : m_end(std::chrono::steady_clock::now() + life), m_serve(std::move(serve))
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_fd, nBacklog) != 0
            || getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            return;
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~LoopbackServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            close(m_fd);
    }

    bool Listening() const { return m_port != 0; }
    quint16 Port() const { return m_port; }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // While held, connections wait in the kernel's queue, not accepted. Returns once the
    // accepting thread has seen it: a connection that came while it was waiting for one would
    // otherwise still be taken.
    void HoldAccepting(bool bHold)
    {
        m_holdAccept = bHold;
        while (m_thread.joinable() && m_holding != bHold && TimeLeft())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Connections the kernel holds made and waiting to be accepted (its accept queue), -1 when
    // it does not say. A connection counts once the kernel has taken its last handshake packet,
    // which a loaded machine may do well after the peer's connect returned.
    int QueuedConnections() const
    {
        tcp_info info{};
        socklen_t n = sizeof info;
        if (m_fd < 0 || getsockopt(m_fd, IPPROTO_TCP, TCP_INFO, &info, &n) != 0)
            return -1;
        return static_cast<int>(info.tcpi_unacked);
    }
    bool TimeLeft() const { return !m_stop && std::chrono::steady_clock::now() < m_end; }

    // Sends all of `data` unless the peer goes or the life runs out; adds what was sent to
    // `sent` when given.
    bool SendAll(int c, const char* data, size_t size, std::atomic<qint64>* sent = nullptr) const
    {
        while (size > 0 && TimeLeft()) {
            pollfd p{c, POLLOUT, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = send(c, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            if (sent)
                *sent += n;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return size == 0;
    }

private:
    void Run()
    {
        while (TimeLeft()) {
            const bool bHold = m_holdAccept;
            m_holding = bHold;
            if (bHold) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            const int c = accept(m_fd, nullptr, nullptr);
            if (c < 0)
                continue;
            Take(c);
            close(c);
        }
    }

    void Take(int c)
    {
        std::string head;
        char buf[4096];
        while (head.find("\r\n\r\n") == std::string::npos && TimeLeft()) {
            pollfd p{c, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                return;
            head.append(buf, static_cast<size_t>(n));
        }
        const size_t sp = head.find(' ');
        const std::string path = head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1);
        m_serve(c, head, path);
    }

    int m_fd = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_holdAccept{false};
    std::atomic<bool> m_holding{false};  // the accepting thread has seen the hold
    const std::chrono::steady_clock::time_point m_end;
    const Serve m_serve;
};

// Serves one connection at a time from its own thread: the request's head is read, then the
// script for its path writes the answer through Send; the connection closes when the script
// returns. A path without a script gets a 404. The server lives 120 s at most.
// (Answers are written raw, so a test states the framing, hostile or not, byte by byte.)
class ScriptServer
{
public:
    class Conn
    {
    public:
        // Sends bytes in pieces of at most nPiece bytes (0: at once); false once the peer is gone.
        bool Send(const QByteArray& bytes, int nPiece = 0)
        {
            for (int nDone = 0; nDone < bytes.size();) {
                const int n = nPiece > 0 ? qMin(nPiece, bytes.size() - nDone) : bytes.size() - nDone;
                if (!m_server->SendAll(m_fd, bytes.constData() + nDone, static_cast<size_t>(n)))
                    return false;
                nDone += n;
            }
            return true;
        }
        // Each byte of bytes alone, nGapMs apart.
        bool Trickle(const QByteArray& bytes, int nGapMs)
        {
            for (const char c : bytes) {
                std::this_thread::sleep_for(std::chrono::milliseconds(nGapMs));
                if (!m_server->SendAll(m_fd, &c, 1))
                    return false;
            }
            return true;
        }
        // Sends nothing more and keeps the connection open until the peer closes it (or the
        // server's life runs out): an answer that only the close would end never ends.
        void HoldUntilClosed()
        {
            char buf[256];
            while (m_server->m_net.TimeLeft()) {
                pollfd p{m_fd, POLLIN, 0};
                if (poll(&p, 1, 50) > 0 && recv(m_fd, buf, sizeof buf, 0) <= 0)
                    return;
            }
        }
        // piece again and again, as fast as the peer takes it, until the peer goes (or the
        // server's life runs out).
        void SendForEver(const QByteArray& piece)
        {
            while (Send(piece)) {
            }
        }
        // A hostile answer: its head, then either nothing more with the connection held open
        // or piece sent for ever.
        void SendThenHoldOrRepeat(const QByteArray& head, const QByteArray& piece)
        {
            if (!Send(head))
                return;
            if (piece.isEmpty())
                HoldUntilClosed();
            else
                SendForEver(piece);
        }
        // n bytes of 'z', as fast as the peer takes them.
        bool Fill(qint64 n)
        {
            const std::string block(64 << 10, 'z');
            while (n > 0) {
                const size_t k = static_cast<size_t>(qMin<qint64>(n, static_cast<qint64>(block.size())));
                if (!m_server->SendAll(m_fd, block.data(), k))
                    return false;
                n -= static_cast<qint64>(k);
            }
            return true;
        }

    private:
        friend class ScriptServer;
        ScriptServer* m_server = nullptr;
        int m_fd = -1;
    };
    using Script = std::function<void(Conn&)>;

    explicit ScriptServer(int nBacklog = 4)
        : m_net(
              std::chrono::seconds(120),
              [this](int c, const std::string& head, const std::string& path) { Serve(c, head, path); }, nBacklog)
    {
    }

    bool Listening() const { return m_net.Listening(); }
    quint16 Port() const { return m_net.Port(); }
    void HoldAccepting(bool bHold) { m_net.HoldAccepting(bHold); }
    int QueuedConnections() const { return m_net.QueuedConnections(); }
    QString Host() const { return m_net.Host(); }
    QUrl Url(const QString& path) const { return QUrl(QStringLiteral("http://%1%2").arg(Host(), path)); }
    void Set(const std::string& path, Script script)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_scripts[path] = std::move(script);
    }
    // Request heads as they came, oldest first.
    QList<QByteArray> Requests() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_requests;
    }
    qint64 BytesSent() const { return m_sent.load(); }

private:
    void Serve(int c, const std::string& head, const std::string& path)
    {
        Script script;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_requests << QByteArray::fromStdString(head);
            const auto it = m_scripts.find(path);
            if (it != m_scripts.end())
                script = it->second;
        }
        Conn conn;
        conn.m_server = this;
        conn.m_fd = c;
        if (script)
            script(conn);
        else
            conn.Send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    }

    bool SendAll(int c, const char* data, size_t size) { return m_net.SendAll(c, data, size, &m_sent); }

    std::atomic<qint64> m_sent{0};
    mutable std::mutex m_lock;
    std::map<std::string, Script> m_scripts;
    QList<QByteArray> m_requests;
    LoopbackServer m_net;  // last: stops before the scripts go
};

// Serves scripted answers by path; may hold a body after N bytes (until Release) or drop there.
class Responder : public QTcpServer
{
public:
    struct Route
    {
        int nStatus = 200;
        QByteArray body;
        bool bSendLength = true;
        qint64 nLengthOverride = -1;  // announced length, when not the body's
        qint64 nHoldAfter = -1;       // send this many body bytes, then wait for Release()
        bool bDropAtHold = false;     // close the connection there instead of waiting
    };

    Responder()
    {
        listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection())
                Accept(s);
        });
    }

    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(serverPort()); }
    void SetRoute(const QString& path, const Route& r) { m_routes.insert(path, r); }
    const QStringList& Requests() const { return m_requests; }
    bool Holding() const { return !m_held.isNull(); }

    void Release()
    {
        if (!m_held)
            return;
        m_held->write(m_heldRest);
        m_held->disconnectFromHost();
        m_held.clear();
    }

private:
    void Accept(QTcpSocket* s)
    {
        auto* buffer = new QByteArray;
        connect(s, &QTcpSocket::disconnected, s, [s, buffer] {
            delete buffer;
            s->deleteLater();
        });
        connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
            buffer->append(s->readAll());
            if (!buffer->contains("\r\n\r\n"))
                return;
            const QList<QByteArray> first = buffer->left(buffer->indexOf("\r\n")).split(' ');
            const QString path = first.size() > 1 ? QString::fromUtf8(first.at(1)) : QString();
            buffer->clear();
            m_requests << path;
            Answer(s, path);
        });
    }

    void Answer(QTcpSocket* s, const QString& path)
    {
        const auto it = m_routes.constFind(path);
        Route r = it != m_routes.constEnd() ? *it : Route{404, QByteArray("not here"), true, -1, -1, false};
        QByteArray head = "HTTP/1.1 " + QByteArray::number(r.nStatus) + (r.nStatus == 200 ? " OK" : " Error")
                          + "\r\nConnection: close\r\n";
        if (r.bSendLength)
            head += "Content-Length: " + QByteArray::number(r.nLengthOverride >= 0 ? r.nLengthOverride : r.body.size())
                    + "\r\n";
        head += "\r\n";
        s->write(head);
        if (r.nHoldAfter >= 0 && r.nHoldAfter < r.body.size()) {
            s->write(r.body.left(static_cast<int>(r.nHoldAfter)));
            s->flush();
            if (r.bDropAtHold) {
                s->abort();
                return;
            }
            m_held = s;
            m_heldRest = r.body.mid(static_cast<int>(r.nHoldAfter));
            return;
        }
        s->write(r.body);
        s->disconnectFromHost();
    }

    QHash<QString, Route> m_routes;
    QStringList m_requests;
    QPointer<QTcpSocket> m_held;
    QByteArray m_heldRest;
};

// A temporary install: <root>/bin (program folder with a client program of a known version),
// <root>/ResourcesWhite, <root>/Language and <root>/Organization/Config.ini (English).
class FakeInstall
{
public:
    FakeInstall()
    {
        const QString stage = testpaths::QStage();
        m_root = m_dir.path() + QStringLiteral("/install");
        QDir().mkpath(m_root);
        QDir root(m_root);
        root.mkpath(QStringLiteral("bin"));
        root.mkpath(QStringLiteral("Organization"));
        CopyTree(stage + "/ResourcesWhite", m_root + "/ResourcesWhite");
        CopyTree(stage + "/Language", m_root + "/Language");
        QFile cfg(m_root + "/Organization/Config.ini");
        if (cfg.open(QIODevice::WriteOnly))
            cfg.write("[System]\nLanguage=English\n");
        QFile::copy(testpaths::QPath("MIREO_FAKE_CLIENT_PROGRAM"), ProgramDir() + "/Mireo");
    }

    // The install lies one level below a folder of its own, so writes outside it can be seen.
    QString Root() const { return m_root; }
    QString ProgramDir() const { return m_root + "/bin"; }

    static void CopyTree(const QString& from, const QString& to)
    {
        QDir src(from);
        QDir().mkpath(to);
        for (const QFileInfo& fi : src.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (fi.isDir())
                CopyTree(fi.filePath(), to + "/" + fi.fileName());
            else
                QFile::copy(fi.filePath(), to + "/" + fi.fileName());
        }
    }

private:
    QTemporaryDir m_dir;
    QString m_root;
};

}  // namespace updtest
