/*
 * Draws a 24-hour ruler that zooms and pans inside its parent, with a coloured band and a
 * draggable thumb on it. Zooming makes the ruler wider than the parent and panning shifts it left,
 * so the parent acts as a window onto it. Resize and wheel events flag a relayout; the next paint
 * records the painted width and then places band and thumb from it. ValueAt turns a thumb position
 * into a value and slot_SetCurNum does the reverse, both using the same thumb limits.
 */
#include "vistrel/TimerSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>

#include "vistrel/PlaybackSliders.h"
#include "vistrel/SplitConfig.h"

namespace {
constexpr int kBaseY = 20;
constexpr int kTickBottom = 33;
constexpr int kBandStripTop = 20;
constexpr int kBandStripBottom = 30;

QString Hour(int h, const QString& tail)
{
    return QString::number(h) + tail;
}
}  // namespace

// Picks how finely the day is divided: 48 divisions are half hours, 1440 are minutes and 2880 are
// half minutes. RulerLabel repeats these zoom limits and divides by the matching counts, so change
// both together.
RulerScale RulerScaleFor(double zoom)
{
    if (zoom < 1.7)
        return {48, 4, 6, 3};
    if (zoom < 3.4)
        return {120, 5, 6, 3};
    if (zoom < 5.3)
        return {144, 3, 6, 3};
    if (zoom < 8)
        return {288, 3, 6, 3};
    if (zoom < 16)
        return {1440, 5, 6, 3};
    if (zoom < 192)
        return {1440, 5, 4, 1};
    return {2880, 2, 6, 3};
}

QString RulerLabel(double zoom, int i)
{
    const RulerScale scale = RulerScaleFor(zoom);
    if (i < 0 || i > scale.divisions)
        return QString();
    // Here the long ticks stand every 5 minutes but only every tenth minute gets a label, so
    // longEvery is not used: tick 70 gives "1:10" and tick 65 gives nothing.
    if (zoom >= 8 && zoom < 16)
    {
        if (i % 10 != 0)
            return QString();
        return i % 60 == 0 ? Hour(i / 60, ":00") : Hour(i / 60, ":" + QString::number(i % 60));
    }
    if (i % scale.longEvery != 0)
        return QString();
    if (zoom < 1.7)
        return Hour(i / 2, ":00");
    if (zoom < 3.4)
        return Hour(i / 5, ":00");
    if (zoom < 5.3)
        return Hour(i / 6, i % 6 == 0 ? ":00" : ":30");
    // A tick is 5 minutes and every third is labelled: tick 15 is hour 1, and 3 / 3 * 15 gives
    // "1:15".
    if (zoom < 8)
        return Hour(i / 12, i % 12 == 0 ? QString(":00") : ":" + QString::number((i % 12) / 3 * 15));
    if (zoom < 192)
    {
        // Only multiples of 5 get this far, so 5 is the one minute besides 0 that needs a leading
        // zero.
        const int m = i % 60;
        return Hour(i / 60, m == 0 ? QString(":00") : m == 5 ? QString(":05") : ":" + QString::number(m));
    }
    // Two ticks make a minute: tick 130 is minute 65, shown as "1:05".
    const int m = (i / 2) % 60;
    return Hour(i / 120, m < 10 ? ":0" + QString::number(m) : ":" + QString::number(m));
}

// Joins neighbouring entries of equal colour, ignoring the top byte, and scales each run to
// pixels. The first two runs are kept whatever their width; a later run is dropped if it ends
// within what is already covered.
QVector<BandRect> BandRects(const uint32_t* colours, int count, int width)
{
    QVector<BandRect> rects;
    if (!colours || count <= 0)
        return rects;
    int previousRight = 0;
    int runIndex = 0;
    int start = 0;
    while (start < count)
    {
        const uint32_t colour = colours[start] & 0x00FFFFFFu;
        int end = start + 1;
        while (end < count && (colours[end] & 0x00FFFFFFu) == colour)
            ++end;
        // 64-bit products: a wide zoomed band times 86400 overflows 32 bits.
        const int x1 = int(int64_t(width) * start / count);
        const int x2 = int(int64_t(width) * end / count);
        if (runIndex < 2 || x2 > previousRight)
        {
            BandRect r;
            r.left = std::max(previousRight, x1);
            // A run that rounds to no width still gets one pixel. At width 100 and count 86400,
            // entries 864 to 869 map to 1..1 and become 1..2; a following run that also ends at 1
            // is dropped.
            r.right = x2 == r.left ? x2 + 1 : x2;
            r.colour = colour | 0xFF000000u;
            rects.append(r);
            previousRight = r.right;
        }
        ++runIndex;
        start = end;
    }
    return rects;
}

