#pragma once
// One plain HTTP/1.1 GET on a socket of its own, on the caller's thread. The socket's read
// buffer is bounded before the connection opens, so the network never reads further ahead than
// the caller has taken: the caller sets the pace, and holds one chunk at a time.
//
// Bodies are read by "Content-Length", chunked ("Transfer-Encoding: chunked") or up to the close
// of the connection. Redirects are not followed (a 3xx is an answer like any other), nothing is
// decompressed ("Accept-Encoding: identity"), and only "http" is spoken.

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
    // refused", "Host x not found", "Connection closed" for an answer cut short or garbled);
    // empty when it did not.
    const QString& ErrorString() const { return m_strError; }

signals:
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
    void OnSocketError();
    void OnPeerClosed();
    void Process();
    // Reads the status line and headers as far as they have come; false once failed.
    bool ReadHead();
    bool StartBody();
    // Consumes the chunked body's framing as far as it has come; false once failed.
    bool AdvanceChunks();
    bool BodyComplete() const;
    void Finish();
    void Fail(const QString& strReason);
    void Close();

    QTcpSocket* m_pSocket = nullptr;
    qint64 m_nReadBufferBytes;
    QUrl m_url;
    State m_state = State::Idle;
    bool m_bPeerClosed = false;

    int m_nStatus = 0;
    QString m_strReason;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    qint64 m_nHeadBytes = 0;
    bool m_bStatusRead = false;

    Framing m_framing = Framing::None;
    qint64 m_nContentLength = -1;
    qint64 m_nLeft = 0;  // body bytes still to come (Length), or of the current chunk (Chunked)
    Chunk m_chunk = Chunk::Size;
    bool m_bCorrupt = false;  // the chunked framing broke: nothing more is read

    QString m_strError;
};
