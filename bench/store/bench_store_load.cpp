// Loads a generated data.xml (devices with 32 channels each, 100 organizations) into the
// configuration store and looks devices up by id and by address. Prints the store's load time
// next to a bare parse of the same file in the same run (their ratio), lookup rates, and the
// process's peak resident memory before and after the load, then the store's close (the
// write-back of every device) against a bare tinyxml2 save of the same document.
//
//   bench_store_load [devices, default 2000; a list such as 500,2000,8000 runs each size]
//                    [channels per device, default 32] [rounds, default 5]
//                    [lookups, default 1; 0 skips the lookup rates] [runs, default 3]
//
// The load is measured in runs of rounds: each run gives the median load time over the median
// bare parse time of its rounds (one ratio), and the runs' ratios are printed as min / median /
// max with the load average beside them, and then each round's own ratio (its load over its
// parse) as min / median / max over every round of every run, in wall-clock and in CPU time of
// the whole process (helper threads included). Both sides are warmed alike:
// every measured step, parse or load, follows an unmeasured bare parse of the file (freed
// again), and the order of the two alternates from round to round.
//
// Each measured step runs in a function of its own (BareParse, BareSave, CloseStoreChanged,
// CloseStoreUnchanged, CConfigStore::LoadAll), so that an instruction count under callgrind
// (callgrind_annotate --inclusive=yes) gives each step's cost whatever the machine's load.

#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QTemporaryDir>

#include <tinyxml2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Peak resident set of the process in KiB (VmHWM).
long PeakKiB()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

QString Address(int i)
{
    return QString("10.%1.%2.%3").arg(i / 65536).arg((i / 256) % 256).arg(i % 256);
}

// Root, 9 sites below it, 10 areas below each site: 100 organizations.
QByteArray Generate(int devices, int channels)
{
    QByteArray x;
    x.reserve(devices * (400 + channels * 48));
    x += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    x += QString("<GlobalID ID=\"%1\"/>\n<OrgInfo>\n").arg(100 + devices + 1).toUtf8();
    x += "    <Org ID=\"0\" OrgID=\"0\" OrgName=\"Devices\" OrgType=\"0\">\n";
    std::vector<int> leaves;
    for (int s = 0; s < 9; ++s) {
        const int site = 1 + s * 11;
        x += QString("        <Org ID=\"%1\" OrgID=\"0\" OrgName=\"Site %1\" OrgType=\"1\">\n").arg(site).toUtf8();
        for (int a = 1; a <= 10; ++a) {
            x += QString("            <Org ID=\"%1\" OrgID=\"%2\" OrgName=\"Area %1\" OrgType=\"2\"/>\n")
                     .arg(site + a)
                     .arg(site)
                     .toUtf8();
            leaves.push_back(site + a);
        }
        x += "        </Org>\n";
    }
    x += "    </Org>\n</OrgInfo>\n<DeviceInfo>\n";
    for (int i = 0; i < devices; ++i) {
        const int id = 100 + i;
        x += QString("    <Device ID=\"%1\" bIp=\"0\" MAC=\"\" DevName=\"Camera %1\" Adress=\"%2\" Port=\"8000\" "
                     "UserName=\"admin\" PassWord=\"5D2A3C4B1E0F9A8B7C6D5E4F3A2B1C0D\" TotalChannel=\"%3\" "
                     "DigitChannel=\"%3\" AlarmChannel=\"4\" DevFac=\"1\" DevType=\"2\" OrgID=\"%4\" Status=\"0\" "
                     "FirstPlay=\"0\" NetMode=\"0\"/>\n")
                 .arg(id)
                 .arg(Address(i))
                 .arg(channels)
                 .arg(leaves[static_cast<size_t>(i) % leaves.size()])
                 .toUtf8();
    }
    x += "</DeviceInfo>\n<VideoChannelInfo>\n";
    for (int i = 0; i < devices; ++i) {
        const int org = leaves[static_cast<size_t>(i) % leaves.size()];
        for (int c = 0; c < channels; ++c)
            x += QString("    <Video ID=\"%1\" ChannelNo=\"%2\" OrgID=\"%3\"/>\n").arg(100 + i).arg(c).arg(org).toUtf8();
    }
    x += "</VideoChannelInfo>\n";
    return x;
}

