// The updater's HTTP/1.1 GET: bodies framed by a length, in chunks or by the close of the
// connection, read whole whatever the pieces they arrive in; a body cut short, a garbled answer
// or a refused connection ends with the network's reason; a redirect is an answer, not followed;
// and a large body reaches the caller one chunk at a time at the caller's pace, however far
// behind it falls, with memory flat. Last, the updater fetches a chunked installer through it.
// The server runs on 127.0.0.1 in a thread of its own and stops by itself.
#include "UpdaterTestUtil.h"
#include "TestSource.h"

#include "updater/HttpGet.h"
#include "updater/MireoUpdata.h"
#include "updater/QRoundProgressBar.h"
#include "updater/UpdateTrust.h"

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
const auto* g_httpGetEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

constexpr qint64 kBuffer = 256 << 10;

// What a GET brought, as its caller saw it.
struct Fetched
{
    bool bFinished = false;
    int nFinished = 0;
    int nStatus = 0;
    QString strReason;
    qint64 nContentLength = -2;
    QString strError;
    QByteArray body;      // kept while bKeep
    qint64 nBytes = 0;
    qint64 nMaxChunk = 0;
    int nChunks = 0;
    bool bBodyBeforeHead = false;
};

// GETs url and takes each chunk as it is offered; onChunk (if any) runs after each take.
Fetched Fetch(const QUrl& url, bool bKeep = true, const std::function<void(const Fetched&)>& onChunk = {},
              int nWaitMs = 20000)
{
    Fetched f;
    HttpGet get(kBuffer);
    bool bHead = false;
    QObject::connect(&get, &HttpGet::metaDataChanged, [&] {
        bHead = true;
        f.nStatus = get.StatusCode();
        f.strReason = get.ReasonPhrase();
        f.nContentLength = get.ContentLength();
    });
    QObject::connect(&get, &HttpGet::readyRead, [&] {
        f.bBodyBeforeHead = f.bBodyBeforeHead || !bHead;
        const QByteArray chunk = get.ReadChunk();
        f.nBytes += chunk.size();
        f.nMaxChunk = qMax<qint64>(f.nMaxChunk, chunk.size());
        ++f.nChunks;
        if (bKeep)
            f.body += chunk;
        if (onChunk)
            onChunk(f);
    });
    QObject::connect(&get, &HttpGet::finished, [&] {
        ++f.nFinished;
        f.bFinished = true;
        f.strError = get.ErrorString();
    });
    get.Start(url);
    WaitFor([&] { return f.bFinished; }, nWaitMs);
    // A second end would show here.
    WaitFor([] { return false; }, 50);
    EXPECT_FALSE(get.IsRunning());
    return f;
}

QByteArray Pattern(int n)
{
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return b;
}

// The most a loopback connection's kernel buffers may hold: the receiver's at its largest (the
// third figure of tcp_rmem, to which the kernel grows it) and the sender's (of tcp_wmem).
qint64 KernelSocketBufferBytes()
{
    qint64 nSum = 0;
    for (const char* name : {"/proc/sys/net/ipv4/tcp_rmem", "/proc/sys/net/ipv4/tcp_wmem"})
        nSum += ReadAll(QString::fromLatin1(name)).simplified().split(' ').value(2).toLongLong();
    return nSum;
}

class HttpGetTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.Listening()); }
    ScriptServer server;
};

}  // namespace

