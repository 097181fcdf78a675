/*
 * Hosts a label that fills the window or keeps a ratio within it, and turns the label's mouse
 * events into signals. An event filter sees those events first, in label coordinates; a left press
 * then travels on to the surface's own handler, which marks the button as held. What a press, move
 * or wheel does depends on the mode flags set by SetFunctionParam and setMousMsg. PTZ commands go
 * out in pairs, type 0 to start and type 1 to stop, with the running one remembered between
 * events. AdjustLabel places the label and renews the half sizes that the direction logic relies
 * on.
 */
#include "vistrel/QSubWidget.h"

#include "vistrel/QMyLabel.h"
#include "vistrel/SplitConfig.h"
#include "vistrel/StyleConfig.h"

#include <QCursor>
#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimerEvent>
#include <QTreeWidgetItem>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>

namespace {

// The dead zone reaches a fifth of the half size to either side of the centre.
constexpr short kDeadZoneDivisor = 5;
constexpr double kPi = 3.1415926;
// Tangents of 22.5 and 67.5 degrees, about 0.414 and 2.414. They cut a quadrant so that the four
// straight and four diagonal directions get 45 degrees each.
const double kTan1 = std::tan(kPi / 8);      // below: horizontal
const double kTan3 = std::tan(3 * kPi / 8);  // above: vertical

// One clock for the whole process, so replacing it affects the wheel timing of all surfaces.
std::function<int64_t()>& Clock()
{
    static std::function<int64_t()> clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    return clock;
}

// Types 1 to 8 are the direction codes of GetPtzDirection and 0 is the dead zone. A null result
// makes SetCursorType fall back to the arrow.
const char* CursorPicture(int type)
{
    switch (type)
    {
    case 0: return "/VideoWidget/ptzcenter.png";
    case 1: return "/VideoWidget/ptzup.png";
    case 2: return "/VideoWidget/ptzdown.png";
    case 3: return "/VideoWidget/ptzleft.png";
    case 4: return "/VideoWidget/ptzright.png";
    case 5: return "/VideoWidget/ptzleftup.png";
    case 6: return "/VideoWidget/ptzleftdown.png";
    case 7: return "/VideoWidget/ptzrightup.png";
    case 8: return "/VideoWidget/ptzrightdown.png";
    case 11: return "/VideoWidget/window_Drag.png";
    default: return nullptr;
    }
}

}  // namespace

void QSubWidget::SetClock(std::function<int64_t()> clock)
{
    // An empty function restores the system clock, so Clock() can be called without a check.
    Clock() = clock ? std::move(clock) : [] { return QDateTime::currentMSecsSinceEpoch(); };
}

QSubWidget::QSubWidget(QWidget* parent, int index)
    : QFrame(parent)
    , m_nWndIndex(index)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pLabel = new QMyLabel(this);
    m_pLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // The picture is shared, so only the first surface of the process builds the path and loads
    // it.
    if (!QMyLabel::BackgroundAttempted())
        QMyLabel::LoadBackground(CSplitConfig::Instance()->m_strResourcePath
                                 + QStringLiteral("/LiveView/wndBackGround.png"));
    QPalette pal = m_pLabel->palette();
    pal.setBrush(m_pLabel->backgroundRole(), QBrush(CStyleConfig::GetInstance()->m_SurfaceColor));
    m_pLabel->setPalette(pal);
    m_pLabel->setAutoFillBackground(true);
    // Without the filter the surface would miss the label's moves, releases and wheel turns in
    // label coordinates.
    m_pLabel->installEventFilter(this);

    connect(m_pLabel, &QMyLabel::sig_DragEvent, this, &QSubWidget::slot_DragEvent);
    connect(m_pLabel, &QMyLabel::sig_VideoResize, this, &QSubWidget::slot_VideoResize);
    // The cell relays these by name; a parent without them (a bare host) gets no connection.
    if (parent)
    {
        // The lookups need normalized signatures, without spaces or parameter names; otherwise
        // they return -1 and the connection is left out.
        const QMetaObject* mo = parent->metaObject();
        if (mo->indexOfSignal("sig_DragEvent(QTreeWidgetItem*,int)") >= 0)
            connect(this, SIGNAL(sig_DragEvent(QTreeWidgetItem*,int)), parent, SIGNAL(sig_DragEvent(QTreeWidgetItem*,int)));
        if (mo->indexOfSlot("slot_dbVideoWidget(int,int)") >= 0)
            connect(this, SIGNAL(DoubleClickVideoWidget(int,int)), parent, SLOT(slot_dbVideoWidget(int,int)));
    }
}

