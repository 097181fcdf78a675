#include "pages/plan/Client.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHostAddress>
#include <QMutexLocker>
#include <QProcessEnvironment>
#include <QTcpSocket>
#include <QTimer>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "core/MyThread.h"
#include "core/ToolFunction.h"
#include "mainframe/FatherTabWidget.h"
#include "platform/os/ProcessProbe.h"
#include "store/ConfigStore.h"
#include "widgets/Information.h"

namespace {

constexpr int kWaitStartMs = 30000;
constexpr int kWaitSocketMs = 5000;
constexpr int64_t kQuitGraceSeconds = 44;

CClient* s_instance = nullptr;

CSharedUiState& Ui()
{
    return CAppContext::GetInstance()->m_UiState;
}

// The backup state and the close-pending flag are single words that the quit watchdog thread
// reads and sets too: every access of this client is atomic.
int LoadState()
{
    return __atomic_load_n(&Ui().m_nBackupState, __ATOMIC_SEQ_CST);
}

void StoreState(int state)
{
    __atomic_store_n(&Ui().m_nBackupState, state, __ATOMIC_SEQ_CST);
}

bool LoadClosePending()
{
    return __atomic_load_n(&Ui().m_bExitRequested, __ATOMIC_SEQ_CST);
}

void StoreClosePending()
{
    __atomic_store_n(&Ui().m_bExitRequested, true, __ATOMIC_SEQ_CST);
}

QByteArray CommandBytes(int command)
{
    QString text;
    GetBackupCommand(command, &text);
    return text.toLatin1();
}

quint16 Port()
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue(CClient::kPortVariable, &ok);
    return ok && port > 0 && port <= 65535 ? static_cast<quint16>(port) : CClient::kDefaultPort;
}

}  // namespace

CClient::CClient(QObject* parent) : QObject(parent)
{
    connect(this, &CClient::sig_closebackupProcess, this, &CClient::slot_closebackupProcess);
    m_answerTimer = new QTimer(this);
    m_answerTimer->setSingleShot(true);
    connect(m_answerTimer, &QTimer::timeout, this, [this] { GiveUpFoundProgram(); });
}

CClient::~CClient()
{
    StopQuitWatchdog();
    if (m_process) {
        // The process object's end must not reach the slots of a client being destroyed.
        m_process->disconnect(this);
        // A quit already sent gets a moment to end the program cleanly before it is killed.
        if (m_quitting && m_process->state() != QProcess::NotRunning)
            (void)m_process->waitForFinished(3000);
        delete m_process;
        m_process = nullptr;
    }
}

CClient* CClient::GetInstance()
{
    if (!s_instance)
        s_instance = new CClient(nullptr);
    return s_instance;
}

void CClient::ReleaseInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

QString CClient::Program() const
{
    if (!m_program.isEmpty())
        return m_program;
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kProgramName);
}

bool CClient::ProgramRunning() const
{
    if (m_probe)
        return m_probe();
    return !FindUserProcesses(QLatin1String(kProgramName), Program()).isEmpty();
}

int64_t CClient::Now() const
{
    return m_clock ? m_clock() : static_cast<int64_t>(QDateTime::currentSecsSinceEpoch());
}

void CClient::ShowMessage(const QString& key, const QStringList& values)
{
    auto fill = [&values](QString text) {
        for (const QString& value : values)
            text = text.arg(value);
        return text;
    };
    if (m_message) {
        m_message(fill(key));
        return;
    }
    CInformation box(nullptr);
    box.SetText(fill(TranslateText(key)));
    box.exec();
}

// The program reads Config.ini through the settings class without a text codec: a line typed by
// hand that it would read otherwise than the client shows it is put in the settings writer's
// form first, so that the program records where the settings dialog says.
bool CClient::SettingsReadAsShown()
{
    static const QStringList kProgramKeys{QStringLiteral("Storage/BackupRecordPath")};
    QString key;
    QString text;
    if (CAppContext::GetInstance()->m_Settings.ReadAlikeWithoutCodec(kProgramKeys, &key, &text))
        return true;
    ShowMessage(QLatin1String(kSettingsUnreadMessage), {key, text});
    return false;
}

void CClient::NotifyStateChange()
{
    if (FatherTabWidget* wnd = FatherTabWidget::MainWindow())
        wnd->BackStatusChange();
}

