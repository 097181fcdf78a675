// Microphone capture: without a suitable input device nothing opens, from the owner's thread
// and from another thread alike; with one, a second open is refused.

#include "logic/AudioCollection.h"

#include <QAudioDeviceInfo>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

QCoreApplication* App()
{
    static int argc = 1;
    static char name[] = "audio_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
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

}  // namespace

TEST(AudioCollection, NoInputDeviceOpensNothing)
{
    App();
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
    if (!HasInput())
        GTEST_SKIP() << "no input device for 8000 Hz mono 16-bit PCM";
    CAudioCollection capture;
    std::atomic<int> blocks{0};
    ASSERT_TRUE(capture.Open(&Captured, 16, 8000, 320, 0, &blocks));
    EXPECT_FALSE(capture.Open(&Captured, 16, 8000, 320, 0, &blocks));
    EXPECT_TRUE(capture.IsOpen());
    capture.Close();
    EXPECT_FALSE(capture.IsOpen());
}