TEST_F(HttpGetTest, ABodyIsReadWholeByItsLengthInChunksOrToTheClose)
{
    struct Case
    {
        const char* name;
        QByteArray head;
        QByteArray body;       // sent after the head, as it goes on the wire
        int nPiece;            // the server sends in pieces of this many bytes (0: at once)
        int nStatus;
        const char* reason;
        qint64 nLength;        // ContentLength(): -1 when not framed by a length
        QByteArray expected;   // the body the caller takes
    };
    const QByteArray big = Pattern(700000);  // several times the read buffer
    const QByteArray small = Pattern(5000);
    const QByteArray lengthHead = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(big.size()) + "\r\n\r\n";
    const QByteArray chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const Case cases[] = {
        {"length", lengthHead, big, 0, 200, "OK", big.size(), big},
        {"length, head and body a few bytes at a time",
         "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nX-Folded: a\r\n b\r\nno field\r\n\r\n", small, 7, 200, "OK",
         small.size(),
         small},
        {"length, the server says more after it", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n", "abcdEXTRA", 0, 200,
         "OK", 4, "abcd"},
        {"empty by its length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", QByteArray(), 0, 200, "OK", 0,
         QByteArray()},
        {"chunked", chunkedHead, Chunked(big, {1, 300000, 17, 4096, 100000}), 0, 200, "OK", -1, big},
        {"chunked, a few bytes at a time, with a trailer", chunkedHead, Chunked(small, {1000, 3, 900}, "X-Sum: 1\r\n"), 5,
         200, "OK", -1, small},
        {"chunked wins over a length", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n",
         Chunked(small, {2000}), 0, 200, "OK", -1, small},
        {"chunked, 5000 zeros before each size", chunkedHead, Chunked(small, {1000, 3, 900}, "X-Sum: 1\r\n", 5000), 0,
         200, "OK", -1, small},
        {"chunked, zeros before each size in pieces", chunkedHead, Chunked(small, {2000}, QByteArray(), 4500), 333, 200,
         "OK", -1, small},
        {"chunked, zeros past the read buffer before each size", chunkedHead,
         Chunked(small, {3000}, QByteArray(), 300 << 10), 0, 200, "OK", -1, small},
        {"the same length twice", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\ncontent-length: 5000\r\n\r\n", small,
         0, 200, "OK", small.size(), small},
        {"the same length listed twice", "HTTP/1.1 200 OK\r\nContent-Length: 5000 , 5000\r\n\r\n", small, 0, 200,
         "OK", small.size(), small},
        {"to the close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", big, 0, 200, "OK", -1, big},
        {"to the close, an HTTP/1.0 answer in pieces", "HTTP/1.0 200 OK\r\n\r\n", small, 999, 200, "OK", -1, small},
        {"an interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n",
         small, 0, 200, "OK", small.size(), small},
        {"an error status with its page", "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 4\r\n\r\n", "busy", 0,
         503, "Service Unavailable", 4, "busy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray head = c.head;
        const QByteArray body = c.body;
        const int nPiece = c.nPiece;
        server.Set("/file", [=](ScriptServer::Conn& conn) { conn.Send(head, nPiece) && conn.Send(body, nPiece); });
        const Fetched f = Fetch(server.Url("/file"));
        ASSERT_TRUE(f.bFinished);
        EXPECT_EQ(f.nFinished, 1);
        EXPECT_EQ(f.strError.toStdString(), "");
        EXPECT_EQ(f.nStatus, c.nStatus);
        EXPECT_EQ(f.strReason.toStdString(), c.reason);
        EXPECT_EQ(f.nContentLength, c.nLength);
        EXPECT_TRUE(f.body == c.expected) << f.body.size() << " bytes against " << c.expected.size();
        EXPECT_LE(f.nMaxChunk, kBuffer);
        EXPECT_FALSE(f.bBodyBeforeHead);
    }
}

TEST_F(HttpGetTest, ABodyCutShortOrAGarbledAnswerEndsWithTheNetworksReason)
{
    struct Case
    {
        const char* name;
        QByteArray wire;       // all the server sends before it closes
        const char* error;
        qint64 nBody;          // body bytes the caller took before the end
    };
    const QByteArray part = Pattern(4000);
    const Case cases[] = {
        {"closed before its length", "HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n" + part, "Connection closed", 4000},
        {"closed inside a chunk",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2710\r\n" + part, "Connection closed", 4000},
        {"closed before the last chunk",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nfa0\r\n" + part + "\r\n", "Connection closed", 4000},
        {"closed inside the head", "HTTP/1.1 200 OK\r\nContent-Len", "Connection closed", 0},
        {"closed before any answer", QByteArray(), "Connection closed", 0},
        {"a chunk size that is no number",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n", "Connection closed", 0},
        {"closed inside a chunk size line",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0000", "Connection closed", 3},
        {"a chunk longer than it said",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcdef\r\n0\r\n\r\n", "Connection closed", 3},
        {"no HTTP answer", "hello\r\n\r\n", "Connection closed", 0},
        {"a head without end", "HTTP/1.1 200 OK\r\nX-Long: " + QByteArray(200000, 'h'), "Connection closed", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray wire = c.wire;
        server.Set("/cut", [=](ScriptServer::Conn& conn) { conn.Send(wire); });
        const Fetched f = Fetch(server.Url("/cut"));
        ASSERT_TRUE(f.bFinished);
        EXPECT_EQ(f.nFinished, 1);
        EXPECT_EQ(f.strError.toStdString(), c.error);
        EXPECT_EQ(f.nBytes, c.nBody);
    }

    // Nothing listens: the connection is refused.
    quint16 nClosed = 0;
    {
        ScriptServer gone;
        nClosed = static_cast<quint16>(gone.Url("/").port());
    }
    const Fetched refused = Fetch(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(nClosed)));
    ASSERT_TRUE(refused.bFinished);
    EXPECT_EQ(refused.strError.toStdString(), "Connection refused");
    EXPECT_EQ(refused.nStatus, 0);
}

TEST_F(HttpGetTest, AFramingThatCannotBeReadWithCertaintyIsRefusedAtOnce)
{
    // The server keeps the connection open after these answers: a reader that took them for a
    // body to the close would wait. Each is refused where it shows, with what is wrong. Each case
    // has a server of its own.
    struct Case
    {
        const char* name;
        QByteArray wire;       // all the server sends
        const char* error;
        qint64 nBody;          // body bytes the caller took before the refusal
    };
    const char* const kTwo = "The answer states two different Content-Length values";
    const char* const kInvalid = "The answer's Content-Length is not a valid length";
    const char* const kLong = "A line of the chunked body is longer than 4096 bytes";
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    const Case cases[] = {
        {"two different lengths", ok + "Content-Length: 3\r\nContent-Length: 6\r\n\r\nabcdef", kTwo, 0},
        {"two different lengths in one field", ok + "Content-Length: 6, 3\r\n\r\nabcdef", kTwo, 0},
        {"a length that is no number", ok + "Content-Length: six\r\n\r\nabcdef", kInvalid, 0},
        {"a negative length", ok + "Content-Length: -6\r\n\r\nabcdef", kInvalid, 0},
        {"a length with a sign", ok + "Content-Length: +6\r\n\r\nabcdef", kInvalid, 0},
        {"a length past 64 bits", ok + "Content-Length: 99999999999999999999\r\n\r\nabcdef", kInvalid, 0},
        {"an empty length", ok + "Content-Length:\r\n\r\nabcdef", kInvalid, 0},
        {"an extension past the line bound", chunked + "6;x=" + QByteArray(5000, 'e') + "\r\nabcdef\r\n0\r\n\r\n",
         kLong, 0},
        {"a size line past the bound, its end not come", chunked + "6;x=" + QByteArray(5000, 'e'), kLong, 0},
        {"a size of 4200 digits after its zeros", chunked + "0001" + QByteArray(4200, '0') + "\r\n", kLong, 0},
        {"a trailer line past the bound",
         chunked + "6\r\nabcdef\r\n0\r\nX-Long: " + QByteArray(5000, 't') + "\r\n\r\n", kLong, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray wire = c.wire;
        ScriptServer strict;
        ASSERT_TRUE(strict.Listening());
        strict.Set("/strict", [=](ScriptServer::Conn& conn) {
            if (conn.Send(wire))
                conn.HoldUntilClosed();
        });
        const Fetched f = Fetch(strict.Url("/strict"), true, {}, 60000);
        EXPECT_TRUE(f.bFinished) << "not refused without the close";
        if (!f.bFinished)
            continue;
        EXPECT_EQ(f.nFinished, 1);
        EXPECT_EQ(f.strError.toStdString(), c.error);
        EXPECT_EQ(f.nBytes, c.nBody);
    }
}

TEST_F(HttpGetTest, AChunkedBodyThatSendsFramingWithoutEndIsRefused)
{
    // Each server sends its piece again and again, as fast as the reader takes it, until the
    // reader closes. The reader refuses the answer once the framing outweighs what the body
    // brought by far, having read a bounded part of it: the allowance, eight framing bytes a body
    // byte, its read buffer and what the kernel's socket buffers hold.
    struct Case
    {
        const char* name;
        QByteArray start;      // sent once, after the head
        QByteArray piece;      // then sent for ever
        bool bBody;            // each piece brings a body byte
    };
    const Case cases[] = {
        {"zeros of a chunk size", "3\r\nabc\r\n", QByteArray(64 << 10, '0'), false},
        {"trailer lines", "3\r\nabc\r\n0\r\n", "X-Trailer: " + QByteArray(4000, 't') + "\r\n", false},
        {"one-byte chunks, each with a long extension", QByteArray(), "1;x=" + QByteArray(4000, 'e') + "\r\nz\r\n",
         true},
    };
    const char* const kFraming = "The chunked body's framing is larger than allowed";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray start = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + c.start;
        const QByteArray piece = c.piece;
        ScriptServer endless;
        ASSERT_TRUE(endless.Listening());
        endless.Set("/endless", [=](ScriptServer::Conn& conn) {
            if (conn.Send(start))
                conn.SendForEver(piece);
        });
        const Fetched f = Fetch(endless.Url("/endless"), false, {}, 60000);
        ASSERT_TRUE(f.bFinished) << "still reading after 60 s, " << endless.BytesSent() << " bytes sent";
        EXPECT_EQ(f.nFinished, 1);
        EXPECT_EQ(f.strError.toStdString(), kFraming);
        const qint64 nBound = (1 << 20) + 8 * f.nBytes + kBuffer + KernelSocketBufferBytes() + piece.size();
        EXPECT_LE(endless.BytesSent(), nBound + start.size());
        EXPECT_EQ(f.nBytes > 3, c.bBody) << f.nBytes << " body bytes";
    }
}

TEST_F(HttpGetTest, TheRequestIsOnePlainGetAndARedirectIsAnAnswerNotFollowed)
{
    server.Set("/moved", [](ScriptServer::Conn& conn) {
        conn.Send("HTTP/1.1 302 Found\r\nLocation: /target\r\nContent-Length: 5\r\n\r\nmoved");
    });
    server.Set("/target", [](ScriptServer::Conn& conn) { conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"); });
    const Fetched f = Fetch(server.Url("/moved"));
    ASSERT_TRUE(f.bFinished);
    EXPECT_EQ(f.strError.toStdString(), "");
    EXPECT_EQ(f.nStatus, 302);
    EXPECT_EQ(f.strReason.toStdString(), "Found");
    EXPECT_EQ(f.body, QByteArray("moved"));
    const QList<QByteArray> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1);
    const QByteArray& request = requests.first();
    EXPECT_TRUE(request.startsWith("GET /moved HTTP/1.1\r\n")) << request.toStdString();
    EXPECT_TRUE(request.contains("\r\nHost: " + server.Host().toLatin1() + "\r\n")) << request.toStdString();
    EXPECT_TRUE(request.contains("\r\nConnection: close\r\n")) << request.toStdString();
    EXPECT_TRUE(request.contains("\r\nAccept-Encoding: identity\r\n")) << request.toStdString();
}

TEST_F(HttpGetTest, ALargeBodyComesOneChunkAtATimeAtTheCallersPace)
{
    // 256 MB at the server's full speed, to a caller that now and then stops for a while (a
    // starved GUI thread): the network reads no further ahead than the caller took, so memory
    // stays flat and what the server got rid of stays within the kernel's socket buffers.
    const qint64 nBody = qint64(kAddressSanitizer ? 48 : 256) << 20;
    for (const bool bChunked : {false, true}) {
        SCOPED_TRACE(bChunked ? "chunked" : "to the close");
        server.Set("/large", [=](ScriptServer::Conn& conn) {
            if (!bChunked) {
                conn.Send("HTTP/1.1 200 OK\r\n\r\n") && conn.Fill(nBody);
                return;
            }
            if (!conn.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"))
                return;
            constexpr qint64 kChunk = 1 << 20;  // chunks larger than the read buffer
            for (qint64 left = nBody; left > 0; left -= kChunk)
                if (!conn.Send(QByteArray::number(qMin(left, kChunk), 16) + "\r\n") || !conn.Fill(qMin(left, kChunk))
                    || !conn.Send("\r\n"))
                    return;
            conn.Send("0\r\n\r\n");
        });
        const qint64 nSentBefore = server.BytesSent();
        qint64 nMaxAhead = 0;
        ResetPeakResident();
        const long nPeakBefore = PeakResidentKb();
        const Fetched f = Fetch(
            server.Url("/large"), false,
            [&](const Fetched& now) {
                nMaxAhead = qMax(nMaxAhead, server.BytesSent() - nSentBefore - now.nBytes);
                if (now.nChunks % 500 == 10)
                    QThread::msleep(300);
            },
            180000);
        const long nGrowthKb = PeakResidentKb() - nPeakBefore;
        ASSERT_TRUE(f.bFinished);
        EXPECT_EQ(f.strError.toStdString(), "");
        EXPECT_EQ(f.nBytes, nBody);
        EXPECT_LE(f.nMaxChunk, kBuffer);
        // Past the reader's buffer, only the kernel's socket buffers hold what the server sent
        // (tens of megabytes where the kernel lets a receive buffer grow that far); a reader that
        // reads ahead holds the body.
        const qint64 nKernel = KernelSocketBufferBytes();
        ASSERT_GT(nKernel, 0);
        ASSERT_LT(nKernel + kBuffer, nBody) << "the body would not tell a reader that reads ahead";
        EXPECT_LE(nMaxAhead, nKernel + kBuffer) << "the server was " << nMaxAhead << " bytes ahead";
        if (!kAddressSanitizer)
            EXPECT_LT(nGrowthKb, 32 * 1024) << "peak resident size grew by " << nGrowthKb << " kB";
    }
}

TEST_F(HttpGetTest, TheUpdaterTakesAChunkedInstallerWithinItsBound)
{
    struct Case
    {
        const char* name;
        qint64 nStated;   // the version file's "TarselSize"
        qint64 nSent;     // installer bytes the server sends, chunked
        bool bStarted;
    };
    const QByteArray installer = QByteArray("#!/bin/sh\n") + Pattern(600000);
    for (const Case& c : {Case{"whole", installer.size(), installer.size(), true},
                          Case{"past its stated size", 300000, installer.size(), false}}) {
        SCOPED_TRACE(c.name);
        FakeInstall install;
        const QByteArray ini = SignedIni(VersionIniBody("1.2.3.5", "setup.run", installer) + "TarselSize="
                                         + QByteArray::number(c.nStated) + "\n");
        server.Set("/Mireo-Updata/MireoVersion.ini", [=](ScriptServer::Conn& conn) {
            conn.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunked(ini, {100}));
        });
        server.Set("/Mireo-Updata/setup.run", [=](ScriptServer::Conn& conn) {
            conn.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                      + Chunked(installer.left(static_cast<int>(c.nSent)), {65536, 1000}));
        });
        UpdaterConfig config;
        config.strProgramDir = install.ProgramDir();
        config.strHost = server.Host();
        config.publicKey = PublicKeyFromHex(TestPublicKeyHex());
        QStringList launched;
        config.launcher = [&](const QString& path) {
            launched << path;
            return true;
        };
        MireoUpdata w(config);
        ASSERT_TRUE(WaitFor(
            [&] {
                return !launched.isEmpty()
                       || (!w.messageText().isEmpty() && !w.messageText().contains("bytes received"));
            },
            180000));
        const QString path = install.Root() + "/setup.run";
        if (c.bStarted) {
            EXPECT_EQ(launched.join(' ').toStdString(), path.toStdString()) << w.messageText().toStdString();
            EXPECT_EQ(ReadAll(path), installer);
            EXPECT_EQ(w.progressBar()->value(), 1000);
        } else {
            EXPECT_TRUE(launched.isEmpty());
            EXPECT_EQ(w.messageText().toStdString(), std::string(kReasonTooLarge).substr(std::strlen("Updata.")));
            EXPECT_FALSE(QFile::exists(path));
        }
    }
}
