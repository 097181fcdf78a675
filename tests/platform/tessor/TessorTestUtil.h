// Helpers of the Tessor tests: fixtures wrapped into private frames, a Qt application
// for offscreen widgets, feeding a port and waiting while the GUI thread runs.
#pragma once

#include "adapters/common/EsFrames.h"
#include "platform/tessor/Tessor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>

#include <sched.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include "TestPaths.h"

namespace tessortest {

struct Fixture {
    const char *file;
    privframe::EsCodec codec;
    int width, height;
};

inline std::string MediaPath(const char *name) { return testpaths::Data("/media/") + name; }

// The fixture as private frames (with the G.711 tone interleaved), cached per process.
inline const std::vector<uint8_t> &Wrapped(const Fixture &f, bool withAudio = true)
{
    static std::map<std::string, std::vector<uint8_t>> cache;
    std::string key = std::string(f.file) + (withAudio ? "+a" : "");
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    std::vector<uint8_t> es = privframe::ReadWholeFile(MediaPath(f.file));
    static std::vector<uint8_t> tone = privframe::ReadWholeFile(MediaPath("tone_1khz_8k.alaw"));
    privframe::WrapOptions o;
    o.width = f.width;
    o.height = f.height;
    o.frameRate = 25;
    o.startPackedTime = privframe::PackTime(2023, 5, 17, 14, 30, 45);
    if (withAudio) {
        o.audio = tone.data();
        o.audioSize = tone.size();
    }
    std::vector<uint8_t> out;
    privframe::WrapElementaryStream(es.data(), es.size(), f.codec, o, out);
    return cache[key] = std::move(out);
}

inline QApplication *App()
{
    static int argc = 1;
    static char arg0[] = "tessor_test";
    static char *argv[] = {arg0, nullptr};
    static QApplication *app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
    return app ? app : qobject_cast<QApplication *>(QApplication::instance());
}

// Runs the GUI event loop until pred() holds or the time is up.
inline bool WaitFor(const std::function<bool()> &pred, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Runs the GUI event loop until pred() holds while `progress` keeps moving: false once it stood
// still for stillMs, or after timeoutMs in all. A slow machine decodes slower, not never; this
// tells the two apart where a fixed time could only guess.
inline bool WaitWhileMoving(const std::function<bool()> &pred, const std::function<int64_t()> &progress, int stillMs,
                            int timeoutMs)
{
    QElapsedTimer t, still;
    t.start();
    still.start();
    int64_t last = progress();
    while (!pred()) {
        const int64_t now = progress();
        if (now != last) {
            last = now;
            still.restart();
        }
        if (still.elapsed() > stillMs || t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Feeds a whole buffer in blocks, waiting (with the GUI running) while the source buffer is full.
inline bool Feed(int32_t port, const std::vector<uint8_t> &data, size_t block, bool runGui = true)
{
    for (size_t off = 0; off < data.size();) {
        size_t n = std::min(block, data.size() - off);
        if (Tessor_InputData(port, const_cast<uint8_t *>(data.data() + off), int32_t(n))) {
            off += n;
            continue;
        }
        if (runGui) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(500);
    }
    return true;
}

// Keeps a stream port supplied while a test waits for a count of pictures: feeds `data` again
// once less than half of it is left in the source buffer. A port starved of CPU skips pictures,
// so one copy of a fixture may end before the count is reached.
inline void KeepFed(int32_t port, const std::vector<uint8_t> &data, bool runGui = true)
{
    if (Tessor_GetSourceBufferRemain(port) < int32_t(data.size() / 2)) Feed(port, data, 4096, runGui);
}

inline TessorStats Stats(int32_t port)
{
    TessorStats s{};
    Tessor_GetStats(port, &s);
    return s;
}

// Cores this process may use (`taskset` counts), as the player counts them; 0 when unreadable.
inline int CoresOfProcess()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

// Pictures the player decodes at once across all ports: two for each core.
inline int DecodingTurns() { return 2 * std::max(1, CoresOfProcess()); }

} // namespace tessortest
