/*
 * Draws the combo box itself so that a long entry is cut only in the paint option, while
 * currentText and the tool tip keep it whole.
 */
#include "widgets/ElideComboBox.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

CElideComboBox::CElideComboBox(QWidget* parent) : QComboBox(parent)
{
    connect(this, &QComboBox::currentTextChanged, this, [this](const QString& text) { setToolTip(text); });
}

// With a field 100 pixels wide and an icon 16 wide, the text gets 100 - 20 - 2 = 78.
int CElideComboBox::TextRoom() const
{
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    int room = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this).width();
    if (!opt.currentIcon.isNull())
        room -= opt.iconSize.width() + 4;
    // The style draws the entry one pixel in from each side of the field.
    return room - 2;
}

QString CElideComboBox::ShownText() const
{
    return fontMetrics().elidedText(currentText(), Qt::ElideRight, qMax(0, TextRoom()));
}

void CElideComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    // An editable box shows its text in its line edit, so the label needs no cutting.
    if (!isEditable())
        opt.currentText = ShownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
}
