#pragma once
// The online updater's window: fetches the version INI from the update server, compares it
// with the installed client's version, downloads the installer into the folder above the
// program folder with a round progress display, checks it and starts it.

#include <QByteArray>
#include <QMainWindow>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>

class HttpGet;
class QFile;
class QTimer;

namespace Ui {
class MireoUpdataClass;
}

// What a build of the program decides: where it runs, which server it asks, whom it trusts
// and how it starts an installer.
struct UpdaterConfig
{
    QString strProgramDir;                          // empty: the application's folder
    QString strHost;                                // update server, host[:port]
    QByteArray publicKey;                           // Ed25519, 32 bytes; empty refuses updates
    std::function<bool(const QString&)> launcher;   // starts the installer; empty: detached process
    // The most an installer may hold when the version INI states no "TarselSize".
    qint64 nMaxInstallerBytes = qint64(1) << 30;
    // A download that receives nothing for this long is given up.
    int nStallMs = 30000;
    // A server that sends a trickle would restart the stall time forever: each file must arrive
    // within this base time plus its bound (the version INI's limit, the installer's stated size
    // or the cap) at this slowest rate.
    int nDeadlineBaseMs = 60000;
    qint64 nMinBytesPerSecond = 32 << 10;
};

// The configuration this program file was built with (the update host may be overridden by
// the environment variable MIREO_UPDATE_HOST).
UpdaterConfig BuildUpdaterConfig();

class MireoUpdata : public QMainWindow
{
    Q_OBJECT
public:
    explicit MireoUpdata(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    MireoUpdata(const UpdaterConfig& config, QWidget* parent = nullptr,
                Qt::WindowFlags flags = Qt::WindowFlags());
    ~MireoUpdata() override;

    static QString readFileVersion(const QString& strPath);
    static bool isNewerVersion(const QString& strInstalled, const QString& strOffered);

    // For tests and the window's owner: the state the user sees.
    QString messageText() const;
    int phase() const { return m_nPhase; }
    const QString& installedVersion() const { return m_strInstalledVersion; }
    const QString& targetPath() const { return m_strTargetPath; }
    class QRoundProgressBar* progressBar() const;

public slots:
    void btnclose_click();
    void replyFinished(HttpGet* reply);
    void on_readyRead();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // A download the user ends by closing the window keeps nothing, as a failed one.
    void closeEvent(QCloseEvent* event) override;

private:
    void StartUp();
    HttpGet* Get(const QString& strPath);
    // False, with the reason shown and the download ended, when the file cannot be created.
    bool OpenOutput(const QString& strPath);
    void CloseOutput();
    void AbandonOutput();
    // Takes the chunk the reply holds (at most its read buffer) and writes it. False, with the
    // reason shown and the download ended, when it passes the bound or cannot be written.
    bool ReadChunk(HttpGet* reply);
    void FinishVersionIni();
    void FinishInstaller();
    // Ends the exchange with a refusal: the reason shown, the ring emptied (nothing is taken).
    void Refuse(const char* reasonKey);
    // Sets the ring to how far the file being fetched has come, in thousandths.
    void ShowFileProgress(qint64 nPermille);
    // Ends the exchange: the download in progress, if any, is aborted and its file removed.
    void EndDownload();
    // Ends the download in progress (EndDownload) with the reason shown; the ring shows how far
    // the failed file came, never a full ring.
    void GiveUp(const char* reasonKey);
    void GiveUp(const QString& strReason);
    // A failed answer (network error or a status that is no success) ends the download with its
    // reason; true when it did.
    bool GaveUpOnFailure(HttpGet* reply);
    HttpGet* Watch(HttpGet* reply);
    // The reply's status line and headers came.
    void OnHead(HttpGet* reply);
    void OnStall();
    void OnDeadline();
    bool StartInstaller(const QString& strPath);

    Ui::MireoUpdataClass* ui;
    QByteArray m_chunk;
    QString m_strResourceDir;
    QPixmap m_background;
    QString m_strInstalledVersion;
    QPoint m_dragOffset;
    bool m_bDragging = false;
    int m_nPhase = 0;
    QString m_strTargetPath;
    qint64 m_nReceived = 0;
    qint64 m_nFilePermille = 0;  // how far the file being fetched has come
    QFile* m_pFile = nullptr;

    UpdaterConfig m_config;
    QString m_strProgramDir;
    QString m_strDownloadDir;
    QByteArray m_expectedSha256;
    qint64 m_nLimit = 0;                   // bytes the current download may hold
    qint64 m_nStatedSize = -1;             // the installer's "TarselSize", -1 when not stated
    QPointer<HttpGet> m_pReply;            // the download in progress
    QTimer* m_pStallTimer = nullptr;
    QTimer* m_pDeadlineTimer = nullptr;    // the whole of the current file's time
    bool m_bDone = false;  // the exchange ended (refused, failed or up to date)
};
