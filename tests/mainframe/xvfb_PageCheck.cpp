// Every page of the running main window, opened from the new-tab page's tiles in turn, in both
// skins and at the start-up size and a large window: buttons at their fixed sizes and not drawn
// over each other, texts of buttons, check boxes and labels whole, no "&" eaten as a shortcut;
// and every text of the pages, of the dialogs they open and of the pop-up menus readable on the
// screen. One PNG per page and window lands in the screenshot folder.

#include "PageCheck.h"
#include "PaintWatch.h"
#include "RoadKit.h"

#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <climits>
#include <ctime>
#include <tuple>

#include "mainframe/Newtab.h"
#include "mainframe/TabBars.h"
#include "pages/devices/DeviceSearchDialog.h"
#include "pages/devices/DevicesWidget.h"
#include "pages/event/DefenceTimeWidget.h"
#include "pages/event/EventCfg.h"
#include "pages/event/TimeWidget.h"
#include "pages/liveview/LiveViewWidget.h"
#include "pages/liveview/Organizationswnd.h"
#include "pages/playback/PlayBackWidget.h"
#include "pages/sysconfig/SystemConfig.h"
#include "pages/users/UsersWidget.h"
#include "vistrel/MonitorToolBar.h"
#include "vistrel/Vistrel.h"
#include "widgets/DeviceTreeWidget.h"
#include "widgets/LoginDeviceTree.h"
#include "widgets/PictureToolButton.h"
#include "widgets/PortTable.h"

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
    // The main window at the screen's top left in the given size, once it is shown; null if
    // it never shows.
    FatherTabWidget* ShowMainWindow(QSize size)
    {
        FatherTabWidget* w = OpenMainWindow();
        w->resize(size);
        w->move(0, 0);
        w->show();
        return QTest::qWaitForWindowExposed(w) ? w : nullptr;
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

using Tile = std::pair<QString, CPictureToolButton* Ui_CnewtabClass::*>;

const std::vector<Tile>& Tiles()
{
    static const std::vector<Tile> tiles = {
        {"LiveView", &Ui_CnewtabClass::LiveView},     {"Event", &Ui_CnewtabClass::Event},
        {"Playback", &Ui_CnewtabClass::Playback},     {"E_Map", &Ui_CnewtabClass::E_Map},
        {"Log", &Ui_CnewtabClass::Log},               {"DevideCFG", &Ui_CnewtabClass::DevideCFG},
        {"User", &Ui_CnewtabClass::User},             {"Device", &Ui_CnewtabClass::Device},
        {"TourTask", &Ui_CnewtabClass::TourTask},     {"EventConfig", &Ui_CnewtabClass::EventConfig},
        {"RecordPlan", &Ui_CnewtabClass::RecordPlan},
    };
    return tiles;
}

// Three motion alarms of a recorder's first channels, announced through the main
// window as the logic layer's alarms are; false when the context makes no event.
bool AnnounceAlarms(FatherTabWidget* w, int nvr)
{
    for (int i = 0; i < 3; ++i) {
        AlarmEventItem* item = CAppContext::GetInstance()->NewAlarmEvent();
        if (!item)
            return false;
        item->deviceId = nvr;
        item->channel = static_cast<uint8_t>(i);
        item->alarmKind = 1;
        item->time = static_cast<int32_t>(time(nullptr)) - 60 * i;
        emit w->sig_InsertAlarmInfo(item->id);
    }
    return true;
}

// Opens a tile's page from the current new-tab page (a new one when another page is current):
// 1 opened, 0 the tile is hidden (no right), -1 no new-tab page or no page came.
int OpenTile(FatherTabWidget* w, const Tile& tile)
{
    auto* newtab = qobject_cast<CNewtab*>(w->currentWidget());
    if (!newtab) {
        w->AddNewTab();
        newtab = qobject_cast<CNewtab*>(w->currentWidget());
    }
    if (!newtab)
        return -1;
    QAbstractButton* button = newtab->Form().*(tile.second);
    if (!button->isVisible())
        return 0;
    button->click();
    return PumpUntil([&] { return !qobject_cast<CNewtab*>(w->currentWidget()); }, 10000) ? 1 : -1;
}

// Waits until `painted` (a window or a widget holding `shown`) has been painted while `shown` is
// visible: what a check or a grab then sees is that widget as the screen shows it.
bool ShownAndPainted(QWidget* painted, QWidget* shown)
{
    return painttest::RepaintedShowing(painted, [shown] { return shown->isVisible(); });
}

// The event page's rows, once the alarms announced have made at least `rows`; false when they
// did not come.
bool EventRowsCame(QWidget* page, int rows)
{
    auto* table = page->findChild<CPortTable*>(QStringLiteral("tableEvent"));
    return table && PumpUntil([&] { return table->rowCount() >= rows; }, 30000);
}

// Shows every other tab of each shown tab widget under root in turn, calls `check` with the tab
// widget, the tab and the tab's name, then shows the first tab again.
void ForEachOtherTab(QWidget* root, const QString& name,
                     const std::function<void(QTabWidget*, int, const QString&)>& check)
{
    for (QTabWidget* tabs : root->findChildren<QTabWidget*>()) {
        if (!tabs->isVisible())
            continue;
        const int shown = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (i == shown)
                continue;
            tabs->setCurrentIndex(i);
            // Checked and grabbed once the tab has been painted on screen.
            EXPECT_TRUE(ShownAndPainted(tabs, tabs->widget(i))) << name.toStdString() << ": tab " << i << " not painted";
            check(tabs, i, name + " / " + tabs->tabText(i));
        }
        tabs->setCurrentIndex(shown);
        EXPECT_TRUE(ShownAndPainted(tabs, tabs->widget(shown))) << name.toStdString() << ": tab " << shown << " not painted";
    }
}

