// Dialog base and message box: dragging by the top band, how closing ends exec(), the
// skin's style sheet with its folder placeholder, and the message box's buttons.
#include "widgets/Information.h"
#include "widgets/TitleDialog.h"

#include "../core/QtTestApp.h"
#include "TestSource.h"
#include "WidgetTestSkin.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

const auto* g_titleDialogEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

// Delivers the event straight to the widget before returning, so a test can check the dialog's
// position on the next line. Local and global positions are given separately because dragging
// depends on both.
void SendMouse(QWidget* w, QEvent::Type type, QPoint local, QPoint global, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    // The local position is passed twice because the receiver is the window itself, so widget and
    // window coordinates are the same.
    QMouseEvent e(type, local, local, global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// One drag attempt: a press at pressY, optional releases, then a single move. An expectedMove of
// (0, 0) means that no drag took place.
struct DragCase
{
    const char* name;
    Qt::MouseButton pressButton;
    int pressY;
    bool rightReleaseMidway;   // a right release between press and move
    bool leftReleaseMidway;    // a left release between press and move
    QPoint mouseTravel;
    QPoint expectedMove;
};

class TitleDialogTest : public ::testing::Test
{
protected:
    void SetUp() override { UseSkin(kWhiteSkin); }
};

TEST_F(TitleDialogTest, DragsOnlyFromTheTopBandWithTheLeftButton)
{
    // The band covers y 0 to 49: 49 drags and 50 does not.
    const DragCase cases[] = {
        {"left press at y 49 drags", Qt::LeftButton, 49, false, false, {15, -7}, {15, -7}},
        {"left press at y 0 drags by exact offset", Qt::LeftButton, 0, false, false, {-40, 33}, {-40, 33}},
        {"left press at y 50 does not drag", Qt::LeftButton, 50, false, false, {15, 9}, {0, 0}},
        {"right press never drags", Qt::RightButton, 10, false, false, {15, 9}, {0, 0}},
        {"middle press never drags", Qt::MiddleButton, 10, false, false, {15, 9}, {0, 0}},
        {"right release mid-drag keeps dragging", Qt::LeftButton, 10, true, false, {20, 5}, {20, 5}},
        {"left release ends the drag", Qt::LeftButton, 10, false, true, {20, 5}, {0, 0}},
    };
    for (const DragCase& c : cases) {
        // A new dialog for each case keeps a drag that was not released from leaking into the next
        // one.
        CTitleDialog dlg(nullptr);
        dlg.resize(300, 200);
        dlg.move(100, 120);
        const QPoint start = dlg.pos();
        const QPoint local(30, c.pressY);
        const QPoint global = start + local;
        SendMouse(&dlg, QEvent::MouseButtonPress, local, global, c.pressButton, c.pressButton);
        if (c.rightReleaseMidway)
            SendMouse(&dlg, QEvent::MouseButtonRelease, local, global, Qt::RightButton, c.pressButton);
        // The move below still carries the pressed button in its state, so only the dialog's own
        // handling of this release can end the drag.
        if (c.leftReleaseMidway)
            SendMouse(&dlg, QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton);
        SendMouse(&dlg, QEvent::MouseMove, local + c.mouseTravel, global + c.mouseTravel, Qt::NoButton,
                  c.pressButton);
        EXPECT_EQ(dlg.pos() - start, c.expectedMove) << c.name;
    }
}

TEST_F(TitleDialogTest, LaterMovesFollowTheMouseFromThePressPosition)
{
    CTitleDialog dlg(nullptr);
    dlg.move(200, 200);
    const QPoint global(230, 210);
    SendMouse(&dlg, QEvent::MouseButtonPress, {30, 10}, global, Qt::LeftButton, Qt::LeftButton);
    // Travel is measured from the press and does not add up: the second move puts the dialog at
    // (250, 180), not at (255, 185).
    for (const QPoint travel : {QPoint(5, 5), QPoint(50, -20), QPoint(-3, 8)}) {
        // The local point stays at (30, 10), as it does when a window follows the mouse, so the
        // new position has to come from the global one.
        SendMouse(&dlg, QEvent::MouseMove, QPoint(30, 10), global + travel, Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(dlg.pos(), QPoint(200, 200) + travel);
    }
}

TEST_F(TitleDialogTest, FrameHasItsFixedNamesAndSizes)
{
    CTitleDialog dlg(nullptr);
    // The style sheet selects parts by object name, as in QFrame#titlebar, so renaming one would
    // lose its styling as well as break the lookups here.
    EXPECT_EQ(dlg.objectName(), QStringLiteral("CTitleDialog"));
    EXPECT_TRUE(dlg.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dlg.windowType(), Qt::Tool);
    EXPECT_TRUE(dlg.testAttribute(Qt::WA_TranslucentBackground));
    auto* bar = dlg.findChild<QFrame*>(QStringLiteral("titlebar"));
    auto* label = dlg.findChild<QLabel*>(QStringLiteral("labtitle"));
    auto* close = dlg.findChild<QToolButton*>(QStringLiteral("close"));
    // The pointers are used from here on, so a missing child must stop the test.
    ASSERT_TRUE(bar && label && close);
    ASSERT_TRUE(dlg.findChild<QFrame*>(QStringLiteral("background")));
    EXPECT_EQ(bar->minimumHeight(), 27);
    EXPECT_EQ(bar->maximumHeight(), 27);
    EXPECT_EQ(close->size(), QSize(18, 18));
    EXPECT_EQ(label->alignment(), Qt::AlignCenter);
    // Only the horizontal alignment changes; the title stays centred vertically.
    dlg.SetTitleLeft();
    EXPECT_EQ(label->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    dlg.SetTitle(QStringLiteral("Devices"));
    EXPECT_EQ(label->text(), QStringLiteral("Devices"));

    CTitleDialog opaque(nullptr, false);
    EXPECT_FALSE(opaque.testAttribute(Qt::WA_TranslucentBackground));
}

// How a modal dialog ends: result, and whether rejected/finished were emitted.
TEST_F(TitleDialogTest, ClosingEndsExecWithZeroWithoutRejecting)
{
    struct Case
    {
        const char* name;
        std::function<void(CTitleDialog&)> end;
        bool expectRejected;
    };
    // The first three ways emit neither rejected nor finished, so code that waits for those
    // signals hears nothing and has to use the result of exec(). Escape takes the usual QDialog
    // way and emits both.
    const Case cases[] = {
        {"close button", [](CTitleDialog& d) { d.findChild<QToolButton*>("close")->click(); }, false},
        {"slot_Close", [](CTitleDialog& d) { d.slot_Close(); }, false},
        {"close()", [](CTitleDialog& d) { d.close(); }, false},
        {"Escape", [](CTitleDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, true},
    };
    for (const Case& c : cases) {
        CTitleDialog dlg(nullptr);
        QSignalSpy rejected(&dlg, &QDialog::rejected);
        QSignalSpy finished(&dlg, &QDialog::finished);
        // exec() blocks, so the closing action is queued first and runs once the dialog's own
        // event loop starts. The captured references stay valid because exec() returns within this
        // pass of the loop.
        QTimer::singleShot(0, &dlg, [&] { c.end(dlg); });
        // 0 is QDialog::Rejected, so a caller testing for Accepted treats each of these ways as a
        // refusal.
        EXPECT_EQ(dlg.exec(), 0) << c.name;
        EXPECT_EQ(rejected.count(), c.expectRejected ? 1 : 0) << c.name;
        EXPECT_EQ(finished.count(), c.expectRejected ? 1 : 0) << c.name;
        EXPECT_FALSE(dlg.isVisible()) << c.name;
    }
}

// A title dialog whose body is a dialog of its own, counting the close button's slot.
class BodyDialog : public CTitleDialog
{
public:
    // With nested set, a plain widget sits between the frame and the body, so the body is no
    // longer a direct entry of the content layout.
    explicit BodyDialog(bool nested)
        : CTitleDialog(nullptr)
    {
        // The body starts as a window of its own; adding it to a layout makes it a child inside
        // the frame, which then owns it.
        body = new QDialog(nullptr);
        edit = new QLineEdit(body);
        (new QVBoxLayout(body))->addWidget(edit);
        if (nested) {
            auto* holder = new QWidget;
            (new QVBoxLayout(holder))->addWidget(body);
            m_contentLayout->addWidget(holder);
        } else {
            m_contentLayout->addWidget(body);
        }
    }
    // Counts the call and passes it on to the base class, which does the closing; without that
    // call the dialog would stay open.
    void slot_Closewindow() override
    {
        ++closes;
        CTitleDialog::slot_Closewindow();
    }
    QDialog* body = nullptr;
    QLineEdit* edit = nullptr;
    int closes = 0;
};

// Escape in the body does what the close button does, or nothing while that is hidden; the
// body never hides alone and leaves an empty frame.
TEST_F(TitleDialogTest, EscapeInTheBodyClosesTheWholeDialogOrNothing)
{
    struct Case { const char* name; bool nested; bool closeVisible; bool staysOpen; } cases[] = {
        {"body dialog", false, true, false},
        {"body dialog inside a plain widget", true, true, false},
        {"close button hidden", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BodyDialog dlg(c.nested);
        dlg.SetCloseVisible(c.closeVisible);
        dlg.show();
        dlg.edit->setFocus();
        // A line edit leaves Escape unhandled, so the key travels up to the body. Plain QDialog
        // handling would reject and hide the body alone, which is the result this test rules out.
        QTest::keyClick(dlg.edit, Qt::Key_Escape);
        EXPECT_EQ(c.staysOpen, dlg.isVisible());
        // isHidden() looks at the body's own hidden state. isVisible() would not do, as it is
        // false for every child once the frame has closed.
        EXPECT_FALSE(dlg.body->isHidden());
        // An exact count: Escape must run the slot once, not twice, and not at all while the close
        // button is hidden.
        EXPECT_EQ(c.staysOpen ? 0 : 1, dlg.closes);
    }

    // A message box over the dialog: Escape in the box closes the box alone, whole.
    BodyDialog dlg(false);
    dlg.show();
    // The box is a child of the dialog but a window of its own, and key events do not travel past
    // a window, so the dialog's counter must stay at 0.
    CInformation box(&dlg);
    box.SetText(QStringLiteral("Delete the device?"));
    box.show();
    auto* ok = box.findChild<QPushButton*>(QStringLiteral("btnOk"));
    ASSERT_TRUE(ok);
    QTest::keyClick(ok, Qt::Key_Escape);
    EXPECT_FALSE(box.isVisible());
    EXPECT_FALSE(box.findChild<QWidget*>(QStringLiteral("CInformasionClass"))->isHidden());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(0, dlg.closes);
}

TEST_F(TitleDialogTest, CloseButtonCanBeHidden)
{
    CTitleDialog dlg(nullptr);
    // isVisible() is true only when the parents are shown too, so the dialog has to be shown
    // before the button is checked.
    dlg.show();
    auto* close = dlg.findChild<QToolButton*>(QStringLiteral("close"));
    EXPECT_TRUE(close->isVisible());
    dlg.SetCloseVisible(false);
    EXPECT_FALSE(close->isVisible());
}

TEST(TitleDialogSheet, EveryPlaceholderIsReplaced)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Qss")));
    // The placeholder .*? is plain text here, not a pattern. The first sheet holds it three times,
    // once at the very end, and the last holds two side by side, which give the folder twice.
    struct Case { const char* sheet; QString expected; } cases[] = {
        {"A{image:url(.*?/a.png);} B{image:url(.*?/b.png);}.*?",
         QStringLiteral("A{image:url(%1/a.png);} B{image:url(%1/b.png);}%1").arg(dir.path())},
        {"QFrame#titlebar{background:#123456;}", QStringLiteral("QFrame#titlebar{background:#123456;}")},
        {".*?.*?", dir.path() + dir.path()},
    };
    for (const Case& c : cases) {
        QFile f(dir.path() + QStringLiteral("/Qss/dialogsheet.qss"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.sheet);
        // Closing writes out the buffered text; the dialog built below reads the file from disk.
        f.close();
        UseSkinFolders(dir.path(), 2);
        CTitleDialog dlg(nullptr);
        EXPECT_EQ(dlg.styleSheet(), c.expected) << c.sheet;
    }
    // No style sheet at all: the dialog is unstyled.
    QFile::remove(dir.path() + QStringLiteral("/Qss/dialogsheet.qss"));
    // The folder is still set and earlier dialogs were styled from it, so an empty sheet here
    // shows that the file is read anew for each dialog.
    CTitleDialog bare(nullptr);
    EXPECT_TRUE(bare.styleSheet().isEmpty());
}

TEST(TitleDialogSheet, ShippedSheetsNameTheFrameAndExist)
{
    for (const SkinChoice& skin : {kWhiteSkin, kDarkSkin}) {
        UseSkin(skin);
        // A static call, so the shipped sheets can be checked without building a dialog.
        const QString sheet = CTitleDialog::ReadDialogSheet();
        EXPECT_TRUE(sheet.contains(QStringLiteral("QFrame#titlebar"))) << skin.folder;
        EXPECT_TRUE(sheet.contains(QStringLiteral("QFrame#background"))) << skin.folder;
        EXPECT_FALSE(sheet.contains(QStringLiteral(".*?"))) << skin.folder;
    }
}

// ---- message box ----------------------------------------------------------------------------

class InformationTest : public ::testing::Test
{
protected:
    void SetUp() override { UseSkin(kWhiteSkin); }
};

TEST_F(InformationTest, OnlyOkConfirms)
{
    // Only the OK button gives 1. Cancel, the title bar's close button and Escape all give 0,
    // whether or not the box is a question.
    struct Case { const char* name; bool question; const char* action; int result; } cases[] = {
        {"information OK", false, "ok", 1},
        {"question OK", true, "ok", 1},
        {"question Cancel", true, "cancel", 0},
        {"information closed by title bar", false, "close", 0},
        {"question closed by title bar", true, "close", 0},
        {"question Escape", true, "escape", 0},
    };
    for (const Case& c : cases) {
        CInformation box;
        box.SetText(QStringLiteral("Delete the device?"));
        if (c.question)
            box.ShowCancel();
        QTimer::singleShot(0, &box, [&] {
            // Converted to QString so that the comparisons below compare text and not pointers.
            const QString a = QString::fromLatin1(c.action);
            if (a == "ok")
                box.findChild<QPushButton*>("btnOk")->click();
            else if (a == "cancel")
                box.findChild<QPushButton*>("btnCancel")->click();
            else if (a == "close")
                box.findChild<QToolButton*>("close")->click();
            else
                QTest::keyClick(&box, Qt::Key_Escape);
        });
        EXPECT_EQ(box.exec(), c.result) << c.name;
    }
}

TEST_F(InformationTest, ShowsOneButtonUntilAskedAndKeepsItsSize)
{
    CInformation box;
    // Each run of five letters becomes four and a space, so the 400 characters form 80 short words
    // and the label has places to wrap.
    box.SetText(QString(400, QLatin1Char('w')).replace(QStringLiteral("wwwww"), QStringLiteral("wwww ")));
    box.show();
    auto* ok = box.findChild<QPushButton*>(QStringLiteral("btnOk"));
    auto* cancel = box.findChild<QPushButton*>(QStringLiteral("btnCancel"));
    auto* text = box.findChild<QLabel*>(QStringLiteral("labtext"));
    ASSERT_TRUE(ok && cancel && text);
    EXPECT_TRUE(ok->isVisible());
    EXPECT_FALSE(cancel->isVisible());
    // Called while the box is already open, so the button must appear at once and not only at the
    // next show.
    box.ShowCancel();
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_TRUE(text->wordWrap());
    EXPECT_EQ(text->width(), 231);
    // The size is the same for a long text and with the second button shown; the text wraps within
    // its 231 pixels instead of widening the box.
    EXPECT_EQ(box.size(), QSize(325, 169));
    // A picture that failed to load would leave a null pixmap.
    EXPECT_FALSE(box.findChild<QLabel*>(QStringLiteral("labpix"))->pixmap(Qt::ReturnByValue).isNull());
}

TEST_F(InformationTest, TitleAndButtonsAreTranslationKeysWithoutLanguage)
{
    CInformation box;
    // No language file is loaded in this program: the keys show as they are.
    EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("labtitle"))->text(), QStringLiteral("MyCtrl.Informasion"));
    EXPECT_EQ(box.findChild<QPushButton*>(QStringLiteral("btnOk"))->text(), QStringLiteral("MyCtrl.OK"));
    EXPECT_EQ(box.findChild<QPushButton*>(QStringLiteral("btnCancel"))->text(), QStringLiteral("MyCtrl.Cancel"));
    EXPECT_TRUE(box.findChild<QWidget*>(QStringLiteral("CInformasionClass")));
}

} // namespace
