/*
 * Runs the badge from a one-second timer: each tick reads the unhandled alarm count from the
 * application context, writes it to the label and picks one of two skin pictures. The phase flag
 * selects the picture, so it has to be set before LoadPicture is called. Mouse handlers move the
 * window or open the event tab, and painting draws the picture beneath the label.
 */
#include "pages/event/AlarmEventDialog.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSpacerItem>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "core/AppContext.h"
#include "mainframe/FatherTabWidget.h"
#include "mainframe/TabType.h"

namespace {
int UnhandledCount()
{
    return CAppContext::GetInstance()->m_UiState.m_nUnhandledAlarms;
}
}  // namespace

CAlarmEventDialog::CAlarmEventDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CAlarmEventDialog"));
    setWindowTitle(QStringLiteral("CAlarmEventDialog"));
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);
    topSpacer = new QSpacerItem(20, 7, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout->addItem(topSpacer);
    label = new QLabel(QStringLiteral("TextLabel"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setMinimumHeight(23);
    label->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(label);
    verticalLayout->addItem(new QSpacerItem(20, 8, QSizePolicy::Minimum, QSizePolicy::Fixed));

    m_bNormalPhase = true;
    if (CAppContext::GetInstance()->m_Settings.m_nStyle == 2) {
        // The white skin's picture has its number higher up.
        verticalLayout->removeItem(topSpacer);
        // removeItem only detaches the spacer and leaves its ownership to the caller, so it is
        // deleted here. Without the spacer the label moves up.
        delete topSpacer;
        topSpacer = nullptr;
    }
    label->setText(QString::number(UnhandledCount()));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Loaded before the resize because the window takes its size from the picture; a picture that
    // fails to load is null and the fixed size applies.
    LoadPicture();
    if (!m_picture.isNull())
        resize(m_picture.size());
    else
        resize(96, 74);
    // On a desktop 1920 pixels wide the left edge lands at x 1820.
    move(QApplication::desktop()->geometry().width() - 100, 100);
    setStyleSheet(QStringLiteral("QDialog{border:none;}QLabel{border:0px solid ;background-color:transparent;"
                                 "color:#FFFFFF;font-size:14px;font-weight:bold;}"));
    m_nTimer = startTimer(1000, Qt::CoarseTimer);
}

QString CAlarmEventDialog::NumberText(int count)
{
    // 99 is shown as is, 100 already becomes "99+", which keeps the text short enough for the
    // badge.
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

QString CAlarmEventDialog::CountText() const
{
    return label->text();
}

void CAlarmEventDialog::UpdateAlarmCount()
{
    label->setText(NumberText(UnhandledCount()));
}

void CAlarmEventDialog::LoadPicture()
{
    // The skin path is read on each call, so a changed skin shows at the next tick. The window
    // keeps the size it got in the constructor.
    const QString skin = CAppContext::GetInstance()->m_Settings.m_strSkinPath;
    m_picture = QPixmap(skin + (m_bNormalPhase ? QStringLiteral("/TabImages/alarm_widget.png")
                                               : QStringLiteral("/TabImages/alarm_widget_s.png")));
}

void CAlarmEventDialog::Tick()
{
    const int n = UnhandledCount();
    label->setText(NumberText(n));
    // With unhandled alarms the phase flips every tick, so a full blink takes about two seconds.
    // At zero it is forced back to normal, so blinking cannot stop on the alternate picture.
    m_bNormalPhase = n != 0 ? !m_bNormalPhase : true;
    LoadPicture();
    update();
}

void CAlarmEventDialog::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_nTimer)
        Tick();
    else
        QDialog::timerEvent(event);
}

void CAlarmEventDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A press at y 49 starts a drag, one at y 50 does not. The positions stored below have no
    // effect unless the flag is set.
    if (event->pos().y() < kDragBandHeight)
        m_bDragging = true;
    m_pressWindowPos = pos();
    m_pressCursorPos = event->globalPos();
}

void CAlarmEventDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bDragging)
        move(m_pressWindowPos + (event->globalPos() - m_pressCursorPos));
}

void CAlarmEventDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_bDragging = false;
}

// Qt delivers the second press of a double click here instead of to mousePressEvent. The base
// handler is not called, as it would forward to mousePressEvent and could start a drag.
void CAlarmEventDialog::mouseDoubleClickEvent(QMouseEvent*)
{
    if (FatherTabWidget* w = FatherTabWidget::MainWindow())
        w->slot_TabOpen(TAB_EVENT, 1);
}

void CAlarmEventDialog::enterEvent(QEvent*)
{
    setCursor(Qt::PointingHandCursor);
}

void CAlarmEventDialog::leaveEvent(QEvent*)
{
    setCursor(Qt::ArrowCursor);
}

void CAlarmEventDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The background is translucent, so transparent parts of the picture let the desktop show
    // through.
    painter.drawPixmap(0, 0, m_picture);
}