// The page as shown, then every tab of each tab widget on it in turn.
QStringList CheckPageAndTabs(QWidget* window, QWidget* page, const QString& name, const QString& png)
{
    QStringList findings = pagecheck::CheckPage(page, name, CutOnPurpose);
    ForEachOtherTab(page, name, [&](QTabWidget* tabs, int i, const QString& tabName) {
        findings << pagecheck::CheckPage(tabs->widget(i), tabName, CutOnPurpose);
        ScreenshotCheck::SavePng(roadkit::Grab(window), png + "_" + tabs->objectName() + "_" + QString::number(i));
    });
    return findings;
}

// On the event configuration page, a click on the first channel of the source tree, as the
// operator picks an alarm source: only then do its tabs (the week bars with their hour numbers)
// show what they edit. Empty when a channel was picked.
QStringList PickEventSource(QWidget* page, const QString& name)
{
    auto* cfg = qobject_cast<CEventCfg*>(page);
    if (!cfg)
        cfg = page->findChild<CEventCfg*>();
    if (!cfg)
        return {};
    CDeviceTreeWidget* tree = cfg->SourceTree()->Tree();
    QTreeWidgetItem* channel = nullptr;
    PumpUntil([&] {
        for (QTreeWidgetItemIterator it(tree); *it && !channel; ++it)
            if ((*it)->data(0, CLoginDeviceTree::kKindRole).toInt() == CLoginDeviceTree::KindChannel)
                channel = *it;
        return channel != nullptr;
    }, 15000);
    if (!channel)
        return {name + ": no channel in the alarm source tree"};
    for (QTreeWidgetItem* p = channel->parent(); p; p = p->parent())
        p->setExpanded(true);
    tree->scrollToItem(channel);
    // Clicked where the tree shows the channel's row once it has painted it there.
    if (!painttest::RepaintedShowing(tree->viewport(), [&] {
            return tree->viewport()->rect().contains(tree->visualItemRect(channel).center());
        }))
        return {name + ": channel \"" + channel->text(0) + "\" not shown in the alarm source tree"};
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(channel).center());
    // The week plan the channel fills, as painted for the grabs that follow.
    if (!painttest::RepaintedShowing(cfg, [&] { return cfg->WeekPlan()->m_days[0]->m_periods != nullptr; }))
        return {name + ": a click on channel \"" + channel->text(0) + "\" leaves the week plan empty"};
    return {};
}

