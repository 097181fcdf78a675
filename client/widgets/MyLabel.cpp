#include "widgets/MyLabel.h"

#include "core/AppContext.h"

#include <QPainter>

CMyLabel::CMyLabel(QWidget* parent)
    : QWidget(parent)
{
}

void CMyLabel::SetText(const QString& text)
{
    m_strText = text;
    repaint();
}

QColor CMyLabel::TextColour(int style)
{
    return style == 1 ? QColor(220, 220, 220) : QColor(33, 33, 33);
}

void CMyLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QFont font = p.font();
    font.setFamily(QStringLiteral("微软雅黑"));
    p.setFont(font);
    p.setPen(TextColour(CAppContext::GetInstance()->m_Settings.m_nStyle));
    p.drawText(rect(), Qt::AlignCenter, m_strText);
}
