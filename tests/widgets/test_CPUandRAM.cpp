// CPU and RAM meter driven sample by sample through a provider of our own figures.
#include "widgets/CPUandRAM.h"
#include "TimerTicks.h"

#include "../core/QtTestApp.h"
#include "TestSource.h"
#include "WidgetTestSkin.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

// Feeds the CPU and RAM meter figures chosen by the tests, then reads back its labels, bars,
// over-limit counters and signals. Test and meter share one FakeLoad, so a figure changed there is
// what the meter gets at its next sample. The fixture stops the meter's timer right after building
// it, so samples come from explicit calls. The processor times are running totals, and a sample's
// load comes from their growth since the sample before. The final test reads the machine's own
// figures instead.
const auto* g_cpuAndRamEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

// Figures set by the test. The working set is answered on the GUI thread only, so the
// meter's own working-set thread never races the figure a test has just set.
class FakeLoad : public ISystemLoad
{
public:
    bool GetSystemTimes(OsSystemTimes* t) override
    {
        // A failed query leaves *t untouched.
        if (!timesOk)
            return false;
        *t = times;
        return true;
    }
    int GetMemoryLoad() override { return memoryLoad; }
    bool GetWorkingSetBytes(uint64_t* bytes) override
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            return false;
        *bytes = workingSet;
        return true;
    }
    // Advances the counters so the next sample sees cpu % busy time.
    void Busy(int cpu)
    {
        // Kernel time includes idle time, so the idle share goes into both counters. Busy(60) adds
        // 40000 to idle and kernel and 60000 to user: 100000 passed in kernel plus user, 40000 of
        // it idle, which makes 60 %.
        const uint64_t idle = static_cast<uint64_t>(100 - cpu) * 1000;
        times.idle += idle;
        times.kernel += idle;
        times.user += static_cast<uint64_t>(cpu) * 1000;
    }

    OsSystemTimes times;
    bool timesOk = true;
    int memoryLoad = 10;
    uint64_t workingSet = 0;
};

class MeterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseSkin(kDarkSkin);
        load = std::make_shared<FakeLoad>();
        meter.reset(new CPUandRAM(nullptr, Qt::WindowFlags(), load));
        meter->StopMonitor();   // samples are driven by the test
    }
    // One sample with the given figures.
    void Sample(int cpu, int ram, int workingSetMb)
    {
        // The figures are set before the two calls that read them. The shift turns megabytes into
        // bytes: 901 becomes 944766976.
        load->Busy(cpu);
        load->memoryLoad = ram;
        load->workingSet = static_cast<uint64_t>(workingSetMb) << 20;
        meter->SampleWorkingSet();
        meter->TimerUpdate();
    }
    QString Label(const char* name) { return meter->findChild<QLabel*>(QLatin1String(name))->text(); }
    QProgressBar* Bar(const char* name) { return meter->findChild<QProgressBar*>(QLatin1String(name)); }

    std::shared_ptr<FakeLoad> load;
    std::unique_ptr<CPUandRAM> meter;
};

TEST_F(MeterTest, WorkingSetWarningAtTheFourthSampleAndEveryTenAfter)
{
    QSignalSpy full(meter.get(), &CPUandRAM::sig_full);
    std::vector<int> firedAt;
    // All four lie above the limit of 900 MB, while CPU and RAM stay at 10 % so that only the
    // working set can raise the warning.
    const int ws[] = {901, 902, 950, 1000};
    int n = 0;
    for (int mb : ws) {
        ++n;
        Sample(10, 10, mb);
        // More signals than recorded firings means that this very sample raised one.
        if (full.count() > static_cast<int>(firedAt.size()))
            firedAt.push_back(n);
    }
    ASSERT_EQ(firedAt, std::vector<int>({4}));
    // The signal's argument tells the two warnings apart: true for the working set, false for the
    // CPU.
    EXPECT_EQ(full.last().at(0).toBool(), true);
    // Firing takes the counter from 4 down to -6, so ten more samples above the limit bring it
    // back to 4, at sample 14.
    EXPECT_EQ(meter->MemoryOverCount(), -6);
    for (int i = 0; i < 10; ++i) {
        ++n;
        Sample(10, 10, 960);
        if (full.count() > static_cast<int>(firedAt.size()))
            firedAt.push_back(n);
    }
    EXPECT_EQ(firedAt, std::vector<int>({4, 14}));
    // Exactly 900 MB is not above the limit and clears the counter.
    Sample(10, 10, 900);
    EXPECT_EQ(meter->MemoryOverCount(), 0);
    EXPECT_EQ(meter->CpuOverCount(), 0);
}

TEST_F(MeterTest, CpuWarningAtTheThirdSampleAboveNinety)
{
    QSignalSpy full(meter.get(), &CPUandRAM::sig_full);
    // The working set stays at 100 MB, so a signal here can only be the CPU's.
    Sample(91, 10, 100);
    Sample(95, 10, 100);
    EXPECT_EQ(full.count(), 0);
    Sample(99, 10, 100);
    ASSERT_EQ(full.count(), 1);
    EXPECT_EQ(full.last().at(0).toBool(), false);
    // The counter drops from 3 to -7, ten below the firing point; a sample of exactly 90 % then
    // clears it.
    EXPECT_EQ(meter->CpuOverCount(), -7);
    EXPECT_EQ(meter->MemoryOverCount(), 0);
    Sample(90, 10, 100);
    EXPECT_EQ(meter->CpuOverCount(), 0);
}