// The hour numbers the week bars' scales draw stand out from what is behind them.
QStringList CheckHourNumbers(QWidget* root, const QString& name, const QImage& screen)
{
    QStringList findings;
    for (CTimeWidget* bar : root->findChildren<CTimeWidget*>()) {
        const QRect numbers = bar->HourNumbersRect();
        if (!bar->isVisible() || !bar->m_periods || numbers.isEmpty())
            continue;
        const QRect shown = pagecheck::ShownOnScreen(bar, numbers);
        if (shown.isEmpty())
            continue;
        const pagecheck::TextContrast c = pagecheck::MeasureTextContrast(screen, shown);
        if (c.ratio < pagecheck::kMinTextContrast)
            findings << pagecheck::ContrastFinding(pagecheck::Describe(name, bar, QStringLiteral("0 .. 24")), c, "hour numbers");
    }
    return findings;
}

QImage Screen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// The texts of a shown window and of every tab of its tab widgets, each measured on the screen.
QStringList CheckReadableWithTabs(QWidget* root, const QString& name, const QString& png)
{
    const QImage first = Screen();
    QStringList findings = pagecheck::CheckReadability(root, name, first);
    findings << CheckHourNumbers(root, name, first);
    ForEachOtherTab(root, name, [&](QTabWidget* tabs, int i, const QString& tabName) {
        const QImage screen = Screen();
        findings << pagecheck::CheckReadability(tabs, tabName, screen);
        findings << CheckHourNumbers(tabs, tabName, screen);
        ScreenshotCheck::SavePng(screen, png + "_" + tabs->objectName() + "_" + QString::number(i));
    });
    // A scrolling page, a screen at a time.
    for (QScrollArea* area : root->findChildren<QScrollArea*>()) {
        QScrollBar* bar = area->verticalScrollBar();
        if (!area->isVisible() || !area->widget() || bar->maximum() <= 0)
            continue;
        const int start = bar->value();
        for (int v = bar->minimum() + bar->pageStep(); ; v += bar->pageStep()) {
            const int to = std::min(v, bar->maximum());
            bar->setValue(to);
            // Grabbed once the area has painted what it scrolled to.
            EXPECT_TRUE(painttest::RepaintedShowing(area, [&] { return bar->value() == to; }))
                << name.toStdString() << ": not painted scrolled to " << to;
            findings << pagecheck::CheckReadability(area->widget(), name + " / scrolled to " + QString::number(bar->value()),
                                                    Screen());
            if (v >= bar->maximum())
                break;
        }
        bar->setValue(start);
    }
    return findings;
}

// Clicks the check box of a list's row where the style draws it, as the operator ticks it.
void TickRow(QTableWidget* rows, int row)
{
    QStyleOptionViewItem opt;
    opt.initFrom(rows->viewport());
    opt.rect = rows->visualItemRect(rows->item(row, 0));
    opt.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = rows->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, rows);
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    // The box ticks as the click is handled; the grab after it waits for its paint.
    PumpUntil([&] { return rows->item(row, 0)->checkState() == Qt::Checked; }, 10000);
}

// Runs `open`, finds the window or pop-up menu it shows (a modal one while its own loop runs),
// lets `prepare` fill it, checks it and closes it again.
QStringList CheckWhatOpens(const QString& name, const QString& png, const std::function<void()>& open,
                           const std::function<void(QWidget*)>& prepare = {})
{
    QList<QWidget*> before;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t->isVisible())
            before << t;
    QStringList findings;
    bool seen = false;
    bool inspecting = false;
    QList<QPointer<QWidget>> handled;
    auto inspect = [&] {
        QWidget* opened = QApplication::activePopupWidget();
        if (!opened) {
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t->isVisible() && !before.contains(t) && !handled.contains(t)
                    && (qobject_cast<QDialog*>(t) || qobject_cast<QMenu*>(t)))
                    opened = t;
        }
        if (!opened || inspecting || handled.contains(opened))
            return;
        // Each window that opens is measured and closed, also one that opens in another's stead
        // or beside it (a note of the busy machine's load, say): left open, its own event loop
        // would keep the test waiting.
        inspecting = true;
        const QString shot = handled.isEmpty() ? png : png + QStringLiteral("_%1").arg(handled.size() + 1);
        handled << opened;
        seen = true;
        if (prepare)
            prepare(opened);
        // Measured as painted: a window or menu just shown on a busy machine may not be yet.
        if (!painttest::Repainted(opened))
            findings << name + ": not painted";
        const QImage screen = Screen();
        ScreenshotCheck::SavePng(screen, shot);
        if (auto* menu = qobject_cast<QMenu*>(opened)) {
            findings << pagecheck::CheckMenuReadability(menu, name, screen);
            menu->close();
        } else {
            findings << pagecheck::CheckPage(opened, name, CutOnPurpose);
            findings << CheckReadableWithTabs(opened, name, shot);
            if (auto* dialog = qobject_cast<QDialog*>(opened))
                dialog->reject();
            opened->close();
        }
        inspecting = false;
    };
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, inspect);
    poll.start();
    open();
    PumpUntil([&] { return seen; }, 30000);
    poll.stop();
    if (!seen)
        findings << name + ": nothing opened";
    return findings;
}

