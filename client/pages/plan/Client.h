#pragma once
// Client of the backup program Stowby: starts it as a process with the user name and
// "TimeRecord" or "NoTimeRecord", sends it one-line commands over a local TCP connection
// (127.0.0.1, port 9800 or MIREO_STOWBY_PORT) and keeps the backup state of the context
// (m_UiState.m_nBackupState) in step with its replies. The main window is its only caller.
// The state follows the program's answer to the status line on that port, never the start
// alone: a program of the user's found running is awaited (it may still be starting) and never
// joined by a second; either counts once it listens there itself and answers. A program that
// does not answer in time is reported, and ours ending first is reported with its reason.

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>

class QTcpSocket;
class QTimer;
class CMyThread;

class CClient : public QObject
{
    Q_OBJECT
public:
    // Port of the backup program; the program reads the same variable.
    static constexpr const char* kPortVariable = "MIREO_STOWBY_PORT";
    static constexpr quint16 kDefaultPort = 9800;
    // File name of the backup program, started by its absolute path beside the client's.
    static constexpr const char* kProgramName = "Stowby";
    // Shown when the program does not take the port or answer the status line in time.
    static constexpr const char* kNoAnswerMessage = "Tip.The backup program does not answer!";
    // Shown when the program we started ended before it answered: its port was taken by
    // another program, or for a reason of its own.
    static constexpr const char* kPortTakenMessage = "Tip.The backup program ended: its port is in use!";
    static constexpr const char* kEndedMessage = "Tip.The backup program ended before it answered!";
    // Shown when a key of Config.ini the program reads cannot be made to read as the client
    // shows it (%1 the key, %2 the text the client shows).
    static constexpr const char* kSettingsUnreadMessage =
        "Tip.The backup program would not read %1 as %2, and Config.ini could not be rewritten!";

    explicit CClient(QObject* parent = nullptr);
    ~CClient() override;

    // The client of the main window: made on first use, deleted by ReleaseInstance (the main
    // window's shutdown), which ends a backup program still running under it.
    static CClient* GetInstance();
    static void ReleaseInstance();

    // A program found running, or else our own started, is asked its state once it listens; the
    // answer sets the state. False when the start failed, which the operator is shown.
    bool StartBackupHelper(bool timeRecord);
    bool QuitBackupHelper();
    bool SendStart();
    bool SendPause();
    bool SendRestart();
    bool IsConnected() const;

    // Seams. The program's absolute path (default: beside the client's own program).
    void SetProgram(const QString& path) { m_program = path; }
    QString Program() const;
    // The process ids of the backup programs already running (default: this user's processes
    // of that name and program file).
    void SetRunningProbe(std::function<QList<qint64>()> probe) { m_probe = std::move(probe); }
    // Seconds since 1970 as the quit watchdog sees them (default: the system clock).
    void SetClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }
    // Shows an operator message (default: a modal message box without parent); the sink gets
    // the message's key, with the values of a message that has some put in its places.
    void SetMessageSink(std::function<void(const QString& key)> sink) { m_message = std::move(sink); }

    bool HasProcess() const { return m_process != nullptr; }
    bool AlreadyRunning() const { return m_alreadyRunning; }
    // The program is awaited: to listen on the port, or to answer the status line.
    bool AwaitingAnswer() const { return m_await != Await::None; }
    bool WatchdogRunning() const;

signals:
    void sig_closebackupProcess();

public slots:
    void slot_sessionOpened();
    void slot_OnDataReceive();
    void slot_OnDisconnect();
    void slot_Finished(int exitCode, QProcess::ExitStatus status);
    void slot_closebackupProcess();

private:
    enum class Await { None, Listener, Answer };
    bool StartOwnProgram(const QStringList& args);
    void AwaitProgram(bool timeRecord);
    void PollListener();
    void AskState();
    void GiveUpProgram();
    void StopAwaitingAnswer();
    QString EndReason() const;
    void DropProcess();
    void CreateSocket();
    bool ConnectToHelper(QAbstractSocket::SocketError* error = nullptr);
    bool WriteCommand(const QByteArray& bytes);
    bool SendCommand(int command);
    void StartQuitWatchdog();
    void StopQuitWatchdog();
    static int QuitWatchLoop(void* user);
    void ShowMessage(const QString& key, const QStringList& values = {});
    bool SettingsReadAsShown();
    QList<qint64> RunningPrograms() const;
    int64_t Now() const;
    void NotifyStateChange();

    QTcpSocket* m_socket = nullptr;
    QProcess* m_process = nullptr;
    QRecursiveMutex m_processLock;
    bool m_quitting = false;
    bool m_connected = true;
    CMyThread* m_quitWatchdog = nullptr;
    std::atomic<bool> m_stopWatchdog{false};
    std::atomic<int64_t> m_quitTime{0};
    bool m_alreadyRunning = false;
    QList<qint64> m_foundPrograms;   // when it is: their process ids
    // The program whose answer sets the state: first awaited to listen (m_pollTimer looks every
    // tenth of a second, up to the socket time for one found running and the start time for
    // ours), then to answer the status line within the socket time (m_answerTimer). None in
    // time, or a close without an answer, reports the start failed.
    Await m_await = Await::None;
    bool m_answerTimeRecord = true;
    QElapsedTimer m_awaitClock;
    QTimer* m_pollTimer = nullptr;
    QTimer* m_answerTimer = nullptr;

    QString m_program;
    std::function<QList<qint64>()> m_probe;
    std::function<int64_t()> m_clock;
    std::function<void(const QString&)> m_message;
};
