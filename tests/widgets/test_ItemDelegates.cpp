// Item delegates: the editors they make, how values go in and out, and the edit button's
// signals.
#include "widgets/ItemDelegates.h"

#include "../core/QtTestApp.h"
#include "TestSource.h"
#include "../core/ScreenshotCheck.h"
#include "WidgetTestSkin.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>
#include <QPainter>
#include <QToolTip>
#include <QValidator>

#include <memory>

#include <gtest/gtest.h>

namespace {

// Drives the item delegates by calling the hooks a view would call, always on cell (0, 0) of a
// small model. The editor delegates go through createEditor, setEditorData, setModelData and, for
// two of them, updateEditorGeometry, with the model checked after each commit. CEditDelegate makes
// no editor here: it gets mouse events through editorEvent and is painted into an image. Tests
// share no data, since gtest builds a new fixture with its own model, view and option for each
// one.
const auto* g_itemDelegatesEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

// The model is declared before the view, so the view is destroyed first and never outlives the
// model it shows.
class DelegateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model.setRowCount(2);
        model.setColumnCount(2);
        view.setModel(&model);
        view.resize(400, 200);
        view.show();
        // Taken only after the rows and columns exist; index(0, 0) on an empty model would be
        // invalid.
        index = model.index(0, 0);
        // The right edge is 129 and the bottom 49, as QRect counts the last pixel inside; the
        // rectangles expected below derive from these.
        option.rect = QRect(10, 20, 120, 30);
    }
    // The cast is unchecked, so Editor must be the type the delegate really creates. The viewport
    // is the parent, but the pointer deletes the editor at the end of the test body, which also
    // takes it off the viewport's child list before the view goes.
    template <class Editor>
    std::unique_ptr<Editor> Make(QStyledItemDelegate& d)
    {
        return std::unique_ptr<Editor>(static_cast<Editor*>(d.createEditor(view.viewport(), option, index)));
    }
    QStandardItemModel model;
    QTableView view;
    QModelIndex index;
    QStyleOptionViewItem option;
};

TEST_F(DelegateTest, TimeEditorTakesFiveToFortyThreeThousandTwoHundred)
{
    TimeDelegate d;
    auto edit = Make<QLineEdit>(d);
    const QValidator* v = edit->validator();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->parent(), edit.get());   // one per editor, gone with it
    // "4" is only Intermediate because another digit can still bring it into range, as in "40".
    // "43201" is one past the top and a leading zero is refused, so no further typing could repair
    // either.
    struct Case
    {
        const char* text;
        QValidator::State state;
    } cases[] = {
        {"5", QValidator::Acceptable},      {"9", QValidator::Acceptable},      {"10", QValidator::Acceptable},
        {"9999", QValidator::Acceptable},   {"10000", QValidator::Acceptable},  {"39999", QValidator::Acceptable},
        {"40000", QValidator::Acceptable},  {"41234", QValidator::Acceptable},  {"42999", QValidator::Acceptable},
        {"43000", QValidator::Acceptable},  {"43199", QValidator::Acceptable},  {"43200", QValidator::Acceptable},
        {"43201", QValidator::Invalid},     {"05", QValidator::Invalid},        {"1,5", QValidator::Invalid},
        {"-5", QValidator::Invalid},        {"100000", QValidator::Invalid},    {"4", QValidator::Intermediate},
    };
    for (const Case& c : cases) {
        QString s = QString::fromLatin1(c.text);
        // validate() takes the text and the cursor position by non-const reference, so both need
        // named variables.
        int pos = s.size();
        EXPECT_EQ(v->validate(s, pos), c.state) << c.text;
    }

    // setText() bypasses the validator, so "3" and the empty text do reach the commit, which
    // stores the lower limit 5 in their place.
    const struct
    {
        const char* typed;
        const char* stored;
    } commits[] = {{"3", "5"}, {"", "5"}, {"5", "5"}, {"600", "600"}};
    for (const auto& c : commits) {
        edit->setText(QString::fromLatin1(c.typed));
        d.setModelData(edit.get(), &model, index);
        // Values are written under EditRole and read under DisplayRole by default;
        // QStandardItemModel keeps both as one value.
        EXPECT_EQ(model.data(index).toString(), QString::fromLatin1(c.stored)) << c.typed;
    }
    model.setData(index, "120");
    d.setEditorData(edit.get(), index);
    EXPECT_EQ(edit->text(), "120");
    d.updateEditorGeometry(edit.get(), option, index);
    EXPECT_EQ(edit->geometry(), option.rect);
}

TEST_F(DelegateTest, PresetComboWithAndWithoutNone)
{
    for (bool none : {true, false}) {
        ComboboxDelegate d;
        d.hasNoneItem = none;
        auto combo = Make<QComboBox>(d);
        ASSERT_EQ(combo->count(), none ? 129 : 128);
        EXPECT_EQ(combo->itemText(0), none ? "EventCfg.None" : "1");
        EXPECT_EQ(combo->itemText(combo->count() - 1), "128");
        EXPECT_EQ(combo->iconSize(), QSize(1, 24));
        model.setData(index, "64");
        d.setEditorData(combo.get(), index);
        EXPECT_EQ(combo->currentText(), "64");
        // The last item but one is "127" either way: index 129 - 2 = 127 with the extra first
        // item, index 128 - 2 = 126 without it.
        combo->setCurrentIndex(combo->count() - 2);
        d.setModelData(combo.get(), &model, index);
        EXPECT_EQ(model.data(index).toString(), "127");
        // A value no item matches leaves no item current; the commit writes the empty text.
        model.setData(index, "200");
        d.setEditorData(combo.get(), index);
        EXPECT_EQ(combo->currentIndex(), -1);
        d.setModelData(combo.get(), &model, index);
        EXPECT_EQ(model.data(index).toString(), "");
    }
}