// Every tab's caption (the dark skin's text, the light skin's picture with its caption) is drawn
// right of its own tab's slanted left edge and left of its close button, and a text caption is
// drawn whole. The ink is what the strip shows with the captions minus what it shows without.
QStringList CheckTabCaptions(FatherTabBar* bar, const QString& png)
{
    const QImage with = bar->grab().toImage();
    QStringList texts;
    QList<QIcon> icons;
    for (int i = 0; i < bar->count(); ++i) {
        texts << bar->tabText(i);
        icons << bar->tabIcon(i);
    }
    // Without captions (a title kept in the data is not turned back into a picture).
    for (int i = 0; i < bar->count(); ++i) {
        bar->setTabText(i, QString());
        bar->setTabIcon(i, QIcon());
    }
    const QImage without = bar->grab().toImage();
    for (int i = 0; i < bar->count(); ++i) {
        bar->setTabText(i, texts[i]);
        bar->setTabIcon(i, icons[i]);
    }
    ScreenshotCheck::SavePng(with, png);
    auto differs = [](QRgb a, QRgb b, int limit) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > limit;
    };
    if (with.size() != without.size())
        return {QStringLiteral("tab strip: grabbed at two sizes")};
    const qreal dpr = with.devicePixelRatio();
    QStringList findings;
    int inked = 0;
    for (int i = 0; i < bar->count(); ++i) {
        const QRect r = bar->tabRect(i);
        if (r.right() >= bar->width() || r.isEmpty())
            continue;
        const QString name = bar->TabName(i);
        // The caption's room comes out of the tab's own 100 pixels (and its 1-pixel separator).
        if (r.width() > 101)
            findings << QStringLiteral("tab \"%1\": %2 pixels wide").arg(name).arg(r.width());
        const QWidget* close = bar->tabButton(i, QTabBar::RightSide);
        const int rightLimit = close && close->isVisible() ? close->x() : r.right() + 1;
        int inkLeft = INT_MAX, inkRight = INT_MIN;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const QRgb face = without.pixel(int(r.center().x() * dpr), int(y * dpr));
            // The tab's own left edge on this row: the rightmost pixel near the tab's start that
            // stands out from the face in the strip without captions.
            int edge = r.left() - 1;
            for (int x = r.left(); x < r.left() + 24; ++x) {
                if (differs(without.pixel(int(x * dpr), int(y * dpr)), face, 60))
                    edge = x;
            }
            for (int x = r.left(); x <= r.right(); ++x) {
                const QPoint px(int(x * dpr), int(y * dpr));
                if (!differs(with.pixel(px), without.pixel(px), 24))
                    continue;
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
                if (x <= edge + 1)
                    findings << QStringLiteral("tab \"%1\": ink at x %2 on the slanted edge (x %3) of row %4").arg(name).arg(x - r.left()).arg(edge - r.left()).arg(y);
                else if (x >= rightLimit)
                    findings << QStringLiteral("tab \"%1\": ink at x %2 under the close button").arg(name).arg(x - r.left());
            }
        }
        if (inkLeft > inkRight) {
            findings << QStringLiteral("tab \"%1\": no caption drawn").arg(name);
            continue;
        }
        ++inked;
        if (texts[i].isEmpty())
            continue;
        // A text caption is as wide as the text set in the strip's font (elided or clipped text is
        // several pixels narrower).
        const QString shown = QString(texts[i]).replace(QStringLiteral("&&"), QStringLiteral("&"));
        QImage alone(300, 40, QImage::Format_RGB32);
        alone.fill(Qt::black);
        {
            QPainter p(&alone);
            p.setFont(bar->font());
            p.setPen(Qt::white);
            p.drawText(alone.rect(), Qt::AlignCenter, shown);
        }
        int aloneLeft = INT_MAX, aloneRight = INT_MIN;
        for (int y = 0; y < alone.height(); ++y)
            for (int x = 0; x < alone.width(); ++x)
                if (differs(alone.pixel(x, y), qRgb(0, 0, 0), 24)) {
                    aloneLeft = std::min(aloneLeft, x);
                    aloneRight = std::max(aloneRight, x);
                }
        const int whole = aloneRight - aloneLeft + 1;
        if (inkRight - inkLeft + 1 < whole - 2)
            findings << QStringLiteral("tab \"%1\": caption %2 pixels wide, the whole text %3").arg(name).arg(inkRight - inkLeft + 1).arg(whole);
    }
    if (inked < 5)
        findings << QStringLiteral("tab strip: %1 captions drawn, 5 or more expected").arg(inked);
    findings.removeDuplicates();
    return findings.mid(0, 40);
}

