#include "updater/MireoUpdata.h"

#include "ui_MireoUpdata.h"
#include "updater/HttpGet.h"
#include "updater/QRoundProgressBar.h"
#include "updater/UpdateTrust.h"

#include "core/InitLanguage.h"
#include "platform/os/FileVersion.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <limits>

namespace {

const char* const kClientProgramKey = "/Meiro.exe";
const char* const kClientProgram = "/Mireo";
const char* const kUpToDate = "Has been updated to the latest version";
const char* const kOpenAgain = "Open again after downloading";
const char* const kBytesReceived = "Updata.%1 bytes received";
const char* const kUpdatePath = "/Mireo-Updata/";
const char* const kVersionIniName = "MireoVersion.ini";

// A version INI is a few lines; anything larger is not one.
constexpr qint64 kMaxVersionIniBytes = 1 << 20;
// What a reply may hold unread, set before it connects: the network stops reading ahead of the
// disk past it, so the updater holds one chunk of this size at most.
constexpr qint64 kReadBufferBytes = 256 << 10;

QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

// Total announced by "Content-Length"; 0 when missing, not a number or not positive.
qint64 ContentLength(HttpGet* reply)
{
    return qMax<qint64>(0, reply->ContentLength());
}

// Why a reply failed, as the window names it: the server's answer when it gave one (a status
// other than 2xx; redirects are not followed, and a redirect's page is no download either),
// else the network's own reason (refused, closed early, host not found ...). Empty: no failure.
QString ReplyFailure(HttpGet* reply)
{
    const int nStatus = reply->StatusCode();
    if (nStatus != 0 && (nStatus < 200 || nStatus > 299))
        return QStringLiteral("HTTP %1 %2").arg(nStatus).arg(reply->ReasonPhrase()).trimmed();
    if (!reply->ErrorString().isEmpty()) {
        // The network's reason seldom names the server ("Connection refused"): the window does.
        const QString strServer = reply->Url().authority();
        const QString strReason = reply->ErrorString();
        if (strServer.isEmpty() || strReason.contains(strServer))
            return strReason;
        return QStringLiteral("%1: %2").arg(strServer, strReason);
    }
    return QString();
}

}  // namespace

MireoUpdata::MireoUpdata(QWidget* parent, Qt::WindowFlags flags)
    : MireoUpdata(BuildUpdaterConfig(), parent, flags)
{
}

MireoUpdata::MireoUpdata(const UpdaterConfig& config, QWidget* parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags)
    , ui(new Ui::MireoUpdataClass)
    , m_config(config)
{
    StartUp();
}

MireoUpdata::~MireoUpdata()
{
    AbandonOutput();
    delete ui;
}

void MireoUpdata::StartUp()
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    setAttribute(Qt::WA_TranslucentBackground, true);

    m_strProgramDir = m_config.strProgramDir.isEmpty() ? QCoreApplication::applicationDirPath()
                                                         : m_config.strProgramDir;
    CInitLanguage* pLang = CInitLanguage::GetInstance();
    pLang->Init(m_strProgramDir);
    pLang->SelectLanguage(QStringLiteral("%1%2").arg(m_strProgramDir, "/../Organization/Config.ini"));

    QDir dir(m_strProgramDir);
    if (dir.cd(QStringLiteral("../ResourcesWhite/")))
        m_strResourceDir = dir.absolutePath();
    // Downloads always go to the folder above the program folder, never to a path that starts
    // at the file-system root when the skin folder is missing.
    m_strDownloadDir = QDir(m_strProgramDir + QStringLiteral("/..")).absolutePath();

    QFile qss(m_strResourceDir + QStringLiteral("/Qss/updatasheet.qss"));
    QString strStyle;
    if (!m_strResourceDir.isEmpty() && qss.open(QIODevice::ReadOnly))
        strStyle = QString::fromUtf8(qss.readAll()).replace(QStringLiteral(".*?"), m_strResourceDir);
    setStyleSheet(strStyle);

    if (!m_strResourceDir.isEmpty())
        m_background.load(m_strResourceDir + QStringLiteral("/TabImages/bg.png"));
    resize(m_background.size());

    m_bDragging = false;
    ui->label->setText(QString());
    ui->btnOpen->hide();
    ui->RoundPeogressBar->setRange(0, 1000);
    ui->RoundPeogressBar->setValue(0);

    // The client program is "Mireo" here; an untranslated key names it as well.
    QString strProgram = Tr(kClientProgramKey);
    if (strProgram == QLatin1String(kClientProgramKey))
        strProgram = QString::fromLatin1(kClientProgram);
    m_strInstalledVersion = readFileVersion(m_strProgramDir + strProgram);

    m_pStallTimer = new QTimer(this);
    m_pStallTimer->setSingleShot(true);
    m_pStallTimer->setInterval(m_config.nStallMs);
    connect(m_pStallTimer, &QTimer::timeout, this, &MireoUpdata::OnStall);
    m_pDeadlineTimer = new QTimer(this);
    m_pDeadlineTimer->setSingleShot(true);
    connect(m_pDeadlineTimer, &QTimer::timeout, this, &MireoUpdata::OnDeadline);

    m_nLimit = kMaxVersionIniBytes;
    Get(QString::fromLatin1(kUpdatePath) + QLatin1String(kVersionIniName));
    m_nPhase = 0;
    m_nReceived = 0;

    connect(ui->btnclose, &QPushButton::clicked, this, &MireoUpdata::btnclose_click);

    m_strTargetPath = m_strDownloadDir + QLatin1Char('/') + QLatin1String(kVersionIniName);
    OpenOutput(m_strTargetPath);
}