// --- the band ------------------------------------------------------------------------------

CTimerLine::CTimerLine(QWidget* parent, int mode) : QFrame(parent), m_nMode(mode)
{
    setStyleSheet("background:rgb(255, 255, 255);border: 5px solid blank;");
}

CTimerLine::~CTimerLine()
{
    delete[] m_pColours;
}

// Replaces the buffer and loses earlier colours, so it must come before SetColorData. A count of 0
// or less keeps the old buffer.
void CTimerLine::SetDataCount(int count)
{
    if (count <= 0)
        return;
    delete[] m_pColours;
    m_nCount = count;
    m_pColours = new uint32_t[size_t(count)];
    std::fill(m_pColours, m_pColours + count, kNoRecordColour);
}

void CTimerLine::SetColorData(const unsigned* colours)
{
    if (!colours || !m_pColours)
        return;
    // The caller's array must hold at least m_nCount entries. They are copied, so the caller keeps
    // ownership of its array.
    std::memcpy(m_pColours, colours, size_t(m_nCount) * sizeof(uint32_t));
    update();
}

void CTimerLine::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        emit sig_mouseDbClick(event->pos().x());
}

void CTimerLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setBackgroundMode(Qt::TransparentMode);
    for (const BandRect& r : BandRects(m_pColours, m_nCount, width()))
    {
        const QColor c = QColor::fromRgb(r.colour);
        painter.setPen(c);
        painter.setBrush(c);
        painter.drawRect(QRect(r.left, 0, r.right - r.left, height()));
    }
}

// --- the ruler -----------------------------------------------------------------------------

CTimerSlider::CTimerSlider(QWidget* parent) : QFrame(parent)
{
    if (objectName().isEmpty())
        setObjectName("CTimerSlider");
    resize(400, 20);
    setStyleSheet(QString());
    setWindowTitle(tr("CTimerSlider"));
    m_pThumb = new CShapeWidget(this);
    connect(m_pThumb, SIGNAL(sig_btnRelease(int,int)), this, SLOT(slot_BtnRelease(int,int)));
    connect(m_pThumb, SIGNAL(sig_btnMove(int,int)), this, SLOT(slot_BtnMoved(int,int)));
    m_pThumb->move(0, 0);
    m_pThumb->show();
}

void CTimerSlider::InitTimeLine(int count, int mode)
{
    // Only the first call with a positive count takes effect; later calls change neither count nor
    // mode.
    if (m_pTimeLine || count <= 0)
        return;
    m_nMode = mode;
    m_pTimeLine = new CTimerLine(this, mode);
    connect(m_pTimeLine, SIGNAL(sig_mouseDbClick(int)), this, SLOT(slot_MouseDbClice(int)));
    m_pTimeLine->SetDataCount(count);
    m_nCount = count;
    m_dThumbRight = width();
    m_pTimeLine->setGeometry(0, kBaseY, width(), 10);
    m_pTimeLine->show();
    m_pThumb->move(-(m_pThumb->width() / 2), kBaseY);
    // The band was created after the thumb and would otherwise cover it.
    m_pThumb->raise();
}

void CTimerSlider::SetColorData(const unsigned* colours)
{
    if (m_pTimeLine)
        m_pTimeLine->SetColorData(colours);
}

void CTimerSlider::SetCurValue(int value)
{
    m_nValue = value;
}

bool CTimerSlider::IsThumbPressed() const
{
    return m_pThumb->IsPressed();
}

