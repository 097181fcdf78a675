/*
 * Paints a tile by hand from a picture path, a caption and a hover flag, without the base class's
 * own drawing. The setters and the enter and leave handlers only change that state and cause
 * repaints, and paintEvent reads it together with the current skin colours, style and language.
 */
#include "widgets/PictureToolButton.h"

#include "core/AppContext.h"
#include "core/InitLanguage.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVariantAnimation>

namespace {

// A plain value animation: it animates no property, so it needs no target.
QVariantAnimation* MakeRepaintAnimation(QObject* owner)
{
    // The integer steps from 0 to 5 only trigger valueChanged; the slots ignore the value, so the
    // background switches at once rather than fading.
    QVariantAnimation* a = new QVariantAnimation(owner);
    a->setStartValue(0);
    a->setEndValue(5);
    a->setDuration(200);
    return a;
}

} // namespace

CPictureToolButton::CPictureToolButton(QWidget* parent)
    : QToolButton(parent)
{
    m_enterAnimation = MakeRepaintAnimation(this);
    m_leaveAnimation = MakeRepaintAnimation(this);
    connect(m_enterAnimation, &QVariantAnimation::valueChanged, this, &CPictureToolButton::slot_enterImageChanged);
    connect(m_leaveAnimation, &QVariantAnimation::valueChanged, this, &CPictureToolButton::slot_leaveImageChanged);
}

QFont CPictureToolButton::CaptionFont(int style, int languageIndex)
{
    QFont font;
    if (style == 1)
        font.setFamily(QStringLiteral("微软雅黑"));
    else
        font.setFamily(languageIndex != 0 ? QStringLiteral("Arial") : QStringLiteral("宋体"));
    font.setPointSize(10);
    font.setWeight(75);
    return font;
}

void CPictureToolButton::slot_enterImageChanged(QVariant)
{
    update();
}

void CPictureToolButton::slot_leaveImageChanged(QVariant)
{
    update();
}

void CPictureToolButton::setText(const QString& text)
{
    // The caption is kept apart from the base class's text, which this tile does not paint.
    m_strCaption = text;
    update();
}

void CPictureToolButton::setImage(const QString& image)
{
    m_strImage = image;
    update();
}

void CPictureToolButton::enterEvent(QEvent*)
{
    m_bHovered = true;
    m_bOutside = false;
    // start() does nothing on a running animation, so it is stopped first to begin again from 0.
    m_enterAnimation->stop();
    m_enterAnimation->start();
    emit sig_mousestay();
}

void CPictureToolButton::leaveEvent(QEvent*)
{
    m_bHovered = false;
    m_bOutside = true;
    m_leaveAnimation->stop();
    m_leaveAnimation->start();
    emit sig_mouseleave();
}

void CPictureToolButton::paintEvent(QPaintEvent*)
{
    // Without an image path the caption and the hover background are left out too.
    if (m_strImage.isEmpty())
        return;
    CAppContext* ctx = CAppContext::GetInstance();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(CaptionFont(ctx->m_Settings.m_nStyle, CInitLanguage::GetInstance()->GetCurLanguageIndex()));

    // Loaded by path at each paint. The aspect ratio is kept, so a 140 x 70 image becomes 70 x 35.
    const QPixmap picture = QPixmap(m_strImage).scaled(70, 70, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QRect r = rect();
    if (m_bHovered) {
        const QColor hover(ctx->m_Skin.m_nPTBBG[0], ctx->m_Skin.m_nPTBBG[1], ctx->m_Skin.m_nPTBBG[2]);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        // All three stops hold the same colour, so the fill is flat.
        g.setColorAt(0, hover);
        g.setColorAt(0.5, hover);
        g.setColorAt(1, hover);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(r, 2, 2);
    }
    // Fixes the picture's top left corner: on a 100 x 140 tile the centre is (49, 69) and the
    // corner (16, 24). A picture smaller than 70 in one direction is therefore not centred in it.
    p.drawPixmap(r.center().x() - 33, r.center().y() - 45, picture);
    // One component serves as red, green and blue, so the caption is a shade of grey.
    const int f = ctx->m_Skin.m_nPTBFont[0];
    p.setPen(QColor(f, f, f));
    p.drawText(QRect(0, height() - kCaptionHeight, width(), kCaptionHeight), Qt::AlignCenter, m_strCaption);
}
