/*
 * Shows CPU and memory load in a small pop-up and raises signals when they run high. TimerUpdate
 * reads the figures, colours the bars, counts samples over the limits and emits the signals. A
 * second thread stores the process's working set in an atomic that TimerUpdate reads; the
 * destructor must end that thread before the members go. On screen, ShowAt leads to Place, which
 * puts the window where ClearPlace says. While it shows, an event filter on the application keeps
 * it clear of the widgets it gives way to and hides it on a click elsewhere.
 */
#include "widgets/CPUandRAM.h"

#include "core/AppContext.h"
#include "core/DebugOutput.h"
#include "widgets/PopupHold.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace {

const char kRedBar[] =
    "QProgressBar {background-color:transparent;border-radius: 1px;}QProgressBar::chunk {background-color: red;}";
const char kGreenBar[] =
    "QProgressBar {background-color:transparent;border-radius: 1px;}QProgressBar::chunk {background-color: green;}";
const char kYellowBar[] =
    "QProgressBar {background-color:transparent;border-radius: 1px;}QProgressBar::chunk {background-color: yellow;}";
const char kRamGreenBar[] =
    "QProgressBar {background-color:transparent;border-radius: 1px;}QProgressBar::chunk {background-color: #1ff474;}";

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text)
{
    QLabel* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setText(QString::fromLatin1(text));
    l->setFocusPolicy(Qt::NoFocus);
    l->setAlignment(Qt::AlignBottom | Qt::AlignHCenter);
    return l;
}

QProgressBar* MakeBar(QWidget* parent, const char* name)
{
    QProgressBar* b = new QProgressBar(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFocusPolicy(Qt::NoFocus);
    b->setMaximumSize(10, 30);
    b->setOrientation(Qt::Vertical);
    b->setTextVisible(false);
    b->setInvertedAppearance(false);
    b->setValue(24);
    return b;
}

std::shared_ptr<ISystemLoad>& DefaultLoad()
{
    static std::shared_ptr<ISystemLoad> load;
    return load;
}

} // namespace

void CPUandRAM::SetDefaultLoad(std::shared_ptr<ISystemLoad> load)
{
    DefaultLoad() = std::move(load);
}

CPUandRAM::CPUandRAM(QWidget* parent, Qt::WindowFlags flags)
    : CPUandRAM(parent, flags, nullptr)
{
}

// The source is chosen once, in this order: the one given, the shared default, /proc. A later
// SetDefaultLoad does not reach meters already made. Both threads call the source, so its
// GetWorkingSetBytes must bear running beside its other readings.
CPUandRAM::CPUandRAM(QWidget* parent, Qt::WindowFlags flags, std::shared_ptr<ISystemLoad> load)
    : QWidget(parent, flags)
    , m_load(load ? std::move(load) : DefaultLoad() ? DefaultLoad() : std::make_shared<COsProcSystemLoad>())
{
    const QString res = CAppContext::GetInstance()->m_Settings.m_strSkinPath;
    if (!m_load->GetSystemTimes(&m_prevTimes))
        m_prevTimes = OsSystemTimes();
    SetupForm();
    // Tool | Popup | ToolTip together are the splash-screen type: no task bar entry.
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::Popup | Qt::ToolTip);
    MarkWarningPopup(this);

    // Fills in real figures before the first timer tick, in place of the form's 24. No receiver
    // can be connected yet, so the signals of this call reach nobody.
    TimerUpdate();
    m_sampleTimer = new QTimer(this);
    m_sampleTimer->setObjectName(QStringLiteral("sampleTimer"));
    connect(m_sampleTimer, &QTimer::timeout, this, &CPUandRAM::TimerUpdate);
    m_sampleTimer->start(kSampleMs);

    setAttribute(Qt::WA_TranslucentBackground);
    m_background.load(res + QStringLiteral("/TabImages/menu_background.png"));
    if (!m_background.isNull())
        resize(m_background.size());
    setStyleSheet(QStringLiteral("QDialog{border:none;background-color:transparent;border-image:url(") + res
                  + QStringLiteral("/TabImages/menu_background.png);}QLabel{border:0px solid ;"
                                   "background-color:transparent;color:#EEEEEE}"));
    setFocusPolicy(Qt::StrongFocus);

    m_nCpuOverCount = 0;
    m_nWorkingSetMb = 0;
    m_bStop = false;
    m_workingSetThread.SetThreadFunc(&CPUandRAM::MemoryWatchThreadProc, this);
    m_workingSetThread.start(QThread::InheritPriority);
}

CPUandRAM::~CPUandRAM()
{
    StopMonitor();
    {
        // Set under the mutex: otherwise the change could fall between the thread's test of the
        // flag and its wait, the wake-up would be lost and the thread would sleep out its second.
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_bStop = true;
    }
    m_stopCond.notify_all();
    m_workingSetThread.wait();
}

