// The whole exchange against a responder on 127.0.0.1: version INI, comparison, download,
// checks and the start of the installer (recorded, not run).
#include "UpdaterTestUtil.h"
#include "TestSource.h"

#include "updater/MireoUpdata.h"
#include "updater/QRoundProgressBar.h"
#include "updater/UpdateTrust.h"

#include <QFileInfo>
#include <QMouseEvent>

using namespace updtest;

namespace {
// A test first sets the responder's routes, then builds the window with Start, which begins the
// exchange by itself, and waits until the launcher is called or a message shows. The window
// fetches the INI, decides from it whether to go on, and then fetches the installer named there.
// The fixture's launched list, the request log and the install folder outlive a single window, so
// tests that loop clear the list or take counts before a pass. The last test needs no exchange: it
// builds a window directly and sends it mouse events.
const auto* g_updateExchangeEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

class UpdateExchange : public ::testing::Test
{
protected:
    // A fatal failure here makes googletest skip the test body, so a responder that could not
    // listen is reported at once and not as a timeout in WaitFor.
    void SetUp() override { ASSERT_TRUE(responder.isListening()); }

    // Routes must be set before this call, because the window starts asking without further
    // prompting. With bWithKey false the config keeps its default publicKey, which is the state of
    // a program without a built-in key.
    std::unique_ptr<MireoUpdata> Start(bool bWithKey = true)
    {
        UpdaterConfig config;
        config.strProgramDir = install.ProgramDir();
        config.strHost = responder.Host();
        if (bWithKey)
            config.publicKey = PublicKeyFromHex(TestPublicKeyHex());
        // Records the path and returns launcherResult as it stands at the moment of the call, so a
        // test can choose a failed start. The lambda holds the fixture's this pointer; windows are
        // locals of the test body and so are gone before the fixture is.
        config.launcher = [this](const QString& path) {
            launched << path;
            return launcherResult;
        };
        return std::make_unique<MireoUpdata>(config);
    }

    // Loops call this again for the same path and rely on the latest body being the one served.
    void ServeIni(const QByteArray& ini)
    {
        Responder::Route r;
        r.body = ini;
        responder.SetRoute(kIniPath, r);
    }

    // A newer version whose installer is served by the route the caller sets up.
    void OfferInstaller(const QString& name, const QByteArray& bytes, const QString& version = "1.2.3.5")
    {
        // The bytes passed in fix the checksum written to the INI, not what is downloaded. A test
        // gets a mismatch by serving a route with a different body.
        ServeIni(SignedIni(VersionIniBody(version, name, bytes)));
    }

    void ServeInstaller(const QString& name, const Responder::Route& r)
    {
        // The name must equal the one given to OfferInstaller, since the window builds the request
        // path from the INI's file name.
        responder.SetRoute(QStringLiteral("/Mireo-Updata/") + name, r);
    }

    // The exchange has ended: the installer started, or a message shows.
    bool Ended(MireoUpdata& w) { return !launched.isEmpty() || !w.messageText().isEmpty(); }

    // Downloads land in the install root, while the config is given ProgramDir; the saved
    // MireoVersion.ini is found here too.
    QString Download(const QString& name) const { return install.Root() + "/" + name; }

    QStringList FilesOf(const QString& dir) const
    {
        // Sorting by name makes two listings comparable once they are joined to text.
        return QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }

    FakeInstall install;
    Responder responder;
    QStringList launched;
    bool launcherResult = true;
    // 26 bytes of script plus 40000 of filler make 40026, well above the hold points of 1000 and
    // 5000 bytes, so a transfer can be stopped partway.
    QByteArray installer = QByteArray("#!/bin/sh\necho installing\n") + QByteArray(40000, 'x');
};

}  // namespace

TEST_F(UpdateExchange, ReadsTheInstalledVersionFromTheClientProgram)
{
    // The INI's content does not matter here: the installed version is expected as soon as the
    // constructor returns, before any reply is waited for.
    ServeIni(QByteArray());
    auto w = Start();
    EXPECT_EQ(w->installedVersion(), QStringLiteral("1.2.3.4"));
    EXPECT_EQ(w->progressBar()->maximum(), 1000);
}

