#include "platform/tessor/TessorAudio.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QAudioInput>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QIODevice>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tessoraudio {
namespace {

QAudioFormat Format(int rate, int bits)
{
    QAudioFormat f;
    f.setSampleRate(rate);
    f.setChannelCount(1);
    f.setSampleSize(bits);
    f.setCodec("audio/pcm");
    f.setByteOrder(QAudioFormat::LittleEndian);
    f.setSampleType(bits == 8 ? QAudioFormat::UnSignedInt : QAudioFormat::SignedInt);
    return f;
}

// The thread with the event loop that owns the audio objects.
QThread *AudioThread()
{
    static std::once_flag once;
    static QThread *thread = nullptr;
    std::call_once(once, [] {
        thread = new QThread;
        thread->setObjectName("TessorAudio");
        thread->start();
    });
    return thread;
}

// Runs f on the audio thread and waits for it.
template <typename F> void OnAudioThread(F f)
{
    QThread *t = AudioThread();
    if (QThread::currentThread() == t) {
        f();
        return;
    }
    QObject ctx;
    ctx.moveToThread(t);
    QMetaObject::invokeMethod(&ctx, f, Qt::BlockingQueuedConnection);
}

std::mutex g_outMutex;
std::deque<int16_t> g_samples;
bool g_outTried = false;
QAudioOutput *g_out = nullptr;
QIODevice *g_outDev = nullptr;
QTimer *g_outTimer = nullptr;

void StartOutputOnAudioThread()
{
    QAudioDeviceInfo dev = QAudioDeviceInfo::defaultOutputDevice();
    if (dev.isNull() || !dev.isFormatSupported(Format(8000, 16))) return;
    g_out = new QAudioOutput(dev, Format(8000, 16));
    g_outDev = g_out->start();
    if (!g_outDev) return;
    g_outTimer = new QTimer;
    QObject::connect(g_outTimer, &QTimer::timeout, [] {
        std::vector<int16_t> chunk;
        {
            std::lock_guard<std::mutex> lock(g_outMutex);
            int room = g_out->bytesFree() / 2;
            while (room-- > 0 && !g_samples.empty()) {
                chunk.push_back(g_samples.front());
                g_samples.pop_front();
            }
        }
        if (!chunk.empty()) g_outDev->write(reinterpret_cast<const char *>(chunk.data()), qint64(chunk.size() * 2));
    });
    g_outTimer->start(20);
}

std::mutex g_capMutex;
QAudioInput *g_in = nullptr;
QIODevice *g_inDev = nullptr;
fAudioRecordCallBack g_capCb = nullptr;
void *g_capUser = nullptr;
int g_capBlock = 0;
std::vector<char> g_capBuf;

} // namespace

void Play(const int16_t *samples, int count, uint16_t volume)
{
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(g_outMutex);
        if (!g_outTried) {
            g_outTried = true;
            start = true;
        }
    }
    if (start && QCoreApplication::instance()) OnAudioThread([] { StartOutputOnAudioThread(); });
    std::lock_guard<std::mutex> lock(g_outMutex);
    if (!g_outDev) return;
    for (int i = 0; i < count; ++i) g_samples.push_back(int16_t((int32_t(samples[i]) * volume) / 65535));
    while (g_samples.size() > 8000) g_samples.pop_front(); // never more than a second behind
}

// In place of a microphone: a raw PCM file (in the format capture was opened with) named by
// MIREO_CAPTURE_PCM, delivered in blocks at the capture rate and looped at its end.
std::mutex g_fileMutex;
std::condition_variable g_fileCond;
std::thread g_fileThread;
bool g_fileStop = false;

bool ReadCaptureFile(const char *path, std::vector<char> &out)
{
    FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && out.size() < (64u << 20)) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return !out.empty();
}

