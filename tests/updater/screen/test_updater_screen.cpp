// The updater as a user sees it: the program built with the test key runs from a stage copy
// under Xvfb against a responder on 127.0.0.1; the screen is grabbed mid-download.
#include "../UpdaterTestUtil.h"
#include "tests/core/ScreenshotCheck.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>

#include <cmath>
#include "TestPaths.h"

using namespace updtest;

namespace {
const auto* g_env = ::testing::AddGlobalTestEnvironment(new QtTestApp);

const QPoint kWindowPos(50, 40);
const QPoint kRingCentre = kWindowPos + QPoint(280 + 100, 110 + 100);

QColor PixelAtAngle(const QImage& img, double degrees, double radius)
{
    const double a = degrees * M_PI / 180.0;
    return img.pixelColor(kRingCentre.x() + static_cast<int>(radius * std::cos(a)),
                          kRingCentre.y() - static_cast<int>(radius * std::sin(a)));
}

class UpdaterScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "runs under xvfb-run";
        ASSERT_TRUE(responder.isListening());
        ASSERT_TRUE(QFile::copy(testpaths::QPath("MIREO_UPDATER_TESTKEY_PROGRAM"), install.ProgramDir() + "/MireoUpdata"));
    }

    void Launch(const QString& program, const QString& host = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MIREO_UPDATE_HOST", host.isEmpty() ? responder.Host() : host);
        env.insert("QT_QPA_PLATFORM", "xcb");
        proc.setProcessEnvironment(env);
        proc.setProgram(program);
        proc.setArguments({"-geometry", "+50+40"});
        proc.start();
        ASSERT_TRUE(proc.waitForStarted(10000));
    }

    void TearDown() override
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
    }

    FakeInstall install;
    Responder responder;
    QProcess proc;
};

}  // namespace

TEST_F(UpdaterScreen, RingFillsWhileDownloadingThenTheInstallerRunsAndTheWindowCloses)
{
    // An installer script with padding, held by the responder near 45 %.
    QByteArray script = "#!/bin/sh\necho installed > \"$(dirname \"$0\")/installed.marker\"\nexit 0\n";
    script += "#" + QByteArray(200000, 'p') + "\n";
    {
        Responder::Route ini;
        ini.body = SignedIni(VersionIniBody("1.2.3.5", "setup-1.2.3.5.sh", script));
        responder.SetRoute("/Mireo-Updata/MireoVersion.ini", ini);
        Responder::Route inst;
        inst.body = script;
        inst.nHoldAfter = script.size() * 45 / 100;
        responder.SetRoute("/Mireo-Updata/setup-1.2.3.5.sh", inst);
    }
    Launch(install.ProgramDir() + "/MireoUpdata");
    ASSERT_TRUE(WaitFor([&] { return responder.Holding(); }, 30000));

    // Let the window paint the held state, then grab the screen.
    QImage shot;
    const double ringRadius = 99 * (1 + 0.75) / 2;
    ASSERT_TRUE(WaitFor(
        [&] {
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return PixelAtAngle(shot, 0, ringRadius) != PixelAtAngle(shot, 180, ringRadius);
        },
        15000));
    ASSERT_FALSE(ScreenshotCheck::SavePng(shot, QStringLiteral("updater_downloading")).isEmpty());

    // About 45 %: the arc runs clockwise from twelve o'clock past three to beyond five.
    const QColor arc = PixelAtAngle(shot, 0, ringRadius);
    EXPECT_EQ(PixelAtAngle(shot, 60, ringRadius), arc);
    EXPECT_EQ(PixelAtAngle(shot, -60, ringRadius), arc);
    EXPECT_EQ(PixelAtAngle(shot, -70, ringRadius), arc);
    EXPECT_NE(PixelAtAngle(shot, -120, ringRadius), arc);
    EXPECT_NE(PixelAtAngle(shot, 180, ringRadius), arc);
    EXPECT_NE(PixelAtAngle(shot, 120, ringRadius), arc);
    // The percentage is written in the middle.
    EXPECT_GT(ScreenshotCheck::DistinctColours(shot, QRect(kRingCentre - QPoint(50, 20), QSize(100, 40))), 3);

    responder.Release();
    // The responder lives on this thread's event loop: wait by processing events.
    ASSERT_TRUE(WaitFor([&] { return proc.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(install.Root() + "/installed.marker"); }, 15000));
    EXPECT_EQ(ReadAll(install.Root() + "/setup-1.2.3.5.sh"), script);
}

