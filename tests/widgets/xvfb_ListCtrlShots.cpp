// Under a virtual X display, in both skins: the logged-in device tree over a fixture store
// (icons and texts), a port table with its header box and the pager below it, and the open
// calendar of a date-time field. The picture is saved under build/screenshots and each region
// is checked for what it should show.
#include "PaintWatch.h"
#include "core/InitLanguage.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "widgets/CheckBoxHeaderView.h"
#include "widgets/DefineCalendar.h"
#include "widgets/DeviceTreeWidget.h"
#include "widgets/LoginDeviceTree.h"
#include "widgets/PortTable.h"
#include "widgets/TurePageWidget.h"

#include "../core/QtTestApp.h"
#include "TestSource.h"
#include "../core/ScreenshotCheck.h"
#include "WidgetTestSkin.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include "TestPaths.h"

namespace {

// Builds one window with a login tree, a port table with its pager and a date-time field, opens
// the field's calendar, and judges a single picture of the virtual screen by counting colours
// inside regions computed from the live widgets. The fixture writes the settings and data files to
// a temporary folder and loads the store before the tree is built on it. The test then fills,
// shows, waits, grabs and measures, in that order, since a region is right only for the layout
// that was grabbed. The store is a singleton shared by both skins' runs, so it is deleted before
// and after each.
const auto* g_listCtrlShotsEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

using ScreenshotCheck::DistinctColours;

// The screen once two grabs in a row agree (a loaded machine may still be painting).
QImage GrabScreen(const QRect& area)
{
    // Window 0 means the whole screen, so a calendar opened as a window of its own is in the
    // picture too.
    return painttest::SettledGrab([&] {
        return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    });
}

// Subtracts the picture's screen origin from the widget's global position; the size is taken over
// unchanged, so one logical unit must equal one picture pixel.
QRect OnScreen(QWidget* w, const QRect& local, const QPoint& origin)
{
    return QRect(w->mapToGlobal(local.topLeft()) - origin, local.size());
}

// Counts exact matches only: blended edge pixels of text do not count, and the wanted colour must
// be opaque. The rectangle is clipped to the picture, so one lying wholly outside gives 0.
int CountColour(const QImage& image, const QRect& rect, QColor colour)
{
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    const QRect r = rect.intersected(img.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            n += QColor(img.pixel(x, y)) == colour ? 1 : 0;
    }
    return n;
}

class ListCtrlShots : public ::testing::TestWithParam<SkinChoice>
{
protected:
    void SetUp() override
    {
        // The skin is chosen first, because the two calls after it take no skin of their own.
        UseSkin(GetParam());
        DressAsStartup();
        CAppContext::GetInstance()->LoadSkinImages();
        ASSERT_TRUE(dir.isValid());
        QFile config(dir.filePath("Config.ini"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("[System]\nLanguage=English\n");
        // Closing flushes the buffered text, which must be on disk before SelectLanguage reads the
        // file.
        config.close();
        CInitLanguage::GetInstance()->Init(testpaths::QStage("/bin"));
        CInitLanguage::GetInstance()->SelectLanguage(dir.filePath("Config.ini"));
        ASSERT_TRUE(QFile::copy(testpaths::QData("/widgets/logintree/data.xml"), dir.filePath("data.xml")));
        CConfigStore::DeleteInstance();
        CConfigStore* store = CConfigStore::GetInstance();
        store->SetOrganizationFolder(dir.path());
        ASSERT_EQ(store->LoadAll(), 0);
        // Handles 107, 108 and 109 are set before any tree exists, so the tree is built over
        // devices that already have one. Release pairs with the successful find.
        for (int id : {7, 8, 9}) {
            CDeviceRecord* d = store->FindDeviceById(id);
            ASSERT_NE(d, nullptr);
            d->LoginHandle = 100 + id;
            d->Release();
        }
    }
    void TearDown() override
    {
        UndressApplication();
        // Fixture members are destroyed after TearDown, so the store goes while its folder still
        // exists.
        CConfigStore::DeleteInstance();
    }

    QTemporaryDir dir;
};

TEST_P(ListCtrlShots, TreeTablePagerAndCalendar)
{
    const bool dark = GetParam().style == 1;
    QWidget host;
    host.setObjectName("host");
    // The id selector keeps the background on the host; a bare rule would also reach the child
    // widgets.
    host.setStyleSheet(dark ? "QWidget#host{background-color:#2b2e33;}" : "QWidget#host{background-color:#eef1f5;}");
    host.setGeometry(40, 40, 720, 440);

    auto* tree = new CLoginDeviceTree(&host, 1);
    tree->setGeometry(8, 8, 230, 424);
    // An item under a collapsed parent has an empty visual rectangle, and the channel row is
    // measured below.
    tree->Tree()->expandAll();

    auto* table = new CPortTable(&host);
    auto* header = new CCheckBoxHeaderView(0, Qt::Horizontal, table);
    table->setHorizontalHeader(header);
    table->setColumnCount(3);
    table->setHorizontalHeaderLabels({"", "Address", "Name"});
    table->setRowCount(24);
    for (int r = 0; r < 24; ++r) {
        auto* box = new QTableWidgetItem;
        box->setCheckState(r % 3 ? Qt::Unchecked : Qt::Checked);
        table->setItem(r, 0, box);
        table->setItem(r, 1, new QTableWidgetItem(QStringLiteral("192.168.1.%1").arg(r + 10)));
        table->setItem(r, 2, new QTableWidgetItem(QStringLiteral("Camera %1").arg(r + 1)));
    }
    table->EnableRowNumbers();
    table->verticalHeader()->setDefaultSectionSize(26);
    table->setGeometry(248, 8, 464, 290);
    header->setChecked(1);
    auto* pager = new CTurePageWidget(&host);
    pager->setGeometry(248, 300, 464, 46);
    pager->SetTableView(table);

    auto* edit = new DefDateTimeEdit(&host);
    edit->setGeometry(248, 360, 200, 26);
    edit->setDateTime(QDateTime(QDate(2024, 3, 15), QTime(8, 30, 0)));
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    pager->UpdatePageInfo();

    DefineCalendar* cal = edit->Calendar();
    // Fixed dates keep the picture independent of today. March 2024 begins on a Friday, so a week
    // starting on Sunday or Monday also shows February days, which the last check counts.
    cal->setSelectedDate(QDate(2024, 3, 15));
    cal->setCurrentPage(2024, 3);
    // Six pixels in from the right edge, at half height: (194, 13) in a field of 200 by 26, where
    // the drop-down button is.
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(edit->width() - 6, edit->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cal->isVisible(); }, 10000));
    // Visible is not yet painted, so the calendar's window is waited for as well.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(cal->window()));

