/*
 * Lets the operator draw and erase window borders with the mouse and stores the result as a custom
 * layout. A click goes through PickLine, which finds the grid line under the mouse, and
 * SelectSegment, which decides whether a line is there; an existing one is erased with everything
 * it leaves dangling, otherwise a new one is drawn. The widget then emits sig_update, and the
 * dialog turns the mesh into a layout, puts it into the shared CSplitConfig and saves at once.
 * Hovering takes the same steps on a copy, and the spin boxes resize the same mesh.
 */
#include "vistrel/SplitEditor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

#include "vistrel/SplitChooser.h"
#include "vistrel/XMLSplitInfo.h"

namespace {
constexpr int kMaxIndex = SplitGrid::kSide - 1;
// Every erase step clears one edge of at most 8 x 8 cells; far more steps mean a loop.
constexpr int kMaxEraseDepth = 2048;

// The limit is the array, not the current rows and cols. Points past a shrunk grid keep their old
// values, so callers near the border have to compare with 2 * rows or 2 * cols themselves.
int Cell(const SplitGrid& g, int r, int c)
{
    if (r < 0 || c < 0 || r > kMaxIndex || c > kMaxIndex)
        return 0;
    return g.points[r][c];
}

void SetCell(SplitGrid& g, int r, int c, int v)
{
    if (r >= 0 && c >= 0 && r <= kMaxIndex && c <= kMaxIndex)
        g.points[r][c] = v;
}

// Lines on the outer frame fail this test, so the frame cannot be erased and the recursion stops
// when it gets there.
bool InGuard(const SplitGrid& g, bool horizontal, const SplitSegment& s)
{
    if (horizontal)
        return s.r1 == s.r2 && s.r1 > 0 && s.r1 < 2 * g.rows && s.c1 >= 0 && s.c2 <= 2 * g.cols;
    return s.c1 == s.c2 && s.c1 > 0 && s.c1 < 2 * g.cols && s.r1 >= 0 && s.r2 <= 2 * g.rows;
}

// New value of an end point: across edges perpendicular to the segment, back edge beyond it.
int EndValue(const SplitGrid& g, bool horizontal, int r, int c, bool atStart)
{
    bool across;
    bool backExists;
    int back = 0;
    if (horizontal)
    {
        across = Cell(g, r - 1, c) != 0 || Cell(g, r + 1, c) != 0;
        const int bc = atStart ? c - 1 : c + 1;
        // The limit is the current size, because a point beyond it may still hold a value from
        // before the grid was shrunk.
        backExists = bc >= 0 && bc <= 2 * g.cols;
        if (backExists)
            back = Cell(g, r, bc);
    }
    else
    {
        across = Cell(g, r, c - 1) != 0 || Cell(g, r, c + 1) != 0;
        const int br = atStart ? r - 1 : r + 1;
        backExists = br >= 0 && br <= 2 * g.rows;
        if (backExists)
            back = Cell(g, br, c);
    }
    // Without a perpendicular line the crossing disappears, even if the line goes on beyond it;
    // the clean-up in Erase then removes that next piece too.
    if (!across)
        return 0;
    return backExists && back != 0 ? 2 : 1;
}

// The erase recursion; preview mode leaves point values alone and lists what carries a line.
void Erase(SplitGrid& g, bool horizontal, const SplitSegment& s, const SplitSegment& previous, bool preview,
           QVector<SplitSegment>* erased, int depth)
{
    if (depth > kMaxEraseDepth || !InGuard(g, horizontal, s))
        return;
    // A segment spans two mesh steps, from crossing to crossing, and this is the point between
    // them. For (4,2)-(4,4) it is (4,3), the point that tells whether the edge exists.
    const int nr = horizontal ? s.r1 : s.r1 + 1;
    const int nc = horizontal ? s.c1 + 1 : s.c1;
    // This has to come before the middle point is cleared below, or no segment would ever be
    // listed. Pieces that carry no line are followed but not listed.
    if (preview && erased && Cell(g, nr, nc) != 0)
        erased->append(s);
    if (!preview)
        SetCell(g, s.r1, s.c1, EndValue(g, horizontal, s.r1, s.c1, true));
    SetCell(g, nr, nc, 0);
    if (!preview)
        SetCell(g, s.r2, s.c2, EndValue(g, horizontal, s.r2, s.c2, false));

    // Each clean-up step is skipped when it would go back to the segment that called this one.
    for (int end = 0; end < 2; ++end)
    {
        // The first pass cleans up around the start of the segment, the second around its end.
        const int r = end == 0 ? s.r1 : s.r2;
        const int c = end == 0 ? s.c1 : s.c2;
        const int before = horizontal ? Cell(g, r - 1, c) : Cell(g, r, c - 1);
        const int after = horizontal ? Cell(g, r + 1, c) : Cell(g, r, c + 1);
        // The line may stop only where a perpendicular line passes through on both sides;
        // otherwise an L-shaped window or a loose end would remain, so the next piece in the same
        // direction goes as well. After erasing (4,2)-(4,4), an empty (3,4) or (5,4) leads on to
        // (4,4)-(4,6).
        if (!(before != 0 && after != 0))
        {
            SplitSegment n;
            if (horizontal)
                n = end == 0 ? SplitSegment{r, c - 2, r, c} : SplitSegment{r, c, r, c + 2};
            else
                n = end == 0 ? SplitSegment{r - 2, c, r, c} : SplitSegment{r, c, r + 2, c};
            if (!(n == previous))
                Erase(g, horizontal, n, s, preview, erased, depth + 1);
        }
        // The neighbours are read again, because the call above may have cleared them.
        const int before2 = horizontal ? Cell(g, r - 1, c) : Cell(g, r, c - 1);
        const int after2 = horizontal ? Cell(g, r + 1, c) : Cell(g, r, c + 1);
        if (after2 == 0 && before2 == 1)
        {
            // Only the perpendicular piece before this crossing is left, and it would end inside a
            // window. It is erased with the direction turned round.
            const SplitSegment n = horizontal ? SplitSegment{r - 2, c, r, c} : SplitSegment{r, c - 2, r, c};
            if (!(n == previous))
                Erase(g, !horizontal, n, s, preview, erased, depth + 1);
        }
        const int before3 = horizontal ? Cell(g, r - 1, c) : Cell(g, r, c - 1);
        const int after3 = horizontal ? Cell(g, r + 1, c) : Cell(g, r, c + 1);
        if (after3 == 1 && before3 == 0)
        {
            // The mirrored case: only the piece after the crossing is left.
            const SplitSegment n = horizontal ? SplitSegment{r, c, r + 2, c} : SplitSegment{r, c, r, c + 2};
            if (!(n == previous))
                Erase(g, !horizontal, n, s, preview, erased, depth + 1);
        }
    }
}
}  // namespace