QSubWidget::~QSubWidget() = default;

// PTZ (1) and region zoom (2) exclude each other; -1 and 0 switch both off, and an unknown value
// leaves the mode as it is. Mouse forwarding is a separate flag that this does not touch.
void QSubWidget::SetFunctionParam(int param)
{
    switch (param)
    {
    case -1:
    case 0:
        m_bMousePtz = false;
        m_bRegionZoom = false;
        break;
    case 1:
        m_bMousePtz = true;
        m_bRegionZoom = false;
        break;
    case 2:
        m_bMousePtz = false;
        m_bRegionZoom = true;
        break;
    default:
        break;
    }
}

void QSubWidget::ResetWnd()
{
    SetFunctionParam(0);
    m_pLabel->SetDisplayText(QString());
    // SetDisplayText skips the repaint when the text was already empty, so it is requested here in
    // any case.
    m_pLabel->update();
}

void QSubWidget::SetMessage(const QString& text)
{
    m_pLabel->SetDisplayText(text);
}

void QSubWidget::EnableRefresh(bool on)
{
    m_pLabel->EnableRefresh(on);
    // The surface repaints too, because its own paintEvent draws the buffered picture only while
    // the label's refresh is on.
    update();
}

bool QSubWidget::IsRefreshEnabled() const
{
    return m_pLabel->IsRefreshEnabled();
}

void QSubWidget::SetCursorType(int type)
{
    // The stored type is more than a cursor: a left press in PTZ mode sends it as the command to
    // start.
    m_nCursorSector = type;
    if (type == 12)
    {
        m_pLabel->setCursor(Qt::PointingHandCursor);
        return;
    }
    const char* name = CursorPicture(type);
    if (!name)
    {
        m_pLabel->setCursor(Qt::ArrowCursor);
        return;
    }
    const QPixmap pix(CSplitConfig::Instance()->m_strResourcePath + QLatin1String(name));
    // The hot spot is the middle of the picture, so the picture is centred on the mouse position.
    m_pLabel->setCursor(QCursor(pix, pix.width() / 2, pix.height() / 2));
}

// Type 0 follows the video's own size, 1 has the ratio 0:0 and fills the window, and 2 to 10 are
// fixed ratios, for example 7 for 16:9. Another value is stored but keeps the ratio in force.
void QSubWidget::setScaseType(int type)
{
    if (type == m_nScaseType)
        return;
    m_nScaseType = type;
    static const int ratios[][2] = {{0, 0}, {0, 0}, {1, 1}, {4, 3},  {3, 4},  {5, 4},
                                    {4, 5}, {16, 9}, {9, 16}, {64, 9}, {9, 64}};
    if (type == 0)
    {
        m_nRatioWidth = m_nVideoWidth;
        m_nRatioHeight = m_nVideoHeight;
    }
    else if (type > 0 && type <= 10)
    {
        m_nRatioWidth = ratios[type][0];
        m_nRatioHeight = ratios[type][1];
    }
    AdjustLabel();
}

void QSubWidget::GetVideoSize(int& width, int& height) const
{
    width = m_nVideoWidth;
    height = m_nVideoHeight;
}

void QSubWidget::SetTourStyle()
{
    m_pLabel->SetTourMode(1);
}

void QSubWidget::SetImageBuffer(const uchar* buffer, int width, int height)
{
    if (!m_Picture.isNull())
        return;
    m_Picture = CopyRgbBuffer(buffer, width, height);
    update();
}

// A non-null buffer with a size that CopyRgbBuffer refuses empties the picture, after which
// SetImageBuffer takes one again.
void QSubWidget::slot_BufferChange(const uchar* buffer, int width, int height)
{
    if (!buffer)
        return;
    m_Picture = CopyRgbBuffer(buffer, width, height);
}

