// The default alarm sound player on a machine without a sound server: the sound library says
// so on every sound it is asked to play, and the terminal gets that line once per process.
// Other messages are untouched.
#include "QtTestApp.h"
#include "TestSource.h"

#include "core/SoundPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

const auto* g_soundPlayerEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

const char kNoServer[] = "PulseAudioService: pa_context_connect() failed";

// A short, silent 16-bit mono PCM file.
bool WriteSilentWav(const QString& path)
{
    const quint32 samples = 800;
    const quint32 dataBytes = samples * 2;
    QByteArray wav;
    auto u32 = [&wav](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    auto u16 = [&wav](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    wav.append("RIFF");
    u32(36 + dataBytes);
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);      // PCM
    u16(1);      // mono
    u32(8000);   // rate
    u32(16000);  // bytes a second
    u16(2);      // block
    u16(16);     // bits
    wav.append("data");
    u32(dataBytes);
    wav.append(QByteArray(static_cast<int>(dataBytes), '\0'));
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(wav) == wav.size();
}

// What the program writes to its standard error while it is held, read from a file.
class StderrCapture
{
public:
    explicit StderrCapture(const QString& path)
        : m_path(path)
    {
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        FILE* f = std::fopen(path.toLocal8Bit().constData(), "w");
        if (f) {
            dup2(fileno(f), STDERR_FILENO);
            std::fclose(f);
        }
    }
    ~StderrCapture() { Release(); }
    QString Release()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
            m_saved = -1;
        }
        QFile f(m_path);
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }

private:
    QString m_path;
    int m_saved = -1;
};

TEST(SoundPlayer, NoSoundServerIsToldOnceAndOtherMessagesStay)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = dir.filePath(QStringLiteral("alarm.wav"));
    ASSERT_TRUE(WriteSilentWav(wav));
    SoundPlayer::SetPlayer(nullptr);

    StderrCapture capture(dir.filePath(QStringLiteral("stderr.txt")));
    // An alarm sound after another, through the default player.
    for (int i = 0; i < 5; ++i) {
        SoundPlayer::Play(wav);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 100)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Whether or not this machine has a server, the library's line, given once per sound as it
    // is without one, reaches the terminal once; an unrelated warning each time.
    for (int i = 0; i < 3; ++i) {
        qWarning("%s", kNoServer);
        qWarning("alarm sound test: another warning");
    }
    const QString out = capture.Release();
    EXPECT_EQ(1, out.count(QLatin1String(kNoServer))) << qPrintable(out);
    EXPECT_EQ(3, out.count(QStringLiteral("alarm sound test: another warning"))) << qPrintable(out);
}

}  // namespace
