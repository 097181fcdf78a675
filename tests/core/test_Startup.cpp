#include "core/QueuedTypes.h"
#include "core/Startup.h"
#include "logic/ConfigRecords.h"
#include "logic/LogicMsg.h"
#include "adapters/common/ZelkApi.h"
#include "mainframe/FatherTabWidget.h"
#include "pages/login/Initialization.h"
#include "pages/login/Login.h"
#include "QtTestApp.h"
#include "TestSource.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPalette>
#include <QStyle>
#include <QFile>
#include <QMetaType>
#include <QProcess>
#include <QRegExp>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>
#include "TestPaths.h"
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MIREO_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MIREO_OWN_ALLOCATOR 1
#endif
#endif

namespace {

#if defined(__GLIBC__) && !defined(MIREO_OWN_ALLOCATOR)
// Arenas the C allocator holds now (the heaps malloc_info lists).
int MallocArenas()
{
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    if (!f)
        return -1;
    malloc_info(0, f);
    std::fclose(f);
    int n = 0;
    for (const char* p = text; (p = std::strstr(p, "<heap nr=")) != nullptr; ++p)
        ++n;
    std::free(text);
    return n;
}

// As the program starts: with MIREO_ARENA_PROBE set, this process bounds the arenas ("bound") or
// not, lets twelve threads allocate and free at once for a while, as the live page's decode
// threads do, and exits with the number of arenas, before any test or the Qt application starts a
// thread. glibc gives a thread an arena of its own only when it finds the one it uses locked, so
// the threads must contend: one allocation each seldom does on two cores, a long burst of them
// always does (unbounded, 7 to 13 arenas on one core and on eight).
[[maybe_unused]] const int g_arenaProbe = [] {
    const char* probe = std::getenv("MIREO_ARENA_PROBE");
    if (!probe)
        return 0;
    if (std::strcmp(probe, "bound") == 0 && !BoundAllocatorArenas())
        std::_Exit(100);
    constexpr int kThreads = 12;
    constexpr int kRounds = 200000;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&go, i] {
            while (!go.load(std::memory_order_acquire))
                std::this_thread::yield();
            void* kept[64] = {};
            for (int k = 0; k < kRounds; ++k) {
                const int slot = k & 63;
                std::free(kept[slot]);
                kept[slot] = std::malloc(16 + static_cast<size_t>((k * 37 + i * 101) % 4000));
            }
            for (void* p : kept)
                std::free(p);
        });
    go.store(true, std::memory_order_release);
    for (std::thread& t : threads)
        t.join();
    std::_Exit(MallocArenas());
}();
#endif

// Only this file's runs set up the application (support/TestSource.h).
const auto* g_startupEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

