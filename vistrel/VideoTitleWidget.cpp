#include "vistrel/VideoTitleWidget.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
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

// Hands the title what the window system gives the picture labels under it: the moves over one
// of its buttons, a left press on it and the moves and the release that follow go to that
// button (as Qt's own grab would), a tool tip request goes to the title's widget under the
// pointer, and the buttons are marked under the mouse as the pointer crosses them, so their hover
// pictures show. Everything else, and what falls outside the visible title, stays the label's.
class CTitleInputRoute : public QObject
{
public:
    explicit CTitleInputRoute(QWidget* title) : QObject(title), m_pTitle(title)
    {
        title->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_pTitle)
        {
            // Hidden, the title forgets the press and the hover it was given.
            if (event->type() == QEvent::Hide)
            {
                m_pPressed = nullptr;
                SetHovered(nullptr);
            }
            else if (event->type() == QEvent::Show || event->type() == QEvent::Move
                     || event->type() == QEvent::Resize)
                RefreshCovered();
            return false;
        }
        switch (event->type())
        {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            return RouteMouse(static_cast<QMouseEvent*>(event));
        case QEvent::ToolTip: {
            auto* help = static_cast<QHelpEvent*>(event);
            QWidget* under = WidgetAt(help->globalPos());
            if (!under)
                return false;
            QHelpEvent routed(QEvent::ToolTip, under->mapFromGlobal(help->globalPos()), help->globalPos());
            QCoreApplication::sendEvent(under, &routed);
            return true;
        }
        case QEvent::Leave:
        case QEvent::Hide:
            if (!m_pPressed)
                SetHovered(nullptr);
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The title's widget at a screen point: the deepest child, or the title itself; null where
    // the title is hidden or not.
    QWidget* WidgetAt(const QPoint& global) const
    {
        if (!m_pTitle->isVisible())
            return nullptr;
        const QPoint at = m_pTitle->mapFromGlobal(global);
        if (!m_pTitle->rect().contains(at))
            return nullptr;
        QWidget* child = m_pTitle->childAt(at);
        return child ? child : m_pTitle.data();
    }

    bool RouteMouse(QMouseEvent* me)
    {
        auto* button = qobject_cast<QAbstractButton*>(WidgetAt(me->globalPos()));
        if (!m_pPressed && me->type() == QEvent::MouseMove)
            SetHovered(button);
        // A left press on one of the title's buttons is the title's; anywhere else on it (its
        // text) the press stays the window's, as before: a click selects the window, a double
        // click enlarges it, a right click opens its menu.
        const bool pressing = me->type() == QEvent::MouseButtonPress || me->type() == QEvent::MouseButtonDblClick;
        QWidget* target = m_pPressed ? m_pPressed.data()
                                     : ((pressing && me->button() == Qt::LeftButton) || me->type() == QEvent::MouseMove
                                            ? button
                                            : nullptr);
        if (!target)
            return false;
        if (pressing)
            m_pPressed = target;
        QMouseEvent routed(me->type(), target->mapFromGlobal(me->globalPos()), me->windowPos(), me->screenPos(),
                           me->button(), me->buttons(), me->modifiers(), me->source());
        QCoreApplication::sendEvent(target, &routed);
        if (me->type() == QEvent::MouseButtonRelease && me->buttons() == Qt::NoButton)
        {
            m_pPressed = nullptr;
            SetHovered(button);
        }
        if (me->type() != QEvent::MouseMove)
            RefreshCovered();  // the pressed button's look
        return true;
    }

public:
    void Watch(QWidget* label)
    {
        label->installEventFilter(this);
        m_labels.append(label);
    }

    // What Qt paints of the title over a native label reaches the screen with the label's own
    // next flush (a picture painted through Qt): a change of the title's look repaints the labels'
    // parts under it, so it shows at once over a still picture and an empty window too.
    void RefreshCovered()
    {
        if (!m_pTitle->isVisible())
            return;
        const QRect title(m_pTitle->mapToGlobal(QPoint(0, 0)), m_pTitle->size());
        for (const QPointer<QWidget>& label : m_labels)
        {
            if (!label || !label->internalWinId() || !label->isVisible())
                continue;
            const QRect covered = QRect(label->mapFromGlobal(title.topLeft()), title.size()) & label->rect();
            if (!covered.isEmpty())
                label->update(covered);
        }
    }

private:
    // Marks the button under the pointer as Qt marks a widget the pointer entered.
    void SetHovered(QWidget* widget)
    {
        auto* button = qobject_cast<QAbstractButton*>(widget);
        if (button == m_pHovered)
            return;
        if (QAbstractButton* old = m_pHovered)
        {
            old->setAttribute(Qt::WA_UnderMouse, false);
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(old, &leave);
            old->update();
        }
        m_pHovered = button;
        if (button)
        {
            button->setAttribute(Qt::WA_UnderMouse, true);
            const QPoint global = QCursor::pos();
            const QPoint local = button->mapFromGlobal(global);
            QEnterEvent enter(local, button->mapTo(button->window(), local), global);
            QCoreApplication::sendEvent(button, &enter);
            button->update();
        }
        RefreshCovered();
    }

    QPointer<QWidget> m_pTitle;
    QPointer<QWidget> m_pPressed;
    QPointer<QAbstractButton> m_pHovered;
    QList<QPointer<QWidget>> m_labels;
};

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
    m_pRoute = new CTitleInputRoute(this);
}

void CVideoTitleWidget::TakeInputOver(QWidget* label)
{
    // Installed after the surface's own filter, so it sees the label's events first.
    if (label)
        m_pRoute->Watch(label);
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
    default: return;
    }
    m_pRoute->RefreshCovered();
}

void CVideoTitleWidget::SetRemoteControlVisible(bool visible)
{
    m_pBtnRemoteControl->setVisible(visible);
    m_pRoute->RefreshCovered();
}

void CVideoTitleWidget::SetTitleText(const QString& text)
{
    m_pTitle->setText(text);
    m_pTitle->setToolTip(text);
    m_pRoute->RefreshCovered();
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
