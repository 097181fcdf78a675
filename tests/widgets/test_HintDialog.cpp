// Toast: where it slides to, how the pointer holds it, its hint lines and buttons, and that
// it is gone once closed.
#include "widgets/HintDialog.h"

#include "../core/QtTestApp.h"
#include "TestSource.h"
#include "WidgetTestSkin.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QGuiApplication>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Drives a toast notification through its geometry helpers, animations, timers and buttons without
// waiting for real time. Child objects are found by object name and the timer slots are invoked by
// name, so renaming one in the dialog breaks these tests. Toasts are created on the heap and
// delete themselves after closing; a QPointer shows when that has happened, once the deferred
// deletions have been run. The skin and the two window flags are shared application state, which
// the fixture sets before each test.
const auto* g_hintDialogEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

// Delivers the pending deleteLater requests of all objects at once. The tests run no event loop
// between their steps, so without this call a closed toast would still exist when its pointer is
// checked.
void RunDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class HintDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseSkin(kWhiteSkin);
        ctx()->m_UiState.m_bMainMaximised = false;
        ctx()->m_Settings.m_bMaxType = false;
    }
    // The flags live in the application-wide context, and the slide test ends with both set to
    // true; left that way they would change the toast area for tests that run afterwards. Toasts
    // closed by the test are freed here too.
    void TearDown() override
    {
        ctx()->m_UiState.m_bMainMaximised = false;
        ctx()->m_Settings.m_bMaxType = false;
        RunDeferredDeletes();
    }
    static CAppContext* ctx() { return CAppContext::GetInstance(); }
};

TEST_F(HintDialogTest, AreaIsTheWholeScreenOnlyForAFullScreenMaximisedWindow)
{
    const QRect screen(0, 0, 1920, 1080);
    // Forty rows shorter than the screen, as with a taskbar at the bottom, so the two areas give
    // different results.
    const QRect available(0, 0, 1920, 1040);
    struct Case { bool maximised; bool fullScreen; QRect area; } cases[] = {
        {true, true, screen},
        {true, false, available},
        {false, true, available},
        {false, false, available},
    };
    for (const Case& c : cases) {
        const QRect area = CHintDialog::HintArea(c.maximised, c.fullScreen, screen, available);
        EXPECT_EQ(area, c.area) << c.maximised << c.fullScreen;
        QRect start, end;
        // Worked through for the available area: right is 1919 and bottom 1039, so a 300 x 120
        // toast ends at (1619, 919) and starts at (1619, 1039). It moves straight up by its own
        // height, and its final place leaves the last column and row uncovered.
        CHintDialog::SlideRects(area, QSize(300, 120), &start, &end);
        // Bottom-right corner: right and bottom are the last pixel column and row.
        EXPECT_EQ(end, QRect(area.right() - 300, area.bottom() - 120, 300, 120));
        EXPECT_EQ(start, QRect(area.right() - 300, area.bottom(), 300, 120));
    }
}

TEST_F(HintDialogTest, ShowHintSlidesUpIntoTheChosenArea)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    for (bool full : {false, true}) {
        // Both flags are switched together because the whole screen is used when both are true and
        // the available area in the other three combinations.
        ctx()->m_UiState.m_bMainMaximised = full;
        ctx()->m_Settings.m_bMaxType = full;
        QPointer<CHintDialog> toast = new CHintDialog;
        toast->AddHint(QStringLiteral("Saved"), 0);
        toast->ShowHint();
        auto* slide = toast->findChild<QPropertyAnimation*>(QStringLiteral("geometryAnimation"));
        ASSERT_TRUE(slide);
        // Where the platform reserves no strip of the screen, these two rectangles are equal and
        // both passes expect the same place; the test with fixed rectangles tells the choices
        // apart.
        const QRect area = full ? screen->geometry() : screen->availableGeometry();
        QRect start, end;
        // The size is taken from the toast after it was shown, so the expected rectangles do not
        // depend on fonts or skin.
        CHintDialog::SlideRects(area, toast->size(), &start, &end);
        EXPECT_EQ(slide->endValue().toRect(), end);
        EXPECT_EQ(slide->startValue().toRect(), start);
        EXPECT_EQ(slide->duration(), 1000);
        toast->close();
    }
}