bool CClient::StartBackupHelper(bool timeRecord)
{
    if (!m_process && !SettingsReadAsShown())
        return false;
    bool started = false;
    bool asked = false;
    QString failure;
    {
        QMutexLocker lock(&m_processLock);
        m_quitting = false;
        if (m_process)
            return true;
        const QStringList args{CConfigStore::GetInstance()->GetCurrentUser(),
                               timeRecord ? QStringLiteral("TimeRecord") : QStringLiteral("NoTimeRecord")};
        m_process = new QProcess(this);
        connect(m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
                &CClient::slot_Finished);
        switch (AskFoundProgram(timeRecord)) {
        case Found::Asked:
            asked = true;
            break;
        case Found::Silent:
            failure = QLatin1String(kNoAnswerMessage);
            break;
        case Found::None:
            m_process->setProgram(Program());
            m_process->setArguments(args);
            {
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                const QString org = CAppContext::GetInstance()->m_Settings.m_strOrgPath;
                if (!org.isEmpty())
                    env.insert(QStringLiteral("MIREO_STOWBY_ORG"), org);
                m_process->setProcessEnvironment(env);
            }
            m_process->start(QIODevice::ReadWrite);
            if (m_process->waitForStarted(kWaitStartMs)) {
                started = true;
                StoreState(timeRecord ? 2 : 3);
            } else {
                failure = QStringLiteral("Tip.Start backup error!");
            }
            break;
        }
        // Dropped, so that the next start request tries again.
        if (!failure.isEmpty())
            DropProcess();
    }
    if (!failure.isEmpty()) {
        ShowMessage(failure);
        return false;
    }
    if (started)
        CreateSocket();
    return started || asked;
}

// A program of this user found running is ours only when it listens on our port and takes the
// status line; the state then waits for its answer. Nothing listening there means what runs is
// not the program this client talks to (another session's, on a port of its own): our own is
// started. One that accepts but cannot take the line is reported.
CClient::Found CClient::AskFoundProgram(bool timeRecord)
{
    m_alreadyRunning = false;
    if (!ProgramRunning())
        return Found::None;
    CreateSocket();
    QAbstractSocket::SocketError error = QAbstractSocket::UnknownSocketError;
    if (!ConnectToHelper(&error))
        return error == QAbstractSocket::ConnectionRefusedError ? Found::None : Found::Silent;
    // Awaited before the line goes: an answer read while the write is waited for counts too.
    m_alreadyRunning = true;
    m_awaitingAnswer = true;
    m_answerTimeRecord = timeRecord;
    if (!WriteCommand(CommandBytes(5))) {
        StopAwaitingAnswer();
        m_alreadyRunning = false;
        m_socket->abort();
        return Found::Silent;
    }
    if (m_awaitingAnswer)
        m_answerTimer->start(kWaitSocketMs);
    return Found::Asked;
}

void CClient::StopAwaitingAnswer()
{
    m_awaitingAnswer = false;
    m_answerTimer->stop();
}

// The program found running did not answer the status line in time, or closed without an
// answer: it is not under our control and nothing records for us.
void CClient::GiveUpFoundProgram()
{
    if (!m_awaitingAnswer)
        return;
    // An answer that came in time but waits unread behind a busy event loop still counts.
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
        (void)m_socket->waitForReadyRead(0);
    if (!m_awaitingAnswer)
        return;
    StopAwaitingAnswer();
    if (m_socket)
        m_socket->abort();
    {
        QMutexLocker lock(&m_processLock);
        DropProcess();
        m_alreadyRunning = false;
    }
    NotifyStateChange();
    ShowMessage(QLatin1String(kNoAnswerMessage));
}

void CClient::DropProcess()
{
    if (!m_process)
        return;
    m_process->disconnect(this);
    m_process->close();
    delete m_process;
    m_process = nullptr;
}

bool CClient::QuitBackupHelper()
{
    bool result = false;
    {
        QMutexLocker lock(&m_processLock);
        m_quitting = true;
        if (m_awaitingAnswer) {
            // The quit goes on a connection of its own; a late state answer must not count.
            StopAwaitingAnswer();
            if (m_socket)
                m_socket->abort();
        }
        if (m_process) {
            const bool sent = (IsConnected() || ConnectToHelper()) && WriteCommand(CommandBytes(3));
            if (sent) {
                lock.unlock();
                m_quitTime = Now();
                StartQuitWatchdog();
            } else {
                // Unreachable: end it here; its end needs no handling any more.
                DropProcess();
            }
            result = true;
        }
    }
    StoreState(0);
    return result;
}

bool CClient::SendCommand(int command)
{
    // The connection of an unanswered status line is not there to carry commands.
    if (m_awaitingAnswer)
        return false;
    if (!IsConnected() && !ConnectToHelper())
        return false;
    return WriteCommand(CommandBytes(command));
}

