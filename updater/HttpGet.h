#pragma once
// One plain HTTP/1.1 GET on a socket of its own, on the caller's thread. The socket's read
// buffer is bounded before the connection opens, so the network never reads further ahead than
// the caller has taken: the caller sets the pace, and holds one chunk at a time.
//
// Bodies are read by "Content-Length", chunked ("Transfer-Encoding: chunked") or up to the close
// of the connection. An answer whose framing cannot be read with certainty is refused at once:
// a length that is no number or two different lengths, a chunked line past its bound (a chunk
// size's leading zeros do not count: a size line is read whole, never split), chunked framing
// far larger than the body it brings (zeros or trailers without end). Redirects are not
// followed (a 3xx is an answer like any other), nothing is decompressed ("Accept-Encoding:
// identity"), and only "http" is spoken.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

class QTcpSocket;

class HttpGet : public QObject
{
    Q_OBJECT
public:
    // nReadBufferBytes: the most the socket holds that the caller has not taken.
    explicit HttpGet(qint64 nReadBufferBytes, QObject* parent = nullptr);
    ~HttpGet() override;

    // Connects and asks for url (from the event loop: no signal comes before this returns).
    void Start(const QUrl& url);
    // Closes the connection; no signal follows.
    void Abort();

    const QUrl& Url() const { return m_url; }
    bool IsRunning() const { return m_state != State::Idle && m_state != State::Finished; }
    bool IsFinished() const { return m_state == State::Finished; }

    // The answer's status line, once metaDataChanged has come (0 and empty before).
    int StatusCode() const { return m_nStatus; }
    const QString& ReasonPhrase() const { return m_strReason; }
    // A header's value (name case-insensitive; repeated fields joined by ", "); empty if absent.
    QByteArray RawHeader(const QByteArray& name) const;
    // The body's length when it is framed by "Content-Length", else -1.
    qint64 ContentLength() const { return m_framing == Framing::Length ? m_nContentLength : -1; }

    // Body bytes that can be taken now (those of the current chunk only, for a chunked body).
    qint64 BytesAvailable();
    // Takes every body byte the socket holds now: at most its read buffer.
    QByteArray ReadChunk();

    // Why the GET failed, in the network's words as Qt's HTTP reply gives them ("Connection
    // refused", "Host x not found", "Connection closed" for an answer cut short or garbled), or
    // what made its framing unreadable (an invalid or a second, different length, a chunked line
    // past its bound); empty when it did not.
    const QString& ErrorString() const { return m_strError; }

signals:
    // The request went out whole to the server: from here on, the answer is the server's to give.
    void requestSent();
    // Bytes of the answer came from the network (status line, head, chunk framing or body).
    void received();
    // The status line and headers are read.
    void metaDataChanged();
    // Body bytes wait to be taken.
    void readyRead();
    // The body was read whole, or the GET failed (ErrorString). Not after Abort.
    void finished();

private:
    enum class State { Idle, Connecting, ReadingHead, ReadingBody, Finished };
    enum class Framing { None, Length, Chunked, Close };
    enum class Chunk { Size, Data, DataEnd, Trailer, Done };

    void Connect();
    void OnConnected();
    void OnBytesWritten(qint64 nBytes);
    void OnReadyRead();
    void OnSocketError();
    void OnPeerClosed();
    void Process();
    // Reads the status line and headers as far as they have come; false once failed.
    bool ReadHead();
    // Chooses the body's framing from the head; false (failed) when it cannot be trusted.
    bool StartBody();
    // Consumes the chunked body's framing as far as it has come; false once failed (m_strCorrupt).
    bool AdvanceChunks();
    // Takes the next line of the chunked framing whole, without its end. Line when it came whole,
    // More while its end has not come, TooLong once it passes the line bound.
    enum class LineRead { Line, More, TooLong };
    LineRead TakeLine(QByteArray& line);
    // Drops a chunk size's leading zeros as they come but the last one, so that a size line of
    // many zeros is read whole within the line bound; they count as framing.
    void SkipLeadingZeros();
    // Whether the chunked framing read so far stays within its allowance beside the body.
    bool FramingWithinBound() const;
    bool BodyComplete() const;
    void Finish();
    void Fail(const QString& strReason);
    void Close();

    QTcpSocket* m_pSocket = nullptr;
    qint64 m_nReadBufferBytes;
    QUrl m_url;
    State m_state = State::Idle;
    bool m_bPeerClosed = false;
    qint64 m_nRequestLeft = 0;  // request bytes not yet handed to the network

    int m_nStatus = 0;
    QString m_strReason;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    qint64 m_nHeadBytes = 0;
    bool m_bStatusRead = false;

    Framing m_framing = Framing::None;
    qint64 m_nContentLength = -1;
    qint64 m_nLeft = 0;  // body bytes still to come (Length), or of the current chunk (Chunked)
    Chunk m_chunk = Chunk::Size;
    qint64 m_nFramingBytes = 0;      // chunked framing read so far
    qint64 m_nChunkedBodyBytes = 0;  // body bytes the chunks brought so far
    QString m_strCorrupt;  // why the chunked framing broke: nothing more is read

    QString m_strError;
};
