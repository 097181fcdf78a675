// Sixteen video surfaces on a real X display: four picture labels are bound by their native
// window ids to ports of the staged Norv_PlayApiSdk fed with the H.264 fixture, with the
// labels' own drawing off. The screen grab shows decoded pictures in exactly those four and
// the empty-window picture in the other twelve.
#include "adapters/common/EsFrames.h"
#include "adapters/common/PlayApi.h"
#include "platform/tessor/Tessor.h"
#include "tests/core/ScreenshotCheck.h"
#include "tests/widgets/WidgetTestSkin.h"
#include "vistrel/QMyLabel.h"
#include "vistrel/QSubWidget.h"
#include "vistrel/SplitConfig.h"
#include "vistrel/StyleConfig.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWindow>

#include <atomic>
#include <dlfcn.h>
#include <functional>
#include "TestPaths.h"

namespace {

// The player's per-port figures, called through the player's own declaration: a pointer of
// another type would be a call through the wrong function type.
using PlayerStats = TessorStats;
using GetStatsFn = decltype(&Tessor_GetStats);

std::atomic<int> g_decoded{0};
void OnDecode(int32_t, const uint8_t*, int32_t, const PLAYAPI_FRAME_INFO*, void*)
{
    g_decoded++;
}

bool RunUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done())
    {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

// Share of pixels of rect in shot within tolerance of the same pixel of reference.
double Matching(const QImage& shot, const QRect& rect, const QImage& reference, int tolerance)
{
    int same = 0;
    for (int y = 0; y < rect.height(); ++y)
        for (int x = 0; x < rect.width(); ++x)
        {
            const QRgb a = shot.pixel(rect.x() + x, rect.y() + y);
            const QRgb b = reference.pixel(x, y);
            if (qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
                && qAbs(qBlue(a) - qBlue(b)) <= tolerance)
                ++same;
        }
    return double(same) / (rect.width() * rect.height());
}

}  // namespace