bool CClient::SendStart()
{
    return SendCommand(0);
}

bool CClient::SendPause()
{
    return SendCommand(1);
}

bool CClient::SendRestart()
{
    return SendCommand(4);
}

bool CClient::IsConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState && m_connected;
}

void CClient::CreateSocket()
{
    if (m_socket)
        return;
    m_socket = new QTcpSocket(this);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 0);
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    connect(m_socket, &QTcpSocket::readyRead, this, &CClient::slot_OnDataReceive);
    connect(m_socket, &QTcpSocket::disconnected, this, &CClient::slot_OnDisconnect);
}

bool CClient::ConnectToHelper(QAbstractSocket::SocketError* error)
{
    if (!m_socket)
        return false;
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    m_socket->connectToHost(QHostAddress(QHostAddress::LocalHost), Port(), QIODevice::ReadWrite);
    if (!m_socket->waitForConnected(kWaitSocketMs)) {
        if (error)
            *error = m_socket->error();
        // A connect still under way must not linger into the next one.
        m_socket->abort();
        return false;
    }
    m_connected = true;
    return true;
}

// True only when the whole line left for the program within the socket time.
bool CClient::WriteCommand(const QByteArray& bytes)
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    if (m_socket->write(bytes) != bytes.size())
        return false;
    while (m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(kWaitSocketMs))
            return false;
    }
    return true;
}

void CClient::slot_sessionOpened()
{
    (void)ConnectToHelper();
}

void CClient::slot_OnDataReceive()
{
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (!socket)
        socket = m_socket;
    if (!socket)
        return;
    const QString text = QString::fromLatin1(socket->readAll());
    // The answer to the status line of a program found running: it is ours from now on.
    const bool answered = m_awaitingAnswer && socket == m_socket;
    if (answered)
        StopAwaitingAnswer();
    int command = 0;
    ParseBackupCommand(text, &command);
    bool changed = true;
    if (command == 0 || command == 2)
        StoreState(2);
    else if (command == 1)
        StoreState(3);
    else if (answered)
        StoreState(m_answerTimeRecord ? 2 : 3);   // an answer without a state: as a start would
    else
        changed = false;
    socket->close();
    if (changed)
        NotifyStateChange();
}

void CClient::slot_OnDisconnect()
{
    if (m_socket)
        m_socket->close();
    m_connected = false;
    // Closed without an answer to the status line: reported from the event loop, not from
    // inside the socket's signal.
    if (m_awaitingAnswer)
        m_answerTimer->start(0);
}

void CClient::slot_Finished(int, QProcess::ExitStatus)
{
    {
        QMutexLocker lock(&m_processLock);
        if (m_process) {
            StoreState(0);
            if (!m_quitting) {
                m_process->disconnect(this);
                m_process->deleteLater();
                m_process = nullptr;
            }
        }
    }
    NotifyStateChange();
    StopQuitWatchdog();
    if (LoadClosePending()) {
        if (FatherTabWidget* wnd = FatherTabWidget::MainWindow())
            wnd->on_closeBtn_clicked(Ui().m_bExitWithCode, false);
        return;
    }
    ShowMessage(QStringLiteral("Tip.The backup progress brake down!"));
}

void CClient::slot_closebackupProcess()
{
    QMutexLocker lock(&m_processLock);
    if (m_process)
        m_process->close();
}

bool CClient::WatchdogRunning() const
{
    return m_quitWatchdog && m_quitWatchdog->isRunning();
}

void CClient::StartQuitWatchdog()
{
    if (WatchdogRunning())
        return;
    if (!m_quitWatchdog)
        m_quitWatchdog = new CMyThread(this);
    m_stopWatchdog = false;
    m_quitWatchdog->SetThreadFunc(&CClient::QuitWatchLoop, this);
    m_quitWatchdog->start(QThread::InheritPriority);
}

void CClient::StopQuitWatchdog()
{
    if (!WatchdogRunning())
        return;
    m_stopWatchdog = true;
    m_quitWatchdog->wait();
}

int CClient::QuitWatchLoop(void* user)
{
    auto* self = static_cast<CClient*>(user);
    while (!self->m_stopWatchdog) {
        if (self->Now() - self->m_quitTime > kQuitGraceSeconds) {
            if (LoadState() != 0) {
                StoreClosePending();
                emit self->sig_closebackupProcess();
            }
            break;
        }
        // One look a second; the stop flag is watched in between so a stop is prompt.
        for (int i = 0; i < 20 && !self->m_stopWatchdog; ++i)
            QThread::msleep(50);
    }
    return 0;
}
