// The playback tab of the real main window on screen, in-process over the logic layer, NorvSDK and
// the demo devices (a copy of the demo organization): the demo NVR's two channels are searched
// for today and both play by time from 09:00 on the ruler. The screen is saved under
// build/screenshots and checked: the result rows, the ruler band in the record types' colours
// over the recorded spans (grey elsewhere), and decoded pictures in both playing windows.

#include "PlaybackRoad.h"
#include "ScreenshotCheck.h"
#include "XInput.h"
#include "PaintWatch.h"

#include <QApplication>
#include <QDirIterator>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

using namespace pbroad;

namespace {

QRect GlobalRect(const QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// The colour of the screen at the middle of the band's column for that second of the day.
QColor BandColour(const QImage& shot, const QWidget* band, int second)
{
    const QRect r = GlobalRect(band);
    const int x = r.left() + static_cast<int>(static_cast<int64_t>(second) * r.width() / 86400);
    return shot.pixelColor(x, r.top() + r.height() / 2);
}

bool Near(const QColor& a, uint32_t rgb)
{
    const QColor b = QColor::fromRgb(rgb);
    return std::abs(a.red() - b.red()) < 30 && std::abs(a.green() - b.green()) < 30
           && std::abs(a.blue() - b.blue()) < 30;
}

class PlaybackOnScreen : public PlaybackRoad
{
protected:
    // Both channels searched and played by time from about 09:00, double-clicked on the ruler:
    // four windows, the first two playing pictures.
    void PlayBothFromNine()
    {
        SearchTwoChannels();
        if (HasFatalFailure())
            return;
        Activate(0);
        ASSERT_TRUE(DoubleClickRuler(9, 0).isValid()) << "the ruler shows";
        ASSERT_EQ(2, W(0)->m_nPlayState);
        ASSERT_EQ(2, W(1)->m_nPlayState);
        ASSERT_TRUE(PaintsMore(kFirstPort, 25) && PaintsMore(kFirstPort + 1, 25))
            << PaintedOn(kFirstPort) << " " << PaintedOn(kFirstPort + 1);
    }
};

TEST_F(PlaybackOnScreen, SearchTodayAndPlayTwoChannelsByTime)
{
    PlayBothFromNine();
    if (HasFatalFailure())
        return;

    // The results over the idle fourth window, the ruler showing window 0's day.
    Activate(0);
    m_page->slot_ShowSearchResult();
    CSeachResultsDialog* results = m_page->ResultsDialog();
    auto* idle = static_cast<QWidget*>(m_page->Grid()->GetHWND(3));
    ASSERT_NE(nullptr, idle);
    results->setGeometry(GlobalRect(idle));
    const QWidget* band = RulerBand();
    ASSERT_NE(nullptr, band);
    // Channel 0: timed runs 06:00-12:00, alarm runs of ten minutes every quarter from 13:00.
    const struct {
        int second;
        uint32_t colour;
    } spans[] = {
        {3 * 3600, CPlaybackHandle::kNoRecord},
        {7 * 3600, CPlaybackHandle::RecordColour(3)},
        {11 * 3600 + 1800, CPlaybackHandle::RecordColour(3)},
        {13 * 3600 + 300, CPlaybackHandle::RecordColour(1)},
        {13 * 3600 + 15 * 60 + 300, CPlaybackHandle::RecordColour(1)},
        {20 * 3600, CPlaybackHandle::kNoRecord},
    };
    QTableWidget* rows = results->Table();
    auto firstRowOnScreen = [&] {
        const QRect firstRow = rows->visualItemRect(rows->item(0, 1));
        return QRect(rows->viewport()->mapToGlobal(firstRow.topLeft()), firstRow.size());
    };
    auto pictureIn = [&](const QImage& shot, int wnd) {
        return ScreenshotCheck::DistinctColours(shot, GlobalRect(static_cast<QWidget*>(m_page->Grid()->GetHWND(wnd))));
    };
    // The screen is judged once it shows the moved results, the band and both pictures (a busy
    // machine paints them late); the checks below tell what is missing when it never does.
    QImage shot;
    PumpUntil(
        [&] {
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            for (const auto& span : spans)
                if (!Near(BandColour(shot, band, span.second), span.colour))
                    return false;
            return pictureIn(shot, 0) > 40 && pictureIn(shot, 1) > 40
                   && ScreenshotCheck::DistinctColours(shot, firstRowOnScreen()) > 2;
        },
        30000);

    // The playing windows' native pictures lie over their cells (not at the main window's corner).
    for (int wnd : {0, 1}) {
        auto* picture = static_cast<QWidget*>(m_page->Grid()->GetHWND(wnd));
        ASSERT_NE(nullptr, picture);
        QWidget* nativeParent = picture->nativeParentWidget();
        ASSERT_TRUE(picture->windowHandle() && nativeParent) << "window " << wnd;
        EXPECT_EQ(picture->mapTo(nativeParent, QPoint(0, 0)), picture->windowHandle()->position()) << "window " << wnd;
    }
    ASSERT_FALSE(ScreenshotCheck::SavePng(shot, "playback_page").isEmpty());

    // Decoded pictures in the two playing windows.
    for (int wnd : {0, 1})
        EXPECT_GT(pictureIn(shot, wnd), 40) << "window " << wnd;

    for (const auto& span : spans) {
        const QColor c = BandColour(shot, band, span.second);
        EXPECT_TRUE(Near(c, span.colour)) << "second " << span.second << ": " << c.name().toStdString();
    }

    // The result rows on screen: the first rows' texts and the rows' colours.
    ASSERT_TRUE(results->isVisible());
    EXPECT_EQ("06:00:00---06:30:00", rows->item(0, 1)->text());
    EXPECT_GT(ScreenshotCheck::DistinctColours(shot, firstRowOnScreen()), 2) << "the first row's text is painted";
}


// The floating title of a playing window pressed as a user presses it, through the X server's
// pointer: the picture label under the title has a native window of its own, which the server
// hands every press on the title. Snapshot writes a picture that opens, zoom turns region zoom on
// and off (also from the window's menu, right-clicked and chosen with the pointer), and close
// stops the window: its pixels stand still.
TEST_F(PlaybackOnScreen, TheTitleOfAPlayingWindowAnswersTheServersPointer)
{
    ASSERT_TRUE(xinput::Available()) << "XTest on the test's display";
    PlayBothFromNine();
    if (HasFatalFailure())
        return;
    m_page->ResultsDialog()->hide();

    CVistrel* grid = m_page->Grid();
    // Window 0, the top-left one: the main window's clock lies over the top-right one.
    const int wnd = 0;
    auto* label = static_cast<QWidget*>(grid->GetHWND(wnd));
    ASSERT_NE(nullptr, label);
    ASSERT_NE(label->internalWinId(), 0u) << "the picture label has a native window of its own";
    const QRect labelOnScreen = GlobalRect(label);
    QWidget* inner = grid->findChild<QWidget*>(QStringLiteral("TitleWidget"));
    ASSERT_NE(nullptr, inner);
    QWidget* title = inner->parentWidget();
    auto pointAtWindow = [&] {
        // From outside the main window onto the picture, as a user's pointer comes.
        return xinput::MoveTo(QPoint(1279, 1023)) && xinput::MoveTo(labelOnScreen.center())
               && PumpUntil([&] { return grid->TitleWindow() == wnd && title->isVisible(); }, 5000);
    };
    ASSERT_TRUE(pointAtWindow()) << "the title comes over the window under the pointer; titled window "
                                 << grid->TitleWindow() << ", title shown " << title->isVisible()
                                 << ", window draws itself " << grid->UpdateEnable(wnd) << ", under the pointer "
                                 << (QApplication::widgetAt(labelOnScreen.center())
                                         ? QApplication::widgetAt(labelOnScreen.center())->metaObject()->className()
                                         : "nothing");
    painttest::Repainted(title, 20000);   // the picture of the title once it painted
    ScreenshotCheck::SavePng(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), "playback_title");
    auto button = [&](const char* name) {
        auto* b = inner->findChild<QPushButton*>(QString::fromLatin1(name));
        EXPECT_TRUE(b && b->isVisible()) << name;
        if (b)
            EXPECT_TRUE(labelOnScreen.contains(GlobalRect(b))) << name << " lies over the picture label";
        return b;
    };
    auto pictures = [&] {
        int n = 0;
        QDirIterator it(PictureFolder(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QImage img;
            n += img.load(it.next()) && img.width() > 0 ? 1 : 0;
        }
        return n;
    };

    QPushButton* snapshot = button("btnsnapshot");
    ASSERT_NE(nullptr, snapshot);
    const int before = pictures();
    ASSERT_TRUE(xinput::Click(GlobalRect(snapshot).center()));
    EXPECT_TRUE(PumpUntil([&] { return pictures() > before; }, 15000))
        << "a snapshot in " << PictureFolder().toStdString();

    QPushButton* zoom = button("btnZoomIn");
    ASSERT_NE(nullptr, zoom);
    ASSERT_TRUE(pointAtWindow());
    ASSERT_TRUE(xinput::Click(GlobalRect(zoom).center()));
    EXPECT_TRUE(PumpUntil([&] { return W(wnd)->m_nMouseFunc == 2; }, 5000)) << "region zoom on";
    EXPECT_TRUE(zoom->isChecked());
    ASSERT_TRUE(xinput::Click(GlobalRect(zoom).center()));
    EXPECT_TRUE(PumpUntil([&] { return W(wnd)->m_nMouseFunc != 2; }, 5000)) << "region zoom off";
    EXPECT_FALSE(zoom->isChecked());

    // The window's menu: Region enlarge, right-clicked on the picture and chosen with the pointer.
    auto enlarge = [](QMenu* menu) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->data().isValid() && a->data().toInt() == 3)
                return a;
        return nullptr;
    };
    EXPECT_TRUE(xinput::ChooseFromMenu(labelOnScreen.center(), enlarge)) << "Region enlarge chosen";
    EXPECT_TRUE(PumpUntil([&] { return W(wnd)->m_nMouseFunc == 2; }, 5000)) << "region zoom on from the menu";
    EXPECT_TRUE(xinput::ChooseFromMenu(labelOnScreen.center(), enlarge)) << "Region enlarge chosen again";
    EXPECT_TRUE(PumpUntil([&] { return W(wnd)->m_nMouseFunc != 2; }, 5000)) << "region zoom off from the menu";

    // Close: the window stops, and its pixels with it (below the title): still while the other
    // window paints 15 pictures, as many as the closed one would have painted meanwhile.
    ASSERT_TRUE(pointAtWindow());
    QPushButton* close = button("btnclose");
    ASSERT_NE(nullptr, close);
    ASSERT_TRUE(xinput::Click(GlobalRect(close).center()));
    EXPECT_TRUE(PumpUntil([&] { return W(wnd)->m_nPlayState == 0; }, 15000)) << "the window closed";
    EXPECT_EQ(2, W(1)->m_nPlayState) << "the other window plays on";
    const QRect below = labelOnScreen.adjusted(2, 24, -2, -2);
    auto grab = [] {
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    };
    QImage a;
    QImage b;
    EXPECT_TRUE(PumpUntil(
        [&] {
            a = grab();
            if (!PaintsMore(kFirstPort + 1, 15))
                return false;
            b = grab();
            return roadkit::ChangedShare(a, b, below) == 0.0;
        },
        30000))
        << "the closed window's pixels stand still; changed share " << roadkit::ChangedShare(a, b, below);
    ScreenshotCheck::SavePng(b, "playback_title_closed");
}

}  // namespace
