#include "updater/HttpGet.h"

#include <QCoreApplication>
#include <QTcpSocket>

namespace {

// A status line and headers past this are no answer of an update server.
constexpr qint64 kMaxHeadBytes = 64 << 10;
// A chunk-size or trailer line past this is not one.
constexpr qint64 kMaxLineBytes = 4 << 10;
// The framing of a chunked body (size lines with their zeros and extensions, the line end after
// each chunk, trailers) may take kFramingAllowanceBytes, and kFramingPerBodyByte more for each
// body byte the chunks brought; an honest server's is a few bytes a chunk. Past it, the server
// sends framing instead of the file, and every byte of it would keep the download alive until
// the file's deadline.
constexpr qint64 kFramingAllowanceBytes = 1 << 20;
constexpr qint64 kFramingPerBodyByte = 8;

// The network's words for what went wrong are Qt's own, as its HTTP reply gave them: an answer
// cut short or garbled (no status line, a head without end, a chunk longer than it said) ends
// there as if the connection closed.
QString ConnectionClosed()
{
    return QCoreApplication::translate("QHttp", "Connection closed");
}

QByteArray WithoutLineEnd(const QByteArray& line)
{
    int n = line.size();
    while (n > 0 && (line.at(n - 1) == '\n' || line.at(n - 1) == '\r'))
        --n;
    return line.left(n);
}

bool IsDigits(const QByteArray& text, int nBase)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        const bool bDigit = c >= '0' && c <= '9';
        const bool bHex = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!bDigit && !(nBase == 16 && bHex))
            return false;
    }
    return true;
}

// The body's length from every "Content-Length" field (a field may list the value again,
// "5, 5"): -1 with the reason when one is no length or two differ.
qint64 StatedLength(const QList<QPair<QByteArray, QByteArray>>& headers, QString& strError)
{
    qint64 nLength = -1;
    for (const auto& field : headers) {
        if (field.first != "content-length")
            continue;
        for (const QByteArray& item : field.second.split(',')) {
            const QByteArray digits = item.trimmed();
            bool bOk = false;
            const qint64 n = IsDigits(digits, 10) ? digits.toLongLong(&bOk, 10) : -1;
            if (!bOk || n < 0) {
                strError = QCoreApplication::translate("HttpGet", "The answer's Content-Length is not a valid length");
                return -1;
            }
            if (nLength >= 0 && n != nLength) {
                strError = QCoreApplication::translate("HttpGet", "The answer states two different Content-Length values");
                return -1;
            }
            nLength = n;
        }
    }
    return nLength;
}

}  // namespace

HttpGet::HttpGet(qint64 nReadBufferBytes, QObject* parent)
    : QObject(parent)
    , m_nReadBufferBytes(nReadBufferBytes)
{
}

HttpGet::~HttpGet()
{
    Close();
}

void HttpGet::Start(const QUrl& url)
{
    if (m_state != State::Idle)
        return;
    m_url = url;
    m_state = State::Connecting;
    // From the event loop, so that a failure known at once (an unknown scheme) reaches a caller
    // that has returned from Start.
    QMetaObject::invokeMethod(
        this, [this] {
            if (m_state == State::Connecting && !m_pSocket)
                Connect();
        },
        Qt::QueuedConnection);
}

void HttpGet::Connect()
{
    if (m_url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0) {
        Fail(QCoreApplication::translate("QNetworkReply", "Protocol \"%1\" is unknown").arg(m_url.scheme()));
        return;
    }
    m_pSocket = new QTcpSocket(this);
    // The bound is in force before the first byte: the socket stops reading from the network
    // when it holds this much that was not taken, and the sender waits.
    m_pSocket->setReadBufferSize(m_nReadBufferBytes);
    connect(m_pSocket, &QTcpSocket::connected, this, &HttpGet::OnConnected);
    connect(m_pSocket, &QTcpSocket::bytesWritten, this, &HttpGet::OnBytesWritten);
    connect(m_pSocket, &QTcpSocket::readyRead, this, &HttpGet::OnReadyRead);
    connect(m_pSocket, &QTcpSocket::errorOccurred, this, &HttpGet::OnSocketError);
    connect(m_pSocket, &QTcpSocket::readChannelFinished, this, &HttpGet::OnPeerClosed);
    connect(m_pSocket, &QTcpSocket::disconnected, this, &HttpGet::OnPeerClosed);
    m_pSocket->connectToHost(m_url.host(), static_cast<quint16>(m_url.port(80)));
}

