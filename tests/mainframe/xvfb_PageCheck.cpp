// Every page of the running main window, opened from the new-tab page's tiles in turn, in both
// skins and at the start-up size and a large window: buttons at their fixed sizes and not drawn
// over each other, texts of buttons, check boxes and labels whole, no "&" eaten as a shortcut.
// One PNG per page and window lands in the screenshot folder.

#include "PageCheck.h"
#include "RoadKit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include <ctime>
#include <tuple>

#include "mainframe/Newtab.h"
#include "widgets/PictureToolButton.h"

namespace {

using roadkit::PumpUntil;

struct WindowCase
{
    SkinChoice skin;
    QSize size;
};

class PageCheck : public roadkit::RoadTest, public ::testing::WithParamInterface<WindowCase>
{
protected:
    void SetUp() override
    {
        roadkit::RoadOptions options;
        options.skin = GetParam().skin;
        options.decodeChannels = 4;
        StartRoad(options);
    }
};

// Texts the pages' own geometry cuts: the event configuration page's three fixed 210-pixel
// columns leave its grid's monitor bar about 380 pixels in a 1024-pixel window, too few for the
// bar's ten buttons and the record box, whose text is then cut after "Record" (whole from
// about 1200 pixels on).
bool CutOnPurpose(const QString& page, const QWidget* w)
{
    return page.endsWith(QLatin1String("/ Link Video")) && w->objectName() == QLatin1String("cbkRecord")
        && w->window()->width() < 1200;
}

// The page as shown, then every tab of each tab widget on it in turn.
QStringList CheckPageAndTabs(QWidget* window, QWidget* page, const QString& name, const QString& png)
{
    QStringList findings = pagecheck::CheckPage(page, name, CutOnPurpose);
    for (QTabWidget* tabs : page->findChildren<QTabWidget*>()) {
        if (!tabs->isVisible())
            continue;
        const int shown = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (i == shown)
                continue;
            tabs->setCurrentIndex(i);
            PumpUntil([] { return false; }, 300);
            findings << pagecheck::CheckPage(tabs->widget(i), name + " / " + tabs->tabText(i), CutOnPurpose);
            ScreenshotCheck::SavePng(roadkit::Grab(window), png + "_" + tabs->objectName() + "_" + QString::number(i));
        }
        tabs->setCurrentIndex(shown);
    }
    return findings;
}

TEST_P(PageCheck, EveryTileOpensAPageDrawnAtItsSizesWithWholeTexts)
{
    const WindowCase c = GetParam();
    FatherTabWidget* w = OpenMainWindow();
    w->resize(c.size);
    w->move(0, 0);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));

    w->AddNewTab();
    ASSERT_NE(qobject_cast<CNewtab*>(w->currentWidget()), nullptr);
    const std::vector<std::pair<QString, CPictureToolButton* Ui_CnewtabClass::*>> tiles = {
        {"LiveView", &Ui_CnewtabClass::LiveView},     {"Event", &Ui_CnewtabClass::Event},
        {"Playback", &Ui_CnewtabClass::Playback},     {"E_Map", &Ui_CnewtabClass::E_Map},
        {"Log", &Ui_CnewtabClass::Log},               {"DevideCFG", &Ui_CnewtabClass::DevideCFG},
        {"User", &Ui_CnewtabClass::User},             {"Device", &Ui_CnewtabClass::Device},
        {"TourTask", &Ui_CnewtabClass::TourTask},     {"EventConfig", &Ui_CnewtabClass::EventConfig},
        {"RecordPlan", &Ui_CnewtabClass::RecordPlan},
    };
    const QString tag = QStringLiteral("%1_%2x%3").arg(QLatin1String(c.skin.folder)).arg(c.size.width()).arg(c.size.height());
    QStringList findings = pagecheck::CheckPage(w, QStringLiteral("New tab"), CutOnPurpose);
    ScreenshotCheck::SavePng(roadkit::Grab(w), "pagecheck_" + tag + "_Newtab");
    int opened = 0;
    for (const auto& tile : tiles) {
        auto* newtab = qobject_cast<CNewtab*>(w->currentWidget());
        if (!newtab) {
            w->AddNewTab();
            newtab = qobject_cast<CNewtab*>(w->currentWidget());
        }
        ASSERT_NE(newtab, nullptr) << tile.first.toStdString();
        QAbstractButton* button = newtab->Form().*(tile.second);
        if (!button->isVisible())
            continue;
        button->click();
        ASSERT_TRUE(PumpUntil([&] { return !qobject_cast<CNewtab*>(w->currentWidget()); }, 10000))
            << tile.first.toStdString();
        ++opened;
        if (tile.first == "Event") {
            // A few alarms through the main window, so the page shows rows with their buttons.
            const int nvr = DeviceIdByAddress("192.168.8.10");
            for (int i = 0; i < 3; ++i) {
                AlarmEventItem* item = CAppContext::GetInstance()->NewAlarmEvent();
                ASSERT_NE(item, nullptr);
                item->deviceId = nvr;
                item->channel = static_cast<uint8_t>(i);
                item->alarmKind = 1;
                item->time = static_cast<int32_t>(time(nullptr)) - 60 * i;
                emit w->sig_InsertAlarmInfo(item->id);
            }
        }
        // Let the page lay itself out and fill its lists.
        PumpUntil([] { return false; }, 1200);
        QWidget* page = w->currentWidget();
        const QString name = w->TabName(w->currentIndex());
        findings << CheckPageAndTabs(w, page, name, "pagecheck_" + tag + "_" + tile.first);
        ScreenshotCheck::SavePng(roadkit::Grab(w), "pagecheck_" + tag + "_" + tile.first);
    }
    EXPECT_GE(opened, 8);
    EXPECT_TRUE(findings.isEmpty()) << findings.size() << " findings in " << tag.toStdString() << ":\n"
                                    << findings.join('\n').toStdString();
}