namespace SplitEdit {

// Tells whether the layout fits the mesh. At most 8 lines need indices up to 16, which the 18
// points per side can hold. Only bounds and positive extents are tested, not whether the windows
// cover the grid.
bool IsEditable(const SplitLayout& layout)
{
    if (layout.rows < 1 || layout.rows > kSplitMaxLines || layout.cols < 1 || layout.cols > kSplitMaxLines)
        return false;
    for (const SplitWndRect& r : layout.rects)
        if (r.x1 < 0 || r.y1 < 0 || r.x2 > layout.rows || r.y2 > layout.cols || r.x1 >= r.x2 || r.y1 >= r.y2)
            return false;
    return true;
}

// Resizes at the bottom for which 0 and at the right for any other value. Sizes outside 1 to
// kSplitMaxLines are ignored, and the current size changes nothing.
void ChangeSize(SplitGrid& g, int which, int n)
{
    if (n < 1 || n > kSplitMaxLines)
        return;
    const int R = g.rows;
    const int C = g.cols;
    if (which == 0)
    {
        if (n > R)
        {
            for (int i = 2 * R + 2; i <= 2 * n; i += 2)
                for (int j = 0; j <= 2 * C; j += 2)
                {
                    SetCell(g, i - 2, j, 2);
                    SetCell(g, i - 1, j, 1);
                    SetCell(g, i, j, 2);
                    if (j < 2 * C)
                        SetCell(g, i, j + 1, 1);
                }
        }
        else if (n < R)
        {
            for (int j = 0; j <= 2 * C; j += 2)
            {
                SetCell(g, 2 * n, j, Cell(g, 2 * n - 1, j) != 0 ? 2 : 1);
                if (j < 2 * C)
                    SetCell(g, 2 * n, j + 1, 1);
            }
        }
        g.rows = n;
    }
    else
    {
        if (n > C)
        {
            // Same steps as for rows, with the two indices swapped.
            for (int i = 2 * C + 2; i <= 2 * n; i += 2)
                for (int j = 0; j <= 2 * R; j += 2)
                {
                    SetCell(g, j, i - 2, 2);
                    SetCell(g, j, i - 1, 1);
                    SetCell(g, j, i, 2);
                    if (j < 2 * R)
                        SetCell(g, j + 1, i, 1);
                }
        }
        else if (n < C)
        {
            for (int j = 0; j <= 2 * R; j += 2)
            {
                // The new right frame has corners only where a horizontal line arrives from the
                // left.
                SetCell(g, j, 2 * n, Cell(g, j, 2 * n - 1) != 0 ? 2 : 1);
                if (j < 2 * R)
                    SetCell(g, j + 1, 2 * n, 1);
            }
        }
        g.cols = n;
    }
}

bool PickLine(const SplitGrid& g, int width, int height, int x, int y, SplitPick& pick)
{
    pick.x = x;
    pick.y = y;
    pick.lineRow = 0;
    pick.lineCol = 0;
    if (g.rows < 1 || g.cols < 1)
        return false;
    const int cellW = width / g.cols;
    const int cellH = height / g.rows;
    // A cell under one pixel has no lines to tell apart (and the arithmetic divides by it).
    if (cellW < 1 || cellH < 1 || x < 0 || y < 0)
        return false;
    // The two tests together catch two pixels on each side of a line. With cells 50 wide, x = 98
    // and 99 match through the second test and x = 100 and 101 through the first, all giving
    // lineCol 4; 97 and 102 give none.
    if (x % cellW < 2)
        pick.lineCol = 2 * (x / cellW);
    if ((x + 2) % cellW < 2)
        pick.lineCol = 2 * ((x + 2) / cellW);
    if (y % cellH < 2)
        pick.lineRow = 2 * (y / cellH);
    if ((y + 2) % cellH < 2)
        pick.lineRow = 2 * ((y + 2) / cellH);
    const int R2 = 2 * g.rows;
    const int C2 = 2 * g.cols;
    // Past the last line (the pixels a width not divisible by the columns leaves over).
    if (pick.lineRow > R2 || pick.lineCol > C2)
        return false;
    // At least one of the two must be an inner line. SelectSegment relies on this when it takes a
    // lineRow of 0 to mean a vertical line.
    if ((pick.lineRow == 0 || pick.lineRow == R2) && (pick.lineCol == 0 || pick.lineCol == C2))
        return false;
    return true;
}

// Returns true when a line exists at the picked place, which means erase. On false the pick still
// holds the direction and a starting span, from which ExtendSegment works out the new line.
// PickLine has to succeed first, since its mouse position and line indices are used here.
bool SelectSegment(const SplitGrid& g, int width, int height, SplitPick& p)
{
    const int R2 = 2 * g.rows;
    const int C2 = 2 * g.cols;
    const int cellW = g.cols > 0 ? width / g.cols : 0;
    const int cellH = g.rows > 0 ? height / g.rows : 0;
    if (cellW < 1 || cellH < 1)
        return false;
    if (p.lineRow > 0 && p.lineCol > 0)
    {
        p.horizontal = true;
        p.r1 = p.r2 = p.lineRow;
        p.c1 = p.lineCol - 1;
        p.c2 = p.lineCol;
        return Cell(g, p.lineRow, p.lineCol) != 0 && !(p.lineRow == R2 && p.lineCol == C2);
    }
    if (p.lineRow > 0)
    {
        // The column of cells under the mouse gives the part of the line meant: with cells 50
        // wide, x = 130 gives k = 2 and the span 4 to 5.
        const int k = p.x / cellW;
        p.horizontal = true;
        p.r1 = p.r2 = p.lineRow;
        p.c1 = 2 * k;
        p.c2 = 2 * k + 1;
        // The line counts as present only if both directions reach a corner without a gap. Points
        // of value 1 are passed over; a 0 or the end of the grid means there is no complete line.
        for (int c = p.c1;; --c)
        {
            if (c < 0 || Cell(g, p.lineRow, c) == 0)
                return false;
            if (Cell(g, p.lineRow, c) == 2)
                break;
        }
        for (int c = p.c2;; ++c)
        {
            if (c > C2 || Cell(g, p.lineRow, c) == 0)
                return false;
            if (Cell(g, p.lineRow, c) == 2)
                break;
        }
        return true;
    }
    // No row was hit, so this is a vertical line, and the steps are those above with rows and
    // columns swapped.
    const int k = p.y / cellH;
    p.horizontal = false;
    p.c1 = p.c2 = p.lineCol;
    p.r1 = 2 * k;
    p.r2 = 2 * k + 1;
    for (int r = p.r1;; --r)
    {
        if (r < 0 || Cell(g, r, p.lineCol) == 0)
            return false;
        if (Cell(g, r, p.lineCol) == 2)
            break;
    }
    for (int r = p.r2;; ++r)
    {
        if (r > R2 || Cell(g, r, p.lineCol) == 0)
            return false;
        if (Cell(g, r, p.lineCol) == 2)
            break;
    }
    return true;
}

// Widens the span over empty points until both ends touch an existing line or the frame, so a new
// line divides the whole window it lies in. In an empty window from 0 to 6, the span 2 to 3
// becomes 0 to 6. Only the pick changes, not the mesh.
void ExtendSegment(const SplitGrid& g, SplitPick& p)
{
    if (p.r1 < 0 || p.r1 > kMaxIndex || p.c1 < 0 || p.c2 > kMaxIndex)
        return;
    if (p.horizontal)
    {
        while (p.c1 > 0 && Cell(g, p.r1, p.c1) == 0)
            --p.c1;
        while (p.c2 < 2 * g.cols && Cell(g, p.r1, p.c2) == 0)
            ++p.c2;
    }
    else
    {
        while (p.r1 > 0 && Cell(g, p.r1, p.c1) == 0)
            --p.r1;
        while (p.r2 < 2 * g.rows && Cell(g, p.r2, p.c2) == 0)
            ++p.r2;
    }
}

void EraseEdge(SplitGrid& g, bool horizontal, const SplitSegment& segment, const SplitSegment& previous)
{
    Erase(g, horizontal, segment, previous, false, nullptr, 0);
}

// The middle points are cleared in this mode too, so that the recursion sees what is already gone.
// The mesh passed in is therefore used up, and the caller hands over a copy.
void PreviewErase(SplitGrid& g, bool horizontal, const SplitSegment& segment, const SplitSegment& previous,
                  QVector<SplitSegment>& erased)
{
    Erase(g, horizontal, segment, previous, true, &erased, 0);
}

namespace {
// Moves odd ends outwards to the nearest crossings, so 4 to 5 becomes 4 to 6. Erase needs this,
// since it takes the point after the start as the middle of the edge.
SplitSegment ToPoints(const SplitPick& p)
{
    SplitSegment s{p.r1, p.c1, p.r2, p.c2};
    if (s.c1 % 2)
        --s.c1;
    if (s.c2 % 2)
        ++s.c2;
    if (s.r1 % 2)
        --s.r1;
    if (s.r2 % 2)
        ++s.r2;
    return s;
}
}  // namespace

// Changes the mesh at a mouse position in a widget of the given size. False means that no line was
// near enough and the mesh is untouched.
bool Click(SplitGrid& g, int width, int height, int x, int y)
{
    SplitPick p;
    if (!PickLine(g, width, height, x, y, p))
        return false;
    if (SelectSegment(g, width, height, p))
    {
        // The previous segment of -1 matches no real one, so the first call leaves out no clean-up
        // step.
        EraseEdge(g, p.horizontal, ToPoints(p), SplitSegment{-1, -1, -1, -1});
        return true;
    }
    ExtendSegment(g, p);
    // Both ends become corners because the new line meets another one there. MeshToLayout starts
    // and closes windows only at points of value 2, so with a 1 here the new windows would not be
    // found.
    SetCell(g, p.r1, p.c1, 2);
    SetCell(g, p.r2, p.c2, 2);
    if (p.horizontal)
    {
        for (int c = p.c1 + 1; c < p.c2; ++c)
            if (Cell(g, p.r1, c) == 0)
                SetCell(g, p.r1, c, 1);
    }
    else
    {
        for (int r = p.r1 + 1; r < p.r2; ++r)
            if (Cell(g, r, p.c1) == 0)
                SetCell(g, r, p.c1, 1);
    }
    return true;
}

// The segment a hover preview shows: the erase (red) or the new line (green).
bool HoverPreview(const SplitGrid& g, int width, int height, int x, int y, bool& erase,
                  QVector<SplitSegment>& segments)
{
    SplitPick p;
    // The list is emptied before the first return, so a failed pick leaves no segments from an
    // earlier call. The erase flag is not written in that case.
    segments.clear();
    if (!PickLine(g, width, height, x, y, p))
        return false;
    if (SelectSegment(g, width, height, p))
    {
        erase = true;
        // The preview clears points while it follows the line, and the mesh on screen must stay as
        // it is.
        SplitGrid copy = g;
        PreviewErase(copy, p.horizontal, ToPoints(p), SplitSegment{-1, -1, -1, -1}, segments);
        return true;
    }
    erase = false;
    ExtendSegment(g, p);
    segments.append(SplitSegment{p.r1, p.c1, p.r2, p.c2});
    return true;
}
}  // namespace SplitEdit

