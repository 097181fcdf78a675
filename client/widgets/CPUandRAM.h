#pragma once
// The CPU and RAM meter pop-up. Once a second it samples the system's CPU use and memory
// load into two small bars, signals high load, and warns when the client's working set
// stays above 900 MB or the CPU above 90 %. A second thread samples the working set.

#include "core/MyThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include <QByteArray>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include "platform/os/SystemLoad.h"

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QTimer;
class QVBoxLayout;

class CPUandRAM : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSampleMs = 1000;
    static constexpr int kWorkingSetLimitMb = 900;
    static constexpr int kCpuLimit = 90;
    static constexpr int kRedLimit = 80;

    explicit CPUandRAM(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    // The figures come from load (the machine's /proc when null).
    CPUandRAM(QWidget* parent, Qt::WindowFlags flags, std::shared_ptr<ISystemLoad> load);
    ~CPUandRAM() override;

    // Where meters made without a source of their own take their figures (null: the machine's
    // /proc). Tests give figures of their own, so that what they check does not depend on how
    // busy the machine running them is.
    static void SetDefaultLoad(std::shared_ptr<ISystemLoad> load);

    void StopMonitor();
    // Shows the pop-up at a global position. Asked for (a click on the CPU meter) it takes the
    // keyboard focus; raised by an overload warning it only shows the figures and lets every
    // click through to what lies under it, so a page the operator is working on keeps its
    // clicks, and it waits while the operator has a pop-up menu open.
    void ShowAt(const QPoint& at, bool asked);
    // Widgets of this class (the grid windows' floating titles, whose buttons lie where the
    // pop-up shows) keep clear of the pop-up: while one shows where the pop-up would lie, the
    // pop-up shows just below it, and it moves as they show, move or go.
    void GiveWayTo(const char* className);
    // Where the pop-up asked for at "at" lies, clear of the widgets it gives way to (global).
    QPoint ClearPlace(const QPoint& at) const;
    void GetCpuSpeed(double* percent);
    // Consecutive samples above the working-set and CPU limits (lowered by 10 per warning).
    int MemoryOverCount() const { return m_nRamOverCount; }
    int CpuOverCount() const { return m_nCpuOverCount; }
    int WorkingSetMb() const { return m_nWorkingSetMb.load(); }
    // One pass of the working-set loop: stores the process's working set in whole MB.
    void SampleWorkingSet();

    static QString CpuBarStyle(int cpu);
    static QString RamBarStyle(int ram);

signals:
    void sig_normal();
    void sig_red();
    void sig_full(bool memory);

public slots:
    void TimerUpdate();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Place(const QPoint& at, bool asked);
    static int MemoryWatchThreadProc(void* user);
    void SetupForm();

    // The form "CPUandRAMClass".
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* labCPU = nullptr;
    QProgressBar* pgbCPU = nullptr;
    QLabel* labncpu = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* labRAM = nullptr;
    QProgressBar* pgbRAM = nullptr;
    QLabel* labnram = nullptr;

    QTimer* m_sampleTimer = nullptr;
    double m_lastCpu = 0;
    int m_nRamOverCount = 0;
    std::atomic<int> m_nWorkingSetMb{0};
    int m_nCpuOverCount = 0;
    CMyThread m_workingSetThread;
    OsSystemTimes m_prevTimes;
    QPixmap m_background;
    QByteArray m_giveWayClass;
    QPoint m_askedAt;  // where the pop-up was asked for, before giving way
    int m_nRam = 0;

    std::shared_ptr<ISystemLoad> m_load;
    // The working-set loop waits on this instead of sleeping, so destruction returns at once.
    std::mutex m_stopMutex;
    std::condition_variable m_stopCond;
    std::atomic<bool> m_bStop{false};
};