TEST(Startup, WindowTitleIsTheProgramBaseName)
{
    struct Case { const char* path; const char* title; } cases[] = {
        {"C:/Program Files/Client/Client.exe", "Client"},
        {"/opt/x/Client.exe", "Client"},
        {"/opt/mireo/bin/Mireo", "Mireo"},
        {"/home/a.b/bin/Mireo", "Mireo"},
        {"/opt/bin/Mireo.tar.gz", "Mireo.tar"},
        {"Client.exe", "Client"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowTitleFromProgramPath(c.path), c.title) << c.path;
}

TEST(Startup, StyleSheetPlaceholderIsReplacedEverywhere)
{
    const QString qss = "a { image: url(.*?/Images/a.png); }\nb { image: url(.*?/Images/b.png); }"
                        " c { x: .*? } d { y: .*! }";
    const QString out = ReplaceSkinPlaceholder(qss, "/opt/skin");
    EXPECT_EQ(out, "a { image: url(/opt/skin/Images/a.png); }\nb { image: url(/opt/skin/Images/b.png); }"
                   " c { x: /opt/skin } d { y: .*! }");

    QTemporaryDir dir;
    QFile f(dir.filePath("mystylesheet.qss"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QString::fromUtf8("/* 皮肤 */ QWidget { image: url(.*?/x.png); }").toUtf8());
    f.close();
    EXPECT_EQ(LoadStyleSheet(dir.path(), "/s"), QString::fromUtf8("/* 皮肤 */ QWidget { image: url(/s/x.png); }"));
    EXPECT_TRUE(LoadStyleSheet(dir.filePath("missing"), "/s").isEmpty());
}

TEST(Startup, ShippedStyleSheetsReferToExistingPictures)
{
    for (const char* skin : {"ResourcesWhite", "ResourcesBlank"}) {
        const QString skinDir = testpaths::QStage("/") + skin;
        const QString qss = LoadStyleSheet(skinDir + "/Qss", skinDir);
        ASSERT_FALSE(qss.isEmpty()) << skin;
        EXPECT_FALSE(qss.contains(".*?"));
        QRegExp url("url\\(([^)]*)\\)");
        int pos = 0, n = 0;
        while ((pos = url.indexIn(qss, pos)) >= 0) {
            EXPECT_TRUE(QFile::exists(url.cap(1))) << url.cap(1).toStdString();
            pos += url.matchedLength();
            ++n;
        }
        EXPECT_GT(n, 0);
    }
}

// A skin's palette file gives its roles to every state, its "Disabled" group what differs when
// disabled; what the file leaves out, or cannot be read as a colour, stays as it was; no file,
// no change.
TEST(Startup, SkinPaletteComesFromItsFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QPalette base(QColor("#efefef"));
    base.setColor(QPalette::Link, QColor("#123456"));
    EXPECT_EQ(LoadSkinPalette(dir.path(), base), base) << "no file, no change";

    QFile file(dir.path() + "/palette.ini");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Normal]\nWindow=#282a30\nButton=#3a3d44\nText=#d2d2d2\nToolTipBase=#3a3d44\n"
               "WindowText=not a colour\n[Disabled]\nText=#9a9da4\n");
    file.close();
    const QPalette p = LoadSkinPalette(dir.path(), base);
    struct Case { QPalette::ColorGroup group; QPalette::ColorRole role; const char* colour; } cases[] = {
        {QPalette::Active, QPalette::Window, "#282a30"},     {QPalette::Inactive, QPalette::Window, "#282a30"},
        {QPalette::Disabled, QPalette::Window, "#282a30"},   {QPalette::Active, QPalette::Button, "#3a3d44"},
        {QPalette::Active, QPalette::Text, "#d2d2d2"},       {QPalette::Inactive, QPalette::Text, "#d2d2d2"},
        {QPalette::Disabled, QPalette::Text, "#9a9da4"},     {QPalette::Active, QPalette::ToolTipBase, "#3a3d44"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.color(c.group, c.role), QColor(c.colour)) << c.group << " " << c.role;
    // Button and window given: the other roles derive from them, as a style's bevels do.
    const QPalette derived(QColor("#3a3d44"), QColor("#282a30"));
    EXPECT_EQ(p.color(QPalette::Active, QPalette::WindowText), derived.color(QPalette::Active, QPalette::WindowText))
        << "an unreadable value is left out";
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Light), derived.color(QPalette::Active, QPalette::Light));

    // Without both, the base palette keeps every role the file leaves out.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[Normal]\nText=#d2d2d2\n");
    file.close();
    const QPalette q = LoadSkinPalette(dir.path(), base);
    EXPECT_EQ(q.color(QPalette::Active, QPalette::Text), QColor("#d2d2d2"));
    EXPECT_EQ(q.color(QPalette::Active, QPalette::Link), QColor("#123456")) << "a role the file leaves out";
    EXPECT_EQ(q.color(QPalette::Active, QPalette::Window), base.color(QPalette::Active, QPalette::Window));
}