TEST(VistrelXvfb, FourBoundLabelsShowDecodedPicturesAmongSixteen)
{
    int argc = 1;
    char arg0[] = "vistrel_xvfb";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);

    // A scratch program tree whose skin and resources are the staged ones.
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    QDir().mkpath(tree.path() + "/bin");
    QDir().mkpath(tree.path() + "/Organization");
    {
        QFile cfg(tree.path() + "/Organization/Config.ini");
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write("[style]\nstyle=1\n");
    }
    ASSERT_TRUE(QFile::link(testpaths::QStage("/ResourcesBlank"), tree.path() + "/ResourcesBlank"));
    ASSERT_TRUE(QFile::link(testpaths::QStage("/Resources"), tree.path() + "/Resources"));
    StartupDressFrom dress(tree.path() + "/ResourcesBlank");
    SetVistrelProgramFolder(tree.path() + "/bin");
    const QString idlePath = CSplitConfig::Instance()->m_strResourcePath + "/LiveView/wndBackGround.png";
    ASSERT_TRUE(QFile::exists(idlePath)) << idlePath.toStdString();

    QWidget top;
    top.setWindowTitle("Vistrel surfaces");
    top.setStyleSheet("background-color: #202020;");
    auto* grid = new QGridLayout(&top);
    grid->setSpacing(2);
    grid->setContentsMargins(2, 2, 2, 2);
    QSubWidget* surfaces[16];
    for (int i = 0; i < 16; ++i)
    {
        surfaces[i] = new QSubWidget(&top, i);
        surfaces[i]->setObjectName(QString("SubWidget%1").arg(i));
        grid->addWidget(surfaces[i], i / 4, i % 4);
    }
    top.setGeometry(40, 40, 964, 548);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));

    const std::string lib = testpaths::Stage("/bin/SDK/NorvPlay/libNorv_PlayApiSdk.so");
    void* h = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(h) << dlerror();
    auto openEx = reinterpret_cast<PFN_PlayApi_OpenStreamEx>(dlsym(h, "PlayApi_OpenStreamEx"));
    auto start = reinterpret_cast<PFN_PlayApi_StartPlay>(dlsym(h, "PlayApi_StartPlay"));
    auto input = reinterpret_cast<PFN_PlayApi_InputData>(dlsym(h, "PlayApi_InputData"));
    auto stop = reinterpret_cast<PFN_PlayApi_StopPlay>(dlsym(h, "PlayApi_StopPlay"));
    auto close = reinterpret_cast<PFN_PlayApi_CloseStream>(dlsym(h, "PlayApi_CloseStream"));
    ASSERT_TRUE(openEx && start && input && stop && close);
    void* tessor = dlopen(testpaths::Stage("/bin/SDK/NorvPlay/libtessor.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    auto stats = tessor ? reinterpret_cast<GetStatsFn>(dlsym(tessor, "Tessor_GetStats")) : nullptr;
    ASSERT_TRUE(stats) << "the player's figures are reachable";
    auto painted = [&](int32_t port) {
        PlayerStats s{};
        return stats(port, &s) ? s.painted : uint64_t(0);
    };

    const int bound[4] = {0, 5, 10, 15};
    const int32_t ports[4] = {40, 41, 42, 43};
    for (int k = 0; k < 4; ++k)
    {
        QSubWidget* s = surfaces[bound[k]];
        s->EnableRefresh(false);
        ASSERT_EQ(openEx(ports[k], PLAYAPI_LIVE_BUFFER_SIZE, PLAYAPI_STREAM_REALTIME, &OnDecode, 1, nullptr), 1);
        ASSERT_EQ(start(ports[k], uint32_t(s->GetLabel()->winId())), 1);
    }
    // Binding made the labels native: their windows are on screen before pictures arrive.
    ASSERT_TRUE(RunUntil([&] {
        for (int k = 0; k < 4; ++k)
        {
            QWindow* w = surfaces[bound[k]]->GetLabel()->windowHandle();
            if (!w || !w->isExposed())
                return false;
        }
        return true;
    }, 20000)) << "the bound labels' windows are exposed";

    std::vector<uint8_t> es = privframe::ReadWholeFile(testpaths::Data("/media/h264_360p25.h264"));
    ASSERT_FALSE(es.empty());
    privframe::WrapOptions o;
    o.width = 640;
    o.height = 360;
    o.frameRate = 25;
    std::vector<uint8_t> stream;
    privframe::WrapElementaryStream(es.data(), es.size(), privframe::EsCodec::H264, o, stream);
    // The fixture three times over; the counts after the first pass must keep rising.
    auto feed = [&] {
        for (size_t off = 0; off < stream.size(); off += 4096)
        {
            const int32_t n = int32_t(std::min<size_t>(4096, stream.size() - off));
            for (int k = 0; k < 4; ++k)
                if (!RunUntil([&] { return input(ports[k], stream.data() + off, n, 2) != 0; }, 20000))
                    return false;
            RunUntil([] { return false; }, 10);  // paced, so the window paints along
        }
        return true;
    };
    ASSERT_TRUE(feed());
    ASSERT_TRUE(RunUntil([&] {
        for (int k = 0; k < 4; ++k)
            if (painted(ports[k]) == 0)
                return false;
        return true;
    }, 30000)) << "pictures painted";
    uint64_t firstPainted[4];
    for (int k = 0; k < 4; ++k)
        firstPainted[k] = painted(ports[k]);
    ASSERT_TRUE(feed());
    ASSERT_TRUE(feed());
    EXPECT_TRUE(RunUntil([&] {
        for (int k = 0; k < 4; ++k)
            if (painted(ports[k]) < firstPainted[k] + 5)
                return false;
        return true;
    }, 30000)) << "painted counts rise: " << firstPainted[0] << " -> " << painted(ports[0]) << ", "
               << firstPainted[3] << " -> " << painted(ports[3]);

    // Each bound label's own window lies where the label is, not at its place inside its cell
    // moved to the top-level's corner.
    for (int k = 0; k < 4; ++k)
    {
        QMyLabel* label = surfaces[bound[k]]->GetLabel();
        QWindow* window = label->windowHandle();
        ASSERT_NE(window, nullptr);
        QWidget* nativeParent = label->nativeParentWidget();
        ASSERT_NE(nativeParent, nullptr);
        EXPECT_EQ(window->geometry(), QRect(label->mapTo(nativeParent, QPoint(0, 0)), label->size()))
            << "window " << bound[k];
    }

    // The screen once every fed picture has gone through (nothing left to parse, decode or
    // paint) and two grabs in a row, with no picture painted between them, agree.
    auto bufferValue = tessor ? reinterpret_cast<decltype(&Tessor_GetBufferValue)>(dlsym(tessor, "Tessor_GetBufferValue"))
                              : nullptr;
    ASSERT_TRUE(bufferValue);
    EXPECT_TRUE(RunUntil([&] {
        for (int k = 0; k < 4; ++k)
            for (int32_t kind : {TESSOR_BUF_SOURCE, TESSOR_BUF_VIDEO, TESSOR_BUF_DISPLAY})
                if (bufferValue(ports[k], kind) != 0)
                    return false;
        return true;
    }, 60000)) << "the fed pictures went through: display " << bufferValue(ports[0], TESSOR_BUF_DISPLAY);
    const QRect area(top.mapToGlobal(QPoint(0, 0)), top.size());
    auto paintedAll = [&] {
        uint64_t n = 0;
        for (int k = 0; k < 4; ++k)
            n += painted(ports[k]);
        return n;
    };
    auto grabArea = [&] {
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    QImage shot;
    EXPECT_TRUE(RunUntil([&] {
        const uint64_t before = paintedAll();
        const QImage a = grabArea();
        QCoreApplication::processEvents();
        shot = grabArea();
        return shot == a && paintedAll() == before;
    }, 30000)) << "the screen settles";
    const QString png = ScreenshotCheck::SavePng(shot, "vistrel_surfaces");
    EXPECT_FALSE(png.isEmpty());

    const QImage idle(idlePath);
    for (int i = 0; i < 16; ++i)
    {
        QMyLabel* label = surfaces[i]->GetLabel();
        const QRect r(label->mapTo(&top, QPoint(0, 0)), label->size());
        const QImage reference = idle.scaled(r.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                     .convertToFormat(QImage::Format_RGB32);
        const double same = Matching(shot, r, reference, 24);
        const int colours = ScreenshotCheck::DistinctColours(shot, r.adjusted(4, 4, -4, -4));
        const bool isBound = i % 5 == 0;
        if (isBound)
        {
            EXPECT_LT(same, 0.5) << "window " << i << " shows a decoded picture";
            EXPECT_GT(colours, 200) << "window " << i;
        }
        else
        {
            EXPECT_GT(same, 0.95) << "window " << i << " shows the empty-window picture";
        }
    }
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(stop(ports[k]), 1);
        EXPECT_EQ(close(ports[k]), 1);
    }
    SetVistrelProgramFolder(QString());
    CSplitConfig::Reset();
    CStyleConfig::Release();
}
