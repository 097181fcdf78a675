// The updater as a user sees it: the program built with the test key runs from a stage copy
// under Xvfb against a responder on 127.0.0.1; the screen is grabbed mid-download.
#include "../UpdaterTestUtil.h"
#include "tests/core/ScreenshotCheck.h"
#include "tests/support/XInput.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontMetrics>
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

    // The window's background picture as the screen shows it without a compositor:
    // premultiplied on black.
    QImage Background() const
    {
        return QImage(install.Root() + "/ResourcesWhite/TabImages/bg.png")
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    // Whether the screen differs from the window's picture at (x, y) of the window: something is
    // drawn over it there.
    bool Inked(const QImage& shot, const QImage& background, int x, int y) const
    {
        const QRgb a = shot.pixel(kWindowPos + QPoint(x, y));
        const QRgb b = background.pixel(x, y);
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 96;
    }
    int Differing(const QImage& shot, const QImage& background, const QRect& area) const
    {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += Inked(shot, background, x, y);
        return n;
    }
    // The first and the last column with ink in area, of the window; (-1, -1) when none.
    QPair<int, int> InkColumns(const QImage& shot, const QImage& background, const QRect& area) const
    {
        int first = -1, last = -1;
        for (int x = area.left(); x <= area.right(); ++x)
            for (int y = area.top(); y <= area.bottom(); ++y)
                if (Inked(shot, background, x, y)) {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }
        return qMakePair(first, last);
    }
    // Waits until the window shows its picture with a message drawn on its message line and two
    // grabs in a row show the same (drawn and settled); false when that does not come.
    bool MessageShown(const QImage& background, QImage& shot) const
    {
        QImage before;
        const QRect window(kWindowPos, background.size());
        return WaitFor(
            [&] {
                before = shot;
                shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
                return Differing(shot, background, kPicture) < kPicture.width() * kPicture.height() / 50
                       && Differing(shot, background, kLine) > 150 && !before.isNull()
                       && before.copy(window) == shot.copy(window);
            },
            60000);
    }
    // Ends the program and waits until its window has left the screen (no window's picture where
    // it was), so that the next one is judged alone.
    void KillAndWaitGone(const QImage& background)
    {
        proc.kill();
        proc.waitForFinished(5000);
        ASSERT_TRUE(WaitFor(
            [&] {
                const QImage now = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
                return Differing(now, background, kPicture) > kPicture.width() * kPicture.height() / 2;
            },
            30000))
            << "the killed program's window leaves the screen";
    }

    const QRect kPicture{200, 20, 300, 80};  // above the ring: the picture alone
    const QRect kLine{0, 350, 751, 31};      // the message line's middle: a one-line message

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
    QElapsedTimer heldFor;
    heldFor.start();

    // The responder has sent its part, but the program may still be reading and drawing it: wait
    // until the ring shows the held part (about 45 %: the arc runs clockwise from twelve o'clock
    // past three to beyond five) and two grabs in a row are the same, so that the number in the
    // middle is the held one too. A ring that never gets there, or goes past, fails below.
    QImage shot, before;
    const double ringRadius = 99 * (1 + 0.75) / 2;
    const QRect ring(kRingCentre - QPoint(100, 100), QSize(200, 200));
    const auto reachesFive = [&](const QImage& img) {
        const QColor arc = PixelAtAngle(img, 0, ringRadius);
        return arc != PixelAtAngle(img, 180, ringRadius) && PixelAtAngle(img, 60, ringRadius) == arc
               && PixelAtAngle(img, -60, ringRadius) == arc && PixelAtAngle(img, -70, ringRadius) == arc;
    };
    const bool settled = WaitFor(
        [&] {
            before = shot;
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return reachesFive(shot) && !before.isNull() && before.copy(ring) == shot.copy(ring);
        },
        60000);
    ASSERT_FALSE(ScreenshotCheck::SavePng(shot, QStringLiteral("updater_downloading")).isEmpty());
    ASSERT_TRUE(settled) << "the ring never showed the held part, settled; see updater_downloading.png";

    const QColor arc = PixelAtAngle(shot, 0, ringRadius);
    EXPECT_NE(PixelAtAngle(shot, -120, ringRadius), arc);
    EXPECT_NE(PixelAtAngle(shot, 180, ringRadius), arc);
    EXPECT_NE(PixelAtAngle(shot, 120, ringRadius), arc);
    // The percentage is written in the middle.
    EXPECT_GT(ScreenshotCheck::DistinctColours(shot, QRect(kRingCentre - QPoint(50, 20), QSize(100, 40))), 3);

    const qint64 nHeldMs = heldFor.elapsed();
    responder.Release();
    // The responder lives on this thread's event loop: wait by processing events.
    if (!WaitFor([&] { return proc.state() == QProcess::NotRunning; }, 30000)) {
        const QImage now = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        ScreenshotCheck::SavePng(now, QStringLiteral("updater_not_ended"));
        FAIL() << "the updater had not ended 30 s after the rest was sent (held " << nHeldMs
               << " ms; see updater_not_ended.png); its output:\n"
               << proc.readAllStandardError().toStdString() << proc.readAllStandardOutput().toStdString();
    }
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
    // The window is painted (its background picture) and its message line, the label under the
    // ring, shows text over that picture.
    const QImage background = Background();
    ASSERT_FALSE(background.isNull());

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
        // most of this wait: the refusal itself comes at once.
        QImage shot;
        const bool shown = MessageShown(background, shot);
        ASSERT_FALSE(ScreenshotCheck::SavePng(shot, QStringLiteral("updater_unreachable_%1").arg(i)).isEmpty());
        ASSERT_TRUE(shown) << Differing(shot, background, kPicture) << " pixels off the picture, "
                           << Differing(shot, background, kLine) << " pixels of text on the message line";
        const QPair<int, int> ink = InkColumns(shot, background, kLine);
        widths[i] = ink.second - ink.first + 1;
        // The window stays open for the user to read it and close it.
        EXPECT_EQ(proc.state(), QProcess::Running);
        EXPECT_FALSE(QFile::exists(install.Root() + "/MireoVersion.ini"));
        KillAndWaitGone(background);
    }
    // Three or four more digits on the line: at least three digits' width more ink.
    EXPECT_GE(widths[1] - widths[0], 12) << "message line " << widths[0] << " px wide for port " << shortPort
                                         << ", " << widths[1] << " px for port " << longPort;
}