HttpGet* MireoUpdata::Get(const QString& strPath)
{
    m_nFilePermille = 0;
    const QUrl url(QStringLiteral("http://%1%2").arg(m_config.strHost, strPath), QUrl::TolerantMode);
    // Bounded reading: the reply holds at most this much that was not yet written to disk, from
    // its first byte on, as its socket is bounded before it connects.
    auto* pReply = new HttpGet(kReadBufferBytes, this);
    connect(pReply, &HttpGet::metaDataChanged, this, [this, pReply] { OnHead(pReply); });
    connect(pReply, &HttpGet::readyRead, this, &MireoUpdata::on_readyRead);
    connect(pReply, &HttpGet::finished, this, [this, pReply] { replyFinished(pReply); });
    Watch(pReply);
    pReply->Start(url);
    return pReply;
}

HttpGet* MireoUpdata::Watch(HttpGet* reply)
{
    // A server that stops sending is given up after the stall time. It counts from the request's
    // sending (the time to connect is not the server's silence) and starts again at every byte
    // that comes, head and chunk framing included.
    m_pReply = reply;
    m_pStallTimer->stop();
    connect(reply, &HttpGet::requestSent, m_pStallTimer, qOverload<>(&QTimer::start));
    connect(reply, &HttpGet::received, m_pStallTimer, qOverload<>(&QTimer::start));
    const qint64 nRate = qMax<qint64>(1, m_config.nMinBytesPerSecond);
    const qint64 nDeadlineMs = qint64(qMax(0, m_config.nDeadlineBaseMs)) + m_nLimit / nRate * 1000
                               + m_nLimit % nRate * 1000 / nRate;
    m_pDeadlineTimer->start(static_cast<int>(qMin<qint64>(nDeadlineMs, std::numeric_limits<int>::max())));
    return reply;
}

bool MireoUpdata::GaveUpOnFailure(HttpGet* reply)
{
    const QString strFailure = ReplyFailure(reply);
    if (strFailure.isEmpty())
        return false;
    GiveUp(Tr(kReasonNetwork).arg(strFailure));
    return true;
}

void MireoUpdata::OnHead(HttpGet* reply)
{
    if (m_bDone || reply != m_pReply)
        return;
    // Known at the head, refused at the head: a failed answer, or a body stated past the bound
    // (its bytes need not come first).
    if (GaveUpOnFailure(reply))
        return;
    if (ContentLength(reply) > m_nLimit)
        GiveUp(kReasonTooLarge);
}

void MireoUpdata::OnStall()
{
    if (!m_bDone && m_pReply && m_pReply->IsRunning())
        GiveUp(kReasonStalled);
}

void MireoUpdata::OnDeadline()
{
    if (!m_bDone && m_pReply && m_pReply->IsRunning())
        GiveUp(kReasonTooSlow);
}

void MireoUpdata::GiveUp(const char* reasonKey)
{
    GiveUp(Tr(reasonKey));
}

void MireoUpdata::GiveUp(const QString& strReason)
{
    EndDownload();
    // Whatever came of the failed file, it was not all: the ring never reads full beside a
    // failure (nor keeps the version file's full ring for an installer that never came).
    ui->RoundPeogressBar->setValue(static_cast<int>(qMin<qint64>(m_nFilePermille, 999)));
    ui->label->setText(strReason);
}

