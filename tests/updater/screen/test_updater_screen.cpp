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
    // A port of 127.0.0.1 where nothing listens: the version file's request is refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString host = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    Launch(install.ProgramDir() + "/MireoUpdata", host);

    // The window is painted (its background picture, as the screen shows it without a
    // compositor: premultiplied on black) and its message line, the label under the ring, shows
    // text over that picture.
    const QImage background = QImage(install.Root() + "/ResourcesWhite/TabImages/bg.png")
                                  .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(background.isNull());
    auto differing = [&](const QImage& shot, const QRect& area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb a = shot.pixel(kWindowPos + QPoint(x, y));
                const QRgb b = background.pixel(x, y);
                n += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 96;
            }
        return n;
    };
    const QRect picture(200, 20, 300, 80);  // above the ring: the picture alone
    const QRect line(0, 350, 751, 31);
    QImage shot;
    const bool shown = WaitFor(
        [&] {
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return differing(shot, picture) < picture.width() * picture.height() / 50 && differing(shot, line) > 150;
        },
        15000);
    ASSERT_FALSE(ScreenshotCheck::SavePng(shot, QStringLiteral("updater_unreachable")).isEmpty());
    EXPECT_TRUE(shown) << differing(shot, picture) << " pixels off the picture, " << differing(shot, line)
                       << " pixels of text on the message line";
    // The window stays open for the user to read it and close it.
    EXPECT_EQ(proc.state(), QProcess::Running);
    EXPECT_FALSE(QFile::exists(install.Root() + "/MireoVersion.ini"));
}
