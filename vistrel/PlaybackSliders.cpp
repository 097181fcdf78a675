/*
 * Turns mouse drags and playback positions into slider positions and times of day. The thumb moves
 * itself between limits set by SetRange and reports each move by signal. The file-position widget
 * places its inner slider while painting, so that slider and scale share the same ends. The time
 * view keeps hour, minute and second in step with the day ruler, whether the change comes from the
 * user or from SetTimerSliderPose.
 */
#include "vistrel/PlaybackSliders.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSlider>
#include <QVBoxLayout>

#include "vistrel/SplitConfig.h"
#include "vistrel/TimerSlider.h"

// --- thumb -------------------------------------------------------------------------------

CShapeWidget::CShapeWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    m_strPath = QString("%1/%2").arg(CSplitConfig::Instance()->m_strResourcePath, "playback/PlaybackThumb.png");
    QPixmap picture;
    picture.load(m_strPath, nullptr, Qt::AvoidDither | Qt::ThresholdDither);
    if (picture.isNull())
        resize(0, 0);
    else
    {
        resize(picture.size());
        // The mask cuts the widget to the picture's opaque pixels, so clicks on the transparent
        // parts do not reach the thumb.
        setMask(picture.mask());
    }
    m_bPressed = false;
}

void CShapeWidget::SetRange(int left, int right, int third)
{
    m_nLeft = left;
    m_nRight = right;
    m_nThird = third;
}

void CShapeWidget::slot_moveThumb(int, int) {}

// Stores where the pointer and the thumb were at the press. Each move is computed from these two
// points and not from the previous move, so the thumb stays under the pointer after being held at
// a limit.
void CShapeWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
    {
        m_bPressed = true;
        m_PressGlobal = event->globalPos();
        m_PressFrame = frameGeometry().topLeft();
        event->accept();
    }
    else if (event->button() == Qt::RightButton)
        event->ignore();
}

void CShapeWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    m_LastGlobal = event->globalPos();
    int x = m_PressFrame.x() + (m_LastGlobal.x() - m_PressGlobal.x());
    const int y = m_PressFrame.y();
    const int half = frameGeometry().width() / 2;
    // The limits apply to the thumb's centre while x is its left edge, hence the half width. With
    // limits 16 and 600 and a thumb 12 wide, x stays within 10 to 594.
    x = qBound(m_nLeft - half, x, m_nRight - half);
    move(x, y);
    m_CurPos = QPoint(x, y);
    emit sig_btnMove(x, y);
    event->accept();
}

void CShapeWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
    {
        m_bPressed = false;
        emit sig_btnRelease(m_CurPos.x(), m_CurPos.y());
    }
    QWidget::mouseReleaseEvent(event);
}

void CShapeWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, QPixmap(m_strPath));
}

// --- file-position slider ------------------------------------------------------------------

CLinSliderWidget::CLinSliderWidget(QWidget* parent) : QWidget(parent)
{
    m_pSlider = new QSlider(Qt::Horizontal, this);
    connect(m_pSlider, SIGNAL(sliderReleased()), this, SIGNAL(sliderReleased()));
    connect(m_pSlider, SIGNAL(sliderPressed()), this, SIGNAL(sliderPressed()));
}

void CLinSliderWidget::setRange(int minimum, int maximum)
{
    m_nMin = minimum;
    m_nMax = maximum;
    m_pSlider->setRange(minimum, maximum);
}

void CLinSliderWidget::setValue(int value)
{
    m_pSlider->setValue(value);
}

int CLinSliderWidget::value() const
{
    return m_pSlider->value();
}

void CLinSliderWidget::SetScale(bool show, int ticks)
{
    m_bShowScale = show;
    // At least one division: the scale divides the width by it.
    m_nTicks = qMax(1, ticks);
    update();
}

// Whole-pixel steps between margins of 16. A width of 850 with 20 ticks gives a step of 818 / 20 =
// 40 and a last tick at 816, short of the right margin at 834.
std::vector<int> CLinSliderWidget::TickPositions(int width) const
{
    std::vector<int> xs;
    const int step = (width - 32) / m_nTicks;
    for (int i = 0; i <= m_nTicks; ++i)
        xs.push_back(16 + i * step);
    return xs;
}