TEST_F(DelegateTest, StreamComboRoundTrip)
{
    CmbStreamDelegate d;
    auto combo = Make<QComboBox>(d);
    ASSERT_EQ(combo->count(), 2);
    // The third text differs only in case and must match no item, so the commit clears both the
    // text and the user value.
    struct Case
    {
        const char* stored;
        int current;
        QVariant user;
    } cases[] = {{"EventCfg.Main Stream", 0, 1}, {"EventCfg.Sub Stream", 1, 2}, {"eventcfg.main stream", -1, QVariant()}};
    for (const Case& c : cases) {
        model.setData(index, QString::fromLatin1(c.stored), Qt::EditRole);
        // 99 belongs to neither stream, so a commit that left the user role alone would show up.
        model.setData(index, 99, Qt::UserRole);
        d.setEditorData(combo.get(), index);
        EXPECT_EQ(combo->currentIndex(), c.current) << c.stored;
        d.setModelData(combo.get(), &model, index);
        EXPECT_EQ(model.data(index, Qt::EditRole).toString(), c.current < 0 ? QString() : QString::fromLatin1(c.stored));
        EXPECT_EQ(model.data(index, Qt::UserRole), c.user) << c.stored;
    }
}

TEST_F(DelegateTest, NameEditorKeepsSixteenCharacters)
{
    CLineDelegate d;
    auto edit = Make<QLineEdit>(d);
    edit->setFocus();
    // Sent as single key events, so the limit acts as it does on typing: the 17th character, q, is
    // dropped.
    QTest::keyClicks(edit.get(), "abcdefghijklmnopq");   // 17
    EXPECT_EQ(edit->text(), "abcdefghijklmnop");
    d.setModelData(edit.get(), &model, index);
    EXPECT_EQ(model.data(index).toString(), "abcdefghijklmnop");
    edit->clear();
    d.setModelData(edit.get(), &model, index);
    EXPECT_EQ(model.data(index).toString(), "abcdefghijklmnop");   // empty keeps the old name
    d.updateEditorGeometry(edit.get(), option, index);
    // The editor starts 30 pixels further right, 10 + 30 = 40, and is 120 - 30 = 90 wide, so its
    // right edge stays on the cell's.
    EXPECT_EQ(edit->geometry(), QRect(40, 20, 90, 30));
}

TEST_F(DelegateTest, EditButtonSignals)
{
    CEditDelegate d;
    QSignalSpy edits(&d, &CEditDelegate::edit);
    QSignalSpy clicks(&d, &CEditDelegate::click);
    const QRect button = CEditDelegate::ButtonRect(option.rect);
    // Flush with the cell's right edge, 129 - 16 + 1 = 114, and centred in its height, 20 + (30 -
    // 16) / 2 = 27.
    EXPECT_EQ(button, QRect(114, 27, 16, 16));
    // A release reports no held buttons, since Qt gives the state after the event. Each call must
    // return false, which leaves the event unconsumed for the view.
    auto send = [&](QEvent::Type type, QPoint pos) {
        QMouseEvent e(type, pos, view.viewport()->mapToGlobal(pos), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        EXPECT_FALSE(d.editorEvent(&e, &model, option, index));
    };
    send(QEvent::MouseButtonPress, button.center());
    EXPECT_EQ(d.MouseState(), 1);
    send(QEvent::MouseButtonRelease, button.center());
    EXPECT_EQ(edits.count(), 1);
    EXPECT_EQ(clicks.count(), 0);
    // Inside the cell but left of the button: the press gives state 3 instead of 1, and the
    // release emits click instead of edit.
    send(QEvent::MouseButtonPress, QPoint(30, 30));
    EXPECT_EQ(d.MouseState(), 3);
    send(QEvent::MouseButtonRelease, QPoint(30, 30));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(edits.count(), 1);
    // Moves have their own states, 2 over the rest of the cell and 0 over the button, where the
    // tooltip is shown too.
    send(QEvent::MouseMove, QPoint(30, 30));
    EXPECT_EQ(d.MouseState(), 2);
    send(QEvent::MouseMove, button.center());
    EXPECT_EQ(d.MouseState(), 0);
    EXPECT_EQ(QToolTip::text(), "MyCtrl.Edit");
    // Outside the cell nothing is reported.
    send(QEvent::MouseButtonRelease, QPoint(300, 150));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(d.MouseState(), -1);
}

TEST_F(DelegateTest, EditPictureShowsOnSelectedCellsOnly)
{
    UseSkin(kWhiteSkin);
    CEditDelegate d;
    auto paintCell = [&](bool selected) {
        // Ten pixels beyond right() and bottom() leave room for the whole cell at its real offset.
        QImage img(option.rect.right() + 10, option.rect.bottom() + 10, QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        QStyleOptionViewItem o = option;
        o.state = QStyle::State_Enabled;
        if (selected)
            o.state |= QStyle::State_Selected;
        d.paint(&p, o, index);
        return img;
    };
    const QRect button = CEditDelegate::ButtonRect(option.rect);
    EXPECT_EQ(ScreenshotCheck::DistinctColours(paintCell(false), button), 1);
    // A plain selection background would give a single colour, so more than two means that a
    // picture was drawn.
    EXPECT_GT(ScreenshotCheck::DistinctColours(paintCell(true), button), 2);
}

} // namespace
