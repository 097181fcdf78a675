// The playback tab of the real main window on screen, in-process over the logic layer, NorvSDK and
// the demo devices (a copy of the demo organization): the demo NVR's two channels are searched
// for today and both play by time from 09:00 on the ruler. The screen is saved under
// build/screenshots and checked: the result rows, the ruler band in the record types' colours
// over the recorded spans (grey elsewhere), and decoded pictures in both playing windows.

#include "PlaybackRoad.h"
#include "ScreenshotCheck.h"

#include <QGuiApplication>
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
};

TEST_F(PlaybackOnScreen, SearchTodayAndPlayTwoChannelsByTime)
{
    SearchTwoChannels();
    if (HasFatalFailure())
        return;

    // Both channels by time from about 09:00, double-clicked on the ruler: four windows, the
    // first two playing.
    Activate(0);
    ASSERT_TRUE(DoubleClickRuler(9, 0).isValid()) << "the ruler shows";
    ASSERT_EQ(2, W(0)->m_nPlayState);
    ASSERT_EQ(2, W(1)->m_nPlayState);
    ASSERT_TRUE(PaintsMore(kFirstPort, 25) && PaintsMore(kFirstPort + 1, 25))
        << PaintedOn(kFirstPort) << " " << PaintedOn(kFirstPort + 1);

    // The results over the idle fourth window, the ruler showing window 0's day.
    Activate(0);
    m_page->slot_ShowSearchResult();
    CSeachResultsDialog* results = m_page->ResultsDialog();
    auto* idle = static_cast<QWidget*>(m_page->Grid()->GetHWND(3));
    ASSERT_NE(nullptr, idle);
    results->setGeometry(GlobalRect(idle));
    PumpUntil([] { return false; }, 1500);

    // The playing windows' native pictures lie over their cells (not at the main window's corner).
    for (int wnd : {0, 1}) {
        auto* picture = static_cast<QWidget*>(m_page->Grid()->GetHWND(wnd));
        ASSERT_NE(nullptr, picture);
        QWidget* nativeParent = picture->nativeParentWidget();
        ASSERT_TRUE(picture->windowHandle() && nativeParent) << "window " << wnd;
        EXPECT_EQ(picture->mapTo(nativeParent, QPoint(0, 0)), picture->windowHandle()->position()) << "window " << wnd;
    }
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ASSERT_FALSE(ScreenshotCheck::SavePng(shot, "playback_page").isEmpty());

    // Decoded pictures in the two playing windows.
    for (int wnd : {0, 1}) {
        auto* target = static_cast<QWidget*>(m_page->Grid()->GetHWND(wnd));
        ASSERT_NE(nullptr, target);
        EXPECT_GT(ScreenshotCheck::DistinctColours(shot, GlobalRect(target)), 40) << "window " << wnd;
    }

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
    for (const auto& span : spans) {
        const QColor c = BandColour(shot, band, span.second);
        EXPECT_TRUE(Near(c, span.colour)) << "second " << span.second << ": " << c.name().toStdString();
    }

    // The result rows on screen: the first rows' texts and the rows' colours.
    ASSERT_TRUE(results->isVisible());
    QTableWidget* rows = results->Table();
    EXPECT_EQ("06:00:00---06:30:00", rows->item(0, 1)->text());
    const QRect firstRow = rows->visualItemRect(rows->item(0, 1));
    EXPECT_GT(ScreenshotCheck::DistinctColours(shot, QRect(rows->viewport()->mapToGlobal(firstRow.topLeft()),
                                                           firstRow.size())),
              2)
        << "the first row's text is painted";
}

}  // namespace
