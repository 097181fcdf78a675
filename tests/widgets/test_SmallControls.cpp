// Picture buttons, double-click controls, the launcher tile, the painted label and the
// check list.
#include "widgets/IconButton.h"
#include "widgets/MyLabel.h"
#include "widgets/MyListWidget.h"
#include "widgets/PictureToolButton.h"

#include "../core/QtTestApp.h"
#include "TestSource.h"
#include "WidgetTestSkin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Sends synthetic pointer and key events to the small controls and reads the outcome from icon
// pixels, rendered images, signal counts and combo text. The pictures are generated into temporary
// folders, so the expected colours are known exactly. The skin is global state: a test that
// depends on it calls UseSkin before it creates the control. The font and label colour checks call
// static functions with a style number instead.
const auto* g_smallControlsEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

// The position in this array is the frame number that IconFrame returns, so the four colours must
// stay different from each other.
const QRgb kFrameColours[4] = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200), qRgb(200, 200, 0)};

// A strip of four 16 x 16 frames, each one colour.
QString MakeStrip(const QTemporaryDir& dir)
{
    QImage img(64, 16, QImage::Format_RGB32);
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 16; ++y)
            img.setPixel(x, y, kFrameColours[x / 16]);
    // PNG is lossless, so the colours can be compared exactly after loading. The file goes when
    // the caller's QTemporaryDir does, so that object has to outlive the use of the path.
    const QString path = dir.filePath(QStringLiteral("strip.png"));
    img.save(path);
    return path;
}

// Samples the middle pixel of the icon and looks its colour up; -1 means that it matches none of
// the frames.
int IconFrame(const QPushButton& b)
{
    // pixmap() asks for the Normal mode by default, so the colours are not greyed even when the
    // button is disabled.
    const QImage img = b.icon().pixmap(16, 16).toImage();
    for (int i = 0; i < 4; ++i)
        if (img.pixel(8, 8) == kFrameColours[i])
            return i;
    return -1;
}

// sendEvent() delivers before it returns, so an event on the stack is enough and the caller can
// check the result at once.
void Send(QWidget* w, QEvent::Type type)
{
    QEvent e(type);
    QCoreApplication::sendEvent(w, &e);
}