// A tile under the mouse stands out from the new-tab page around it, as the screen shows it.
TEST_P(PageCheck, TileUnderTheMouseStandsOutFromThePage)
{
    FatherTabWidget* w = OpenMainWindow();
    w->resize(GetParam().size);
    w->move(0, 0);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->AddNewTab();
    auto* newtab = qobject_cast<CNewtab*>(w->currentWidget());
    ASSERT_NE(newtab, nullptr);
    CPictureToolButton* tile = newtab->Form().Playback;
    ASSERT_TRUE(tile->isVisible());
    PumpUntil([] { return false; }, 300);
    const QPoint inTile = tile->mapToGlobal(QPoint(4, tile->height() / 3));
    const QPoint beside = tile->mapToGlobal(QPoint(-3, tile->height() / 3));
    auto at = [](const QImage& screen, QPoint p) { return QColor(screen.pixel(p)); };
    const QImage before = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(tile, &enter);
    PumpUntil([] { return false; }, 500);
    const QImage hovered = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ScreenshotCheck::SavePng(hovered, QStringLiteral("pagecheck_%1_tile_hover").arg(QLatin1String(GetParam().skin.folder)));
    const QColor page = at(hovered, beside), lit = at(hovered, inTile);
    EXPECT_EQ(at(before, inTile), at(before, beside)) << "the tile is not transparent before the mouse comes";
    const int difference = std::abs(page.red() - lit.red()) + std::abs(page.green() - lit.green())
                         + std::abs(page.blue() - lit.blue());
    EXPECT_GE(difference, 30) << page.name().toStdString() << " around, " << lit.name().toStdString() << " on the tile";
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(tile, &leave);
}

// The pages are made once per process, dressed in the skin of that moment: one run per skin
// (MIREO_LOOKS_SKIN=dark selects the dark one).
SkinChoice CheckedSkin()
{
    return qEnvironmentVariable("MIREO_LOOKS_SKIN") == QLatin1String("dark") ? kDarkSkin : kWhiteSkin;
}

INSTANTIATE_TEST_SUITE_P(Windows, PageCheck,
                         ::testing::Values(WindowCase{CheckedSkin(), QSize(1024, 768)},
                                           WindowCase{CheckedSkin(), QSize(1280, 1024)}),
                         [](const ::testing::TestParamInfo<WindowCase>& info) {
                             return std::string(info.param.skin.folder) + "_" + std::to_string(info.param.size.width());
                         });

}  // namespace
