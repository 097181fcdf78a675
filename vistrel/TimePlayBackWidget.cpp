/*
 * Builds a one-row bar with a stop button, a slider and a close button, and turns their clicks and
 * drags into the widget's own signals. Positions come in through SetPlayBackSliderPos, and a seek
 * goes out only when the slider is released. m_bSliderPressed links the two by blocking incoming
 * positions during a drag.
 */
#include "vistrel/TimePlayBackWidget.h"

#include <QDateTime>
#include <QGridLayout>
#include <QPushButton>
#include <QSlider>

CTimePlayBackWidget::CTimePlayBackWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName("CTimePlayBackWidget");
    setWindowTitle(tr("CTimePlayBackWidget"));
    resize(596, 24);
    setMaximumSize(16777215, 600);
    auto* outer = new QGridLayout(this);
    outer->setObjectName("gridLayout_2");
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget(this);
    inner->setObjectName("widget");
    inner->setMaximumHeight(60);
    outer->addWidget(inner, 0, 0);
    auto* row = new QGridLayout(inner);
    row->setObjectName("gridLayout");
    row->setSpacing(9);
    row->setContentsMargins(0, 0, 0, 0);

    m_pBtnStop = new QPushButton(inner);
    m_pBtnStop->setObjectName("btnStop");
    m_pBtnStop->setFixedSize(24, 24);
    m_pBtnStop->setCheckable(true);
    m_pSlider = new QSlider(Qt::Horizontal, inner);
    m_pSlider->setObjectName("SdrTime");
    m_pSlider->setRange(0, 1000);
    m_pBtnClose = new QPushButton(inner);
    m_pBtnClose->setObjectName("btnclose");
    m_pBtnClose->setFixedSize(24, 24);
    row->addWidget(m_pBtnStop, 0, 0);
    row->addWidget(m_pSlider, 0, 1);
    row->addWidget(m_pBtnClose, 0, 2);

    connect(m_pBtnStop, SIGNAL(clicked()), this, SLOT(slot_btnStopClick()));
    // Joined signal to signal, as closing needs no state from this widget.
    connect(m_pBtnClose, SIGNAL(clicked()), this, SIGNAL(sig_btnCloseClick()));
    connect(m_pSlider, SIGNAL(sliderPressed()), this, SLOT(slot_sliderPressed()));
    connect(m_pSlider, SIGNAL(sliderReleased()), this, SLOT(slot_sliderReleased()));
}

void CTimePlayBackWidget::SetPlayBackSliderPos(int position, qint64 time)
{
    // Without this check an incoming position would pull the handle away from the operator in
    // mid-drag.
    if (m_bSliderPressed)
        return;
    // setValue does not emit sliderReleased, so showing a position never causes a seek.
    m_pSlider->setValue(position);
    m_pSlider->setToolTip(QDateTime::fromSecsSinceEpoch(time, Qt::UTC).toLocalTime().toString("yyyy.MM.dd hh:mm:ss"));
}

void CTimePlayBackWidget::slot_sliderPressed()
{
    m_bSliderPressed = 1;
}

void CTimePlayBackWidget::slot_sliderReleased()
{
    // Cleared before the emit, so a receiver that answers at once with SetPlayBackSliderPos is not
    // ignored.
    m_bSliderPressed = 0;
    emit sig_ReplaySeek(m_pSlider->value());
}

void CTimePlayBackWidget::slot_btnStopClick()
{
    // A checkable button toggles before clicked is emitted, so this is the new state: the first
    // click sends true, the second false.
    emit sig_btnStopClick(m_pBtnStop->isChecked());
}