void MireoUpdata::EndDownload()
{
    m_bDone = true;
    m_pStallTimer->stop();
    m_pDeadlineTimer->stop();
    AbandonOutput();
    if (m_pReply) {
        HttpGet* pReply = m_pReply;
        m_pReply.clear();
        disconnect(pReply, nullptr, this, nullptr);
        disconnect(pReply, nullptr, m_pStallTimer, nullptr);
        pReply->Abort();
        pReply->deleteLater();
    }
}

void MireoUpdata::ShowFileProgress(qint64 nPermille)
{
    m_nFilePermille = qBound<qint64>(0, nPermille, 1000);
    ui->RoundPeogressBar->setValue(static_cast<int>(m_nFilePermille));
}

bool MireoUpdata::OpenOutput(const QString& strPath)
{
    m_pFile = new QFile(strPath);
    if (m_pFile->exists())
        m_pFile->remove();
    // Unbuffered, so that a full disk shows at the write of the chunk that did not fit.
    if (m_pFile->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return true;
    const QString strError = m_pFile->errorString();
    delete m_pFile;
    m_pFile = nullptr;
    GiveUp(Tr(kReasonWriteFailed).arg(strError));
    return false;
}

void MireoUpdata::CloseOutput()
{
    if (!m_pFile)
        return;
    m_pFile->close();
    delete m_pFile;
    m_pFile = nullptr;
}

void MireoUpdata::AbandonOutput()
{
    if (!m_pFile)
        return;
    const QString strPath = m_pFile->fileName();
    CloseOutput();
    QFile::remove(strPath);
}

QString MireoUpdata::messageText() const
{
    return ui->label->text();
}

QRoundProgressBar* MireoUpdata::progressBar() const
{
    return ui->RoundPeogressBar;
}

void MireoUpdata::btnclose_click()
{
    close();
}

bool MireoUpdata::ReadChunk(HttpGet* reply)
{
    m_chunk = reply->ReadChunk();
    m_nReceived += m_chunk.size();
    // A chunked body tells its size a chunk at a time: the bound is checked on what came.
    if (m_nReceived > m_nLimit) {
        m_chunk.clear();
        GiveUp(kReasonTooLarge);
        return false;
    }
    if (!m_pFile) {
        m_chunk.clear();
        return true;
    }
    // A short write is tried on, so that the call that fails names the reason (a full disk).
    for (qint64 nDone = 0; nDone < m_chunk.size();) {
        const qint64 n = m_pFile->write(m_chunk.constData() + nDone, m_chunk.size() - nDone);
        if (n <= 0) {
            m_chunk.clear();
            GiveUp(Tr(kReasonWriteFailed).arg(m_pFile->errorString()));
            return false;
        }
        nDone += n;
    }
    m_chunk.clear();
    return true;
}

void MireoUpdata::on_readyRead()
{
    auto* pReply = qobject_cast<HttpGet*>(sender());
    if (!pReply || pReply != m_pReply || !pReply->IsRunning() || m_bDone)
        return;
    // The body of a failed answer (a 404 page) is neither the file nor progress: the download
    // ends with the server's answer as soon as it is known.
    if (GaveUpOnFailure(pReply))
        return;
    const qint64 nTotal = ContentLength(pReply);
    // Refused as soon as it is known to be too large: by its stated length, or by what came.
    if (nTotal > m_nLimit || m_nReceived + pReply->BytesAvailable() > m_nLimit) {
        GiveUp(kReasonTooLarge);
        return;
    }
    if (!ReadChunk(pReply))
        return;
    if (nTotal > 0) {
        const qint64 nPermille = m_nReceived * 1000 / nTotal;
        ShowFileProgress(nPermille);
        qDebug() << m_nReceived << " " << nTotal << " " << static_cast<double>(nPermille);
    } else {
        // Without a usable length the ring waits empty for the end; the label counts the bytes.
        ShowFileProgress(0);
        ui->label->setText(Tr(kBytesReceived).arg(m_nReceived));
        qDebug() << m_nReceived << " " << nTotal;
    }
}

void MireoUpdata::replyFinished(HttpGet* reply)
{
    if (!reply)
        return;
    reply->deleteLater();
    if (m_bDone || reply != m_pReply)
        return;
    // The exchange ends here, with the reason in the window; a partly written file is not left
    // behind.
    if (GaveUpOnFailure(reply))
        return;
    m_pStallTimer->stop();
    m_pDeadlineTimer->stop();
    m_pReply.clear();
    const qint64 nTotal = ContentLength(reply);
    if (nTotal > m_nLimit || m_nReceived + reply->BytesAvailable() > m_nLimit) {
        GiveUp(kReasonTooLarge);
        return;
    }
    // Every body byte was handed over before the end; a body cut short before its
    // "Content-Length" or its last chunk ended with the reply's error above.
    if (nTotal > 0)
        ShowFileProgress(m_nReceived * 1000 / nTotal);
    qDebug() << m_nReceived << " " << nTotal;

    if (m_nPhase == 1)
        FinishInstaller();
    else
        FinishVersionIni();
}

void MireoUpdata::Refuse(const char* reasonKey)
{
    m_bDone = true;
    ShowFileProgress(0);
    ui->label->setText(Tr(reasonKey));
}

void MireoUpdata::FinishVersionIni()
{
    CloseOutput();
    ShowFileProgress(1000);

    QByteArray iniBytes;
    QFile ini(m_strTargetPath);
    if (ini.open(QIODevice::ReadOnly) && ini.size() <= kMaxVersionIniBytes)
        iniBytes = ini.readAll();
    ini.close();

    const VersionIniCheck check = CheckVersionIni(iniBytes, m_config.publicKey);
    if (!check.bTrusted) {
        // A refused version file is not kept.
        QFile::remove(m_strTargetPath);
        Refuse(check.strReasonKey.toUtf8().constData());
        return;
    }
    if (!isNewerVersion(m_strInstalledVersion, check.strVersion)) {
        m_bDone = true;
        ui->label->setText(Tr(kUpToDate));
        return;
    }
    if (!IsPlainInstallerName(check.strFileName)) {
        Refuse(kReasonBadFileName);
        return;
    }

    m_expectedSha256 = check.sha256;
    m_strTargetPath = check.strFileName;
    m_nLimit = check.nSize > 0 ? check.nSize : m_config.nMaxInstallerBytes;
    Get(QString::fromLatin1(kUpdatePath) + check.strFileName);
    m_strTargetPath = m_strDownloadDir + QLatin1Char('/') + check.strFileName;
    m_nPhase = 1;
    m_nReceived = 0;
    m_nStatedSize = check.nSize;
    OpenOutput(m_strTargetPath);
}

void MireoUpdata::FinishInstaller()
{
    CloseOutput();
    ShowFileProgress(1000);

    if ((m_nStatedSize > 0 && m_nReceived != m_nStatedSize) || FileSha256(m_strTargetPath) != m_expectedSha256) {
        QFile::remove(m_strTargetPath);
        Refuse(kReasonChecksumMismatch);
        return;
    }
    ui->label->setText(Tr(kOpenAgain));
    repaint();
    if (!StartInstaller(m_strTargetPath)) {
        Refuse(kReasonStartFailed);
        return;
    }
    m_bDone = true;
    close();
}

bool MireoUpdata::StartInstaller(const QString& strPath)
{
    QFile file(strPath);
    if (!file.setPermissions(file.permissions() | QFileDevice::ExeOwner))
        return false;
    if (m_config.launcher)
        return m_config.launcher(strPath);
    // By path, with no arguments and no shell in between.
    return QProcess::startDetached(strPath, QStringList());
}

QString MireoUpdata::readFileVersion(const QString& strPath)
{
    return OsReadFileVersion(strPath);
}

bool MireoUpdata::isNewerVersion(const QString& strInstalled, const QString& strOffered)
{
    const QStringList installed = strInstalled.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    const QStringList offered = strOffered.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (installed.size() != 4 || offered.size() != 4)
        return false;
    // Summed in 64 bits: a 32-bit sum overflows from a first field of 2148 on.
    auto number = [](const QStringList& parts) {
        static const qint64 kWeights[4] = {1000000, 10000, 100, 1};
        qint64 nSum = 0;
        for (int i = 0; i < 4; ++i)
            nSum += static_cast<qint64>(parts.at(i).toInt(nullptr, 10)) * kWeights[i];
        return nSum;
    };
    return number(offered) > number(installed);
}

void MireoUpdata::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_bDragging = true;
        m_dragOffset = event->pos();
    }
}

void MireoUpdata::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bDragging)
        move(event->globalPos() - m_dragOffset);
}

void MireoUpdata::mouseReleaseEvent(QMouseEvent*)
{
    m_bDragging = false;
}

void MireoUpdata::leaveEvent(QEvent*)
{
    m_bDragging = false;
}

void MireoUpdata::closeEvent(QCloseEvent* event)
{
    EndDownload();
    event->accept();
}

void MireoUpdata::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(0, 0, m_background);
}