void QSubWidget::slot_DragEvent(QTreeWidgetItem* item)
{
    emit sig_DragEvent(item, m_nWndIndex);
}

void QSubWidget::slot_VideoResize(int width, int height)
{
    // The size is kept for every scale type, so a later switch to type 0 can use it; only type 0
    // needs a new layout now.
    m_nVideoWidth = width;
    m_nVideoHeight = height;
    if (m_nScaseType == 0)
    {
        m_nRatioWidth = width;
        m_nRatioHeight = height;
        AdjustLabel();
    }
}

// Fits the label into the window at the current ratio, centred, two pixels smaller than the space
// it could take. With 4:3 in 400 by 200, the full width would need a height of 300, so the height
// decides: 200 * 4 / 3 - 2 = 264 by 198, placed at (68, 1). The free pixel at the edges is where
// paintEvent draws the active border.
void QSubWidget::AdjustLabel()
{
    ++m_nLayoutCount;
    const int w = width();
    const int h = height();
    int lw;
    int lh;
    if (m_nRatioHeight <= 0 || m_nRatioWidth <= 0)
    {
        lw = w - 2;
        lh = h - 2;
    }
    else if (w * m_nRatioHeight / m_nRatioWidth < h)
    {
        lw = w - 2;
        lh = w * m_nRatioHeight / m_nRatioWidth - 2;
    }
    else
    {
        lw = h * m_nRatioWidth / m_nRatioHeight - 2;
        lh = h - 2;
    }
    // A window under two pixels wide or high would otherwise give a negative size.
    lw = qMax(0, lw);
    lh = qMax(0, lh);
    m_pLabel->setFixedSize(lw, lh);
    m_pLabel->move((w - lw) / 2, (h - lh) / 2);
    // The sectors follow the label, whose coordinates the mouse positions are in.
    UpdateHalfSizes(m_pLabel->size());
}

// A label of 264 by 198 gives half sizes 132 and 99 and a dead zone of 26 and 19.
void QSubWidget::UpdateHalfSizes(const QSize& size)
{
    m_nHalfWidth = size.width() / 2;
    m_nHalfHeight = size.height() / 2;
    m_nDeadX = m_nHalfWidth / kDeadZoneDivisor;
    m_nDeadY = m_nHalfHeight / kDeadZoneDivisor;
}

// Codes are 1 up, 2 down, 3 left, 4 right, 5 left up, 6 left down, 7 right up and 8 right down; y
// grows downwards, so a positive dy means down. For dx = 100 and dy = 50, 50 lies between 41.4 and
// 241.4, which is diagonal, so the result is 8. With dy = -30 it is horizontal and the result is
// 4. The exact centre yields 3, but OnLabelMouseMove tests the dead zone before it asks.
int QSubWidget::GetPtzDirection(int x, int y) const
{
    const int dx = x - m_nHalfWidth;
    const int dy = y - m_nHalfHeight;
    if (dx == 0 && dy != 0)
        return dy > 0 ? 2 : 1;
    if (dy == 0)
        return dx > 0 ? 4 : 3;
    const double a = std::abs(dx);
    const double b = std::abs(dy);
    enum { H, D, V } band = b < a * kTan1 ? H : (b > a * kTan3 ? V : D);
    if (dx > 0 && dy > 0)
        return band == H ? 4 : band == D ? 8 : 2;
    if (dx < 0 && dy > 0)
        return band == H ? 3 : band == D ? 6 : 2;
    if (dx < 0 && dy < 0)
        return band == H ? 3 : band == D ? 5 : 1;
    return band == H ? 4 : band == D ? 7 : 1;
}