// Maps the thumb's left edge to a value and also stores the point in m_ThumbPos. With a thumb 20
// wide on a 1000 pixel ruler the left limit is -10 and the span 1000, so x 490 of 86400 entries
// gives 43200.
int CTimerSlider::ValueAt(int x, int y)
{
    m_ThumbPos = QPoint(x, y);
    const double span = m_dThumbRight - m_dThumbLeft - m_dThumbWidth / 2;
    if (span <= 0)
        return 0;
    int value = int((x - m_dThumbLeft) * m_nCount / span);
    if (m_nMode == 1 && value == 3600)
        value = 3599;
    return value;
}

void CTimerSlider::slot_BtnMoved(int x, int y)
{
    emit sig_SliderMoved(ValueAt(x, y));
}

void CTimerSlider::slot_BtnRelease(int x, int y)
{
    emit sig_SliderReleased(ValueAt(x, y));
}

void CTimerSlider::slot_MouseDbClice(int nNum)
{
    // Adding the negative left limit puts the thumb's centre on the click: 500 becomes 490.
    // ValueAt must run before the move, because it sets m_ThumbPos.
    const int value = ValueAt(int(nNum + m_dThumbLeft), m_ThumbPos.y());
    m_pThumb->move(m_ThumbPos);
    emit sig_SliderMoved(value);
    emit sig_MouseDbCLick(value);
}

void CTimerSlider::slot_SetCurNum(int nNum)
{
    int v = nNum;
    // Outside mode 0 the number is folded into one hour, with a full hour shown at its end: 7200
    // gives 3599, 7201 gives 1 and 0 stays 0.
    if (m_nMode != 0)
        v = nNum == 0 ? 0 : (nNum % 3600 == 0 ? 3599 : nNum % 3600);
    if (m_nMode == 0)
        m_nValue = nNum;
    if (m_nCount <= 0)
        return;
    // The reverse of ValueAt: 43200 of 86400 on a 1000 pixel ruler gives 500 - 10 = 490.
    const int x = int(v * (m_dThumbRight - m_dThumbLeft - m_dThumbWidth / 2) / m_nCount + m_dThumbLeft);
    m_ThumbPos.setX(x);
    m_pThumb->move(m_ThumbPos);
}

void CTimerSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
    {
        const int y = event->pos().y();
        if (y > kBandStripBottom || y < kBandStripTop)
            m_bPanning = true;
        m_PressPos = pos();
        // Global coordinates are needed because the ruler itself moves during the drag, which
        // would shift local ones.
        m_PressGlobal = event->globalPos();
    }
    QFrame::mousePressEvent(event);
}

void CTimerSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bPanning)
    {
        int newX = m_PressPos.x() + (event->globalPos().x() - m_PressGlobal.x());
        if (newX > 0)
            newX = 0;
        // Keeps the ruler's right end from leaving the view's right edge: with a view of 800 and a
        // ruler of 2000, newX stays between -1200 and 0.
        if (m_dViewWidth >= newX + m_dPaintedEnd && m_dPaintedEnd >= m_dViewWidth)
            newX = int(m_dViewWidth - m_dPaintedEnd);
        move(newX, m_PressPos.y());
    }
    QFrame::mouseMoveEvent(event);
}

void CTimerSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_bPanning = false;
    QFrame::mouseReleaseEvent(event);
}

void CTimerSlider::resizeEvent(QResizeEvent* event)
{
    m_bRelayout = true;
    QFrame::resizeEvent(event);
    // A new parent width resets the zoom reference. A resize made by the wheel leaves the parent's
    // width alone and so keeps it.
    if (parentWidget() && parentWidget()->width() != m_dViewWidth)
    {
        m_dViewWidth = parentWidget()->width();
        m_dZoomWidth = m_dViewWidth;
    }
}