void CLinSliderWidget::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int y = height() / 2 - 10;
    int right = w - 16;
    if (m_bShowScale)
    {
        QPainter painter(this);
        painter.setPen(Qt::black);
        const int valueStep = (m_nMax - m_nMin) / m_nTicks;
        const std::vector<int> xs = TickPositions(w);
        for (int i = 0; i <= m_nTicks; ++i)
        {
            const int x = xs[size_t(i)];
            const bool end = i == 0 || i == m_nTicks;
            painter.drawLine(x, y - (end ? 10 : 5), x, y);
            if (end)
                painter.drawText(QRect(x - 18, y - 20, 35, 20), Qt::AlignCenter, QString::number(i * valueStep));
        }
        // The scale ends at the last tick and not at the margin, because the step was rounded
        // down. The slider below takes the same end.
        right = xs.back();
        painter.drawLine(16, y, right, y);
    }
    m_pSlider->setGeometry(16, y, right - 16, m_pSlider->height());
}

// --- time view -----------------------------------------------------------------------------

CPlaybackSliderWidget::CPlaybackSliderWidget(QWidget* parent) : QFrame(parent)
{
    resize(827, 50);
    setMaximumSize(16777215, 184);
    setWindowTitle(tr("Form"));
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName("verticalLayout");
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    m_widget = new QWidget(this);
    m_widget->setObjectName("m_widget");
    outer->addWidget(m_widget);
    auto* inner = new QVBoxLayout(m_widget);
    inner->setObjectName("verticalLayout_2");
    inner->setSpacing(0);
    inner->setContentsMargins(0, 0, 0, 0);
    m_dayWidget = new CTimerSlider(m_widget);
    m_dayWidget->setObjectName("m_dayWidget");
    m_dayWidget->setMinimumSize(0, 50);
    m_dayWidget->setMaximumSize(16777215, 50);
    inner->addWidget(m_dayWidget);

    // One colour for each second of the day.
    m_Colours.assign(86400, kNoRecordColour);
    m_dayWidget->InitTimeLine(86400, 0);
    SetTimerPeriod(m_Colours.data());
    connect(m_dayWidget, SIGNAL(sig_SliderMoved(int)), this, SLOT(slot_SliderMoved(int)));
    connect(m_dayWidget, SIGNAL(sig_SliderReleased(int)), this, SLOT(slot_SliderReleased(int)));
    connect(m_dayWidget, SIGNAL(sig_MouseDbCLick(int)), this, SLOT(slot_MouseDbClicked(int)));
}

void CPlaybackSliderWidget::GetSelectedTime(short& h, short& m, short& s, short& h2, short& m2, short& s2) const
{
    h = m_nHour;
    m = m_nMinute;
    s = m_nSecond;
    h2 = 23;
    m2 = 59;
    s2 = 59;
}

void CPlaybackSliderWidget::SetTimerSliderPose(short h, short m, short s)
{
    const int total = h * 3600 + m * 60 + s;
    // While the user drags the thumb, outside updates are dropped so that they do not pull it
    // away. 86400, the end of the day, is still accepted. For example, 13:05:30 becomes 47130.
    if (total > 86400 || m_dayWidget->IsThumbPressed())
        return;
    UpdateCurrentTime(m_dayWidget, total);
    m_dayWidget->SetCurValue(total);
}

void CPlaybackSliderWidget::SetTimerPeriod(const unsigned* colours)
{
    m_dayWidget->SetColorData(colours);
}

void CPlaybackSliderWidget::UpdateCurrentTime(QObject* source, int n)
{
    if (source != m_dayWidget)
        return;
    // The end of the day is kept as 23:59:59, because 86400 would give hour 24. The ruler itself
    // still gets the unchanged n.
    const int count = n == 86400 ? 86399 : n;
    m_nHour = short(count / 3600);
    m_nMinute = short((count % 3600) / 60);
    m_nSecond = short(count % 60);
    m_dayWidget->slot_SetCurNum(n);
}

// Updates the stored time during a drag without a signal. Listeners hear of it once, from
// slot_SliderReleased.
void CPlaybackSliderWidget::slot_SliderMoved(int nNum)
{
    if (auto* ruler = qobject_cast<CTimerSlider*>(sender()))
        UpdateCurrentTime(ruler, nNum);
}

void CPlaybackSliderWidget::slot_SliderReleased(int nNum)
{
    if (auto* ruler = qobject_cast<CTimerSlider*>(sender()))
        UpdateCurrentTime(ruler, nNum);
    emit sig_SliderMoved();
}

// The clicked position is not passed on.
void CPlaybackSliderWidget::slot_MouseDbClicked(int)
{
    emit sig_SliderDbClicked();
}
