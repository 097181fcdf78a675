// The picture label's own painting. Its own program: the empty-window picture is loaded once
// per process.
#include "VistrelTestTree.h"

#include "vistrel/QMyLabel.h"

// One label is grabbed in three states in turn: no text, text set, refresh off. Each grab paints
// the label at once, so no shown window or event loop is needed.
TEST(PictureLabel, PaintsTextOrEmptyWindowPicture)
{
    VistrelTree tree;
    tree.Picture("ResourcesWhite/LiveView/wndBackGround.png", QColor(0, 200, 0), QSize(16, 16));
    QMyLabel::LoadBackground(tree.Path("ResourcesWhite/LiveView/wndBackGround.png"));
    // The test creates no file at this path, so a second load that took effect would fail the null
    // check below.
    QMyLabel::LoadBackground(tree.Path("other.png"));  // only the first call counts
    ASSERT_FALSE(QMyLabel::Background().isNull());
    QMyLabel label;
    label.resize(80, 80);
    QImage shot = label.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(40, 40)), QColor(0, 200, 0));
    label.SetDisplayText("Alarm");
    shot = label.grab().toImage();
    bool red = false;
    bool green = false;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x)
        {
            const QColor c(shot.pixel(x, y));
            // The limits leave room for smoothed glyph edges, which blend the red.
            red |= c.red() > 200 && c.green() < 60;
            green |= c == QColor(0, 200, 0);
        }
    EXPECT_TRUE(red);
    EXPECT_FALSE(green) << "a text hides the empty-window picture";
    label.EnableRefresh(false);
    label.setAutoFillBackground(true);
    // Black differs from both the green picture and the red text, so leftover painting would show.
    QPalette pal = label.palette();
    pal.setColor(label.backgroundRole(), Qt::black);
    label.setPalette(pal);
    shot = label.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(40, 40)), QColor(Qt::black)) << "nothing of its own while refresh is off";
}

