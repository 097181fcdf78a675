// Under a virtual X display, in both skins: the Log page after an alarm-log search over a
// scratch store (three devices, one without a name) shows its filter bar and numbered rows with
// device names, channels, times and kind texts. The picture is saved under build/screenshots
// and each row's cells are checked for text pixels.

#include "LogPageFixture.h"

#include "../../core/ScreenshotCheck.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>

namespace logpage {
namespace {

const auto* g_logPageShotEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

using ScreenshotCheck::DistinctColours;

QImage GrabScreen(const QRect& area)
{
    QImage last;
    QElapsedTimer clock;
    clock.start();
    while (true) {
        QTest::qWait(200);
        const QImage now =
            QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        if ((!last.isNull() && now == last) || clock.elapsed() > 10000)
            return now;
        last = now;
    }
}

class LogPageShot : public LogPageTest, public ::testing::WithParamInterface<SkinChoice>
{
};

TEST_P(LogPageShot, AlarmSearchShowsFilterBarAndNumberedRows)
{
    StartupDress dress(GetParam());
    CAppContext::GetInstance()->LoadSkinImages();
    const int front = AddDevice("Front door", "10.0.0.1");
    const int yard = AddDevice("", "10.0.0.2");
    const int hall = AddDevice("Hall", "10.0.0.3");
    const int64_t t = At(2024, 5, 10, 8, 0, 0);
    const int kinds[] = {1, 3, 1, 2, 7, 1, 6, 13};
    const int devices[] = {front, yard, hall};
    for (int i = 0; i < 8; ++i)
        AddAlarm(devices[i % 3], i % 4, kinds[i], t + 60 * i);

    CLogWidget* page = Page();
    page->setGeometry(20, 20, 1000, 520);
    Combo("cmbLogType")->setCurrentIndex(1);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    EXPECT_TRUE(Search().isEmpty());
    ASSERT_EQ(8, Table()->rowCount());
    QTest::qWait(100);

    const QRect area = page->frameGeometry().adjusted(-10, -10, 10, 10);
    const QImage shot = GrabScreen(area);
    const QString name = QStringLiteral("%1_log_page").arg(QLatin1String(GetParam().folder));
    EXPECT_FALSE(ScreenshotCheck::SavePng(shot, name).isEmpty());

    const QPoint origin = area.topLeft();
    auto onScreen = [&](QWidget* w, const QRect& local) {
        return QRect(w->mapToGlobal(local.topLeft()) - origin, local.size());
    };
    // Filter bar: labels, fields and buttons are drawn.
    for (const char* name : {"labStartTime", "dteStartTime", "labLogType", "cmbLogType", "labAlarm", "cmbAlarm",
                             "labDevice", "cmbDevice", "btnSearch", "btnBackup"}) {
        QWidget* w = Child<QWidget>(name);
        EXPECT_FALSE(w->isHidden()) << name;
        EXPECT_GT(DistinctColours(shot, onScreen(w, w->rect())), 3) << name;
    }
    // The pager's four arrows: each shows its picture on the pager's own ground, no empty box.
    for (const char* name : {"btnFirst", "btnPre", "btnNext", "btnLast"}) {
        QWidget* arrow = Child<QWidget>(name);
        const QRect r = onScreen(arrow, arrow->rect());
        EXPECT_EQ(QSize(12, 12), arrow->size()) << name;
        EXPECT_GE(DistinctColours(shot, r), 3) << name;
        const QColor corner(shot.pixel(r.topLeft())), beside(shot.pixel(r.topLeft() - QPoint(3, 0)));
        EXPECT_EQ(corner.name(), beside.name()) << name << " is drawn as a box";
    }
    // Each row: number, device, channel, time and kind cells carry text.
    CPortTable* table = Table();
    QWidget* vp = table->viewport();
    for (int r = 0; r < table->rowCount(); ++r) {
        const int y = table->rowViewportPosition(r);
        const int h = table->rowHeight(r);
        if (y < 0 || y + h > vp->height())
            break;   // the rows the table's height shows
        for (int c = 0; c < 5; ++c) {
            const QRect cell(table->columnViewportPosition(c) + 2, y + 2, table->columnWidth(c) - 4, h - 4);
            EXPECT_GT(DistinctColours(shot, onScreen(vp, cell)), 2) << "row " << r << " column " << c;
        }
    }
    EXPECT_EQ("1", table->item(0, 0)->text());
    EXPECT_EQ(T("Log.Car"), table->item(0, 4)->text());
    EXPECT_EQ("10.0.0.2", table->item(0, 1)->text());
}

// The filter bar's Search and Export buttons are drawn at the 75 x 23 they are given, for
// either log and in a narrow or a wide window: the last of their 75 pixels is button, not the
// bar beside it; and a table of more rows than it shows has nothing to scroll sideways.
TEST_P(LogPageShot, SearchAndExportAreDrawnAtTheirGivenSize)
{
    StartupDress dress(GetParam());
    CAppContext::GetInstance()->LoadSkinImages();
    const int front = AddDevice("Front door", "10.0.0.1");
    // More rows than the table shows: its vertical scroll bar takes its share of the width.
    for (int i = 0; i < 40; ++i)
        AddAlarm(front, 0, 1, At(2024, 5, 10, 8, 0, 0) + 60 * i);
    CLogWidget* page = Page();
    page->setGeometry(20, 20, 1000, 520);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    for (int logType : {0, 1}) {
        for (int width : {1000, 1262}) {
            SCOPED_TRACE(testing::Message() << "log type " << logType << ", " << width << " px");
            Combo("cmbLogType")->setCurrentIndex(logType);
            page->setGeometry(10, 10, width, 560);
            if (logType == 1) {
                EXPECT_TRUE(Search().isEmpty());
                EXPECT_EQ(40, Table()->rowCount());
            }
            QTest::qWait(100);
            const QRect area = page->frameGeometry();
            const QImage shot = GrabScreen(area);
            ScreenshotCheck::SavePng(shot, QStringLiteral("%1_log_buttons_%2_%3")
                                               .arg(QLatin1String(GetParam().folder))
                                               .arg(logType)
                                               .arg(width));
            // The columns share the table's width: nothing to scroll sideways.
            EXPECT_EQ(0, Table()->horizontalScrollBar()->maximum())
                << "columns " << Table()->horizontalHeader()->length() << " px in a view of "
                << Table()->viewport()->width();
            for (const char* name : {"btnSearch", "btnBackup"}) {
                auto* b = Child<QPushButton>(name);
                EXPECT_EQ(QSize(75, 23), b->size()) << name;
                const QRect tail(b->mapToGlobal(QPoint(50, 0)) - area.topLeft(), QSize(24, 23));
                EXPECT_GE(DistinctColours(shot, tail), 2) << name << ": nothing drawn past 50 px";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Skins, LogPageShot, ::testing::Values(kWhiteSkin, kDarkSkin),
                         [](const ::testing::TestParamInfo<SkinChoice>& info) {
                             return std::string(info.param.style == 1 ? "Dark" : "White");
                         });

}  // namespace
}  // namespace logpage