void CTimerSlider::wheelEvent(QWheelEvent* event)
{
    if (!(m_dPaintedEnd * 200 > m_dThumbRight) || m_dViewWidth <= 0 || m_dZoomWidth <= 0)
        return;
    // One wheel notch is 120 units and adds one view width to the ruler; smaller turns count as
    // zero steps.
    const int steps = event->angleDelta().y() / 120;
    // The zoom stops at its finest step: wider rulers pass Qt's widget size limit.
    const double factor = std::min(m_dZoomWidth / m_dViewWidth + steps, double(kRulerMaxZoom));
    int newWidth = int(factor * m_dViewWidth);
    if (newWidth < m_dViewWidth)
        newWidth = int(m_dViewWidth);
    resize(newWidth, height());
    m_bRelayout = true;
    const double cursorX = event->position().x();
    // Keeps the point under the cursor in place. Going from 1600 to 2400 wide with x at -400 and
    // the cursor at 800 gives -800; that point is now at 1200 and still shows at 400. m_dZoomWidth
    // must hold the old width until this is done.
    int newX = int(x() + cursorX * (1 - newWidth / m_dZoomWidth));
    if (newX >= 0)
        newX = 0;
    if (m_dViewWidth >= newX + newWidth && newWidth >= m_dViewWidth)
        newX = int(m_dViewWidth - newWidth);
    move(newX, y());
    m_dZoomWidth = newWidth;
    update();
}

void CTimerSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool dark = CSplitConfig::Instance()->m_nStyle == 1;
    // The ruler lies on the grid's frame colour (#191c20 dark, #5c6576 light): a dark pen on the
    // light skin's slate would read at 2.7:1, the slate's own line colour reads at 5:1.
    painter.setPen(dark ? QColor(157, 156, 155) : QColor(0xee, 0xee, 0xee));
    painter.setFont(QFont(QString::fromUtf8("微软雅黑")));
    const double W = width();
    const double zoom = ZoomFactor();
    const RulerScale scale = RulerScaleFor(zoom);
    const int n = scale.divisions;
    for (int i = 0; i <= n; ++i)
    {
        const double x = i * W / n;
        const int length = i % scale.longEvery == 0 ? scale.longLength : scale.shortLength;
        painter.drawLine(int(x), kBaseY - length, int(x), kTickBottom);
        const QString label = RulerLabel(zoom, i);
        if (label.isEmpty())
            continue;
        // The labels at the ruler's two ends keep to its inside, where they show whole; a label
        // wider than its box (a larger font) overflows it rather than losing its ends.
        QRect box(int(x) - 18, 0, 35, 20);
        int align = Qt::AlignCenter | Qt::TextDontClip;
        if (box.left() < 0)
        {
            box.moveLeft(0);
            align = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip;
        }
        else if (box.right() >= width())
        {
            box.moveRight(width() - 1);
            align = Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip;
        }
        painter.drawText(box, align, label);
    }
    // LayoutThumb reads this width, so it has to be set first.
    m_dPaintedEnd = W;
    LayoutThumb();
}

void CTimerSlider::LayoutThumb()
{
    if (!m_pTimeLine || !m_bRelayout)
        return;
    m_bRelayout = false;
    const int end = int(m_dPaintedEnd);
    m_pTimeLine->setGeometry(0, 22, end, 13);
    m_dThumbWidth = m_pThumb->width();
    const int half = m_pThumb->width() / 2;
    if (m_dThumbLeft != -half || m_dThumbRight != end || m_dThumbY != 35)
    {
        m_pThumb->SetRange(0, end, 35);
        int x = -half;
        // A left limit of 0 means no layout has been done yet, and the thumb starts centred on
        // zero. Later the thumb keeps its share of the width: with a thumb 20 wide, 490 on a 1000
        // pixel ruler becomes 990 at 2000. This needs the old limits, so they are overwritten only
        // afterwards.
        if (m_dThumbLeft != 0)
        {
            const double span = m_dThumbRight - m_dThumbLeft - half;
            const int t = span > 0 ? int((m_ThumbPos.x() - m_dThumbLeft) * end / span) : 0;
            x = t - half;
        }
        m_dThumbLeft = -half;
        m_dThumbRight = end;
        m_dThumbY = 35;
        m_pThumb->move(x, 35);
        m_ThumbPos = QPoint(x, 35);
    }
}