void RunFileCapture(std::vector<char> data, int blockLength, std::chrono::microseconds period)
{
    std::vector<char> block(size_t(blockLength), 0);
    size_t pos = 0;
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        next += period;
        {
            std::unique_lock<std::mutex> lock(g_fileMutex);
            if (g_fileCond.wait_until(lock, next, [] { return g_fileStop; })) return;
        }
        for (char &c : block) {
            c = data[pos];
            pos = (pos + 1) % data.size();
        }
        std::lock_guard<std::mutex> lock(g_capMutex);
        if (g_capCb) g_capCb(reinterpret_cast<const uint8_t *>(block.data()), blockLength, g_capUser);
    }
}

void StopFileCapture()
{
    {
        std::lock_guard<std::mutex> lock(g_fileMutex);
        g_fileStop = true;
    }
    g_fileCond.notify_all();
    if (g_fileThread.joinable()) g_fileThread.join();
}

bool StartCapture(fAudioRecordCallBack cb, int bitsPerSample, int samplesPerSecond, int blockLength, void *user)
{
    if (!cb || blockLength <= 0 || (bitsPerSample != 8 && bitsPerSample != 16) || samplesPerSecond <= 0)
        return false;
    const char *file = std::getenv("MIREO_CAPTURE_PCM");
    if (file && *file) {
        StopCapture();
        std::vector<char> data;
        if (!ReadCaptureFile(file, data)) return false;
        {
            std::lock_guard<std::mutex> lock(g_capMutex);
            g_capCb = cb;
            g_capUser = user;
        }
        const int64_t bytesPerSecond = int64_t(samplesPerSecond) * (bitsPerSample / 8);
        const auto period = std::chrono::microseconds(int64_t(blockLength) * 1000000 / bytesPerSecond);
        std::lock_guard<std::mutex> lock(g_fileMutex);
        g_fileStop = false;
        g_fileThread = std::thread(RunFileCapture, std::move(data), blockLength, period);
        return true;
    }
    if (!QCoreApplication::instance()) return false;
    StopCapture();
    bool ok = false;
    OnAudioThread([&] {
        QAudioDeviceInfo dev = QAudioDeviceInfo::defaultInputDevice();
        QAudioFormat fmt = Format(samplesPerSecond, bitsPerSample);
        if (dev.isNull() || !dev.isFormatSupported(fmt)) return;
        {
            std::lock_guard<std::mutex> lock(g_capMutex);
            g_capCb = cb;
            g_capUser = user;
            g_capBlock = blockLength;
            g_capBuf.clear();
        }
        g_in = new QAudioInput(dev, fmt);
        g_inDev = g_in->start();
        if (!g_inDev) {
            delete g_in;
            g_in = nullptr;
            return;
        }
        QObject::connect(g_inDev, &QIODevice::readyRead, [] {
            QByteArray data = g_inDev->readAll();
            std::lock_guard<std::mutex> lock(g_capMutex);
            if (!g_capCb) return;
            g_capBuf.insert(g_capBuf.end(), data.begin(), data.end());
            while (int(g_capBuf.size()) >= g_capBlock) {
                g_capCb(reinterpret_cast<const uint8_t *>(g_capBuf.data()), g_capBlock, g_capUser);
                g_capBuf.erase(g_capBuf.begin(), g_capBuf.begin() + g_capBlock);
            }
        });
        ok = true;
    });
    return ok;
}

void StopCapture()
{
    StopFileCapture();
    if (!QCoreApplication::instance()) {
        std::lock_guard<std::mutex> lock(g_capMutex);
        g_capCb = nullptr;
        g_capUser = nullptr;
        return;
    }
    OnAudioThread([] {
        if (g_in) {
            g_in->stop();
            delete g_in;
            g_in = nullptr;
            g_inDev = nullptr;
        }
    });
    // the callback runs on the audio thread under this mutex
    std::lock_guard<std::mutex> lock(g_capMutex);
    g_capCb = nullptr;
    g_capUser = nullptr;
}

} // namespace tessoraudio