void CPUandRAM::SetupForm()
{
    setObjectName(QStringLiteral("CPUandRAMClass"));
    resize(150, 88);
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(QStringLiteral("CPUandRAM"));
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);

    horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    labCPU = MakeLabel(this, "labCPU", "CPU");
    pgbCPU = MakeBar(this, "pgbCPU");
    labncpu = MakeLabel(this, "labncpu", "24");
    horizontalLayout->addWidget(labCPU);
    horizontalLayout->addWidget(pgbCPU);
    horizontalLayout->addWidget(labncpu);
    verticalLayout->addLayout(horizontalLayout);

    horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(0);
    labRAM = MakeLabel(this, "labRAM", "RAM");
    pgbRAM = MakeBar(this, "pgbRAM");
    pgbRAM->setMinimumSize(0, 0);
    labnram = MakeLabel(this, "labnram", "24");
    horizontalLayout_2->addWidget(labRAM);
    horizontalLayout_2->addWidget(pgbRAM);
    horizontalLayout_2->addWidget(labnram);
    verticalLayout->addLayout(horizontalLayout_2);
}

// Red is tested first: 81 and up is red, 51 to 80 yellow, 50 and below green. RamBarStyle has the
// same bands with another green.
QString CPUandRAM::CpuBarStyle(int cpu)
{
    if (cpu > kRedLimit)
        return QString::fromLatin1(kRedBar);
    if (cpu <= 50)
        return QString::fromLatin1(kGreenBar);
    return QString::fromLatin1(kYellowBar);
}

QString CPUandRAM::RamBarStyle(int ram)
{
    if (ram > kRedLimit)
        return QString::fromLatin1(kRedBar);
    if (ram <= 50)
        return QString::fromLatin1(kRamGreenBar);
    return QString::fromLatin1(kYellowBar);
}

// Stops the samples and with them the signals; the working-set thread runs on until the
// destructor.
void CPUandRAM::StopMonitor()
{
    if (m_sampleTimer && m_sampleTimer->isActive())
        m_sampleTimer->stop();
}

void CPUandRAM::ShowAt(const QPoint& at, bool asked)
{
    if (asked) {
        DropHeldShow(this);
        Place(at, true);
        return;
    }
    // A warning waits while the operator has a menu open: a pop-up shown over it would take
    // its pointer grab and close it.
    ShowWhenNoPopup(this, [this, at] { Place(at, false); });
}

void CPUandRAM::Place(const QPoint& at, bool asked)
{
    // The window's input kind can change only while it is hidden; one that shows already
    // stays as it came.
    if (!isVisible())
        setWindowFlag(Qt::WindowTransparentForInput, !asked);
    // Kept as asked, not as moved, so that the window can return here once the widgets in its way
    // are gone.
    m_askedAt = at;
    move(ClearPlace(at));
    show();
    if (asked)
        setFocus();
}

void CPUandRAM::GiveWayTo(const char* className)
{
    m_giveWayClass = className;
}

QPoint CPUandRAM::ClearPlace(const QPoint& at) const
{
    if (m_giveWayClass.isEmpty())
        return at;
    QList<QRect> shown;
    for (QWidget* w : QApplication::allWidgets())
        if (w != this && w->isVisible() && w->inherits(m_giveWayClass.constData()))
            shown << QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    QPoint p = at;
    // Below each one it would cover; a few passes, as moving down may reach another one.
    for (int pass = 0; pass < 4; ++pass) {
        bool moved = false;
        for (const QRect& r : shown)
            if (r.intersects(QRect(p, size()))) {
                // A widget from y 120 and 20 high has its bottom at 139, so the pop-up goes to y
                // 142 and two rows stay free. Later widgets in this pass are tested against the
                // new place, earlier ones in the next pass.
                p.setY(r.bottom() + 3);
                moved = true;
            }
        if (!moved)
            break;
    }
    return p;
}

// Gives the CPU use since the last accepted reading. When no time has passed, the value stays as
// the caller set it, so the caller must initialise it; a failed reading gives the last figure.
void CPUandRAM::GetCpuSpeed(double* percent)
{
    OsSystemTimes now;
    if (!m_load->GetSystemTimes(&now)) {
        *percent = m_lastCpu;
        qCDebug(lcDebugOutput, "-----if no res GetCpuSpeed m_lastCpu %0.4f tCpuUsed %0.4f------", m_lastCpu, *percent);
        return;
    }
    // Unsigned differences: a counter that went backwards (another boot's figures in a
    // fixture, a wrapped counter) would give a huge total; treat it as no time passing.
    if (now.idle < m_prevTimes.idle || now.kernel < m_prevTimes.kernel || now.user < m_prevTimes.user) {
        // Taken as the new base, or each reading would count as backwards until the old figures
        // were reached again.
        m_prevTimes = now;
        return;
    }
    const uint64_t idle = now.idle - m_prevTimes.idle;
    const uint64_t kernel = now.kernel - m_prevTimes.kernel;
    const uint64_t user = now.user - m_prevTimes.user;
    const uint64_t total = kernel + user;
    if (total == 0)
        return;
    m_prevTimes = now;
    // Kernel time is taken to include idle time, so idle comes off the sum. The half makes the
    // later cut to a whole number round. With idle 60, kernel 80 and user 20 the total is 100 and
    // the result 40.5, shown as 40.
    const double value = (static_cast<double>(total) - static_cast<double>(idle)) * 100.0 / static_cast<double>(total) + 0.5;
    if (static_cast<long long>(value) != 0)
        *percent = value;
    if (*percent > 100)
        *percent = 100;
    if (*percent < 0)
        *percent = 1;
    m_lastCpu = *percent;
    qCDebug(lcDebugOutput, "-----if res GetCpuSpeed cpu %0.4f m_lastCpu %0.4f tCpuUsed %0.4f------", value, m_lastCpu, *percent);
}

