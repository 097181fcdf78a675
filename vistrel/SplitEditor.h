#pragma once
// The custom split editor: the operator picks one of the ten custom layouts, sets its rows
// and columns and merges or splits windows by clicking lines. The editing rules work on a
// SplitGrid alone (namespace SplitEdit) so they can be checked without a widget; the widget
// adds the cell size, painting and the hover preview. Every change is stored at once.

#include <QPoint>
#include <QVector>
#include <QWidget>

#include "client/widgets/TitleDialog.h"
#include "vistrel/SplitConfig.h"

class QLabel;
class QPushButton;
class QSpinBox;
class CSplitButton;

// The line under the cursor and the segment chosen from it, in doubled indices.
struct SplitPick
{
    int x = 0;
    int y = 0;
    int lineRow = 0;
    int lineCol = 0;
    bool horizontal = false;
    int r1 = 0;
    int c1 = 0;
    int r2 = 0;
    int c2 = 0;
};

// One cell edge, or a run of them, from (r1, c1) to (r2, c2).
struct SplitSegment
{
    int r1 = 0;
    int c1 = 0;
    int r2 = 0;
    int c2 = 0;
    bool operator==(const SplitSegment& o) const { return r1 == o.r1 && c1 == o.c1 && r2 == o.r2 && c2 == o.c2; }
};

namespace SplitEdit {
// Whether a layout can be edited: 1 to 8 rows and columns, every window a non-empty
// rectangle inside the grid.
bool IsEditable(const SplitLayout& layout);
// which 0 sets the rows, 1 the columns, to n (1..8; other values change nothing).
void ChangeSize(SplitGrid& grid, int which, int n);
// Hit test of pixel (x, y) in an editor of width by height pixels. False when nothing is
// near, only the bottom or right border is, or a cell is under one pixel wide or high.
bool PickLine(const SplitGrid& grid, int width, int height, int x, int y, SplitPick& pick);
// After a true PickLine: the one-edge segment under the cursor; true when it lies on a line.
bool SelectSegment(const SplitGrid& grid, int width, int height, SplitPick& pick);
// Stretches a segment that lies on no line to the lines that bound it.
void ExtendSegment(const SplitGrid& grid, SplitPick& pick);
// Erases the segment and every line left dangling by it; the outer border stays.
void EraseEdge(SplitGrid& grid, bool horizontal, const SplitSegment& segment, const SplitSegment& previous);
// What EraseEdge would erase, without changing point values: the segments that carry a line.
void PreviewErase(SplitGrid& grid, bool horizontal, const SplitSegment& segment, const SplitSegment& previous,
                  QVector<SplitSegment>& erased);
// A click at (x, y): erases the line under it or draws one across the window. False when the
// click was near no line (nothing changed, nothing to report).
bool Click(SplitGrid& grid, int width, int height, int x, int y);
// What hovering at (x, y) shows: the segments a click would erase (erase true) or the line it
// would draw. False when nothing is near.
bool HoverPreview(const SplitGrid& grid, int width, int height, int x, int y, bool& erase,
                  QVector<SplitSegment>& segments);
}  // namespace SplitEdit

class CSplitWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CSplitWidget(QWidget* parent = nullptr);

    void SetGrid(SplitGrid grid);
    SplitGrid GetGrid() const { return m_Grid; }
    void ChangeSize(int which, int n);

signals:
    void sig_update();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    SplitGrid m_Grid;
    QPoint m_MousePos;
    SplitGrid m_PreviewGrid;
};

class CSegmentationDialog : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CSegmentationDialog(QWidget* parent = nullptr);
    ~CSegmentationDialog() override;

    int CurrentTab() const { return m_nCurrentTab; }
    CSplitButton* Tab(int i) const { return m_Tabs.value(i); }
    CSplitWidget* Editor() const { return SplitWidget; }
    QSpinBox* RowBox() const { return sbxRow; }
    QSpinBox* ColBox() const { return sbxCol; }

public slots:
    void slot_tabclick();
    void slot_update();
    void slot_RowChange(int n);
    void slot_ColChange(int n);

private:
    void RefreshTabs();

    QWidget* centralWidget = nullptr;
    QLabel* labRow = nullptr;
    QSpinBox* sbxRow = nullptr;
    QLabel* labCol = nullptr;
    QSpinBox* sbxCol = nullptr;
    CSplitWidget* SplitWidget = nullptr;
    QWidget* widget_3 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    int m_nCurrentTab = 0;
    QList<CSplitButton*> m_Tabs;
};

// Lets the split chooser open this editor.
void InstallSplitEditor();