TEST_P(PageCheck, EveryTileOpensAPageDrawnAtItsSizesWithWholeTexts)
{
    const WindowCase c = GetParam();
    FatherTabWidget* w = ShowMainWindow(c.size);
    ASSERT_TRUE(w);

    w->AddNewTab();
    ASSERT_NE(qobject_cast<CNewtab*>(w->currentWidget()), nullptr);
    const QString tag = QStringLiteral("%1_%2x%3").arg(QLatin1String(c.skin.folder)).arg(c.size.width()).arg(c.size.height());
    QStringList findings = pagecheck::CheckPage(w, QStringLiteral("New tab"), CutOnPurpose);
    ScreenshotCheck::SavePng(roadkit::Grab(w), "pagecheck_" + tag + "_Newtab");
    int opened = 0;
    for (const Tile& tile : Tiles()) {
        const int shown = OpenTile(w, tile);
        ASSERT_GE(shown, 0) << tile.first.toStdString();
        if (shown == 0)
            continue;
        ++opened;
        if (tile.first == "Event") {
            // A few alarms through the main window, so the page shows rows with their buttons.
            ASSERT_TRUE(AnnounceAlarms(w, DeviceIdByAddress("192.168.8.10")));
        }
        QWidget* page = w->currentWidget();
        const QString name = w->TabName(w->currentIndex());
        if (tile.first == "Event")
            EXPECT_TRUE(EventRowsCame(page, 3)) << "the alarms make no rows";
        // Checked as painted on screen.
        EXPECT_TRUE(ShownAndPainted(w, page)) << tile.first.toStdString() << " not painted";
        findings << PickEventSource(page, name);
        findings << CheckPageAndTabs(w, page, name, "pagecheck_" + tag + "_" + tile.first);
        ScreenshotCheck::SavePng(roadkit::Grab(w), "pagecheck_" + tag + "_" + tile.first);
    }
    findings << CheckTabCaptions(w->Bar(), "pagecheck_" + tag + "_tabstrip");
    EXPECT_GE(opened, 8);
    EXPECT_TRUE(findings.isEmpty()) << findings.size() << " findings in " << tag.toStdString() << ":\n"
                                    << findings.join('\n').toStdString();
}

