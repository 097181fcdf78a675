#pragma once
// What a user would see wrong on a shown page, widget by widget: a button whose size was fixed
// drawn at another size, buttons drawn over each other, a button, check box or label whose text
// does not fit the room it is drawn in, and a lone "&" in a button text (it becomes a shortcut
// underline instead of showing). Each finding names the page, the widget's class, object name
// and text.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

#include <functional>

namespace pagecheck {

// A widget whose text the page cuts on purpose (it elides it, or its fixed geometry is the
// page's own); true skips the text check for it.
using TextCutAllowed = std::function<bool(const QString& page, const QWidget* w)>;

inline QString Describe(const QString& page, const QWidget* w, const QString& text)
{
    return QStringLiteral("%1: %2 \"%3\" \"%4\"")
        .arg(page, QString::fromLatin1(w->metaObject()->className()), w->objectName(), text);
}

// The text a button shows: "&&" is one "&", a lone "&" marks the shortcut and is not drawn.
inline QString ShownText(const QString& text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

inline bool HasLoneAmpersand(const QString& text)
{
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

// Shown on screen: visible itself and inside the visible part of every item view above it.
inline bool OnScreen(const QWidget* w)
{
    if (!w->isVisible() || w->width() <= 0 || w->height() <= 0)
        return false;
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        auto* view = qobject_cast<const QAbstractItemView*>(p);
        if (view && view->viewport()->isAncestorOf(w)) {
            const QRect inView(view->viewport()->mapFromGlobal(w->mapToGlobal(QPoint(0, 0))), w->size());
            if (!view->viewport()->rect().intersects(inView))
                return false;
        }
    }
    return true;
}

// Room the text of a button gets inside its frame, padding and indicator.
inline int TextRoom(const QAbstractButton* b)
{
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    int room = 0;
    if (qobject_cast<const QCheckBox*>(b)) {
        room = b->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, b).width();
    } else if (qobject_cast<const QRadioButton*>(b)) {
        room = b->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, b).width();
    } else {
        room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width();
        if (!b->icon().isNull())
            room -= b->iconSize().width() + 4;
    }
    return room;
}