// Each shipped skin has a palette whose texts read on its faces, and applying the skin sets it.
TEST(Startup, ShippedSkinsSetTheirPaletteWithTheirSheet)
{
    for (const char* skin : {"ResourcesWhite", "ResourcesBlank"}) {
        const QString skinDir = testpaths::QStage("/") + skin;
        ASSERT_TRUE(QFile::exists(skinDir + "/Qss/palette.ini")) << skin;
        ApplySkin(skinDir + "/Qss", skinDir);
        const QPalette p = QApplication::palette();
        EXPECT_EQ(p, LoadSkinPalette(skinDir + "/Qss", QApplication::style()->standardPalette())) << skin;
        EXPECT_EQ(qApp->styleSheet(), LoadStyleSheet(skinDir + "/Qss", skinDir)) << skin;
        const auto lightness = [&](QPalette::ColorGroup g, QPalette::ColorRole r) { return p.color(g, r).lightness(); };
        for (auto [text, face] : {std::pair{QPalette::WindowText, QPalette::Window}, {QPalette::Text, QPalette::Base},
                                  {QPalette::ButtonText, QPalette::Button}, {QPalette::ToolTipText, QPalette::ToolTipBase}})
            EXPECT_GE(std::abs(lightness(QPalette::Active, text) - lightness(QPalette::Active, face)), 100)
                << skin << " role " << text;
        RemoveSkin();
        EXPECT_TRUE(qApp->styleSheet().isEmpty());
        EXPECT_EQ(QApplication::palette(), QApplication::style()->standardPalette());
    }
}

// Which steps ran, and with which results.
struct Script
{
    bool firstRun;
    int firstResult;
    bool loginRequired;
    int loginResult;
    int expectedExit;
    bool expectFirst, expectLogin, expectMain;
};

TEST(Startup, DecisionTable)
{
    const Script cases[] = {
        // first run rejected: end with 0, nothing else
        {true, 0, false, 1, 0, true, false, false},
        // accepted, auto-login ticked: straight to the main window
        {true, 1, false, 0, 773, true, false, true},
        // accepted, login required: login, then the main window
        {true, 1, true, 1, 773, true, true, true},
        {true, 1, true, 0, 0, true, true, false},
        // not the first run: login decides
        {false, 0, false, 1, 773, false, true, true},
        {false, 0, false, 0, 0, false, true, false},
        {false, 0, false, 2, 0, false, true, false},
    };
    for (const Script& c : cases) {
        bool ranFirst = false, ranLogin = false, ranMain = false;
        StartupUi ui;
        ui.runFirstRun = [&] {
            ranFirst = true;
            FirstRunOutcome o;
            o.nResult = c.firstResult;
            o.bLoginRequired = c.loginRequired;
            return o;
        };
        ui.runLogin = [&] { ranLogin = true; return c.loginResult; };
        ui.runMainWindow = [&] { ranMain = true; return 773; };
        const int exitCode = RunStartupDecisions(c.firstRun, ui);
        const auto row = &c - cases;
        EXPECT_EQ(exitCode, c.expectedExit) << "row " << row;
        EXPECT_EQ(ranFirst, c.expectFirst) << "row " << row;
        EXPECT_EQ(ranLogin, c.expectLogin) << "row " << row;
        EXPECT_EQ(ranMain, c.expectMain) << "row " << row;
    }
}

TEST(Startup, ClosingTheFirstRunOrLoginDialogEndsTheProgram)
{
    // Whatever dialog waits modally is closed, as the title bar's button does.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* w = QApplication::activeModalWidget())
            w->close();
    });
    closer.start(50);
    StartupUi ui = MakeStartupUi("Mireo");
    bool ranMain = false;
    ui.runMainWindow = [&] { ranMain = true; return 773; };
    EXPECT_EQ(RunStartupDecisions(true, ui), 0);
    EXPECT_EQ(RunStartupDecisions(false, ui), 0);
    EXPECT_FALSE(ranMain);
}

TEST(Startup, MainWindowExitCodeIsReturnedUnchanged)
{
    StartupUi ui = MakeStartupUi("Mireo");
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* main = qobject_cast<FatherTabWidget*>(w)) {
                EXPECT_EQ(main->windowTitle(), "Mireo");
                EXPECT_EQ(main->size(), QSize(1024, 768));
                EXPECT_TRUE(main->isVisible());
            }
        }
        QCoreApplication::exit(773);
    });
    EXPECT_EQ(ui.runMainWindow(), 773);
}