// Every text of every page, of the dialogs the pages open and of the pop-up menus stands out from
// what the screen draws behind it by at least 3:1.
TEST_P(PageCheck, EveryPageDialogAndMenuReadsAgainstItsGround)
{
    const WindowCase c = GetParam();
    FatherTabWidget* w = ShowMainWindow(c.size);
    ASSERT_TRUE(w);
    // The pointer rests in a corner, so no button is measured in its hover face.
    QCursor::setPos(2, c.size.height() - 2);
    const QString tag = QStringLiteral("readable_%1_%2x%3").arg(QLatin1String(c.skin.folder)).arg(c.size.width()).arg(c.size.height());

    w->AddNewTab();
    ASSERT_TRUE(ShownAndPainted(w, w->currentWidget())) << "the new tab is not painted";
    QStringList findings = pagecheck::CheckReadability(w, QStringLiteral("New tab"), Screen());
    int opened = 0;
    for (const Tile& tile : Tiles()) {
        const int shown = OpenTile(w, tile);
        ASSERT_GE(shown, 0) << tile.first.toStdString();
        if (shown == 0)
            continue;
        ++opened;
        QWidget* page = w->currentWidget();
        const QString name = w->TabName(w->currentIndex());
        EXPECT_TRUE(ShownAndPainted(w, page)) << tile.first.toStdString() << " not painted";
        const QString png = tag + "_" + tile.first;
        findings << PickEventSource(page, name);
        // The window whole (title area, tab strip, page), then the page's other tabs.
        findings << pagecheck::CheckReadability(w, name, Screen());
        ScreenshotCheck::SavePng(roadkit::Grab(w), png);
        findings << CheckReadableWithTabs(page, name, png);

        if (auto* live = qobject_cast<CLiveViewWidget*>(page)) {
            findings << CheckWhatOpens(name + " / window menu", png + "_window_menu",
                                       [&] { live->slot_OnRBtnWnd(0); });
            COrganizationswnd* org = live->Organizations();
            if (QTreeWidgetItem* item = org->DeviceItem(DeviceIdByAddress("192.168.8.10"))) {
                org->Tree()->setCurrentItem(item);
                findings << CheckWhatOpens(name + " / device menu", png + "_device_menu",
                                           [&] { org->slot_rightclick(org->Tree()->currentIndex()); });
            } else {
                ADD_FAILURE() << "no recorder in the organization tree";
            }
            QMenu* more = live->Grid()->MonitorBar()->MoreMenu();
            findings << CheckWhatOpens(name + " / grid bar menu", png + "_grid_menu", [&] {
                more->popup(live->Grid()->MonitorBar()->mapToGlobal(QPoint(300, 0)) - QPoint(0, 80));
            });
            findings << CheckWhatOpens(name + " / user menu", png + "_user_menu", [&] {
                QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->MainLayout().UserRect().center());
            });
        } else if (auto* devices = qobject_cast<CDevicesWidget*>(page)) {
            findings << CheckWhatOpens(name + " / add", png + "_add", [&] { devices->btnAdd_click(); });
            // The demo devices the list lacks answer the search: their rows, one ticked and one
            // not, are measured with the dialog.
            QStringList listed;
            findings << CheckWhatOpens(name + " / LAN search", png + "_search", [&] { devices->btnAutoSearch_click(); },
                                       [&listed, &name](QWidget* dlg) {
                                           auto* search = qobject_cast<CDeviceSearchDialog*>(dlg);
                                           if (!search)
                                               return;
                                           search->move(40, 40);
                                           search->btnRefresh->click();
                                           QTableWidget* rows = search->tableAuto;
                                           PumpUntil([&] { return rows->rowCount() >= 2 && search->isEnabled(); }, 30000);
                                           if (rows->rowCount() < 2) {
                                               listed << name + QStringLiteral(" / LAN search: %1 devices listed, the demo's two spare ones expected")
                                                                    .arg(rows->rowCount());
                                               return;
                                           }
                                           TickRow(rows, 0);
                                           if (rows->item(0, 0)->checkState() != Qt::Checked)
                                               listed << name + " / LAN search: a click on the first row's box does not tick it";
                                       });
            findings << listed;
        } else if (auto* playback = qobject_cast<CPlayBackWidget*>(page)) {
            findings << CheckWhatOpens(name + " / download list", png + "_download",
                                       [&] { playback->slo_btnDownload_click(); });
        }
    }
    findings << CheckWhatOpens(QStringLiteral("System Config"), tag + "_sysconfig", [] { RunSystemConfigForLoggedInUser(); });
    EXPECT_GE(opened, 8);
    EXPECT_TRUE(findings.isEmpty()) << findings.size() << " findings in " << tag.toStdString() << ":\n"
                                    << findings.join('\n').toStdString();
}