// --- the editor widget ----------------------------------------------------------------------

CSplitWidget::CSplitWidget(QWidget* parent) : QWidget(parent)
{
    // Without tracking, Qt sends move events only while a button is held, and the hover preview
    // would not follow the mouse.
    setMouseTracking(true);
    // Room for eight rows and columns of clickable cells.
    setMinimumSize(64, 64);
    m_Grid.rows = 1;
    m_Grid.cols = 1;
    SplitLayout single;
    single.rows = single.cols = single.count = 1;
    single.rects.append(SplitWndRect{0, 0, 1, 1});
    CSplitConfig::LayoutToMesh(single, m_Grid);
}

// Shows another mesh without emitting sig_update, so this call by itself stores nothing.
void CSplitWidget::SetGrid(SplitGrid grid)
{
    m_Grid = grid;
    update();
}

void CSplitWidget::ChangeSize(int which, int n)
{
    SplitEdit::ChangeSize(m_Grid, which, n);
    // The signal goes out even when the size stays the same, so the owner must expect it without a
    // real change.
    emit sig_update();
    update();
}

void CSplitWidget::mousePressEvent(QMouseEvent* event)
{
    m_MousePos = event->pos();
    // A click away from the inner lines ends here, without a signal and so without saving.
    if (!SplitEdit::Click(m_Grid, width(), height(), event->pos().x(), event->pos().y()))
        return;
    emit sig_update();
    update();
}

