// The custom split editor: the editing rules on the point mesh and the dialog that stores
// every change.

#include <QDialog>
#include <QFile>
#include <QSpinBox>
#include <QTest>

#include "VistrelTestTree.h"
#include "vistrel/SplitChooser.h"
#include "vistrel/SplitEditor.h"
#include "vistrel/XMLSplitInfo.h"

namespace {

SplitLayout Layout(int rows, int cols, QVector<SplitWndRect> rects)
{
    SplitLayout l;
    l.rows = rows;
    l.cols = cols;
    l.count = rects.size();
    l.rects = rects;
    return l;
}

const SplitLayout kFour = Layout(2, 2, {{0, 0, 1, 1}, {0, 1, 1, 2}, {1, 0, 2, 1}, {1, 1, 2, 2}});

SplitGrid Mesh(const SplitLayout& l)
{
    SplitGrid g;
    CSplitConfig::LayoutToMesh(l, g);
    return g;
}

SplitLayout Back(const SplitGrid& g)
{
    SplitLayout l;
    CSplitConfig::MeshToLayout(g, l);
    return l;
}

std::string Text(const SplitLayout& l)
{
    QString s = QString("%1x%2:").arg(l.rows).arg(l.cols);
    for (const SplitWndRect& r : l.rects)
        s += QString(" (%1,%2,%3,%4)").arg(r.x1).arg(r.y1).arg(r.x2).arg(r.y2);
    return s.toStdString();
}

}  // namespace

TEST(SplitEditRules, ClicksOnTheFourWindowLayout)
{
    // A 200 x 200 editor: cells of 100 pixels.
    struct Case
    {
        const char* what;
        int x, y;
        bool reported;
        SplitLayout after;
    } cases[] = {
        {"left half of the middle line", 50, 100, true,
         Layout(2, 2, {{0, 0, 2, 1}, {0, 1, 1, 2}, {1, 1, 2, 2}})},
        {"right half of the middle line", 150, 101, true,
         Layout(2, 2, {{0, 0, 1, 1}, {0, 1, 2, 2}, {1, 0, 2, 1}})},
        {"upper half of the middle column", 99, 40, true,
         Layout(2, 2, {{0, 0, 1, 2}, {1, 0, 2, 1}, {1, 1, 2, 2}})},
        {"the centre crossing", 100, 100, true, Layout(2, 2, {{0, 0, 2, 1}, {0, 1, 1, 2}, {1, 1, 2, 2}})},
        {"inside a window", 50, 50, false, kFour},
        {"the top-left corner", 0, 0, false, kFour},
        {"the bottom-right corner", 199, 199, false, kFour},
        {"the bottom border only", 50, 199, false, kFour},
        {"a point of the bottom border", 100, 199, true, kFour},
        {"a point of the right border", 199, 100, true, Layout(2, 2, {{0, 0, 1, 1}, {0, 1, 2, 2}, {1, 0, 2, 1}})},
    };
    for (const Case& c : cases)
    {
        SplitGrid g = Mesh(kFour);
        EXPECT_EQ(SplitEdit::Click(g, 200, 200, c.x, c.y), c.reported) << c.what;
        EXPECT_EQ(Text(Back(g)), Text(c.after)) << c.what;
    }
}

TEST(SplitEditRules, ALineAcrossAMergedWindow)
{
    // The top row is one window; a click where the middle column would run splits it again.
    SplitGrid g = Mesh(Layout(2, 2, {{0, 0, 1, 2}, {1, 0, 2, 1}, {1, 1, 2, 2}}));
    EXPECT_TRUE(SplitEdit::Click(g, 200, 200, 100, 50));
    EXPECT_EQ(Text(Back(g)), Text(kFour));

    // One window over the whole grid: a click on the middle row line draws it across.
    SplitGrid one = Mesh(Layout(2, 2, {{0, 0, 2, 2}}));
    EXPECT_TRUE(SplitEdit::Click(one, 200, 200, 60, 100));
    EXPECT_EQ(Text(Back(one)), Text(Layout(2, 2, {{0, 0, 1, 2}, {1, 0, 2, 2}})));

    // A dangling line left by an erase goes with it: erasing the middle of a three-column
    // split row leaves rectangles only.
    SplitGrid three = Mesh(Layout(1, 3, {{0, 0, 1, 1}, {0, 1, 1, 2}, {0, 2, 1, 3}}));
    EXPECT_TRUE(SplitEdit::Click(three, 300, 100, 100, 50));
    EXPECT_EQ(Text(Back(three)), Text(Layout(1, 3, {{0, 0, 1, 2}, {0, 2, 1, 3}})));
}

TEST(SplitEditRules, RowsTwoThreeTwo)
{
    SplitGrid g = Mesh(kFour);
    SplitEdit::ChangeSize(g, 0, 3);
    EXPECT_EQ(Text(Back(g)), Text(Layout(3, 2, {{0, 0, 1, 1}, {0, 1, 1, 2}, {1, 0, 2, 1}, {1, 1, 2, 2},
                                                 {2, 0, 3, 1}, {2, 1, 3, 2}})));
    SplitEdit::ChangeSize(g, 0, 2);
    EXPECT_EQ(Text(Back(g)), Text(kFour));
    SplitEdit::ChangeSize(g, 1, 1);
    EXPECT_EQ(Text(Back(g)), Text(Layout(2, 1, {{0, 0, 1, 1}, {1, 0, 2, 1}})));
    // A merged window cut by a smaller grid keeps its part inside.
    SplitGrid tall = Mesh(Layout(3, 1, {{0, 0, 3, 1}}));
    SplitEdit::ChangeSize(tall, 0, 2);
    EXPECT_EQ(Text(Back(tall)), Text(Layout(2, 1, {{0, 0, 2, 1}})));
    for (int bad : {0, 9})
    {
        SplitGrid same = Mesh(kFour);
        SplitEdit::ChangeSize(same, 0, bad);
        EXPECT_EQ(same.rows, 2) << bad;
    }
}