void QSubWidget::OnLabelMouseMove(const QPoint& pos)
{
    const int x = pos.x();
    const int y = pos.y();
    // While a button is held Qt keeps sending moves from outside the label. Leaving it stops the
    // command, and coming back with the button held starts a new one.
    if (x < 0 || y < 0 || x > 2 * m_nHalfWidth || y > 2 * m_nHalfHeight)
    {
        SetCursorType(-1);
        emit sig_sendPtzCommand(m_nRunningPtz, 1);
        m_nRunningPtz = 0;
        // Replaces the -1 that SetCursorType has just stored, so that a later press does not send
        // it as a command.
        m_nCursorSector = 0;
        return;
    }
    const int dx = x - m_nHalfWidth;
    const int dy = y - m_nHalfHeight;
    const int sector = (std::abs(dx) <= m_nDeadX && std::abs(dy) <= m_nDeadY) ? 0 : GetPtzDirection(x, y);
    SetCursorType(sector);
    // Nothing is sent while the sector stays the same or the button is up; the cursor has been
    // updated by then.
    if ((sector == m_nRunningPtz && sector != 0) || !m_bLeftHeld)
        return;
    // The old command stops before the new one starts: from right to right down the signals are
    // (4, 1) and then (8, 0). Moving into the dead zone sends only the stop and leaves 0 as the
    // running command.
    if (m_nRunningPtz > 0)
    {
        emit sig_sendPtzCommand(m_nRunningPtz, 1);
        m_nRunningPtz = sector;
    }
    if (sector > 0)
    {
        emit sig_sendPtzCommand(sector, 0);
        m_nRunningPtz = sector;
    }
}

// The first notch starts zoom command 9 or 10 and the timer. Further notches the same way only
// renew the time stamp, while a turn the other way stops the old command before starting the new
// one. The final stop comes from timerEvent, since a wheel has no release.
void QSubWidget::OnLabelWheel(int delta)
{
    m_nLastWheel = Clock()();
    const int command = delta > 0 ? 9 : 10;
    const int opposite = command == 9 ? 10 : 9;
    if (m_nWheelTimer == 0)
    {
        emit sig_sendPtzCommand(command, 0);
        m_nWheelCommand = command;
        m_nWheelTimer = startTimer(1000, Qt::CoarseTimer);
    }
    else if (m_nWheelCommand == opposite)
    {
        emit sig_sendPtzCommand(opposite, 1);
        emit sig_sendPtzCommand(command, 0);
        m_nWheelCommand = command;
    }
}

// Observes the label without consuming its events. QLabel ignores a plain press, which therefore
// goes on to mousePressEvent; m_bLeftHeld is set there, after this filter has handled the same
// press.
bool QSubWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_pLabel)
        return QFrame::eventFilter(watched, event);
    switch (event->type())
    {
    case QEvent::Enter:
        // Tracking delivers moves with no button down, which PTZ mode needs to know the sector
        // before a press.
        m_pLabel->setMouseTracking(true);
        m_pLabel->setCursor(Qt::PointingHandCursor);
        break;
    case QEvent::Leave:
        m_pLabel->setMouseTracking(false);
        break;
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton)
        {
            if (m_bMousePtz)
            {
                // The sector comes from the last move, not from the press position.
                m_nRunningPtz = m_nCursorSector;
                emit sig_sendPtzCommand(m_nRunningPtz, 0);
            }
            else if (m_bRegionZoom)
            {
                m_RectStart = me->pos();
                // The corner (-1, -1) stands for no drag yet: it keeps timerEvent silent, and a
                // click without a move passes it on in sig_selectRegion.
                m_RectCorner = QPoint(-1, -1);
                // A second press without a release in between would otherwise leave the first
                // timer running with its id lost.
                if (m_nRectTimer)
                    killTimer(m_nRectTimer);
                m_nRectTimer = startTimer(50, Qt::CoarseTimer);
            }
            else if (m_bMouseForwarding)
            {
                emit sig_sendMouseMsg(0, 0, me->pos());
            }
        }
        else if (me->button() == Qt::RightButton)
        {
            if (m_bMouseForwarding)
                emit sig_sendMouseMsg(1, 0, me->pos());
            else
                emit sig_rightBtnClick();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        // Moves only record the corner, clamped to the label because a drag may leave it;
        // timerEvent reports it, which limits the updates to about one in 50 ms.
        if (m_bMousePtz)
            OnLabelMouseMove(me->pos());
        else if (m_bRegionZoom && m_bLeftHeld)
            m_RectCorner = QPoint(qBound(0, me->pos().x(), 2 * m_nHalfWidth), qBound(0, me->pos().y(), 2 * m_nHalfHeight));
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton)
        {
            m_bLeftHeld = false;
            // Checked in whatever mode is now on, as the mode may have changed since the press.
            if (m_nRectTimer)
            {
                killTimer(m_nRectTimer);
                m_nRectTimer = 0;
            }
            if (m_bMousePtz)
            {
                emit sig_sendPtzCommand(m_nRunningPtz, 1);
                m_nRunningPtz = 0;
            }
            if (m_bRegionZoom)
            {
                // The selection goes out before the points are cleared; the zero rectangle after
                // it replaces the last one reported during the drag.
                emit sig_selectRegion(m_nWndIndex, m_RectStart, m_RectCorner);
                m_RectStart = QPoint(0, 0);
                m_RectCorner = QPoint(0, 0);
                emit sig_RectanglePoint(m_nWndIndex, QPoint(0, 0), QPoint(0, 0));
            }
            else
            {
                emit sig_mouseRelease();
            }
            if (m_bMouseForwarding)
                emit sig_sendMouseMsg(0, 1, me->pos());
        }
        else if (me->button() == Qt::RightButton && m_bMouseForwarding)
        {
            emit sig_sendMouseMsg(1, 1, me->pos());
        }
        break;
    }
    case QEvent::Wheel:
        if (m_bMousePtz)
            OnLabelWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
        break;
    case QEvent::Resize:
        UpdateHalfSizes(static_cast<QResizeEvent*>(event)->size());
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

