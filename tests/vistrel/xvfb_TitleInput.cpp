// The floating title of live, alarm and playback grids pressed through the X server (XTest), in
// both skins. Each cell's picture label gets a native window, as when a player draws into it, so
// the server hands every press on the title over a label to that label: the title must still
// show its buttons' hover pictures and tool tips and report each button's kind, while a click on
// its text stays the window's (selects it; a right click opens its menu). Tour grids carry no
// title.
#include "PaintWatch.h"
#include "StagedTree.h"
#include "XInput.h"
#include "tests/core/ScreenshotCheck.h"
#include "tests/widgets/WidgetTestSkin.h"
#include "vistrel/SplitConfig.h"
#include "vistrel/StyleConfig.h"
#include "vistrel/Vistrel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QWindow>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

QImage GrabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

QRect GlobalRect(const QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

int ChangedPixels(const QImage& a, const QImage& b, const QRect& r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return n;
}

struct TitleCase
{
    const char* name;
    _WND_TYPE type;
    // Each shown button and the kinds its click reports, in order.
    std::vector<std::pair<const char*, std::vector<Btn_type_EX>>> buttons;
};

const TitleCase kCases[] = {
    {"live",
     WND_TYPE_MONITOR,
     {{"btnLocalRecord", {BTN_RECORD}},
      {"btnsnapshot", {BTN_SNAPSHOT}},
      {"btnAudio", {BTN_AUDIO}},
      {"btnZoomIn", {BTN_ZOOM}},
      {"btnclose", {BTN_CLOSE_VIDEO}}}},
    // The alarm grid's close also stops the alarm.
    {"alarm", WND_TYPE_ALARM, {{"btnclose", {BTN_CLOSE_VIDEO, BTN_STOP}}}},
    {"playback",
     WND_TYPE_PLAYBACK,
     {{"btnsnapshot", {BTN_SNAPSHOT}}, {"btnZoomIn", {BTN_ZOOM}}, {"btnclose", {BTN_CLOSE_VIDEO}}}},
};

struct SkinCase
{
    int style;
    const char* name;
};

void PrintTo(const SkinCase& c, std::ostream* os)
{
    *os << c.name << " skin";
}

void PrintTo(const TitleCase& c, std::ostream* os)
{
    *os << c.name << " grid";
}

class TitleInput : public ::testing::TestWithParam<std::pair<SkinCase, TitleCase>>
{
protected:
    static void SetUpTestSuite() { VistrelTestApp(); }
};

TEST_P(TitleInput, ButtonsAnswerTheServersPointerOverNativePictureLabels)
{
    ASSERT_TRUE(xinput::Available()) << "XTest on the test's display";
    const SkinCase skin = GetParam().first;
    const TitleCase& tc = GetParam().second;
    StagedTree tree(skin.style);
    CSplitConfig::Instance()->LoadLanguageDictionary(testpaths::QStage("/Language/English.ini"));

    CVistrel grid(nullptr, tc.type, 4);
    grid.setWindowTitle(QString("Title input ") + tc.name);
    grid.setGeometry(60, 60, 900, 700);
    grid.SetShowWndNo(4);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid, 10000));
    // Active, as the window a user works in is (tool tips show in an active window only).
    grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid, 5000));
    // Each picture label gets its native window as a player binding it would; window 0 shows
    // video (its label no longer draws itself), which is when the title comes over it.
    std::vector<QWidget*> labels;
    for (int i = 0; i < 4; ++i) {
        auto* label = static_cast<QWidget*>(grid.GetHWND(i));
        ASSERT_NE(label, nullptr);
        ASSERT_NE(label->winId(), 0u);
        // Put where the widget is, as the player puts it (Qt creates it at the label's place in
        // its parent, which has no native window).
        label->windowHandle()->setGeometry(QRect(label->mapTo(label->window(), QPoint(0, 0)), label->size()));
        labels.push_back(label);
    }
    grid.EnableRefresh(0, false);
    std::vector<std::pair<int, Btn_type_EX>> clicks;
    QObject::connect(&grid, &CVistrel::sig_OnWndBtnClick,
                     [&](int window, Btn_type_EX kind) { clicks.emplace_back(window, kind); });
    std::vector<int> menus;
    QObject::connect(&grid, &CVistrel::sig_OnRightMouseClick, [&](int window) { menus.push_back(window); });
    ASSERT_TRUE(painttest::Repainted(&grid)) << "the grid painted with its native labels";

    QWidget* inner = grid.findChild<QWidget*>(QStringLiteral("TitleWidget"));
    ASSERT_NE(inner, nullptr);
    QWidget* title = inner->parentWidget();
    // The pointer comes from outside the grid onto window 0.
    const QRect label0 = GlobalRect(labels[0]);
    ASSERT_TRUE(xinput::MoveTo(QPoint(5, 5)));
    ASSERT_TRUE(xinput::MoveTo(label0.center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid.TitleWindow() == 0 && title->isVisible(); }, 5000))
        << "the title comes over the window under the pointer";
    ASSERT_TRUE(painttest::RepaintedShowing(title, [&] { return title->isVisible(); })) << "the title painted";
    const QImage idle = GrabScreen();
    ScreenshotCheck::SavePng(idle, QString("vistrel_title_input_%1_%2").arg(tc.name, skin.name));

    bool tipChecked = false;
    for (const auto& [name, kinds] : tc.buttons) {
        SCOPED_TRACE(std::string(tc.name) + " " + skin.name + " " + name);
        auto* button = inner->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        const QRect onScreen = GlobalRect(button);
        ASSERT_TRUE(label0.contains(onScreen)) << "the button lies over the picture label's native window";

        // Hovered: the button's hover picture is drawn.
        ASSERT_TRUE(xinput::MoveTo(onScreen.center(), 0));
        EXPECT_TRUE(QTest::qWaitFor([&] { return button->underMouse(); }, 10000)) << "the pointer reached the button";
        EXPECT_TRUE(painttest::RepaintedShowing(button, [&] { return button->underMouse(); }))
            << "the button painted under the pointer";
        const QImage hovered = GrabScreen();
        EXPECT_GT(ChangedPixels(idle, hovered, onScreen), 0) << "the hover picture shows";
        if (!tipChecked) {
            // Held still, the button's tool tip shows.
            tipChecked = true;
            EXPECT_TRUE(QTest::qWaitFor([&] { return QToolTip::isVisible(); }, 4000));
            EXPECT_EQ(QToolTip::text(), button->toolTip());
        }

        clicks.clear();
        const bool checked = button->isChecked();
        ASSERT_TRUE(xinput::Press(1, true));
        ASSERT_TRUE(xinput::Press(1, false, 0));
        std::vector<std::pair<int, Btn_type_EX>> expected;
        for (Btn_type_EX kind : kinds)
            expected.emplace_back(0, kind);
        // The release reaches the button (it repaints released) before the kinds are counted.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !button->isDown() && clicks.size() >= expected.size(); }, 10000))
            << clicks.size() << " kinds reported";
        EXPECT_TRUE(painttest::Repainted(button));
        EXPECT_EQ(clicks, expected) << "reported kinds";
        if (button->isCheckable()) {
            EXPECT_NE(button->isChecked(), checked) << "the button shows the window's new state";
            EXPECT_EQ(grid.btncheck(0, kinds.front()), button->isChecked());
        }
        // Away from it, the hover picture goes.
        ASSERT_TRUE(xinput::MoveTo(label0.center(), 0));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !button->underMouse(); }, 10000)) << "the pointer left the button";
    }

    // On the title's text a click stays the window's: a left click selects the window, a right
    // click opens its menu.
    auto* text = inner->findChild<QLabel*>();
    ASSERT_NE(text, nullptr);
    grid.SetActiveWnd(1);
    clicks.clear();
    ASSERT_TRUE(xinput::Click(GlobalRect(text).center()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid.activeWndNo() == 0; }, 10000))
        << "a click on the title's text selects its window";
    ASSERT_TRUE(xinput::Tap(3, 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menus.empty(); }, 10000)) << "the right click reached the window";
    // Every event of the two clicks handled: the grid painted again after them.
    EXPECT_TRUE(painttest::Repainted(&grid));
    EXPECT_EQ(menus, std::vector<int>{0});
    EXPECT_TRUE(clicks.empty());
    ASSERT_TRUE(xinput::MoveTo(QPoint(5, 5)));
    grid.hide();
}

std::vector<std::pair<SkinCase, TitleCase>> AllCases()
{
    std::vector<std::pair<SkinCase, TitleCase>> all;
    for (SkinCase skin : {SkinCase{1, "dark"}, SkinCase{2, "white"}})
        for (const TitleCase& tc : kCases)
            all.emplace_back(skin, tc);
    return all;
}

INSTANTIATE_TEST_SUITE_P(Grids, TitleInput, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<std::pair<SkinCase, TitleCase>>& info) {
                             return std::string(info.param.second.name) + "_" + info.param.first.name;
                         });

}  // namespace