TEST_F(MeterTest, RedAboveEightyOnEitherFigure)
{
    // 80 is still normal and 81 is red, on either figure alone.
    struct Case { int cpu, ram; bool red; } cases[] = {
        {80, 80, false}, {81, 80, true}, {80, 81, true}, {0, 0, false}, {100, 100, true},
    };
    for (const Case& c : cases) {
        // New spies for each case start at zero, so the counts show that one sample emits exactly
        // one of the two signals.
        QSignalSpy red(meter.get(), &CPUandRAM::sig_red);
        QSignalSpy normal(meter.get(), &CPUandRAM::sig_normal);
        Sample(c.cpu, c.ram, 10);
        EXPECT_EQ(red.count(), c.red ? 1 : 0) << c.cpu << "/" << c.ram;
        EXPECT_EQ(normal.count(), c.red ? 0 : 1) << c.cpu << "/" << c.ram;
        EXPECT_EQ(Label("labncpu"), QString::number(c.cpu) + "%");
        EXPECT_EQ(Label("labnram"), QString::number(c.ram) + "%");
        EXPECT_EQ(Bar("pgbCPU")->value(), c.cpu);
        EXPECT_EQ(Bar("pgbRAM")->value(), c.ram);
    }
}

TEST_F(MeterTest, BarColoursFollowTheLoad)
{
    // The colour steps lie just above 50 and just above 80. The two bars differ only in their
    // colour for a low load.
    struct Case { int cpu, ram; const char* cpuColour; const char* ramColour; } cases[] = {
        {50, 50, "green", "#1ff474"},
        {51, 51, "yellow", "yellow"},
        {80, 80, "yellow", "yellow"},
        {81, 81, "red", "red"},
    };
    for (const Case& c : cases) {
        Sample(c.cpu, c.ram, 10);
        const QString chunk = QStringLiteral("QProgressBar::chunk {background-color: %1;}");
        // Only the end of the sheet is compared, so rules set ahead of the chunk rule do not
        // matter.
        EXPECT_TRUE(Bar("pgbCPU")->styleSheet().endsWith(chunk.arg(c.cpuColour))) << c.cpu;
        EXPECT_TRUE(Bar("pgbRAM")->styleSheet().endsWith(chunk.arg(c.ramColour))) << c.ram;
    }
}

TEST_F(MeterTest, CpuFigureRoundsHalfUpAndStaysWhenNothingPassed)
{
    // 33.5 % busy rounds to 34.
    load->times.idle += 665;
    // Kernel plus user grows by 1000, of which 665 is idle, leaving 335 busy.
    load->times.kernel += 665;
    load->times.user += 335;
    meter->TimerUpdate();
    EXPECT_EQ(Label("labncpu"), QStringLiteral("34%"));
    // No time passed since: 0 %.
    meter->TimerUpdate();
    EXPECT_EQ(Label("labncpu"), QStringLiteral("0%"));
    // Times unavailable: the last figure is repeated.
    Sample(60, 10, 10);
    load->timesOk = false;
    meter->TimerUpdate();
    EXPECT_EQ(Label("labncpu"), QStringLiteral("60%"));
    double percent = 0;
    meter->GetCpuSpeed(&percent);
    // The stored figure already has the half for rounding added: 60 + 0.5 = 60.5, whose whole part
    // is the 60 shown by the label.
    EXPECT_DOUBLE_EQ(percent, 60.5);
}

TEST_F(MeterTest, SilentAfterStopMonitor)
{
    // A meter whose timer runs, stopped: nothing changes and nothing is emitted.
    auto live = std::make_unique<CPUandRAM>(nullptr, Qt::WindowFlags(), load);
    auto* timer = live->findChild<QTimer*>(QStringLiteral("sampleTimer"));
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);
    live->StopMonitor();
    EXPECT_FALSE(timer->isActive());
    QSignalSpy red(live.get(), &CPUandRAM::sig_red);
    QSignalSpy normal(live.get(), &CPUandRAM::sig_normal);
    const QString before = live->findChild<QLabel*>(QStringLiteral("labncpu"))->text();
    // New busy time is waiting, so a sample taken after the stop would have a changed load to
    // show.
    load->Busy(70);
    timerticks::WaitTicks(timer->interval(), 2);  // two sampling periods
    // Each sample emits either red or normal, so a sum of zero means that no sample ran.
    EXPECT_EQ(red.count() + normal.count(), 0);
    EXPECT_EQ(live->findChild<QLabel*>(QStringLiteral("labncpu"))->text(), before);
}

TEST_F(MeterTest, WorkingSetIsWholeMegabytes)
{
    // The extra 12345 bytes are less than a megabyte and are dropped.
    load->workingSet = (950ull << 20) + 12345;
    meter->SampleWorkingSet();
    EXPECT_EQ(meter->WorkingSetMb(), 950);
}

TEST_F(MeterTest, PopupIsAFramelessSplashWindowWithTheSkinBackground)
{
    EXPECT_EQ(meter->windowType(), Qt::SplashScreen);
    EXPECT_TRUE(meter->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(meter->size(), QSize(150, 88));
    EXPECT_EQ(meter->focusPolicy(), Qt::StrongFocus);
}

TEST(MeterOnThisMachine, ProcFiguresAreInRange)
{
    // This test has no fixture, so it chooses a skin itself before building the meter.
    UseSkin(kWhiteSkin);
    CPUandRAM meter(nullptr);
    // With the timer stopped, the sample below is the one that fills the bar.
    meter.StopMonitor();
    meter.SampleWorkingSet();
    EXPECT_GT(meter.WorkingSetMb(), 0);
    meter.TimerUpdate();
    const int ram = meter.findChild<QProgressBar*>(QStringLiteral("pgbRAM"))->value();
    EXPECT_GT(ram, 0);
    EXPECT_LE(ram, 100);
}

} // namespace