void QSubWidget::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != 0 && event->timerId() == m_nRectTimer)
    {
        if (m_bLeftHeld && m_RectCorner.x() > 0 && m_RectCorner.y() > 0)
            emit sig_RectanglePoint(m_nWndIndex, m_RectStart, m_RectCorner);
        return;
    }
    if (event->timerId() != 0 && event->timerId() == m_nWheelTimer)
    {
        // The timer ticks about once a second and stops the zoom if the last notch is at least 10
        // ms old. With notches at 0 and 995 ms, the tick at 1000 sees 5 ms and goes on; the tick
        // at 2000 sees 1005 ms and stops.
        const int64_t quiet = Clock()() - m_nLastWheel;
        if (quiet >= 10)
        {
            emit sig_sendPtzCommand(m_nWheelCommand, 1);
            killTimer(m_nWheelTimer);
            m_nWheelTimer = 0;
            m_nWheelCommand = 0;
        }
        return;
    }
    QFrame::timerEvent(event);
}

void QSubWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
    {
        m_bLeftHeld = true;
        emit action(this);
    }
    QFrame::mousePressEvent(event);
}

void QSubWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
    {
        // The second argument is 1 in region zoom mode. The base handler called at the end runs
        // mousePressEvent again, so a double click also emits action and marks the button as held.
        emit DoubleClickVideoWidget(m_nWndIndex, m_bRegionZoom ? 1 : 0);
        if (m_bMouseForwarding)
            emit sig_sendMouseMsg(2, 0, event->pos());
    }
    QFrame::mouseDoubleClickEvent(event);
}

void QSubWidget::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    if (!m_Picture.isNull() && m_pLabel->IsRefreshEnabled())
        p.drawImage(QPoint(0, 0), m_Picture.scaled(m_pLabel->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
    // SetSelected only stores the flag, so the border appears or goes with the next repaint.
    if (m_bSelected)
    {
        const int w = width();
        const int h = height();
        p.setPen(QPen(QColor(CSplitConfig::Instance()->m_nStyle == 1 ? "#eeeeee" : "#0000ff"), 1));
        p.drawLine(0, 0, 0, h);
        p.drawLine(0, 0, w, 0);
        p.drawLine(w - 1, 0, w - 1, h);
        p.drawLine(0, h - 1, w, h - 1);
    }
}

void QSubWidget::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The label is in no layout, so it has to be placed by hand whenever the surface changes size.
    AdjustLabel();
}