void HttpGet::OnConnected()
{
    if (m_state != State::Connecting)
        return;
    QByteArray path = m_url.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty())
        path = "/";
    if (m_url.hasQuery())
        path += '?' + m_url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = m_url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (m_url.port() != -1 && m_url.port() != 80)
        host += ':' + QByteArray::number(m_url.port());
    // One request a connection: the server's close ends a body without a length.
    const QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: " + host
                               + "\r\nConnection: close\r\nAccept-Encoding: identity\r\nAccept-Language: en-US,*"
                                 "\r\nUser-Agent: Mozilla/5.0\r\n\r\n";
    m_nRequestLeft = request.size();
    m_state = State::ReadingHead;
    m_pSocket->write(request);
}

void HttpGet::OnBytesWritten(qint64 nBytes)
{
    if (m_nRequestLeft <= 0 || !IsRunning())
        return;
    m_nRequestLeft -= nBytes;
    if (m_nRequestLeft <= 0)
        emit requestSent();
}

void HttpGet::OnReadyRead()
{
    if (!IsRunning())
        return;
    emit received();
    // A receiver may have ended the GET.
    if (IsRunning())
        Process();
}

void HttpGet::OnSocketError()
{
    if (!IsRunning() || !m_pSocket)
        return;
    switch (m_pSocket->error()) {
    case QAbstractSocket::RemoteHostClosedError:
        OnPeerClosed();
        return;
    case QAbstractSocket::HostNotFoundError:
        Fail(QCoreApplication::translate("QHttp", "Host %1 not found").arg(m_url.host()));
        return;
    case QAbstractSocket::ConnectionRefusedError:
        Fail(QCoreApplication::translate("QHttp", "Connection refused"));
        return;
    case QAbstractSocket::SocketTimeoutError:
        Fail(QCoreApplication::translate("QAbstractSocket", "Socket operation timed out"));
        return;
    default:
        Fail(m_pSocket->errorString());
        return;
    }
}

void HttpGet::OnPeerClosed()
{
    if (!IsRunning())
        return;
    if (m_state == State::Connecting) {
        Fail(ConnectionClosed());
        return;
    }
    m_bPeerClosed = true;
    Process();
}

void HttpGet::Process()
{
    if (m_state == State::ReadingHead) {
        if (!ReadHead())
            return;
        if (m_state == State::ReadingHead) {
            if (m_bPeerClosed)
                Fail(ConnectionClosed());
            return;
        }
        emit metaDataChanged();
    }
    if (m_state != State::ReadingBody)
        return;
    // Handed over while the caller takes it; what it leaves waits, and so does the network.
    for (;;) {
        const qint64 nBefore = BytesAvailable();
        if (nBefore <= 0 || m_state != State::ReadingBody)
            break;
        emit readyRead();
        if (m_state != State::ReadingBody || BytesAvailable() >= nBefore)
            break;
    }
    if (m_state != State::ReadingBody)
        return;
    if (m_framing == Framing::Chunked && !AdvanceChunks()) {
        Fail(m_strCorrupt);
        return;
    }
    if (BodyComplete()) {
        Finish();
        return;
    }
    if (m_bPeerClosed && BytesAvailable() == 0) {
        // Nothing more comes (what is left, if anything, is framing that never ended): a body
        // without a length ends with the connection; any other is cut short.
        if (m_framing == Framing::Close)
            Finish();
        else
            Fail(ConnectionClosed());
    }
}