void CSplitWidget::mouseMoveEvent(QMouseEvent*)
{
    // The preview is worked out during painting, from the cursor position at that time, so a
    // repaint is enough here.
    update();
}

void CSplitWidget::leaveEvent(QEvent*)
{
    // The repaint takes the preview away, because underMouse() is then false.
    update();
}

// Paints in layers: background, dotted lines for all grid lines, solid lines for the real borders,
// and the hover preview on top.
void CSplitWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setBrush(QColor("#383e4a"));
    painter.setPen(QColor("#383e4a"));
    painter.drawRect(rect());
    const int rows = qMax(1, m_Grid.rows);
    const int cols = qMax(1, m_Grid.cols);
    const int cellH = height() / rows;
    const int cellW = width() / cols;
    // Mesh indices count half cells. Multiplying first keeps crossings exact for odd sizes: with
    // cells 25 wide, index 2 gives 25, while halving first would give 24. The cell size is the
    // same whole number PickLine uses, so lines are hit where they are drawn.
    auto px = [&](int k) { return k * cellW / 2; };
    auto py = [&](int k) { return k * cellH / 2; };

    painter.setPen(QPen(QColor("#586f1b"), 1, Qt::DotLine));
    for (int i = 1; i < rows; ++i)
        painter.drawLine(0, i * cellH, cols * cellW, i * cellH);
    for (int j = 1; j < cols; ++j)
        painter.drawLine(j * cellW, 0, j * cellW, rows * cellH);

    painter.setPen(QPen(QColor("#a4c746"), 2, Qt::SolidLine));
    const int R2 = 2 * m_Grid.rows;
    const int C2 = 2 * m_Grid.cols;
    for (int i = 0; i <= R2; ++i)
        for (int j = 0; j <= C2; ++j)
        {
            if (m_Grid.points[i][j] != 2)
                continue;
            int k = j + 1;
            // Goes along the edge to the next corner. A gap on the way means there is no piece to
            // draw from here, and pieces on the frame are left out.
            while (k <= C2 && m_Grid.points[i][k] == 1)
                ++k;
            if (k <= C2 && m_Grid.points[i][k] == 2 && i != 0 && i != R2)
                painter.drawLine(px(j), py(i), px(k), py(i));
            k = i + 1;
            while (k <= R2 && m_Grid.points[k][j] == 1)
                ++k;
            if (k <= R2 && m_Grid.points[k][j] == 2 && j != 0 && j != C2)
                painter.drawLine(px(j), py(i), px(j), py(k));
        }

    // The position is read afresh rather than taken from an event, so repaints with other causes
    // show the right preview too.
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    if (!underMouse() || cursor.x() < 0 || cursor.y() < 0 || cursor.x() > width() || cursor.y() > height())
        return;
    bool erase = false;
    QVector<SplitSegment> segments;
    m_PreviewGrid = m_Grid;
    if (!SplitEdit::HoverPreview(m_Grid, width(), height(), cursor.x(), cursor.y(), erase, segments))
        return;
    painter.setPen(erase ? QPen(QColor("#fa0000"), 2, Qt::SolidLine) : QPen(QColor("#00fa00"), 2, Qt::DashLine));
    for (const SplitSegment& s : segments)
        painter.drawLine(px(s.c1), py(s.r1), px(s.c2), py(s.r2));
}