TEST(SplitEditRules, HoverPreviews)
{
    const SplitGrid g = Mesh(kFour);
    bool erase = false;
    QVector<SplitSegment> segments;
    ASSERT_TRUE(SplitEdit::HoverPreview(g, 200, 200, 50, 100, erase, segments));
    EXPECT_TRUE(erase);
    EXPECT_TRUE(segments.contains(SplitSegment{2, 0, 2, 2}));
    EXPECT_EQ(Text(Back(g)), Text(kFour)) << "a preview changes nothing";

    const SplitGrid merged = Mesh(Layout(2, 2, {{0, 0, 1, 2}, {1, 0, 2, 1}, {1, 1, 2, 2}}));
    ASSERT_TRUE(SplitEdit::HoverPreview(merged, 200, 200, 100, 50, erase, segments));
    EXPECT_FALSE(erase);
    EXPECT_EQ(segments, QVector<SplitSegment>({SplitSegment{0, 2, 2, 2}})) << "the line a click would draw";
    EXPECT_FALSE(SplitEdit::HoverPreview(g, 200, 200, 50, 50, erase, segments));
}

TEST(SplitEditRules, TinyEditorsAndOddSizes)
{
    VistrelTree tree;
    SplitGrid g = Mesh(Layout(8, 8, {{0, 0, 8, 8}}));
    SplitPick pick;
    for (int x = 0; x < 3; ++x)
        EXPECT_FALSE(SplitEdit::PickLine(g, 3, 3, x, 1, pick)) << "cells under a pixel";
    EXPECT_FALSE(SplitEdit::Click(g, 3, 3, 1, 1));
    CSplitWidget widget;
    EXPECT_GE(widget.minimumWidth(), 8 * 2);
    // Pixels past the last column of an editor not divisible by its columns hit no line.
    // (8 columns of 3 pixels in 31: pixel 30 lies past the right border.)
    EXPECT_FALSE(SplitEdit::PickLine(g, 31, 31, 30, 16, pick));
    EXPECT_FALSE(SplitEdit::Click(g, 31, 31, 30, 16));
}

TEST(SplitEditRules, BuiltInLayoutsRoundTripAndOnlySoundLayoutsAreEdited)
{
    for (const SplitLayout& l : CSplitConfig::BuiltInLayouts())
    {
        EXPECT_TRUE(SplitEdit::IsEditable(l)) << Text(l);
        EXPECT_EQ(Text(Back(Mesh(l))), Text(l));
    }
    EXPECT_FALSE(SplitEdit::IsEditable(Layout(9, 2, {{0, 0, 9, 2}})));
    EXPECT_FALSE(SplitEdit::IsEditable(Layout(0, 2, {})));
    EXPECT_FALSE(SplitEdit::IsEditable(Layout(2, 2, {{0, 0, 3, 1}})));
    EXPECT_FALSE(SplitEdit::IsEditable(Layout(2, 2, {{1, 1, 1, 2}})));
}

TEST(SegmentationDialog, EveryEditIsStored)
{
    VistrelTree tree;
    CSplitConfig* config = CSplitConfig::Instance();
    config->LoadLayouts();
    config->m_CustomLayouts[2] = kFour;
    CSegmentationDialog dialog;
    EXPECT_EQ(dialog.CurrentTab(), 0);
    EXPECT_FALSE(QFile::exists(config->m_strSplitFile)) << "loading the first tab saves nothing";
    QTest::mouseClick(dialog.Tab(2), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(dialog.CurrentTab(), 2);
    EXPECT_EQ(dialog.RowBox()->value(), 2);
    EXPECT_EQ(dialog.ColBox()->value(), 2);

    CSplitWidget* editor = dialog.Editor();
    editor->resize(200, 200);
    QTest::mouseClick(editor, Qt::LeftButton, Qt::NoModifier, QPoint(50, 100));
    EXPECT_EQ(config->m_CustomLayouts[2].count, 3);
    ASSERT_TRUE(QFile::exists(config->m_strSplitFile));
    // What the file holds is what the grid will load.
    config->m_CustomLayouts[2] = kFour;
    ASSERT_EQ(XMLSplitInfo::Load(), 1);
    EXPECT_EQ(Text(config->m_CustomLayouts[2]), Text(Layout(2, 2, {{0, 0, 2, 1}, {0, 1, 1, 2}, {1, 1, 2, 2}})));

    dialog.RowBox()->setValue(3);
    EXPECT_EQ(config->m_CustomLayouts[2].rows, 3);
    EXPECT_EQ(config->m_CustomLayouts[2].count, 5);
    ASSERT_EQ(XMLSplitInfo::Load(), 1);
    EXPECT_EQ(config->m_CustomLayouts[2].count, 5);

    // A layout the editor cannot hold opens as one window and is not stored on opening.
    config->m_CustomLayouts[4] = Layout(2, 2, {{0, 0, 5, 5}});
    QTest::mouseClick(dialog.Tab(4), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(Text(Back(editor->GetGrid())), Text(Layout(1, 1, {{0, 0, 1, 1}})));
}