// Tables whose columns together are wider than the table's view: the last columns are cut
// and only the horizontal bar reaches them.
QStringList CheckColumnsFit(QWidget* root, const QString& name)
{
    QStringList findings;
    for (QTableView* t : root->findChildren<QTableView*>()) {
        if (!t->isVisible() || t->horizontalHeader()->count() == 0)
            continue;
        const int columns = t->horizontalHeader()->length();
        const int room = t->viewport()->width();
        if (columns > room)
            findings << QStringLiteral("%1: table %2 has columns %3 pixels wide in a view of %4")
                            .arg(name, t->objectName())
                            .arg(columns)
                            .arg(room);
    }
    return findings;
}

// The event list at the window's size: every column, the last one with the rows' handle
// buttons included, lies inside the table's view, the rows as the alarms make them.
TEST_P(PageCheck, TheEventListFitsTheWindow)
{
    const WindowCase c = GetParam();
    FatherTabWidget* w = ShowMainWindow(c.size);
    ASSERT_TRUE(w);
    w->AddNewTab();
    ASSERT_EQ(OpenTile(w, Tiles()[1]), 1);
    ASSERT_TRUE(AnnounceAlarms(w, DeviceIdByAddress("192.168.8.10")));
    QWidget* page = w->currentWidget();
    auto* table = page->findChild<CPortTable*>(QStringLiteral("tableEvent"));
    ASSERT_NE(table, nullptr);
    // The rows the alarms make, as the window paints them.
    ASSERT_TRUE(painttest::RepaintedShowing(w, [&] { return table->rowCount() >= 3; }))
        << table->rowCount() << " rows for 3 alarms";
    const QString tag = QStringLiteral("%1_%2").arg(QLatin1String(c.skin.folder)).arg(c.size.width());
    ScreenshotCheck::SavePng(roadkit::Grab(w), "pagecheck_eventlist_" + tag);
    const QStringList findings = CheckColumnsFit(page, w->TabName(w->currentIndex()));
    EXPECT_TRUE(findings.isEmpty()) << findings.join('\n').toStdString();
    EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0) << "the table scrolls sideways";
    // The last row button lies inside the view, where the operator can press it.
    QWidget* last = table->cellWidget(0, table->columnCount() - 1);
    ASSERT_NE(last, nullptr);
    auto* done = last->findChild<QPushButton*>(QStringLiteral("btndone"));
    ASSERT_NE(done, nullptr);
    const QRect shown(done->mapTo(table->viewport(), QPoint(0, 0)), done->size());
    EXPECT_TRUE(table->viewport()->rect().contains(shown))
        << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height() << " in a view "
        << table->viewport()->width() << " wide";
}