// --- the dialog -----------------------------------------------------------------------------

CSegmentationDialog::CSegmentationDialog(QWidget* parent) : CTitleDialog(parent)
{
    auto* form = new QWidget(nullptr);
    form->setObjectName("CSegmentationDialog");
    form->resize(512, 393);
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setObjectName("verticalLayout_4");
    formLayout->setSpacing(0);
    formLayout->setContentsMargins(0, 0, 0, 0);
    centralWidget = new QWidget(form);
    centralWidget->setObjectName("centralWidget");
    formLayout->addWidget(centralWidget);
    auto* central = new QVBoxLayout(centralWidget);
    central->setObjectName("verticalLayout_3");
    central->setSpacing(6);
    central->setContentsMargins(9, 9, 9, 9);

    auto* sizes = new QHBoxLayout();
    sizes->setObjectName("horizontalLayout_2");
    sizes->setSpacing(6);
    sizes->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    labRow = new QLabel("TextLabel", centralWidget);
    labRow->setObjectName("labRow");
    labRow->setMinimumSize(0, 23);
    sbxRow = new QSpinBox(centralWidget);
    sbxRow->setObjectName("sbxRow");
    sbxRow->setMinimumSize(0, 23);
    labCol = new QLabel("TextLabel", centralWidget);
    labCol->setObjectName("labCol");
    labCol->setMinimumSize(0, 23);
    sbxCol = new QSpinBox(centralWidget);
    sbxCol->setObjectName("sbxCol");
    sbxCol->setMinimumSize(0, 23);
    for (QWidget* w : {static_cast<QWidget*>(labRow), static_cast<QWidget*>(sbxRow), static_cast<QWidget*>(labCol),
                       static_cast<QWidget*>(sbxCol)})
        sizes->addWidget(w);
    central->addLayout(sizes);

    auto* body = new QWidget(centralWidget);
    body->setObjectName("widget");
    auto* bodyLayout = new QHBoxLayout(body);
    bodyLayout->setObjectName("horizontalLayout");
    bodyLayout->setSpacing(6);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    auto* tabs = new QWidget(body);
    tabs->setObjectName("widget1");
    // The form asks for at least 150 and at most 100 pixels; the minimum wins in Qt.
    tabs->setMinimumSize(150, 0);
    tabs->setMaximumSize(100, 16777215);
    auto* tabLayout = new QVBoxLayout(tabs);
    tabLayout->setObjectName("verticalLayout");
    tabLayout->setSpacing(0);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < kSplitLayoutCount; ++i)
    {
        // The position in m_Tabs is also the index of the custom layout, which RefreshTabs and
        // slot_update rely on.
        auto* tab = new CSplitButton(tabs);
        tab->setObjectName(QString("tab%1").arg(i + 1));
        tabLayout->addWidget(tab);
        m_Tabs.append(tab);
    }
    bodyLayout->addWidget(tabs);
    auto* editorHost = new QWidget(body);
    editorHost->setObjectName("widget2");
    editorHost->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* editorLayout = new QVBoxLayout(editorHost);
    editorLayout->setObjectName("verticalLayout_2");
    editorLayout->setSpacing(0);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    SplitWidget = new CSplitWidget(editorHost);
    SplitWidget->setObjectName("SplitWidget");
    SplitWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    editorLayout->addWidget(SplitWidget);
    bodyLayout->addWidget(editorHost);
    central->addWidget(body);

    widget_3 = new QWidget(centralWidget);
    widget_3->setObjectName("widget_3");
    auto* buttons = new QHBoxLayout(widget_3);
    buttons->setObjectName("horizontalLayout_3");
    buttons->setSpacing(6);
    buttons->setContentsMargins(0, 9, 0, 0);
    buttons->addItem(new QSpacerItem(329, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnOk = new QPushButton("PushButton", widget_3);
    btnOk->setObjectName("btnOk");
    btnOk->setMinimumSize(75, 23);
    btnCancel = new QPushButton("PushButton", widget_3);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setMinimumSize(75, 23);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    central->addWidget(widget_3);
    m_contentLayout->addWidget(form);

    SetTitle(TranslateText("Vistrel.Custom Layout"));
    resize(585, 437);
    // The ranges must be set before RefreshTabs fills in the values, since a spin box limits its
    // value to its range.
    sbxCol->setRange(1, kSplitMaxLines);
    sbxRow->setRange(1, kSplitMaxLines);
    labRow->setText(TranslateText("Vistrel.Row"));
    labCol->setText(TranslateText("Vistrel.Col"));
    btnOk->setText(TranslateText("Vistrel.Ok"));
    btnCancel->setText(TranslateText("Vistrel.Cancel"));

    m_nCurrentTab = 0;
    for (CSplitButton* tab : m_Tabs)
        connect(tab, SIGNAL(sig_clicked()), this, SLOT(slot_tabclick()));
    // Runs before the spin boxes and the editor are connected, so filling them for the first time
    // does not reach slot_update and save.
    RefreshTabs();
    widget_3->hide();
    connect(SplitWidget, SIGNAL(sig_update()), this, SLOT(slot_update()));
    connect(sbxCol, SIGNAL(valueChanged(int)), this, SLOT(slot_ColChange(int)));
    connect(sbxRow, SIGNAL(valueChanged(int)), this, SLOT(slot_RowChange(int)));
}

CSegmentationDialog::~CSegmentationDialog() = default;

// Redraws all tabs and loads the current tab's stored layout into the editor, replacing the mesh
// shown there.
void CSegmentationDialog::RefreshTabs()
{
    CSplitConfig* config = CSplitConfig::Instance();
    // An invalid size would make DrawPreview return null pictures. A size already set by a chooser
    // is kept.
    if (!config->m_PreviewSize.isValid())
        config->m_PreviewSize = QSize(30, 30);
    for (int i = 0; i < m_Tabs.size(); ++i)
    {
        CSplitButton* tab = m_Tabs[i];
        const SplitLayout& layout = config->m_CustomLayouts[i];
        if (i == m_nCurrentTab)
        {
            tab->SetIcon(config->DrawPreview(true, i, "#dee2e5", "#aeaeae"));
            tab->SetCurrent(true);
            SplitGrid grid;
            if (SplitEdit::IsEditable(layout))
                CSplitConfig::LayoutToMesh(layout, grid);
            else
            {
                // A layout the editor cannot hold opens as one window; nothing is stored
                // until the operator edits it.
                SplitLayout single;
                single.rows = single.cols = single.count = 1;
                single.rects.append(SplitWndRect{0, 0, 1, 1});
                CSplitConfig::LayoutToMesh(single, grid);
            }
            // The mesh has to be set before the spin boxes. Their valueChanged signals resize
            // whatever mesh the editor holds, so in the other order the previous tab's mesh would
            // be changed; this way the sizes already agree.
            SplitWidget->SetGrid(grid);
            sbxRow->setValue(grid.rows);
            sbxCol->setValue(grid.cols);
        }
        else
        {
            tab->SetIcon(config->DrawPreview(true, i, "#5c6576", "#eeeeee"));
            tab->SetCurrent(false);
        }
        tab->SetText(QString::number(layout.count));
    }
}

void CSegmentationDialog::slot_tabclick()
{
    // All tabs share this slot, and the sender tells which one was clicked. The mesh being left
    // needs no saving here, since slot_update has stored each edit.
    for (int i = 0; i < m_Tabs.size(); ++i)
        if (sender() == m_Tabs[i])
        {
            m_nCurrentTab = i;
            RefreshTabs();
            return;
        }
}

void CSegmentationDialog::slot_RowChange(int n)
{
    SplitWidget->ChangeSize(0, n);
}

void CSegmentationDialog::slot_ColChange(int n)
{
    SplitWidget->ChangeSize(1, n);
}

// Stores the edited mesh as the current tab's layout. Only this tab's picture and count are
// renewed; RefreshTabs would load the mesh into the editor again.
void CSegmentationDialog::slot_update()
{
    CSplitConfig* config = CSplitConfig::Instance();
    // A new layout is needed each time, because MeshToLayout appends to the rectangles it is
    // given.
    SplitLayout layout;
    CSplitConfig::MeshToLayout(SplitWidget->GetGrid(), layout);
    config->m_CustomLayouts[m_nCurrentTab] = layout;
    CSplitButton* tab = m_Tabs[m_nCurrentTab];
    tab->SetIcon(config->DrawPreview(true, m_nCurrentTab, "#dee2e5", "#aeaeae"));
    tab->SetText(QString::number(layout.count));
    // Save takes no layout, so the shared object must hold the new one before this call.
    XMLSplitInfo::Save();
}

void InstallSplitEditor()
{
    // Each call of the factory builds a new dialog, which reads the custom layouts as they are at
    // that moment and starts on the first tab.
    SetSplitEditorFactory([] { return new CSegmentationDialog(nullptr); });
}