TEST_F(UpdateExchange, NewerVersionIsDownloadedCheckedAndStartedWithNoArguments)
{
    OfferInstaller("setup-1.2.3.5.run", installer);
    Responder::Route r;
    r.body = installer;
    ServeInstaller("setup-1.2.3.5.run", r);

    auto w = Start();
    ASSERT_TRUE(WaitFor([&] { return Ended(*w); }));
    ASSERT_EQ(launched, QStringList{Download("setup-1.2.3.5.run")});
    EXPECT_EQ(ReadAll(launched.first()), installer);
    // The recording launcher would accept a file without execute permission, so the bit a real
    // start needs is checked separately.
    EXPECT_TRUE(QFileInfo(launched.first()).permissions() & QFileDevice::ExeOwner);
    EXPECT_EQ(w->progressBar()->value(), 1000);
    // Comparing the full log proves the order, INI before installer, and that neither was asked
    // for twice.
    EXPECT_EQ(responder.Requests(), (QStringList{kIniPath, "/Mireo-Updata/setup-1.2.3.5.run"}));
    EXPECT_EQ(w->messageText(), QStringLiteral("Open again after downloading"));
}

TEST_F(UpdateExchange, SameOrOlderVersionSaysUpToDateAndAsksNothingMore)
{
    // An equal version, a lower one, and one with three fields, which does not count as newer
    // whatever its numbers.
    for (const QString& offered : {QStringLiteral("1.2.3.4"), QStringLiteral("1.2.3.3"), QStringLiteral("1.0.1")}) {
        OfferInstaller("setup.run", installer, offered);
        // The request log grows across passes, so the check below looks only at entries added
        // after this point.
        const int nBefore = responder.Requests().size();
        auto w = Start();
        ASSERT_TRUE(WaitFor([&] { return !w->messageText().isEmpty(); })) << qPrintable(offered);
        EXPECT_EQ(w->messageText(), QStringLiteral("Has been updated to the latest version"));
        EXPECT_EQ(responder.Requests().mid(nBefore), QStringList{kIniPath});
        EXPECT_TRUE(launched.isEmpty());
    }
}

TEST_F(UpdateExchange, ProgressFollowsContentLengthAndEndsAtFullRing)
{
    const QByteArray big(2000000, 'b');
    OfferInstaller("big.run", big);
    Responder::Route r;
    r.body = big;
    // The responder stops after 1000000 of 2000000 bytes. On a ring of 1000 steps that is 1000 *
    // 1000000 / 2000000 = 500, a value that stays put until Release and so can be waited for
    // without a race.
    r.nHoldAfter = 1000000;
    ServeInstaller("big.run", r);

    auto w = Start();
    ASSERT_TRUE(WaitFor([&] { return responder.Holding() && w->progressBar()->value() == 500; }))
        << w->progressBar()->value();
    // The phase is read while the transfer is held, so it is the value during the installer
    // download.
    EXPECT_EQ(w->phase(), 1);
    responder.Release();
    ASSERT_TRUE(WaitFor([&] { return Ended(*w); }));
    EXPECT_EQ(launched.size(), 1);
    EXPECT_EQ(w->progressBar()->value(), 1000);
}

TEST_F(UpdateExchange, WithoutContentLengthTheLabelCountsBytesAndTheRingWaits)
{
    OfferInstaller("nolen.run", installer);
    Responder::Route r;
    r.body = installer;
    // Without a length there is no total to divide by, so progress can show only as a byte count
    // in the label.
    r.bSendLength = false;
    r.nHoldAfter = 1000;
    ServeInstaller("nolen.run", r);

    auto w = Start();
    // The hold at 1000 bytes gives the label a fixed number to wait for.
    ASSERT_TRUE(WaitFor([&] { return responder.Holding() && w->messageText().contains("1000"); }))
        << qPrintable(w->messageText());
    EXPECT_EQ(w->progressBar()->value(), 0);
    responder.Release();
    // Ended would not do here: the byte count already makes the message non-empty, so it would
    // return before the installer has started.
    ASSERT_TRUE(WaitFor([&] { return !launched.isEmpty(); }));
    EXPECT_EQ(w->progressBar()->value(), 1000);
    EXPECT_EQ(ReadAll(launched.first()), installer);
}