TEST_F(UpdaterScreen, ARefusedFramingIsShownWholeWithTheServerItCameFrom)
{
    // The window's widest messages: a version file whose answer's framing is refused, from a
    // server on a five-digit port. Each is wider than the window, so it goes on more lines; the
    // ink of its lines together is as wide as the whole message in the label's font, and every
    // line lies within the window's card (its picture from 4 px to 750 px), so neither the
    // message's beginning nor its end is cut off.
    const QImage background = Background();
    ASSERT_FALSE(background.isNull());
    QFont font = QApplication::font();
    font.setPixelSize(16);  // the label's size in the skin's style sheet
    const QFontMetrics metrics(font);
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    struct Case
    {
        const char* reason;
        QByteArray answer;   // then held open
        QByteArray forEver;  // or this, again and again
    };
    const Case cases[] = {
        {"The answer states two different Content-Length values", ok + "Content-Length: 3\r\nContent-Length: 6\r\n\r\n",
         QByteArray()},
        {"The answer's Content-Length is not a valid length", ok + "Content-Length: 5e3\r\n\r\n", QByteArray()},
        {"A line of the chunked body is longer than 4096 bytes", chunked + "6;x=" + QByteArray(5000, 'e'), QByteArray()},
        {"The chunked body's framing is larger than allowed", chunked, QByteArray(64 << 10, '0')},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        ScriptServer net;
        ASSERT_TRUE(net.Listening());
        ASSERT_GE(net.Port(), 10000);
        const QByteArray answer = c.answer;
        const QByteArray forEver = c.forEver;
        net.Set(kIniPath.toStdString(), [=](ScriptServer::Conn& conn) {
            conn.SendThenHoldOrRepeat(answer, forEver);
        });
        const QString message =
            QStringLiteral("The download failed (%1: %2); nothing was kept").arg(net.Host(), QString::fromLatin1(c.reason));
        const int nWhole = metrics.horizontalAdvance(message);
        ASSERT_GT(nWhole, kLine.width()) << "the message fits one line of the window";

        Launch(install.ProgramDir() + "/MireoUpdata", net.Host());
        QImage shot;
        const bool shown = MessageShown(background, shot);
        ASSERT_FALSE(ScreenshotCheck::SavePng(shot, QStringLiteral("updater_refused_framing_%1").arg(n++)).isEmpty());
        ASSERT_TRUE(shown) << Differing(shot, background, kLine) << " pixels of text on the message line";

        // The message's lines: runs of rows with ink, from under the ring down to the card's end.
        const QRect below(0, 312, background.width(), background.height() - 4 - 312);
        QList<QRect> lines;
        for (int y = below.top(); y <= below.bottom(); ++y) {
            const bool bInk = Differing(shot, background, QRect(below.left(), y, below.width(), 1)) > 0;
            if (bInk && (lines.isEmpty() || lines.last().bottom() < y - 1))
                lines << QRect(below.left(), y, below.width(), 1);
            else if (bInk)
                lines.last().setBottom(y);
        }
        int nInk = 0;
        for (const QRect& line : lines) {
            const QPair<int, int> ink = InkColumns(shot, background, line);
            EXPECT_GE(ink.first, 4) << "a line begins outside the card, at " << ink.first;
            EXPECT_LE(ink.second, 749) << "a line ends outside the card, at " << ink.second;
            nInk += ink.second - ink.first + 1;
        }
        // Where a line breaks, its blank is not drawn: a few pixels a line less than the whole.
        EXPECT_GE(lines.size(), 2);
        EXPECT_GE(nInk, nWhole - 8 * lines.size())
            << lines.size() << " lines hold " << nInk << " px of ink; the whole message is " << nWhole << " px wide";
        EXPECT_EQ(proc.state(), QProcess::Running);
        EXPECT_TRUE(QDir(install.Root()).entryList(QDir::Files).isEmpty());
        KillAndWaitGone(background);
    }
}