bool HttpGet::ReadHead()
{
    while (m_pSocket->canReadLine()) {
        const QByteArray raw = m_pSocket->readLine(kMaxHeadBytes + 1);
        m_nHeadBytes += raw.size();
        if (m_nHeadBytes > kMaxHeadBytes) {
            Fail(ConnectionClosed());
            return false;
        }
        const QByteArray line = WithoutLineEnd(raw);
        if (!m_bStatusRead) {
            if (line.isEmpty())
                continue;
            // "HTTP/1.1 200 OK": the version, a three-digit code, the phrase.
            const int nSpace = line.indexOf(' ');
            bool bOk = false;
            const int nStatus = nSpace > 0 ? line.mid(nSpace + 1, 3).toInt(&bOk) : 0;
            const int nAfter = nSpace + 4;
            if (!line.startsWith("HTTP/") || !bOk || nStatus < 100 || nStatus > 999
                || (line.size() > nAfter && line.at(nAfter) != ' ')) {
                Fail(ConnectionClosed());
                return false;
            }
            m_nStatus = nStatus;
            m_strReason = QString::fromLatin1(line.mid(nAfter)).trimmed();
            m_bStatusRead = true;
            continue;
        }
        if (line.isEmpty()) {
            if (m_nStatus >= 100 && m_nStatus < 200) {
                // An interim answer ("100 Continue"): the real one follows.
                m_bStatusRead = false;
                m_nStatus = 0;
                m_strReason.clear();
                m_headers.clear();
                continue;
            }
            return StartBody();
        }
        if ((line.at(0) == ' ' || line.at(0) == '\t') && !m_headers.isEmpty()) {
            m_headers.last().second += ' ' + line.trimmed();
            continue;
        }
        // A line that is no field is passed over.
        const int nColon = line.indexOf(':');
        if (nColon > 0)
            m_headers.append(qMakePair(line.left(nColon).trimmed().toLower(), line.mid(nColon + 1).trimmed()));
    }
    if (m_pSocket->bytesAvailable() + m_nHeadBytes > kMaxHeadBytes) {
        Fail(ConnectionClosed());
        return false;
    }
    return true;
}

bool HttpGet::StartBody()
{
    m_state = State::ReadingBody;
    const QByteArray coding = RawHeader("transfer-encoding").toLower();
    if (m_nStatus == 204 || m_nStatus == 304) {
        m_framing = Framing::None;
    } else if (coding.trimmed().endsWith("chunked")) {
        // Chunked wins over a length, which is not read.
        m_framing = Framing::Chunked;
        m_chunk = Chunk::Size;
    } else if (!coding.isEmpty()) {
        m_framing = Framing::Close;
    } else {
        // A length that cannot be read, or two that differ, leave the body's end unknown: read
        // to the close, the answer could pass for another. It is refused here.
        QString strError;
        const qint64 nLength = StatedLength(m_headers, strError);
        if (!strError.isEmpty()) {
            Fail(strError);
            return false;
        }
        if (nLength >= 0) {
            m_framing = Framing::Length;
            m_nContentLength = nLength;
            m_nLeft = nLength;
        } else {
            m_framing = Framing::Close;
        }
    }
    return true;
}

QByteArray HttpGet::RawHeader(const QByteArray& name) const
{
    const QByteArray key = name.toLower();
    QByteArray value;
    for (const auto& field : m_headers) {
        if (field.first != key)
            continue;
        if (!value.isEmpty())
            value += ", ";
        value += field.second;
    }
    return value;
}

void HttpGet::SkipLeadingZeros()
{
    for (;;) {
        const QByteArray head = m_pSocket->peek(qMin<qint64>(m_pSocket->bytesAvailable(), 64 << 10));
        int nZeros = 0;
        while (nZeros < head.size() && head.at(nZeros) == '0')
            ++nZeros;
        if (nZeros < 2)
            return;
        m_pSocket->skip(nZeros - 1);
        m_nFramingBytes += nZeros - 1;
        if (!FramingWithinBound())
            return;
        if (nZeros < head.size())
            return;
    }
}

HttpGet::LineRead HttpGet::TakeLine(QByteArray& line)
{
    // The line, its "\r\n" and one byte more show whether it passes the bound.
    const QByteArray head = m_pSocket->peek(kMaxLineBytes + 2);
    const int nEnd = head.indexOf('\n');
    if (nEnd < 0)
        return head.size() > kMaxLineBytes + 1 ? LineRead::TooLong : LineRead::More;
    line = WithoutLineEnd(head.left(nEnd + 1));
    if (line.size() > kMaxLineBytes)
        return LineRead::TooLong;
    m_pSocket->skip(nEnd + 1);
    m_nFramingBytes += nEnd + 1;
    return LineRead::Line;
}