// The document is freed after the measurement: the store keeps its own.
__attribute__((noinline)) tinyxml2::XMLDocument* BareParse(const QByteArray& path)
{
    auto* doc = new tinyxml2::XMLDocument;
    doc->LoadFile(path.constData());
    return doc;
}

// Print, atomic write and free of a loaded document, as the store's close does them.
__attribute__((noinline)) void BareSave(tinyxml2::XMLDocument* doc, const QString& path)
{
    tinyxml2::XMLPrinter printer;
    doc->Print(&printer);
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(printer.CStr(), printer.CStrSize() - 1);
        out.commit();
    }
    delete doc;
}

// Two functions with their own counters, so the compiler cannot fold them into one.
volatile int g_changedCloses = 0;
volatile int g_unchangedCloses = 0;

__attribute__((noinline)) void CloseStoreChanged(CConfigStore* store)
{
    delete store;
    g_changedCloses = g_changedCloses + 1;
}

__attribute__((noinline)) void CloseStoreUnchanged(CConfigStore* store)
{
    delete store;
    g_unchangedCloses = g_unchangedCloses + 1;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Minor page faults of the process so far (fresh memory taken from the system).
long MinorFaults()
{
    struct rusage u;
    return getrusage(RUSAGE_SELF, &u) == 0 ? u.ru_minflt : 0;
}

// CPU time of every thread of the process so far, in ms: a step's CPU time leaves out the time
// other processes had the core, which on a busy machine moves the wall clock by tens of percent.
double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The 1-minute load average, as uptime shows it.
double LoadAverage()
{
    QFile f("/proc/loadavg");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return f.readAll().split(' ').value(0).toDouble();
}

struct LoadRun
{
    double parseMs = 0;   // median over the rounds
    double loadMs = 0;
    double loadAvgBefore = 0;
    double loadAvgAfter = 0;
    double parseFaults = 0;   // minor page faults of the measured step, median over the rounds
    double loadFaults = 0;
    std::vector<double> roundRatios;   // each round's load over the same round's parse
    std::vector<double> roundCpuRatios;   // the same in CPU time of the process
    double Ratio() const { return loadMs / parseMs; }
};

// One run: rounds x (bare parse, LoadAll), each measured step after an unmeasured bare parse.
bool MeasureLoadRun(const QString& dirPath, const QString& path, int rounds, LoadRun& run)
{
    const QByteArray pathBytes = path.toUtf8();
    std::vector<double> parseMs, loadMs, parseFaults, loadFaults, parseCpuMs, loadCpuMs;
    run.loadAvgBefore = LoadAverage();
    for (int r = 0; r < rounds; ++r) {
        for (int step = 0; step < 2; ++step) {
            const bool load = (step == 0) == (r % 2 == 1);   // parse first in even rounds
            // The memory the previous step gave back is taken from the system again here,
            // outside the measured step, for both sides alike.
            delete BareParse(pathBytes);
            if (load) {
                auto* store = new CConfigStore();
                store->SetOrganizationFolder(dirPath);
                const long f0 = MinorFaults();
                const double c0 = ProcessCpuMs();
                const auto t0 = Clock::now();
                const int rc = store->LoadAll();
                loadMs.push_back(MsSince(t0));
                loadCpuMs.push_back(ProcessCpuMs() - c0);
                loadFaults.push_back(static_cast<double>(MinorFaults() - f0));
                store->DeviceXml().Stop();
                delete store;
                if (rc != 0) {
                    std::fprintf(stderr, "load failed: %d\n", rc);
                    return false;
                }
            } else {
                const long f0 = MinorFaults();
                const double c0 = ProcessCpuMs();
                const auto t0 = Clock::now();
                tinyxml2::XMLDocument* parsed = BareParse(pathBytes);
                parseMs.push_back(MsSince(t0));
                parseCpuMs.push_back(ProcessCpuMs() - c0);
                parseFaults.push_back(static_cast<double>(MinorFaults() - f0));
                delete parsed;
            }
        }
    }
    run.loadAvgAfter = LoadAverage();
    for (size_t r = 0; r < loadMs.size() && r < parseMs.size(); ++r)
        run.roundRatios.push_back(loadMs[r] / parseMs[r]);
    for (size_t r = 0; r < loadCpuMs.size() && r < parseCpuMs.size(); ++r) {
        if (parseCpuMs[r] > 0)
            run.roundCpuRatios.push_back(loadCpuMs[r] / parseCpuMs[r]);
    }
    run.parseMs = Median(parseMs);
    run.loadMs = Median(loadMs);
    run.parseFaults = Median(parseFaults);
    run.loadFaults = Median(loadFaults);
    return true;
}

void Lookups(const QString& dirPath, int devices)
{
    auto* store = new CConfigStore();
    store->SetOrganizationFolder(dirPath);
    if (store->LoadAll() != 0) {
        delete store;
        return;
    }
    const int lookups = 200000;
    int hits = 0;
    auto t0 = Clock::now();
    for (int i = 0; i < lookups; ++i) {
        if (CDeviceRecord* rec = store->FindDeviceById(100 + (i * 7919) % devices)) {
            ++hits;
            rec->Release();
        }
    }
    const double byIdMs = MsSince(t0);
    std::vector<QString> keys;
    for (int i = 0; i < 1000; ++i)
        keys.push_back(Address((i * 7919) % devices) + ":8000");
    const int addressLookups = 2000;
    t0 = Clock::now();
    for (int i = 0; i < addressLookups; ++i) {
        if (CDeviceRecord* rec = store->FindDeviceByAddress(keys[static_cast<size_t>(i) % keys.size()])) {
            ++hits;
            rec->Release();
        }
    }
    const double byAddressMs = MsSince(t0);
    t0 = Clock::now();
    for (int i = 0; i < lookups; ++i)
        hits += store->GetDeviceIdByAddress(Address((i * 7919) % devices)) != 0;
    const double indexMs = MsSince(t0);

    std::printf("FindDeviceById:       %.0f lookups/s\n", lookups / (byIdMs / 1000.0));
    std::printf("FindDeviceByAddress:  %.0f lookups/s (scan of %d records)\n",
                addressLookups / (byAddressMs / 1000.0), devices);
    std::printf("GetDeviceIdByAddress: %.0f lookups/s (address index, hits %d)\n", lookups / (indexMs / 1000.0),
                hits);
    delete store;   // nothing changed: compares every device with its element, writes nothing
}

// Closing the store after a session in which every device changed (each came online): the
// write-back rewrites every device element and saves data.xml once. Baseline: a bare tinyxml2
// print and atomic save of the same document, and freeing it, as the store does.
bool MeasureClose(const QString& dirPath, const QString& path, int devices, int rounds)
{
    std::vector<double> closeSameMs, closeChangedMs, bareSaveMs;
    for (int r = 0; r < rounds; ++r) {
        for (int changed = 0; changed < 2; ++changed) {
            auto* store = new CConfigStore();
            store->SetOrganizationFolder(dirPath);
            if (store->LoadAll() != 0)
                return false;
            for (int i = 0; changed && i < devices; ++i) {
                if (CDeviceRecord* rec = store->FindDeviceById(100 + i)) {
                    rec->Status = 1 + r;   // differs from the file in every round
                    rec->Release();
                }
            }
            const auto t0 = Clock::now();
            if (changed)
                CloseStoreChanged(store);
            else
                CloseStoreUnchanged(store);
            (changed ? closeChangedMs : closeSameMs).push_back(MsSince(t0));
        }
        auto* doc = new tinyxml2::XMLDocument;
        doc->LoadFile(path.toUtf8().constData());
        const auto t0 = Clock::now();
        BareSave(doc, QDir(dirPath).filePath("bare.xml"));
        bareSaveMs.push_back(MsSince(t0));
    }
    std::printf("bare tinyxml2 save (print, atomic write, free): median %.1f ms\n", Median(bareSaveMs));
    std::printf("store close, every device changed (write-back, one save): median %.1f ms  (ratio to bare save %.2f)\n",
                Median(closeChangedMs), Median(closeChangedMs) / Median(bareSaveMs));
    std::printf("store close, nothing changed (no save): median %.1f ms  (ratio to bare save %.2f)\n",
                Median(closeSameMs), Median(closeSameMs) / Median(bareSaveMs));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes;
    for (const QByteArray& n : QByteArray(argc > 1 ? argv[1] : "2000").split(','))
        sizes.push_back(std::max(1, n.toInt()));
    const int channels = argc > 2 ? std::max(0, std::atoi(argv[2])) : 32;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    const bool withLookups = argc > 4 ? std::atoi(argv[4]) != 0 : true;
    const int runs = argc > 5 ? std::max(1, std::atoi(argv[5])) : 3;

    for (const int devices : sizes) {
        QTemporaryDir dir;
        if (!dir.isValid())
            return 1;
        const QString path = dir.path() + "/data.xml";
        const QByteArray text = Generate(devices, channels);
        {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
                return 1;
        }
        std::printf("data.xml: %d devices x %d channels, 100 organizations, %.1f MiB\n", devices, channels,
                    text.size() / (1024.0 * 1024.0));
        const long peakBefore = PeakKiB();

        std::vector<double> ratios, roundRatios, roundCpuRatios;
        for (int run = 0; run < runs; ++run) {
            LoadRun r;
            if (!MeasureLoadRun(dir.path(), path, rounds, r))
                return 1;
            ratios.push_back(r.Ratio());
            roundRatios.insert(roundRatios.end(), r.roundRatios.begin(), r.roundRatios.end());
            roundCpuRatios.insert(roundCpuRatios.end(), r.roundCpuRatios.begin(), r.roundCpuRatios.end());
            std::printf("run %d: bare tinyxml2 parse median %.1f ms, store LoadAll median %.1f ms, ratio %.2f"
                        "  (load average %.1f -> %.1f; minor page faults %.0f / %.0f)\n",
                        run + 1, r.parseMs, r.loadMs, r.Ratio(), r.loadAvgBefore, r.loadAvgAfter, r.parseFaults,
                        r.loadFaults);
        }
        std::printf("LoadAll / bare parse, %d devices, median of %d rounds, %d runs: min %.2f  median %.2f  max %.2f\n",
                    devices, rounds, runs, *std::min_element(ratios.begin(), ratios.end()), Median(ratios),
                    *std::max_element(ratios.begin(), ratios.end()));
        std::printf("LoadAll / bare parse, %d devices, each round alone (%zu alternating rounds): min %.2f  median %.2f  "
                    "max %.2f\n",
                    devices, roundRatios.size(), *std::min_element(roundRatios.begin(), roundRatios.end()),
                    Median(roundRatios), *std::max_element(roundRatios.begin(), roundRatios.end()));
        if (!roundCpuRatios.empty())
            std::printf("LoadAll / bare parse, %d devices, CPU time of the process, each round alone: min %.2f  "
                        "median %.2f  max %.2f\n",
                        devices, *std::min_element(roundCpuRatios.begin(), roundCpuRatios.end()),
                        Median(roundCpuRatios), *std::max_element(roundCpuRatios.begin(), roundCpuRatios.end()));
        std::printf("peak resident memory: %ld KiB before, %ld KiB after loading\n", peakBefore, PeakKiB());

        if (withLookups)
            Lookups(dir.path(), devices);
        if (!MeasureClose(dir.path(), path, devices, rounds))
            return 1;
    }
    return 0;
}