TEST_F(UpdaterScreen, TheStagedProgramWithoutAKeyRefusesAndFetchesNoInstaller)
{
    QFile::remove(install.ProgramDir() + "/MireoUpdata");
    ASSERT_TRUE(QFile::copy(testpaths::QStage("/bin/MireoUpdata"), install.ProgramDir() + "/MireoUpdata"));
    Responder::Route ini;
    ini.body = SignedIni(VersionIniBody("1.2.3.5", "setup.sh", "#!/bin/sh\n"));
    responder.SetRoute("/Mireo-Updata/MireoVersion.ini", ini);
    Launch(install.ProgramDir() + "/MireoUpdata");
    ASSERT_TRUE(WaitFor([&] { return !responder.Requests().isEmpty(); }, 30000));
    // The window stays open with its refusal; nothing more is asked for.
    WaitFor([&] { return proc.state() == QProcess::NotRunning; }, 3000);
    EXPECT_EQ(proc.state(), QProcess::Running);
    EXPECT_EQ(responder.Requests(), QStringList{"/Mireo-Updata/MireoVersion.ini"});
    EXPECT_FALSE(QFile::exists(install.Root() + "/setup.sh"));
}

TEST_F(UpdaterScreen, AnUnreachableServerIsNamedInTheWindow)
{
    // The window is painted (its background picture, as the screen shows it without a
    // compositor: premultiplied on black) and its message line, the label under the ring, shows
    // text over that picture.
    const QImage background = QImage(install.Root() + "/ResourcesWhite/TabImages/bg.png")
                                  .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(background.isNull());
    auto inked = [&](const QImage& shot, int x, int y) {
        const QRgb a = shot.pixel(kWindowPos + QPoint(x, y));
        const QRgb b = background.pixel(x, y);
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 96;
    };
    auto differing = [&](const QImage& shot, const QRect& area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += inked(shot, x, y);
        return n;
    };
    // How wide the drawn text is: from its first to its last column with ink.
    auto inkWidth = [&](const QImage& shot, const QRect& area) {
        int first = -1, last = -1;
        for (int x = area.left(); x <= area.right(); ++x)
            for (int y = area.top(); y <= area.bottom(); ++y)
                if (inked(shot, x, y)) {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }
        return first < 0 ? 0 : last - first + 1;
    };
    const QRect picture(200, 20, 300, 80);  // above the ring: the picture alone
    const QRect line(0, 350, 751, 31);

    // Two servers where nothing listens, on 127.0.0.1: a one- or two-digit port and a five-digit
    // one. Each refuses the version file's request; the window names the server it asked, so
    // the longer address draws a wider line (a reason that does not name it draws the same).
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 longPort = probe.serverPort();
    probe.close();
    ASSERT_GE(longPort, 10000);
    quint16 shortPort = 0;
    for (quint16 p : {1, 7, 9, 11, 13, 17, 19, 29, 37, 39, 42, 49, 50, 51, 63, 67, 68, 69, 70, 79}) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, p);
        if (!s.waitForConnected(2000) && s.error() == QAbstractSocket::ConnectionRefusedError) {
            shortPort = p;
            break;
        }
    }
    ASSERT_NE(shortPort, 0) << "a low port where nothing listens";
    int widths[2] = {0, 0};
    const quint16 ports[2] = {shortPort, longPort};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(ports[i]);
        Launch(install.ProgramDir() + "/MireoUpdata", QStringLiteral("127.0.0.1:%1").arg(ports[i]));
        // A new program's start on a busy machine (a sanitized one starts slower still) is the
        // most of this wait: the refusal itself comes at once. The text is judged once two grabs
        // in a row show the same line, drawn and settled.
        QImage shot;
        QImage before;
        const bool shown = WaitFor(
            [&] {
                before = shot;
                shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
                return differing(shot, picture) < picture.width() * picture.height() / 50 && differing(shot, line) > 150
                       && !before.isNull() && before.copy(QRect(kWindowPos, background.size())) == shot.copy(QRect(kWindowPos, background.size()));
            },
            60000);
        ASSERT_FALSE(ScreenshotCheck::SavePng(shot, QStringLiteral("updater_unreachable_%1").arg(i)).isEmpty());
        ASSERT_TRUE(shown) << differing(shot, picture) << " pixels off the picture, " << differing(shot, line)
                           << " pixels of text on the message line";
        widths[i] = inkWidth(shot, line);
        // The window stays open for the user to read it and close it.
        EXPECT_EQ(proc.state(), QProcess::Running);
        EXPECT_FALSE(QFile::exists(install.Root() + "/MireoVersion.ini"));
        proc.kill();
        proc.waitForFinished(5000);
        // The next window is drawn where this one was: wait until the screen shows none (no
        // window's background where the picture was).
        ASSERT_TRUE(WaitFor(
            [&] {
                const QImage now = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
                return differing(now, picture) > picture.width() * picture.height() / 2;
            },
            30000))
            << "the killed program's window leaves the screen";
    }
    // Three or four more digits on the line: at least three digits' width more ink.
    EXPECT_GE(widths[1] - widths[0], 12) << "message line " << widths[0] << " px wide for port " << shortPort
                                         << ", " << widths[1] << " px for port " << longPort;
}