inline QStringList CheckPage(QWidget* root, const QString& page, const TextCutAllowed& allowed = {})
{
    QStringList findings;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (!OnScreen(w))
            continue;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            const QString text = b->text();
            const QSize min = b->minimumSize(), max = b->maximumSize();
            const bool fixedW = max.width() < QWIDGETSIZE_MAX, fixedH = max.height() < QWIDGETSIZE_MAX;
            if ((fixedW && b->width() > max.width()) || (fixedH && b->height() > max.height())
                || (min == max && b->size() != max))
                findings << Describe(page, w, text)
                                + QStringLiteral(" drawn %1x%2, its size is at most %3x%4")
                                      .arg(b->width()).arg(b->height()).arg(max.width()).arg(max.height());
            // Buttons of one parent drawn over each other.
            if (QWidget* parent = b->parentWidget()) {
                for (QObject* o : parent->children()) {
                    auto* other = qobject_cast<QAbstractButton*>(o);
                    if (!other || other == b || !OnScreen(other) || other->geometry().top() < b->geometry().top()
                        || (other->geometry().top() == b->geometry().top() && other->geometry().left() <= b->geometry().left()))
                        continue;
                    const QRect both = b->geometry().intersected(other->geometry());
                    if (both.width() > 2 && both.height() > 2)
                        findings << Describe(page, w, text) + QStringLiteral(" drawn over ")
                                        + QString::fromLatin1(other->metaObject()->className()) + QStringLiteral(" \"")
                                        + other->objectName() + QStringLiteral("\"");
                }
            }
            if (text.isEmpty() || qobject_cast<QToolButton*>(b))
                continue;
            if (HasLoneAmpersand(text))
                findings << Describe(page, w, text) + QStringLiteral(" shows its \"&\" as a shortcut");
            if (allowed && allowed(page, w))
                continue;
            const int need = QFontMetrics(b->font()).horizontalAdvance(ShownText(text));
            const int room = TextRoom(b);
            if (room < need)
                findings << Describe(page, w, text)
                                + QStringLiteral(" text cut: %1 px of room for %2 px").arg(room).arg(need);
        } else if (auto* cmb = qobject_cast<QComboBox*>(w)) {
            // The shown entry fits the field left of the arrow.
            const QString text = cmb->currentText();
            if (text.isEmpty() || cmb->isEditable() || (allowed && allowed(page, w)))
                continue;
            QStyleOptionComboBox opt;
            opt.initFrom(cmb);
            opt.currentText = text;
            opt.editable = false;
            const int room = cmb->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, cmb).width()
                           - (cmb->itemIcon(cmb->currentIndex()).isNull() ? 0 : cmb->iconSize().width() + 4);
            const int need = QFontMetrics(cmb->font()).horizontalAdvance(text);
            if (room < need)
                findings << Describe(page, w, text)
                                + QStringLiteral(" shown entry cut: %1 px of room for %2 px").arg(room).arg(need);
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // A field squeezed far below the width it asks for (and may have).
            if (qobject_cast<QComboBox*>(edit->parentWidget()) || qobject_cast<QAbstractSpinBox*>(edit->parentWidget())
                || (allowed && allowed(page, w)))
                continue;
            const int wants = qMin(edit->sizeHint().width(), edit->maximumWidth());
            if (edit->width() * 2 < wants)
                findings << Describe(page, w, edit->text())
                                + QStringLiteral(" field squeezed to %1 px of %2 px").arg(edit->width()).arg(wants);
        } else if (auto* h = qobject_cast<QHeaderView*>(w)) {
            // Header texts: each shown section holds its title with a few pixels to spare.
            if (!h->model() || h->orientation() != Qt::Horizontal)
                continue;
            const QFontMetrics fm(h->font());
            for (int i = 0; i < h->count(); ++i) {
                if (h->isSectionHidden(i) || h->sectionSize(i) <= 0)
                    continue;
                const QString text = h->model()->headerData(i, Qt::Horizontal).toString();
                if (text.isEmpty())
                    continue;
                const int x = h->sectionViewportPosition(i);
                if (x + h->sectionSize(i) <= 0 || x >= h->viewport()->width())
                    continue;
                const int need = fm.horizontalAdvance(text) + 4;
                if (allowed && allowed(page, h))
                    continue;
                if (h->sectionSize(i) < need)
                    findings << Describe(page, w, text)
                                    + QStringLiteral(" header text cut: %1 px of room for %2 px").arg(h->sectionSize(i)).arg(need);
            }
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            const QString text = l->text();
            if (!text.isEmpty() && l->wordWrap()) {
                // A wrapped text needs the height of all its lines.
                const int high = l->heightForWidth(l->width());
                if (high > l->height() && !(allowed && allowed(page, w)))
                    findings << Describe(page, w, text)
                                    + QStringLiteral(" wrapped text cut: %1 px high for %2 px").arg(l->height()).arg(high);
                continue;
            }
            if (text.isEmpty() || Qt::mightBeRichText(text) || text.contains(QLatin1Char('\n'))
                || text.endsWith(QStringLiteral("...")) || text.endsWith(QChar(0x2026)))
                continue;
            if (allowed && allowed(page, w))
                continue;
            const int margins = 2 * l->margin() + qMax(0, l->indent());
            const int need = QFontMetrics(l->font()).horizontalAdvance(text);
            const int room = l->contentsRect().width() - margins;
            if (room < need)
                findings << Describe(page, w, text)
                                + QStringLiteral(" text cut: %1 px of room for %2 px").arg(room).arg(need);
        }
    }
    return findings;
}

}  // namespace pagecheck
