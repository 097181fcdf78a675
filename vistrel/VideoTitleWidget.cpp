#include "vistrel/VideoTitleWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QPushButton>
#include <QSpacerItem>

#include "vistrel/GridLink.h"
#include "vistrel/SplitConfig.h"

namespace {

// The title's label: it asks for its whole text but gives way to the buttons in a small
// window, where the text ends with an ellipsis to show that it is cut.
class CTitleLabel : public QLabel
{
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect r = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, r.width());
        style()->drawItemText(&p, r, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), shown,
                              foregroundRole());
    }
};

}  // namespace

CVideoTitleWidget::CVideoTitleWidget(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(20);
    setMaximumHeight(20);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget(this);
    inner->setObjectName("TitleWidget");
    outer->addWidget(inner);
    m_pLayout = new QHBoxLayout(inner);
    m_pLayout->setSpacing(5);
    m_pLayout->setContentsMargins(0, 0, 0, 0);

    m_pTitle = new CTitleLabel(inner);
    m_pTitle->setStyleSheet("QLabel{color:#eeeeee;border:none;background:transparent;}");
    m_pBtnRemoteControl = AddButton(inner, "btnRemoteControl", "Vistrel.Close btnRemote Control", false);
    m_pBtnLocalRecord = AddButton(inner, "btnLocalRecord", "Vistrel.Local Record", true);
    m_pBtnSnapshot = AddButton(inner, "btnsnapshot", "Vistrel.Snapshot", false);
    m_pBtnAudio = AddButton(inner, "btnAudio", "Vistrel.Audio", true);
    m_pBtnInstant = AddButton(inner, "btninstant", "LiveView.Instant playback", true);
    m_pBtnZoom = AddButton(inner, "btnZoomIn", "Vistrel.Zoom", true);
    m_pBtnClose = AddButton(inner, "btnclose", "Vistrel.Close Video", false);

    m_pLayout->addWidget(m_pTitle);
    m_pLayout->addStretch(1);
    // The spacer spreads spare room only: asking for none, it leaves a small window's room to
    // the title's text before the buttons.
    m_pLayout->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Expanding));
    for (QPushButton* b : {m_pBtnRemoteControl, m_pBtnLocalRecord, m_pBtnSnapshot, m_pBtnAudio, m_pBtnZoom, m_pBtnClose})
        m_pLayout->addWidget(b);
    m_pBtnRemoteControl->hide();
    m_pBtnInstant->hide();
}

QPushButton* CVideoTitleWidget::AddButton(QWidget* owner, const char* name, const char* tip, bool checkable)
{
    auto* button = new QPushButton(owner);
    button->setObjectName(name);
    button->setMinimumWidth(16);
    button->setMaximumWidth(16);
    button->setToolTip(TranslateText(tip));
    button->setCheckable(checkable);
    connect(button, SIGNAL(clicked()), this, SLOT(slot_wndBtnClick()));
    return button;
}

void CVideoTitleWidget::SetAlarmMode()
{
    for (QPushButton* b : {m_pBtnRemoteControl, m_pBtnLocalRecord, m_pBtnSnapshot, m_pBtnAudio, m_pBtnInstant, m_pBtnZoom})
        b->hide();
    connect(m_pBtnClose, SIGNAL(clicked()), this, SLOT(slot_onStopClick()));
}

void CVideoTitleWidget::HidePlaybackButtons()
{
    m_pBtnLocalRecord->hide();
    m_pBtnAudio->hide();
    m_pBtnInstant->hide();
}

void CVideoTitleWidget::SetBtnChecked(Btn_type_EX type, bool checked)
{
    switch (type)
    {
    case BTN_RECORD: m_pBtnLocalRecord->setChecked(checked); break;
    case BTN_AUDIO: m_pBtnAudio->setChecked(checked); break;
    case BTN_ZOOM: m_pBtnZoom->setChecked(checked); break;
    default: break;
    }
}

void CVideoTitleWidget::SetRemoteControlVisible(bool visible)
{
    m_pBtnRemoteControl->setVisible(visible);
}

void CVideoTitleWidget::SetTitleText(const QString& text)
{
    m_pTitle->setText(text);
    m_pTitle->setToolTip(text);
}

QString CVideoTitleWidget::TitleText() const
{
    return m_pTitle->text();
}

void CVideoTitleWidget::slot_wndBtnClick()
{
    const QObject* from = sender();
    Btn_type_EX type = BTN_STOP;
    if (from == m_pBtnRemoteControl)
        type = BTN_END_REMOTE;
    else if (from == m_pBtnLocalRecord)
        type = BTN_RECORD;
    else if (from == m_pBtnSnapshot)
        type = BTN_SNAPSHOT;
    else if (from == m_pBtnAudio)
        type = BTN_AUDIO;
    else if (from == m_pBtnZoom)
        type = BTN_ZOOM;
    else if (from == m_pBtnClose)
        type = BTN_CLOSE_VIDEO;
    VistrelGrid::wndBtnClick(parent(), type);
}

void CVideoTitleWidget::slot_onStopClick()
{
    VistrelGrid::wndBtnClick(parent(), BTN_ALARM_STOP);
}

void CVideoTitleWidget::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    VistrelGrid::hideTit(parent());
}