TEST_F(UpdateExchange, FailedInstallerDownloadsStartNothingAndLeaveNoPartialFile)
{
    struct Case
    {
        const char* name;
        Responder::Route route;
    };
    Responder::Route notFound;
    notFound.nStatus = 404;
    notFound.body = "missing";
    // Promises the full 40026 bytes but closes the connection after 5000, which leaves a started
    // file to clean up. The 404 case instead brings an error body that must not be kept as an
    // installer.
    Responder::Route drop;
    drop.body = installer;
    drop.nHoldAfter = 5000;
    drop.bDropAtHold = true;
    for (const Case& c : {Case{"not found", notFound}, Case{"dropped mid-file", drop}}) {
        launched.clear();
        OfferInstaller("fail.run", installer);
        ServeInstaller("fail.run", c.route);
        auto w = Start();
        const int nBefore = responder.Requests().size();
        // Two requests per pass, the INI and the installer. Waiting for the second proves that the
        // download was attempted, so the missing file below is not just the result of an early
        // stop.
        ASSERT_TRUE(WaitFor([&] { return responder.Requests().size() >= nBefore + 2; })) << c.name;
        // Give the failed reply time to arrive and be handled.
        WaitFor([&] { return !QFile::exists(Download("fail.run")); }, 5000);
        EXPECT_FALSE(QFile::exists(Download("fail.run"))) << c.name;
        EXPECT_TRUE(launched.isEmpty()) << c.name;
    }
}

TEST_F(UpdateExchange, ChecksumMismatchDeletesTheInstallerAndSaysWhy)
{
    OfferInstaller("tampered.run", installer);
    Responder::Route r;
    // The INI carries the checksum of the shorter bytes. The transfer itself completes normally,
    // so the hash comparison is what has to refuse the file.
    r.body = installer + "appended";
    ServeInstaller("tampered.run", r);
    auto w = Start();
    ASSERT_TRUE(WaitFor([&] { return Ended(*w); }));
    EXPECT_TRUE(launched.isEmpty());
    EXPECT_FALSE(QFile::exists(Download("tampered.run")));
    EXPECT_EQ(w->messageText(), QStringLiteral("The installer does not match its checksum and was deleted"));
    EXPECT_EQ(w->progressBar()->value(), 0) << "a refused installer leaves no full ring";
}

TEST_F(UpdateExchange, UnsafeInstallerNamesFetchAndWriteNothing)
{
    // A parent path, a subfolder, a leading dot and an empty name. The INI is correctly signed in
    // each case, so the refusal comes from the name alone.
    for (const QString& name : {QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral(".x"), QString()}) {
        launched.clear();
        const QStringList rootBefore = FilesOf(install.Root());
        // The parent folder is listed as well because "../x" would land there and not in the root.
        const QStringList outsideBefore = FilesOf(install.Root() + "/..");
        OfferInstaller(name, installer);
        const int nBefore = responder.Requests().size();
        auto w = Start();
        ASSERT_TRUE(WaitFor([&] { return Ended(*w); })) << qPrintable(name);
        EXPECT_EQ(w->messageText(), QStringLiteral("The installer name is not allowed")) << qPrintable(name);
        // One new request is the INI; a second would mean the name was used in a request before it
        // was checked.
        EXPECT_EQ(responder.Requests().size(), nBefore + 1) << qPrintable(name);
        EXPECT_TRUE(launched.isEmpty());
        QStringList rootAfter = FilesOf(install.Root());
        // The INI is saved in the root before the name is judged, so it may appear during the
        // pass. It is taken out of both lists to leave any other new file visible.
        rootAfter.removeAll("MireoVersion.ini");
        QStringList rootExpected = rootBefore;
        rootExpected.removeAll("MireoVersion.ini");
        EXPECT_EQ(rootAfter.join(','), rootExpected.join(',')) << qPrintable(name);
        EXPECT_EQ(FilesOf(install.Root() + "/..").join(','), outsideBefore.join(',')) << qPrintable(name);
    }
}

TEST_F(UpdateExchange, UntrustedVersionFilesDownloadNothing)
{
    struct Case
    {
        const char* name;
        QByteArray ini;
        bool bKey;
        const char* message;
    };
    const QByteArray body = VersionIniBody("9.0.0.0", "setup.run", installer);
    const Case cases[] = {
        {"unsigned", body, true, "The version file is not signed by the update server"},
        {"signed by another key", SignedIni(body, "other_key.pem"), true,
         "The version file is not signed by the update server"},
        {"no key built in", SignedIni(body), false, "This program has no update key; updates are refused"},
    };
    for (const Case& c : cases) {
        ServeIni(c.ini);
        const int nBefore = responder.Requests().size();
        auto w = Start(c.bKey);
        ASSERT_TRUE(WaitFor([&] { return !w->messageText().isEmpty(); })) << c.name;
        EXPECT_EQ(w->messageText(), QString::fromLatin1(c.message)) << c.name;
        EXPECT_EQ(responder.Requests().size(), nBefore + 1) << c.name;
        EXPECT_FALSE(QFile::exists(Download("setup.run"))) << c.name;
    }
}