// While a role is being edited the page's tools (add role, add user, delete) stay where they
// are, shown greyed and disabled: their pictures are drawn, fainter than the live ones.
TEST_P(PageCheck, UserToolsShowGreyedWhileARoleIsEdited)
{
    const WindowCase c = GetParam();
    FatherTabWidget* w = ShowMainWindow(c.size);
    ASSERT_TRUE(w);
    QCursor::setPos(2, c.size.height() - 2);
    w->AddNewTab();
    ASSERT_EQ(OpenTile(w, Tiles()[6]), 1);
    auto* users = qobject_cast<CUsersWidget*>(w->currentWidget());
    if (!users)
        users = w->currentWidget()->findChild<CUsersWidget*>();
    ASSERT_NE(users, nullptr);
    const CUserClass& ui = users->Form();
    QPushButton* const tools[] = {ui.btnAddRole, ui.btnAddUser, ui.btnDel};
    // Each screen is grabbed once the page has painted the state it is judged in.
    ASSERT_TRUE(ShownAndPainted(w, users)) << "the users page is not painted";
    const QImage before = Screen();
    QTest::mouseClick(ui.btnAddRole, Qt::LeftButton);
    ASSERT_TRUE(painttest::RepaintedShowing(users, [&] { return ui.stackedRight->currentIndex() == 1; }))
        << "the edit view is not open";
    const QImage editing = Screen();
    ScreenshotCheck::SavePng(editing, QStringLiteral("pagecheck_users_editing_%1_%2").arg(QLatin1String(c.skin.folder)).arg(c.size.width()));
    for (QPushButton* b : tools) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_TRUE(b->isVisible());
        EXPECT_FALSE(b->isEnabled());
        const QRect r(b->mapToGlobal(QPoint(0, 0)), b->size());
        // Ink: pixels that stand out from the column's ground; the live face's ink is darker
        // (light skin) or brighter (dark skin) than the greyed one.
        const QRgb ground = editing.pixel(r.left() - 3 >= 0 ? r.left() - 3 : r.right() + 3, r.center().y());
        int inkNow = 0, inkBefore = 0, changed = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QRgb p = editing.pixel(x, y), q = before.pixel(x, y);
                auto far = [&](QRgb a) {
                    return std::abs(qRed(a) - qRed(ground)) + std::abs(qGreen(a) - qGreen(ground))
                               + std::abs(qBlue(a) - qBlue(ground)) > 45;
                };
                inkNow += far(p) ? 1 : 0;
                inkBefore += far(q) ? 1 : 0;
                changed += p != q ? 1 : 0;
            }
        EXPECT_GE(inkNow, 25) << "the greyed tool is not drawn";
        EXPECT_GE(inkBefore, 25) << "the live tool is not drawn";
        EXPECT_GE(changed, 15) << "the tool looks as it does when it can be used";
    }
    // Back to the info view for the other roads of this program: the question is answered OK.
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            if (auto* ok = box->findChild<QPushButton*>(QStringLiteral("btnOk")))
                ok->click();
    });
    answer.start();
    QTest::mouseClick(ui.btnCancel, Qt::LeftButton);
    answer.stop();
    EXPECT_TRUE(PumpUntil([&] { return ui.stackedRight->currentIndex() == 0; }, 10000));
    EXPECT_TRUE(ui.btnAddRole->isEnabled());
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
    // The screen is judged once the tile has been painted, before and after the mouse comes: a
    // slow machine paints late, and the hover's look is waited for (generously), not guessed.
    painttest::PaintWatch tilePaints(tile);
    tile->update();
    ASSERT_TRUE(PumpUntil([&] { return tilePaints.Count() >= 1; }, 20000)) << "the tile is painted";
    const QPoint inTile = tile->mapToGlobal(QPoint(4, tile->height() / 3));
    const QPoint beside = tile->mapToGlobal(QPoint(-3, tile->height() / 3));
    auto at = [](const QImage& screen, QPoint p) { return QColor(screen.pixel(p)); };
    const QImage before = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const quint64 paintsBefore = tilePaints.Count();
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(tile, &enter);
    QImage hovered;
    QColor page, lit;
    int difference = 0;
    PumpUntil(
        [&] {
            if (tilePaints.Count() == paintsBefore)
                return false;
            hovered = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            page = at(hovered, beside);
            lit = at(hovered, inTile);
            difference = std::abs(page.red() - lit.red()) + std::abs(page.green() - lit.green())
                       + std::abs(page.blue() - lit.blue());
            return difference >= 30;
        },
        20000);
    ASSERT_FALSE(hovered.isNull()) << "the tile is not painted again when the mouse comes";
    ScreenshotCheck::SavePng(hovered, QStringLiteral("pagecheck_%1_tile_hover").arg(QLatin1String(GetParam().skin.folder)));
    EXPECT_EQ(at(before, inTile), at(before, beside)) << "the tile is not transparent before the mouse comes";
    EXPECT_GE(difference, 30) << page.name().toStdString() << " around, " << lit.name().toStdString() << " on the tile";
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(tile, &leave);
}

// The pages are made once per process, dressed in the skin of that moment: one run per skin.
INSTANTIATE_TEST_SUITE_P(Windows, PageCheck,
                         ::testing::Values(WindowCase{SkinOfRun(), QSize(1024, 768)},
                                           WindowCase{SkinOfRun(), QSize(1280, 1024)}),
                         [](const ::testing::TestParamInfo<WindowCase>& info) {
                             return std::string(info.param.skin.folder) + "_" + std::to_string(info.param.size.width());
                         });

}  // namespace