TEST(IconButton, FramesFollowPointerAndSkin)
{
    QTemporaryDir dir;
    const QString strip = MakeStrip(dir);
    // The resting frame depends on the skin, 0 for dark and 3 for white, while hover is frame 1
    // and pressed is frame 2 under both.
    struct Case { SkinChoice skin; int rest; } cases[] = {{kDarkSkin, 0}, {kWhiteSkin, 3}};
    for (const Case& c : cases) {
        UseSkin(c.skin);
        CIconButton b;
        b.resize(40, 30);
        b.SetIconName(strip);
        EXPECT_EQ(IconFrame(b), c.rest) << c.skin.folder;
        Send(&b, QEvent::Enter);
        EXPECT_EQ(IconFrame(b), 1);
        QTest::mousePress(&b, Qt::LeftButton);
        EXPECT_EQ(IconFrame(b), 2);
        QTest::mouseRelease(&b, Qt::LeftButton);
        EXPECT_EQ(IconFrame(b), 1);
        Send(&b, QEvent::Leave);
        EXPECT_EQ(IconFrame(b), c.rest);

        // Pressed, dragged off and released outside: normal frame and no click.
        QSignalSpy clicked(&b, &QPushButton::clicked);
        Send(&b, QEvent::Enter);
        QTest::mousePress(&b, Qt::LeftButton);
        Send(&b, QEvent::Leave);
        // (200, 200) lies outside the 40 x 30 button, so QPushButton drops the press without a
        // click. The spy was made after the first press and release, so that click is not counted.
        QTest::mouseRelease(&b, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
        EXPECT_EQ(IconFrame(b), c.rest);
        EXPECT_EQ(clicked.count(), 0);

        // Disabled: keeps the frame it showed.
        Send(&b, QEvent::Enter);
        b.setEnabled(false);
        Send(&b, QEvent::Leave);
        EXPECT_EQ(IconFrame(b), 1);
    }
}

TEST(IconButton, CheckableButtonShowsHoverFrameWhenToggledOn)
{
    QTemporaryDir dir;
    UseSkin(kWhiteSkin);
    CIconButton b;
    b.setCheckable(true);
    b.SetIconName(MakeStrip(dir));
    // No pointer event has been sent yet, so frame 1 can only come from the toggle.
    QTest::keyClick(&b, Qt::Key_Space);   // on, from the keyboard
    EXPECT_TRUE(b.isChecked());
    EXPECT_EQ(IconFrame(b), 1);
    Send(&b, QEvent::Leave);             // back to rest while on
    EXPECT_EQ(IconFrame(b), 3);
    QTest::keyClick(&b, Qt::Key_Space);   // off: keeps its frame
    EXPECT_FALSE(b.isChecked());
    EXPECT_EQ(IconFrame(b), 3);

    // Without a strip a click must still work and must not produce an icon.
    CIconButton noStrip;
    QTest::mouseClick(&noStrip, Qt::LeftButton);
    EXPECT_TRUE(noStrip.icon().isNull());
}

TEST(DoubleClickControls, DoubleClickAlsoDeliversTheFirstClick)
{
    CDoubleButton button;
    QSignalSpy clicked(&button, &QPushButton::clicked);
    QSignalSpy dbl(&button, &CDoubleButton::doubleclick);
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseDClick(&button, Qt::LeftButton);
    // Only a lower bound, as the double click may add clicks of its own. The doubleclick signal
    // must come exactly once, so the single click before it emits none.
    EXPECT_GE(clicked.count(), 1);
    EXPECT_EQ(dbl.count(), 1);

    CDoubleLabel label;
    QSignalSpy edit(&label, &CDoubleLabel::sig_openedit);
    QTest::mouseDClick(&label, Qt::LeftButton);
    EXPECT_EQ(edit.count(), 1);
}

// ---- launcher tile ------------------------------------------------------------------------

int OpaquePixels(QWidget& w)
{
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    w.render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qAlpha(img.pixel(x, y)) > 0;
    return n;
}

TEST(PictureToolButton, BlankWithoutPictureAndHoverBackgroundWhileInside)
{
    QTemporaryDir dir;
    UseSkin(kWhiteSkin);
    CPictureToolButton tile;
    tile.resize(120, 130);
    tile.setText(QStringLiteral("Live view"));
    EXPECT_EQ(OpaquePixels(tile), 0);

    QImage pic(100, 50, QImage::Format_RGB32);
    pic.fill(qRgb(10, 120, 200));
    const QString path = dir.filePath(QStringLiteral("tile.png"));
    pic.save(path);
    tile.setImage(path);
    const int plain = OpaquePixels(tile);
    // At least 70 * 35 - 10 = 2440 pixels, an area with the same 2:1 shape as the 100 x 50
    // picture; caption pixels may come on top.
    EXPECT_GT(plain, 70 * 35 - 10);

    QSignalSpy stay(&tile, &CPictureToolButton::sig_mousestay);
    QSignalSpy leave(&tile, &CPictureToolButton::sig_mouseleave);
    Send(&tile, QEvent::Enter);
    EXPECT_TRUE(tile.IsHovered());
    // Nearly the whole tile is covered, with at most 7 of its 15600 pixels left clear.
    EXPECT_GT(OpaquePixels(tile), 120 * 130 - 8);
    {
        // Beside the picture and above the caption: the skin's hover colour.
        QImage img(tile.size(), QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        tile.render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
        // Red, green and blue, in that order.
        const int* bg = CAppContext::GetInstance()->m_Skin.m_nPTBBG;
        EXPECT_EQ(QColor(img.pixel(4, 40)), QColor(bg[0], bg[1], bg[2]));
    }
    Send(&tile, QEvent::Leave);
    EXPECT_FALSE(tile.IsHovered());
    // Exactly the count from before the hover, so nothing of the background stays behind.
    EXPECT_EQ(OpaquePixels(tile), plain);
    EXPECT_EQ(stay.count(), 1);
    EXPECT_EQ(leave.count(), 1);
}

TEST(PictureToolButton, CaptionFontBySkinAndLanguage)
{
    // Style 1 uses one family whatever the language; style 2 has one for language 0 and Arial for
    // the other two tried.
    struct Case { int style, language; const char* family; } cases[] = {
        {1, 0, "微软雅黑"}, {1, 1, "微软雅黑"}, {2, 0, "宋体"}, {2, 1, "Arial"}, {2, 3, "Arial"},
    };
    for (const Case& c : cases) {
        const QFont f = CPictureToolButton::CaptionFont(c.style, c.language);
        // family() returns the name asked for, not the font found, so the test does not need these
        // fonts installed.
        EXPECT_EQ(f.family(), QString::fromUtf8(c.family)) << c.style << c.language;
        EXPECT_EQ(f.pointSize(), 10);
        // 75 is QFont::Bold on the Qt 5 weight scale.
        EXPECT_EQ(f.weight(), 75);
    }
}

TEST(MyLabel, StoresTextAndPaintsBySkin)
{
    CMyLabel label;
    label.resize(100, 20);
    label.SetText(QStringLiteral("12:00:00"));
    EXPECT_EQ(label.GetText(), QStringLiteral("12:00:00"));
    // The colour follows from the style number alone: light grey for 1, near black for 2.
    EXPECT_EQ(CMyLabel::TextColour(1), QColor(220, 220, 220));
    EXPECT_EQ(CMyLabel::TextColour(2), QColor(33, 33, 33));
}

// ---- check list ---------------------------------------------------------------------------

TEST(MyListWidget, CheckedEntriesGoToTheComboEachWithAComma)
{
    // Declared before the list, which is given its address, so the combo is destroyed after it.
    QComboBox combo;
    // An editable combo can hold text that is no item of its own, such as "A,C,".
    combo.setEditable(true);
    MyListWidget list(nullptr, {"A", "B", "C"}, {1, 2, 3}, &combo);
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.item(1)->data(Qt::UserRole + 1).toInt(), 2);
    auto box = [&](int i) { return qobject_cast<QCheckBox*>(list.itemWidget(list.item(i))); };

    // The steps build on each other: each one changes a single box and keeps what the earlier
    // steps left, so unchecking A leaves "C,". The comma follows every entry, the last one too,
    // and with nothing checked the text is empty.
    struct Step { int index; bool check; const char* text; QList<QVariant> data; } steps[] = {
        {0, true, "A,", {1}},
        {2, true, "A,C,", {1, 3}},
        {0, false, "C,", {3}},
        {2, false, "", {}},
    };
    for (const Step& s : steps) {
        // setChecked() emits the box's signals as a user's click would, and each step really
        // changes the state, so the combo text is up to date on the next line.
        box(s.index)->setChecked(s.check);
        EXPECT_EQ(combo.currentText(), QString::fromLatin1(s.text));
        QList<QVariant> data;
        list.GetSelectedData(data);
        EXPECT_EQ(data, s.data) << s.text;
    }
}

} // namespace