TEST_F(UpdateExchange, ExistingFilesAreReplacedByExactlyTheBytesReceived)
{
    for (const char* name : {"MireoVersion.ini", "setup.run"}) {
        QFile f(Download(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 100000 bytes is longer than either new file, so writing over the old content without
        // truncating it would leave a tail of 'z'. The QFile goes out of scope at the end of each
        // pass, which flushes and closes it before the exchange.
        f.write(QByteArray(100000, 'z'));
    }
    const QByteArray ini = SignedIni(VersionIniBody("1.2.3.5", "setup.run", installer));
    ServeIni(ini);
    Responder::Route r;
    r.body = installer;
    ServeInstaller("setup.run", r);
    auto w = Start();
    ASSERT_TRUE(WaitFor([&] { return !launched.isEmpty(); }));
    // The INI is compared with the signature line included: it is stored as received, not
    // rewritten from parsed keys.
    EXPECT_EQ(ReadAll(Download("MireoVersion.ini")), ini);
    EXPECT_EQ(ReadAll(Download("setup.run")), installer);
}

TEST_F(UpdateExchange, AFailedStartKeepsTheWindowOpenWithAFailureText)
{
    // The download and checks succeed as usual; just the launcher reports failure.
    launcherResult = false;
    OfferInstaller("setup.run", installer);
    Responder::Route r;
    r.body = installer;
    ServeInstaller("setup.run", r);
    auto w = Start();
    // Needed for the visibility check: a window that was never shown would be invisible whatever
    // the failure handling did.
    w->show();
    ASSERT_TRUE(WaitFor([&] { return !launched.isEmpty(); }));
    EXPECT_EQ(w->messageText(), QStringLiteral("The installer could not be started"));
    EXPECT_TRUE(w->isVisible());
}

TEST(UpdaterWindow, PictureShapedFramelessWindowDraggedByTheLeftButtonOnly)
{
    FakeInstall install;
    UpdaterConfig config;
    config.strProgramDir = install.ProgramDir();
    config.strHost = QStringLiteral("127.0.0.1:1");
    MireoUpdata w(config);
    // In Qt these flags are 0x800, 0x2000 and 0x4000, which add up to 0x6800. Masking first
    // ignores other bits, such as the window type.
    EXPECT_EQ(int(w.windowFlags() & (Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint)),
              0x6800);
    EXPECT_TRUE(w.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(w.size(), QSize(754, 473));  // the background picture's size
    EXPECT_FALSE(w.styleSheet().isEmpty());
    // A plain text search, not a pattern: these three characters must not occur in the style
    // sheet.
    EXPECT_FALSE(w.styleSheet().contains(".*?"));

    w.move(100, 100);
    // Read back instead of assumed, since the platform may adjust the requested position.
    const QPoint start = w.pos();
    QMouseEvent rightPress(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(start + QPoint(10, 10)),
                           Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &rightPress);
    // A move event carries NoButton as its cause and the held button in the buttons mask, so the
    // mask is what tells a right drag from a left one.
    QMouseEvent move1(QEvent::MouseMove, QPointF(60, 60), QPointF(start + QPoint(60, 60)), Qt::NoButton,
                      Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &move1);
    EXPECT_EQ(w.pos(), start);

    QMouseEvent leftPress(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(start + QPoint(10, 10)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &leftPress);
    QMouseEvent move2(QEvent::MouseMove, QPointF(40, 30), QPointF(start + QPoint(40, 30)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &move2);
    // The press fixed the grab point at (10, 10) inside the window. With the pointer at start +
    // (40, 30), the window moves by (40 - 10, 30 - 10) = (30, 20).
    EXPECT_EQ(w.pos(), start + QPoint(30, 20));
    // Leaving the window ends the drag. The next move still reports the left button as held, yet
    // must not shift the window without a new press.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&w, &leave);
    const QPoint afterLeave = w.pos();
    QMouseEvent move3(QEvent::MouseMove, QPointF(90, 90), QPointF(start + QPoint(200, 200)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &move3);
    EXPECT_EQ(w.pos(), afterLeave);
}