TEST_F(HintDialogTest, HoverHoldsTheToastAndLeavingRestartsTheCountdowns)
{
    QPointer<CHintDialog> toast = new CHintDialog;
    toast->AddHint(QStringLiteral("Saved"), 0);
    toast->ShowHint();
    auto* stay = toast->findChild<QTimer*>(QStringLiteral("stayTimer"));
    auto* closeTimer = toast->findChild<QTimer*>(QStringLiteral("closeTimer"));
    auto* fade = toast->findChild<QPropertyAnimation*>(QStringLiteral("opacityAnimation"));
    ASSERT_TRUE(stay && closeTimer && fade);
    EXPECT_TRUE(stay->isActive());
    // The stay countdown ends 1000 ms before the close countdown, which leaves that last second
    // for fading out.
    EXPECT_EQ(stay->interval(), 5000);
    EXPECT_EQ(closeTimer->interval(), 6000);

    // The stay timer fires: the fade starts.
    ASSERT_TRUE(QMetaObject::invokeMethod(toast, "myStay"));
    EXPECT_EQ(fade->state(), QAbstractAnimation::Running);
    EXPECT_EQ(fade->startValue().toDouble(), 1.0);
    EXPECT_EQ(fade->endValue().toDouble(), 0.0);

    // The pointer enters while it fades: full opacity, no countdown.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(toast, &enter);
    EXPECT_EQ(fade->state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(toast->windowOpacity(), 1.0);
    EXPECT_FALSE(stay->isActive());
    EXPECT_FALSE(closeTimer->isActive());

    // Leaving starts both countdowns again from the beginning.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(toast, &leave);
    EXPECT_TRUE(stay->isActive());
    EXPECT_TRUE(closeTimer->isActive());
    // A restarted timer has nearly 5000 ms left; the low limit tolerates a slow machine and still
    // rules out a countdown that was about to end.
    EXPECT_GT(stay->remainingTime(), 1000);
    EXPECT_GT(closeTimer->remainingTime(), stay->remainingTime());
    EXPECT_TRUE(toast->isVisible());

    // The close timer fires: the toast closes and deletes itself.
    ASSERT_TRUE(QMetaObject::invokeMethod(toast, "myClose"));
    RunDeferredDeletes();
    EXPECT_TRUE(toast.isNull());
}

TEST_F(HintDialogTest, FolderButtonOpensTheFolderOfTheFile)
{
    // The path is cut at the last separator of either kind, so mixed Windows paths work in both
    // orders. Without a separator the text comes back unchanged, and for "/top.mp4" the cut at
    // position 0 leaves an empty folder.
    struct Case { const char* text; const char* folder; } cases[] = {
        {"/home/op/Snapshots/cam1.jpg", "/home/op/Snapshots"},
        {"D:\\Record\\dev1/ch2.avi", "D:\\Record\\dev1"},
        {"D:/Record/dev1\\ch2.avi", "D:/Record/dev1"},
        {"cam1.jpg", "cam1.jpg"},
        {"/top.mp4", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CHintDialog::FolderOfFile(QString::fromUtf8(c.text)), QString::fromUtf8(c.folder)) << c.text;
        QPointer<CHintDialog> toast = new CHintDialog;
        // Mode 1 does two things at once: it stores the folder of the file and adds the button
        // that opens it.
        toast->AddHint(QString::fromUtf8(c.text), 1);
        EXPECT_EQ(toast->FolderPath(), QString::fromUtf8(c.folder)) << c.text;
        EXPECT_TRUE(toast->findChild<QPushButton*>(QStringLiteral("hintFolder")));
        toast->close();
    }
    EXPECT_EQ(CHintDialog::FolderUrl(QStringLiteral("/home/op/Snapshots")).toString(),
              QStringLiteral("file:///home/op/Snapshots"));
    // Compared as a local path, since a space may be written in encoded form in the URL's text.
    EXPECT_EQ(CHintDialog::FolderUrl(QStringLiteral("/home/op/My Records")).toLocalFile(),
              QStringLiteral("/home/op/My Records"));
    // Modes other than 1 leave the folder alone and add no folder button.
    QPointer<CHintDialog> plain = new CHintDialog;
    plain->AddHint(QStringLiteral("/a/b.jpg"), 0);
    EXPECT_TRUE(plain->FolderPath().isEmpty());
    EXPECT_FALSE(plain->findChild<QPushButton*>(QStringLiteral("hintFolder")));
    EXPECT_FALSE(plain->findChild<QPushButton*>(QStringLiteral("hintRemind")));
    plain->close();
}

TEST_F(HintDialogTest, RemindButtonSignalsBeforeTheToastCloses)
{
    QPointer<CHintDialog> toast = new CHintDialog;
    toast->AddHint(QStringLiteral("Main.Excessive RAM will cause program exceptions."), 2);
    toast->ShowHint();
    bool visibleAtSignal = false;
    int signals_ = 0;
    // Visibility is recorded inside the handler because after click() returns the toast has
    // already closed, and the order could no longer be seen.
    QObject::connect(toast, &CHintDialog::sig_hintbutton_click, [&] {
        ++signals_;
        visibleAtSignal = toast->isVisible();
    });
    auto* remind = toast->findChild<QPushButton*>(QStringLiteral("hintRemind"));
    ASSERT_TRUE(remind);
    EXPECT_EQ(remind->text(), QStringLiteral("No longer remind"));
    remind->click();
    EXPECT_EQ(signals_, 1);
    EXPECT_TRUE(visibleAtSignal);
    // The click has closed the toast and left its deletion pending; the pointer turns null when
    // that deletion is carried out.
    RunDeferredDeletes();
    EXPECT_TRUE(toast.isNull());
}

TEST_F(HintDialogTest, LinesStackAndFollowTheSkin)
{
    // The mark is a piece of style sheet expected in the line's frame under that skin: a black
    // background for dark, a grey border for white.
    struct Case { SkinChoice skin; const char* frameMark; } cases[] = {
        {kDarkSkin, "background:#000000"},
        {kWhiteSkin, "border:1px solid #898989"},
    };
    for (const Case& c : cases) {
        // Chosen before the toast is built, so that its construction and its lines both see the
        // same skin.
        UseSkin(c.skin);
        QPointer<CHintDialog> toast = new CHintDialog;
        toast->AddHint(QStringLiteral("one"), 0);
        toast->AddHint(QStringLiteral("two"), 0);
        // Children are listed in the order they were created, so index 0 is the line added first.
        const auto texts = toast->findChildren<QPushButton*>(QStringLiteral("hintText"));
        ASSERT_EQ(texts.size(), 2) << c.skin.folder;
        EXPECT_EQ(texts[0]->text(), QStringLiteral("one"));
        EXPECT_EQ(texts[1]->toolTip(), QStringLiteral("two"));
        EXPECT_FALSE(texts[0]->icon().isNull()) << c.skin.folder;
        // The frame that carries the skin's style is the direct parent of the text button.
        auto* line = qobject_cast<QFrame*>(texts[0]->parentWidget());
        ASSERT_TRUE(line);
        EXPECT_TRUE(line->styleSheet().contains(QLatin1String(c.frameMark))) << c.skin.folder;
        EXPECT_EQ(toast->findChild<QLabel*>(QStringLiteral("labtitle"))->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
        EXPECT_FALSE(toast->testAttribute(Qt::WA_TranslucentBackground));
        toast->close();
    }
}

TEST_F(HintDialogTest, WhiteSkinSquaresTheCornersWhenShown)
{
    UseSkin(kWhiteSkin);
    QPointer<CHintDialog> toast = new CHintDialog;
    toast->AddHint(QStringLiteral("x"), 0);
    toast->ShowHint();
    // The squaring rule has to come last: among rules of equal weight a Qt style sheet applies the
    // later one, so it overrides a corner radius set by the dialog sheet in front of it.
    EXPECT_TRUE(toast->styleSheet().endsWith(QStringLiteral("QFrame#titlebar{border-top-left-radius:0px; border-top-right-radius:0px;}")));
    EXPECT_TRUE(toast->styleSheet().startsWith(CTitleDialog::ReadDialogSheet()));
    toast->close();
}

TEST_F(HintDialogTest, UnshownToastIsDeletedByItsCloseTimer)
{
    QPointer<CHintDialog> toast = new CHintDialog;
    toast->AddHint(QStringLiteral("never shown"), 0);
    // Closing must free a toast that never became visible as well, because nothing else in this
    // test deletes it.
    ASSERT_TRUE(QMetaObject::invokeMethod(toast, "myClose"));
    RunDeferredDeletes();
    EXPECT_TRUE(toast.isNull());
}

} // namespace