void CPUandRAM::TimerUpdate()
{
    double percent = 0;
    GetCpuSpeed(&percent);
    const int cpu = static_cast<int>(percent);
    pgbCPU->setStyleSheet(CpuBarStyle(cpu));
    pgbCPU->setValue(cpu);
    labncpu->setText(QString::number(cpu) + QLatin1Char('%'));

    const int load = m_load->GetMemoryLoad();
    if (load >= 0)
        m_nRam = load;   // an unreadable figure keeps the last one
    const int ram = m_nRam;
    pgbRAM->setStyleSheet(RamBarStyle(ram));
    pgbRAM->setValue(ram);
    labnram->setText(QString::number(ram) + QLatin1Char('%'));

    // This counts the client's own working set, not the machine's memory load shown in the bar.
    // One sample at or below the limit starts the count again.
    if (m_nWorkingSetMb.load() > kWorkingSetLimitMb)
        ++m_nRamOverCount;
    else
        m_nRamOverCount = 0;
    if (cpu > kCpuLimit)
        ++m_nCpuOverCount;
    else
        m_nCpuOverCount = 0;

    if (ram > kRedLimit || cpu > kRedLimit)
        emit sig_red();
    else
        emit sig_normal();
    // The fourth sample in a row warns. Taking off 10 leaves -6, so a working set that stays high
    // warns again after ten more samples, about ten seconds.
    if (m_nRamOverCount > 3) {
        emit sig_full(true);
        m_nRamOverCount -= 10;
    }
    // The CPU warns on the third sample in a row: 3 becomes -7, and ten more high samples bring
    // the next warning.
    if (m_nCpuOverCount > 2) {
        emit sig_full(false);
        m_nCpuOverCount -= 10;
    }
}

void CPUandRAM::SampleWorkingSet()
{
    uint64_t bytes = 0;
    // The shift cuts to whole MB: 900.5 MB is stored as 900, which is not over the limit, so
    // counting starts at 901. A failed reading keeps the last figure.
    if (m_load->GetWorkingSetBytes(&bytes))
        m_nWorkingSetMb = static_cast<int>(bytes >> 20);
}

int CPUandRAM::MemoryWatchThreadProc(void* user)
{
    CPUandRAM* self = static_cast<CPUandRAM*>(user);
    std::unique_lock<std::mutex> lock(self->m_stopMutex);
    while (!self->m_bStop) {
        // Sampled without the mutex, so the destructor need not wait for a reading to set the
        // flag. The wait below tests the flag before it sleeps, which catches a stop set
        // meanwhile.
        lock.unlock();
        self->SampleWorkingSet();
        lock.lock();
        self->m_stopCond.wait_for(lock, std::chrono::milliseconds(1000), [self] { return self->m_bStop.load(); });
    }
    return 0;
}

void CPUandRAM::focusOutEvent(QFocusEvent* event)
{
    hide();
    QWidget::focusOutEvent(event);
}

void CPUandRAM::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(0, 0, m_background);
}

void CPUandRAM::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Raised by a warning it lets every click through and takes no keyboard either.
    if (!(windowFlags() & Qt::WindowTransparentForInput))
        setFocus();
    // Without a window manager a click elsewhere moves no keyboard focus, so the pop-up also
    // watches the clicks of the whole program while it shows.
    qApp->installEventFilter(this);
}

void CPUandRAM::hideEvent(QHideEvent* event)
{
    // Removed again so that the program's events pass through the filter only while the pop-up
    // shows.
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}

bool CPUandRAM::eventFilter(QObject* watched, QEvent* event)
{
    if (isVisible() && !m_giveWayClass.isEmpty() && watched != this && watched->isWidgetType()) {
        const QEvent::Type t = event->type();
        if ((t == QEvent::Show || t == QEvent::Hide || t == QEvent::Move || t == QEvent::Resize)
            && watched->inherits(m_giveWayClass.constData())) {
            // Hide comes before the widget counts as hidden: look again once it has gone.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Tested again, as the window may have been hidden before this queued call
                    // runs.
                    if (isVisible())
                        move(ClearPlace(m_askedAt));
                },
                Qt::QueuedConnection);
        }
    }
    if (isVisible() && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick ||
                        event->type() == QEvent::NonClientAreaMouseButtonPress)) {
        // Clicks on the pop-up or its children keep it open. The press is not swallowed, so the
        // click that hides the pop-up also works where it lands.
        QWidget* w = qobject_cast<QWidget*>(watched);
        if (w && w != this && !isAncestorOf(w))
            hide();
    }
    return QWidget::eventFilter(watched, event);
}