TEST_F(UpdaterScreen, ClosingTheWindowDuringADownloadKeepsNothing)
{
    // The installer is held by the responder near 45 %; the user clicks the window's close button.
    QByteArray script = "#!/bin/sh\nexit 0\n";
    script += "#" + QByteArray(200000, 'p') + "\n";
    const qint64 nHeld = script.size() * 45 / 100;
    Responder::Route ini;
    ini.body = SignedIni(VersionIniBody("1.2.3.5", "setup-1.2.3.5.sh", script));
    responder.SetRoute("/Mireo-Updata/MireoVersion.ini", ini);
    Responder::Route inst;
    inst.body = script;
    inst.nHoldAfter = nHeld;
    responder.SetRoute("/Mireo-Updata/setup-1.2.3.5.sh", inst);
    Launch(install.ProgramDir() + "/MireoUpdata");
    const QString part = install.Root() + "/setup-1.2.3.5.sh";
    ASSERT_TRUE(WaitFor([&] { return QFileInfo(part).size() == nHeld; }, 60000)) << QFileInfo(part).size();
    // The window is on the screen where it was asked to be: its close button under the pointer.
    const QImage background = Background();
    QImage shot;
    ASSERT_TRUE(WaitFor(
        [&] {
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return Differing(shot, background, kPicture) < kPicture.width() * kPicture.height() / 50;
        },
        30000));
    ASSERT_TRUE(xinput::Available());
    ASSERT_TRUE(xinput::Click(kWindowPos + QPoint(710 + 11, 20 + 11)));
    ASSERT_TRUE(WaitFor([&] { return proc.state() == QProcess::NotRunning; }, 30000)) << "the window did not close";
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 0);
    // The part written is gone; the version file, read whole, stays.
    EXPECT_FALSE(QFile::exists(part)) << QFileInfo(part).size() << " bytes kept";
    EXPECT_EQ(QDir(install.Root()).entryList(QDir::Files), QStringList() << "MireoVersion.ini");
}
