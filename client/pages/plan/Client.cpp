#include "pages/plan/Client.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHostAddress>
#include <QMutexLocker>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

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
constexpr int kPollMs = 100;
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
    m_pollTimer = new QTimer(this);
    connect(m_pollTimer, &QTimer::timeout, this, &CClient::PollListener);
    m_answerTimer = new QTimer(this);
    m_answerTimer->setSingleShot(true);
    connect(m_answerTimer, &QTimer::timeout, this, &CClient::GiveUpProgram);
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

QList<qint64> CClient::RunningPrograms() const
{
    if (m_probe)
        return m_probe();
    return FindUserProcesses(QLatin1String(kProgramName), Program());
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
        // One program records at a time: one found running is awaited, never joined by ours.
        m_foundPrograms = RunningPrograms();
        m_alreadyRunning = !m_foundPrograms.isEmpty();
        if (!m_alreadyRunning && !StartOwnProgram(args)) {
            // Dropped, so that the next start request tries again.
            DropProcess();
            lock.unlock();
            ShowMessage(QStringLiteral("Tip.Start backup error!"));
            return false;
        }
    }
    CreateSocket();
    AwaitProgram(timeRecord);
    return true;
}

bool CClient::StartOwnProgram(const QStringList& args)
{
    m_process->setProgram(Program());
    m_process->setArguments(args);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString org = CAppContext::GetInstance()->m_Settings.m_strOrgPath;
    if (!org.isEmpty())
        env.insert(QStringLiteral("MIREO_STOWBY_ORG"), org);
    m_process->setProcessEnvironment(env);
    m_process->start(QIODevice::ReadWrite);
    return m_process->waitForStarted(kWaitStartMs);
}

// The state waits for the program's answer; the program is looked for on the port at once and
// then every tenth of a second, the event loop free in between.
void CClient::AwaitProgram(bool timeRecord)
{
    m_await = Await::Listener;
    m_answerTimeRecord = timeRecord;
    m_awaitClock.start();
    PollListener();
    if (m_await == Await::Listener)
        m_pollTimer->start(kPollMs);
}

// The program is asked only once it listens on the port itself, the one found running (it may
// still be starting) or ours: what else answers there (another program holding the port) is
// not the backup program.
void CClient::PollListener()
{
    if (m_await != Await::Listener)
        return;
    const bool own = !m_alreadyRunning;
    const QList<qint64> awaited = own ? QList<qint64>{m_process ? m_process->processId() : 0} : m_foundPrograms;
    const auto listens = [](qint64 pid) { return ProcessListensOnPort(pid, Port()); };
    if (std::any_of(awaited.cbegin(), awaited.cend(), listens)) {
        QAbstractSocket::SocketError error = QAbstractSocket::UnknownSocketError;
        if (ConnectToHelper(&error)) {
            AskState();
            return;
        }
        if (error != QAbstractSocket::ConnectionRefusedError) {
            GiveUpProgram();
            return;
        }
    }
    if (m_awaitClock.elapsed() >= (own ? kWaitStartMs : kWaitSocketMs))
        GiveUpProgram();
}

void CClient::AskState()
{
    m_pollTimer->stop();
    // Awaited before the line goes: an answer read while the write is waited for counts too.
    m_await = Await::Answer;
    if (!WriteCommand(CommandBytes(5))) {
        GiveUpProgram();
        return;
    }
    if (m_await == Await::Answer)
        m_answerTimer->start(kWaitSocketMs);
}

void CClient::StopAwaitingAnswer()
{
    m_await = Await::None;
    m_pollTimer->stop();
    m_answerTimer->stop();
}

// The program did not take the port or answer the status line in time, or closed without an
// answer: it is not under our control and nothing records for us. One found running is left as
// it was; ours is ended, so that no program runs that the client does not hold.
void CClient::GiveUpProgram()
{
    if (m_await == Await::None)
        return;
    // An answer that came in time but waits unread behind a busy event loop still counts.
    if (m_await == Await::Answer && m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
        (void)m_socket->waitForReadyRead(0);
    if (m_await == Await::None)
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

// Why our program ended before it answered: another program holds its port, or a reason of its
// own (its end is its own to log).
QString CClient::EndReason() const
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress(QHostAddress::LocalHost), Port()) &&
        probe.serverError() == QAbstractSocket::AddressInUseError)
        return QLatin1String(kPortTakenMessage);
    return QLatin1String(kEndedMessage);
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
        // A program that has not answered yet is not ours to command: what listens on the port
        // may be another. It is dropped as an unreachable one is; a late answer must not count.
        const bool answered = m_await == Await::None;
        if (!answered) {
            StopAwaitingAnswer();
            if (m_socket)
                m_socket->abort();
        }
        if (m_process) {
            const bool sent = answered && (IsConnected() || ConnectToHelper()) && WriteCommand(CommandBytes(3));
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
    // Before the program answered, there is no program to command.
    if (m_await != Await::None)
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
    // The answer to the status line: the program is ours from now on.
    const bool answered = m_await == Await::Answer && socket == m_socket;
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
    // inside the socket's signal. Ours closing is most often ours ending, and its end comes
    // a moment after its connection's: it is waited for, within the answer time, so that the
    // operator is told it ended rather than that it does not answer.
    const bool ownStillRunning = !m_alreadyRunning && m_process && m_process->state() != QProcess::NotRunning;
    if (m_await == Await::Answer && !ownStillRunning)
        m_answerTimer->start(0);
}

void CClient::slot_Finished(int, QProcess::ExitStatus)
{
    if (m_await != Await::None) {
        // Ours ended before it answered: never running, and the operator is told why.
        StopAwaitingAnswer();
        if (m_socket)
            m_socket->abort();
        {
            QMutexLocker lock(&m_processLock);
            if (m_process) {
                m_process->disconnect(this);
                m_process->deleteLater();
                m_process = nullptr;
            }
        }
        StoreState(0);
        NotifyStateChange();
        ShowMessage(EndReason());
        return;
    }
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
