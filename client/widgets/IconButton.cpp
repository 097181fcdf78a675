/*
 * Swaps a button's icon as the pointer enters, presses, releases and leaves, and turns double
 * clicks on a button or label into signals. The mouse handlers of the icon button change the
 * picture first and then call the base class, and they leave it alone until SetIconName has
 * supplied a strip.
 */
#include "widgets/IconButton.h"

#include "core/AppContext.h"

#include <QIcon>
#include <QMouseEvent>

// ---- CIconButton ----------------------------------------------------------------------------

CIconButton::CIconButton(QWidget* parent)
    : QPushButton(parent)
{
    // Settled once per button, so the style has to be known before the button is created.
    m_nNormalFrame = CAppContext::GetInstance()->m_Settings.m_nStyle == 1 ? 0 : 3;
    connect(this, &QPushButton::clicked, this, &CIconButton::btnclick);
}

void CIconButton::ShowFrame(int frame)
{
    // Cut afresh each time: the strip may change on disk with the skin.
    setIcon(QIcon(CAppContext::CutPixmapH(m_strIconName, kFrames, frame)));
    m_nShownFrame = frame;
}

void CIconButton::SetIconName(const QString& path)
{
    m_strIconName = path;
    ShowFrame(m_nNormalFrame);
    m_bIconSet = true;
}

// clicked is emitted from within the base class's release handling, after mouseReleaseEvent has
// chosen its frame, so a checked button ends on frame 1.
void CIconButton::btnclick()
{
    if (isChecked())
        ShowFrame(1);
}

void CIconButton::mousePressEvent(QMouseEvent* event)
{
    if (isEnabled() && m_bIconSet)
        ShowFrame(2);
    QPushButton::mousePressEvent(event);
}

void CIconButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (isEnabled() && m_bIconSet)
        ShowFrame(m_bHover ? 1 : m_nNormalFrame);
    QPushButton::mouseReleaseEvent(event);
}

void CIconButton::enterEvent(QEvent* event)
{
    m_bHover = true;
    // While the button is held down the pressed frame stays.
    if (isEnabled() && m_bIconSet && !isDown())
        ShowFrame(1);
    QPushButton::enterEvent(event);
}

void CIconButton::leaveEvent(QEvent* event)
{
    m_bHover = false;
    if (isEnabled() && m_bIconSet)
        ShowFrame(m_nNormalFrame);
    QPushButton::leaveEvent(event);
}

// ---- CDoubleButton --------------------------------------------------------------------------

CDoubleButton::CDoubleButton(QWidget* parent)
    : QPushButton(parent)
{
}

void CDoubleButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The default handler treats a double click as a press, so the button goes down again and
    // doubleclick is emitted before the second release.
    QWidget::mouseDoubleClickEvent(event);
    emit doubleclick();
}

// ---- CDoubleLabel ---------------------------------------------------------------------------

CDoubleLabel::CDoubleLabel(QWidget* parent)
    : QLabel(parent)
{
}

void CDoubleLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    QWidget::mouseDoubleClickEvent(event);
    // Sent on the second press, without waiting for the release.
    emit sig_openedit();
}