    const QRect area(0, 0, 1000, 900);
    const QImage shot = GrabScreen(area);
    const QString name = QString::fromLatin1(GetParam().folder) + "_list_controls";
    ASSERT_FALSE(ScreenshotCheck::SavePng(shot, name).isEmpty());

    // The tree: the device row shows its icon and text, a channel row its own.
    QTreeWidgetItem* lobby = tree->FindDeviceItem(7, -1);
    ASSERT_NE(lobby, nullptr);
    CDeviceTreeWidget* view = tree->Tree();
    // Item rectangles are in viewport coordinates, so the viewport is mapped, not the tree.
    const QRect lobbyRow = OnScreen(view->viewport(), view->visualItemRect(lobby), area.topLeft());
    EXPECT_GE(DistinctColours(shot, lobbyRow), 8) << "device icon and text";
    const QRect iconRect(lobbyRow.left(), lobbyRow.top(), 40 + 20 * 3, lobbyRow.height());
    EXPECT_GE(DistinctColours(shot, iconRect), 4) << "device icon";
    const QRect channelRow = OnScreen(view->viewport(), view->visualItemRect(lobby->child(0)), area.topLeft());
    EXPECT_GE(DistinctColours(shot, channelRow), 6) << "channel row";

    // The header box, the numbered rows and the pager's labels.
    const QRect box = OnScreen(header->viewport(), header->CheckBoxRect(), area.topLeft());
    EXPECT_GE(DistinctColours(shot, box), 3) << "header check box";
    // The items were created without text; row index 1 must have received the one-based number 2.
    EXPECT_EQ(table->item(1, 0)->text(), "2");
    const QRect rows = OnScreen(table->viewport(), table->viewport()->rect(), area.topLeft());
    EXPECT_GE(DistinctColours(shot, rows), 8) << "table rows";
    auto* labPage = pager->findChild<QLabel*>("labPage");
    EXPECT_TRUE(labPage->text().startsWith("1/"));
    EXPECT_GE(DistinctColours(shot, OnScreen(labPage, labPage->rect(), area.topLeft())), 3) << "page label";
    auto* jump = pager->findChild<QWidget*>("btnJump");
    EXPECT_GE(DistinctColours(shot, OnScreen(jump, jump->rect(), area.topLeft())), 3) << "jump button";

    // The calendar: bars, grid, and the selected day in the skin's colour.
    const QRect calRect = OnScreen(cal, cal->rect(), area.topLeft());
    EXPECT_GE(DistinctColours(shot, calRect), 10) << "calendar";
    EXPECT_GE(DistinctColours(shot, OnScreen(cal->topWidget, cal->topWidget->rect(), area.topLeft())), 4) << "year and month bar";
    EXPECT_GE(DistinctColours(shot, OnScreen(cal->bottomWidget, cal->bottomWidget->rect(), area.topLeft())), 4) << "time bar";
    // A hundred exact pixels equal a filled block of 10 by 10, more than stray matches would give.
    EXPECT_GE(CountColour(shot, calRect, DefineCalendar::SelectedColour(GetParam().style)), 100) << "selected day";
    EXPECT_GE(CountColour(shot, calRect, DefineCalendar::OtherMonthColour(GetParam().style)), 100) << "neighbouring days";
}

INSTANTIATE_TEST_SUITE_P(BothSkins, ListCtrlShots, ::testing::Values(kWhiteSkin, kDarkSkin),
                         [](const ::testing::TestParamInfo<SkinChoice>& info) { return std::string(info.param.folder); });

} // namespace