bool HttpGet::FramingWithinBound() const
{
    return m_nFramingBytes <= kFramingAllowanceBytes + kFramingPerBodyByte * m_nChunkedBodyBytes;
}

bool HttpGet::AdvanceChunks()
{
    if (!m_strCorrupt.isEmpty())
        return false;
    for (;;) {
        if (m_chunk == Chunk::Done)
            return true;
        if (m_chunk == Chunk::Data) {
            if (m_nLeft > 0)
                return true;
            m_chunk = Chunk::DataEnd;
        }
        if (m_chunk == Chunk::Size)
            SkipLeadingZeros();
        QByteArray line;
        const LineRead read = TakeLine(line);
        if (!FramingWithinBound()) {
            m_strCorrupt = QCoreApplication::translate("HttpGet", "The chunked body's framing is larger than allowed");
            return false;
        }
        if (read == LineRead::More)
            return true;
        if (read == LineRead::TooLong) {
            m_strCorrupt = QCoreApplication::translate("HttpGet", "A line of the chunked body is longer than %1 bytes")
                               .arg(kMaxLineBytes);
            return false;
        }
        switch (m_chunk) {
        case Chunk::Size: {
            // Hexadecimal size, then perhaps ";extension"; 0 is the last chunk.
            const int nExtension = line.indexOf(';');
            const QByteArray size = (nExtension >= 0 ? line.left(nExtension) : line).trimmed();
            bool bOk = false;
            const qint64 n = IsDigits(size, 16) ? size.toLongLong(&bOk, 16) : -1;
            if (!bOk || n < 0) {
                m_strCorrupt = ConnectionClosed();
                return false;
            }
            m_nLeft = n;
            m_chunk = n > 0 ? Chunk::Data : Chunk::Trailer;
            break;
        }
        case Chunk::DataEnd:
            if (!line.isEmpty()) {
                m_strCorrupt = ConnectionClosed();
                return false;
            }
            m_chunk = Chunk::Size;
            break;
        case Chunk::Trailer:
            if (line.isEmpty())
                m_chunk = Chunk::Done;
            break;
        default:
            break;
        }
    }
}

qint64 HttpGet::BytesAvailable()
{
    if (m_state != State::ReadingBody)
        return 0;
    switch (m_framing) {
    case Framing::Length:
        return qMin(m_pSocket->bytesAvailable(), m_nLeft);
    case Framing::Close:
        return m_pSocket->bytesAvailable();
    case Framing::Chunked:
        if (!AdvanceChunks() || m_chunk != Chunk::Data)
            return 0;
        return qMin(m_pSocket->bytesAvailable(), m_nLeft);
    default:
        return 0;
    }
}

QByteArray HttpGet::ReadChunk()
{
    QByteArray chunk;
    for (;;) {
        const qint64 n = BytesAvailable();
        if (n <= 0)
            break;
        const QByteArray part = m_pSocket->read(n);
        if (part.isEmpty())
            break;
        if (m_framing != Framing::Close)
            m_nLeft -= part.size();
        if (m_framing == Framing::Chunked)
            m_nChunkedBodyBytes += part.size();
        if (chunk.isEmpty())
            chunk = part;
        else
            chunk += part;
    }
    return chunk;
}

bool HttpGet::BodyComplete() const
{
    switch (m_framing) {
    case Framing::None:
        return true;
    case Framing::Length:
        return m_nLeft == 0;
    case Framing::Chunked:
        return m_chunk == Chunk::Done;
    default:
        return false;
    }
}

void HttpGet::Finish()
{
    m_state = State::Finished;
    Close();
    emit finished();
}

void HttpGet::Fail(const QString& strReason)
{
    m_strError = strReason;
    m_state = State::Finished;
    Close();
    emit finished();
}

void HttpGet::Abort()
{
    m_state = State::Finished;
    Close();
}

void HttpGet::Close()
{
    if (!m_pSocket)
        return;
    disconnect(m_pSocket, nullptr, this, nullptr);
    m_pSocket->abort();
}
