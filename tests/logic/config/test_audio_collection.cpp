// Microphone capture: without a suitable input device nothing opens, from the owner's thread
// and from another thread alike; over a capture file in the microphone's place a second open is
// refused while the first keeps delivering.

#include "logic/AudioCollection.h"

#include <QAudioDeviceInfo>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

QCoreApplication* App()
{
    static int argc = 1;
    static char name[] = "audio_test";
    static char* argv[] = {name, nullptr};
    // Whole-program runs (all test files in one process) share whichever application came first.
    static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                : new QCoreApplication(argc, argv);
    return app;
}

void Captured(const uint8_t*, int32_t, void* user)
{
    static_cast<std::atomic<int>*>(user)->fetch_add(1);
}

bool HasInput()
{
    QAudioFormat f;
    f.setSampleRate(8000);
    f.setChannelCount(1);
    f.setSampleSize(16);
    f.setSampleType(QAudioFormat::SignedInt);
    f.setByteOrder(QAudioFormat::LittleEndian);
    f.setCodec(QStringLiteral("audio/pcm"));
    const QAudioDeviceInfo info = QAudioDeviceInfo::defaultInputDevice();
    return !info.isNull() && info.isFormatSupported(f);
}

// A raw PCM file (a rising ramp) named by MIREO_CAPTURE_PCM for the life of the object.
class CaptureFile
{
public:
    CaptureFile()
    {
        QByteArray pcm;
        for (int i = 0; i < 1600; ++i) {
            const int16_t v = int16_t(i * 16);
            pcm.append(reinterpret_cast<const char*>(&v), 2);
        }
        QFile f(m_dir.filePath("tone.pcm"));
        if (f.open(QIODevice::WriteOnly))
            f.write(pcm);
        setenv("MIREO_CAPTURE_PCM", f.fileName().toLocal8Bit().constData(), 1);
    }
    ~CaptureFile() { unsetenv("MIREO_CAPTURE_PCM"); }

private:
    QTemporaryDir m_dir;
};

bool WaitFor(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

}  // namespace

TEST(AudioCollection, NoInputDeviceOpensNothing)
{
    App();
    unsetenv("MIREO_CAPTURE_PCM");
    if (HasInput())
        GTEST_SKIP() << "this machine has an input device";
    CAudioCollection capture;
    std::atomic<int> blocks{0};
    EXPECT_FALSE(capture.Open(&Captured, 16, 8000, 320, 0, &blocks));
    EXPECT_FALSE(capture.IsOpen());
    capture.Close();  // closing what is not open does nothing
    EXPECT_FALSE(capture.IsOpen());

    // From another thread the open runs on the owner's thread, which keeps its event loop going.
    std::atomic<int> result{-1};
    std::thread other([&] { result = capture.Open(&Captured, 16, 8000, 320, 0, &blocks) ? 1 : 0; });
    QElapsedTimer t;
    t.start();
    while (result.load() < 0 && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    other.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_FALSE(capture.IsOpen());
    EXPECT_EQ(blocks.load(), 0);
}

TEST(AudioCollection, SecondOpenIsRefused)
{
    App();
    CaptureFile file;
    CAudioCollection capture;
    std::atomic<int> blocks{0}, others{0};
    ASSERT_TRUE(capture.Open(&Captured, 16, 8000, 320, 0, &blocks));
    EXPECT_FALSE(capture.Open(&Captured, 16, 8000, 320, 0, &others));
    // From another thread the open waits for the owner's thread, which keeps its events going.
    std::atomic<int> fromThread{-1};
    std::thread other([&] { fromThread = capture.Open(&Captured, 16, 8000, 320, 0, &others) ? 1 : 0; });
    EXPECT_TRUE(WaitFor([&] { return blocks.load() >= 5 && fromThread.load() >= 0; }));
    other.join();
    EXPECT_EQ(fromThread.load(), 0);
    EXPECT_TRUE(capture.IsOpen());
    EXPECT_EQ(others.load(), 0);  // the refused opens took nothing over

    capture.Close();
    EXPECT_FALSE(capture.IsOpen());
    const int atClose = blocks.load();
    WaitFor([] { return false; }, 100);
    EXPECT_EQ(blocks.load(), atClose);
    // Once closed it opens again.
    EXPECT_TRUE(capture.Open(&Captured, 16, 8000, 320, 0, &others));
    EXPECT_TRUE(WaitFor([&] { return others.load() >= 1; }));
    capture.Close();
}