TEST(Startup, ManyThreadsShareTwoAllocatorArenas)
{
#if !defined(__GLIBC__) || defined(MIREO_OWN_ALLOCATOR)
    GTEST_SKIP() << "the sanitizer's allocator has no arenas";
#else
    struct Case
    {
        const char* probe;
        const char* arenaMaxEnv;  // the operator's MALLOC_ARENA_MAX, null: none
        int nMin;
        int nMax;
    } cases[] = {
        {"bound", nullptr, 1, kMallocArenas},
        {"bound", "4", 1, 4},        // the operator's choice stands
        // Unbounded the same threads take more arenas than the bound: the probe can tell.
        {"none", nullptr, kMallocArenas + 1, 1000},
    };
    for (const Case& c : cases) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("MALLOC_ARENA_MAX"));
        env.insert(QStringLiteral("MIREO_ARENA_PROBE"), QString::fromLatin1(c.probe));
        if (c.arenaMaxEnv)
            env.insert(QStringLiteral("MALLOC_ARENA_MAX"), QString::fromLatin1(c.arenaMaxEnv));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        ASSERT_TRUE(child.waitForFinished(30000)) << c.probe;
        ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << c.probe;
        EXPECT_GE(child.exitCode(), c.nMin) << c.probe << " " << (c.arenaMaxEnv ? c.arenaMaxEnv : "-");
        EXPECT_LE(child.exitCode(), c.nMax) << c.probe << " " << (c.arenaMaxEnv ? c.arenaMaxEnv : "-");
    }
#endif
}

// Receives the records through connections made by their registered names.
class Receiver : public QObject
{
    Q_OBJECT
public:
    LOGININFO login{};
    KX_NET_CONFIGURE net{};
    Inner_Msg_t msg{};
    int calls = 0;
signals:
    void sig_Login(LOGININFO info, KX_NET_CONFIGURE cfg);
    void sig_Msg(Inner_Msg_t& msg);
public slots:
    void slot_Login(LOGININFO info, KX_NET_CONFIGURE cfg)
    {
        login = info;
        net = cfg;
        ++calls;
    }
    void slot_Msg(Inner_Msg_t& m)
    {
        msg = m;
        ++calls;
    }
};

TEST(QueuedTypes, ConnectionsByTheGivenNamesCarryTheRecords)
{
    RegisterQueuedSignalTypes();
    for (const QByteArray& name : QueuedSignalTypeNames())
        EXPECT_NE(QMetaType::type(QMetaObject::normalizedType(name)), int(QMetaType::UnknownType))
            << name.constData();
    EXPECT_NE(QMetaType::type("LOGININFO"), int(QMetaType::UnknownType));
    EXPECT_NE(QMetaType::type("LOGININFO&"), int(QMetaType::UnknownType));
    EXPECT_NE(QMetaType::type("KX_NET_CONFIGURE&"), int(QMetaType::UnknownType));

    Receiver r;
    // Spelled as the pages spell them, trailing blank included.
    ASSERT_TRUE(QObject::connect(&r, SIGNAL(sig_Login(LOGININFO , KX_NET_CONFIGURE)), &r,
                                 SLOT(slot_Login(LOGININFO , KX_NET_CONFIGURE)), Qt::QueuedConnection));
    ASSERT_TRUE(QObject::connect(&r, SIGNAL(sig_Msg(Inner_Msg_t&)), &r, SLOT(slot_Msg(Inner_Msg_t&)),
                                 Qt::QueuedConnection));

    LOGININFO info{};
    info.DevKind = 3;
    std::strcpy(info.Address, "127.0.0.1");
    info.Port = 8000;
    KX_NET_CONFIGURE cfg{};
    cfg.Port = 9000;
    Inner_Msg_t msg{};
    msg.command = 274;
    emit r.sig_Login(info, cfg);
    emit r.sig_Msg(msg);
    EXPECT_EQ(r.calls, 0);  // queued: nothing delivered yet
    QCoreApplication::processEvents();
    EXPECT_EQ(r.calls, 2);
    EXPECT_EQ(r.login.DevKind, 3);
    EXPECT_STREQ(r.login.Address, "127.0.0.1");
    EXPECT_EQ(r.login.Port, 8000);
    EXPECT_EQ(r.net.Port, 9000);
    EXPECT_EQ(r.msg.command, 274);
}

} // namespace

#include "test_Startup.moc"
