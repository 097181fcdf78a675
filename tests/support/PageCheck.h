#pragma once
// What a user would see wrong on a shown page, widget by widget: a button whose size was fixed
// drawn at another size, buttons drawn over each other, a button, check box or label whose text
// does not fit the room it is drawn in, and a lone "&" in a button text (it becomes a shortcut
// underline instead of showing), a combo box entry cut where its style draws it; and, on a grab
// of the screen, texts that do not stand out from what is drawn behind them (CheckReadability,
// CheckMenuReadability). Each finding names the page, the widget's class, object name and text.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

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

// A button's style option as its paint sets it: text, icon and icon size.
inline QStyleOptionButton ButtonOption(const QAbstractButton* b)
{
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    return opt;
}

// Room the text of a button gets inside its frame, padding and indicator.
inline int TextRoom(const QAbstractButton* b)
{
    const QStyleOptionButton opt = ButtonOption(b);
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

// The columns a combo box's shown entry takes as its style draws it: the box drawn twice off
// screen, with its entry and with none; where the two differ, the text was drawn. A drop-down
// arrow drawn over the text's end, or a field that clips it, leaves fewer columns than the text
// needs. -1 when nothing differs.
inline int DrawnComboTextWidth(const QComboBox* cmb)
{
    auto draw = [cmb](const QString& text) {
        QImage image(cmb->size(), QImage::Format_RGB32);
        image.fill(QColor(128, 128, 128));
        QPainter p(&image);
        QStyleOptionComboBox opt;
        opt.initFrom(cmb);
        opt.editable = false;
        opt.frame = cmb->hasFrame();
        opt.subControls = QStyle::SC_All;
        opt.currentText = text;
        opt.currentIcon = cmb->itemIcon(cmb->currentIndex());
        opt.iconSize = cmb->iconSize();
        cmb->style()->drawComplexControl(QStyle::CC_ComboBox, &opt, &p, cmb);
        cmb->style()->drawControl(QStyle::CE_ComboBoxLabel, &opt, &p, cmb);
        return image;
    };
    const QImage with = draw(cmb->currentText()), without = draw(QString());
    int left = -1, right = -1;
    for (int x = 0; x < with.width(); ++x)
        for (int y = 0; y < with.height(); ++y)
            if (with.pixel(x, y) != without.pixel(x, y)) {
                if (left < 0)
                    left = x;
                right = x;
                break;
            }
    return left < 0 ? -1 : right - left + 1;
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
            else if (const int drawn = DrawnComboTextWidth(cmb); drawn >= 0 && drawn < need - 2)
                findings << Describe(page, w, text)
                                + QStringLiteral(" shown entry cut as drawn: %1 px of %2 px").arg(drawn).arg(need);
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

// ---- Readability, measured on the screen's pixels ---------------------------------------------
// What a text looks like against what is drawn behind it, measured on a grab of the screen, not
// on the palette: a style sheet, a picture or a parent's face can each decide what the eye sees.

// Relative luminance of an sRGB colour (0 black .. 1 white), as accessibility contrast uses it.
inline double RelativeLuminance(QRgb c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// 1:1 for equal colours up to 21:1 for black on white.
inline double ContrastRatio(QRgb a, QRgb b)
{
    double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    if (la < lb)
        std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

// Readable text stands out from its ground by at least this ratio.
constexpr double kMinTextContrast = 3.0;

struct TextContrast
{
    QRgb text = 0;
    QRgb ground = 0;
    double ratio = 1.0;
};

// The text and ground of a rectangle of a grab: the ground is its most frequent colour; the text
// is the colour that stands out from it among the strongest twentieth of the pixels that differ from
// it visibly (anti-aliased glyph edges are weaker, a stray pixel or a frame corner is passed
// over). Where nothing differs visibly, the strongest faint pixel gives the ratio (1:1 for a
// rectangle of one colour).
inline TextContrast MeasureTextContrast(const QImage& screen, const QRect& r)
{
    TextContrast out;
    const QRect c = r & screen.rect();
    if (c.isEmpty())
        return out;
    QHash<QRgb, int> counts;
    for (int y = c.top(); y <= c.bottom(); ++y)
        for (int x = c.left(); x <= c.right(); ++x)
            ++counts[screen.pixel(x, y) & 0xFFFFFF];
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            out.ground = it.key();
        }
    // Pixels that differ only a little (a gradient face, a faint frame) are not ink.
    constexpr double kInk = 1.25;
    std::vector<std::pair<double, QRgb>> inked;
    std::pair<double, QRgb> faint{1.0, out.ground};
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = ContrastRatio(it.key(), out.ground);
        if (ratio < kInk) {
            if (ratio > faint.first)
                faint = {ratio, it.key()};
            continue;
        }
        for (int i = 0; i < it.value(); ++i)
            inked.emplace_back(ratio, it.key());
    }
    if (inked.empty()) {
        out.ratio = faint.first;
        out.text = faint.second;
        return out;
    }
    std::sort(inked.begin(), inked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const auto& pick = inked[inked.size() / 20];
    out.ratio = pick.first;
    out.text = pick.second;
    return out;
}

// Where a widget's own text is drawn, in the widget's coordinates; empty for a widget that shows
// no text of its own (a picture label, an icon-only tool button, an empty text).
inline QRect TextArea(const QWidget* w)
{
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->text().trimmed().isEmpty())
            return QRect();
        const int m = l->margin();
        return l->contentsRect().adjusted(m, m, -m, -m);
    }
    if (auto* bar = qobject_cast<const QProgressBar*>(w)) {
        if (!bar->isTextVisible() || bar->text().trimmed().isEmpty())
            return QRect();
        QStyleOptionProgressBar opt;
        opt.initFrom(bar);
        opt.minimum = bar->minimum();
        opt.maximum = bar->maximum();
        opt.progress = bar->value();
        opt.text = bar->text();
        opt.textVisible = true;
        opt.textAlignment = bar->alignment();
        return bar->style()->subElementRect(QStyle::SE_ProgressBarLabel, &opt, bar);
    }
    auto* b = qobject_cast<const QAbstractButton*>(w);
    if (!b || b->text().trimmed().isEmpty())
        return QRect();
    if (auto* t = qobject_cast<const QToolButton*>(b)) {
        if (t->toolButtonStyle() != Qt::ToolButtonTextOnly)
            return QRect();
        return t->rect().adjusted(3, 3, -3, -3);
    }
    const QStyleOptionButton opt = ButtonOption(b);
    if (qobject_cast<const QCheckBox*>(b))
        return b->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, b);
    if (qobject_cast<const QRadioButton*>(b))
        return b->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, b);
    QRect contents = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
    if (!b->icon().isNull()) {
        // Icon and text are centred together; the text is the part right of the icon.
        const int textW = QFontMetrics(b->font()).horizontalAdvance(ShownText(b->text()));
        const int total = b->iconSize().width() + 4 + textW;
        const int left = contents.center().x() - total / 2 + b->iconSize().width() + 4;
        contents = QRect(left, contents.top(), textW, contents.height()) & contents;
    }
    return contents;
}

// Where a push button that shows a picture beside its text draws the picture (icon and text are
// centred together); empty for any other widget.
inline QRect IconArea(const QWidget* w)
{
    auto* b = qobject_cast<const QPushButton*>(w);
    if (!b || b->icon().isNull() || b->text().trimmed().isEmpty())
        return QRect();
    const QStyleOptionButton opt = ButtonOption(b);
    const QRect contents = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
    const QSize icon = b->iconSize();
    const int textW = QFontMetrics(b->font()).horizontalAdvance(ShownText(b->text()));
    const int left = contents.center().x() - (icon.width() + 4 + textW) / 2;
    return QRect(QPoint(left, contents.center().y() - icon.height() / 2), icon) & contents;
}

// The part of a rectangle of w (its coordinates) that the screen shows: inside every parent and
// not under another window. Empty when it is covered.
inline QRect ShownOnScreen(const QWidget* w, const QRect& r)
{
    QRect shown(w->mapToGlobal(r.topLeft()), r.size());
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        shown &= QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
        if (p->isWindow())
            break;
    }
    if (shown.width() < 4 || shown.height() < 4)
        return QRect();
    const QWidget* top = QApplication::topLevelAt(shown.center());
    if (top && top != w->window())
        return QRect();
    // A window that lets clicks through (the load meter brought back by an overload warning) is
    // not found under a point, yet it is drawn over the page.
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other != w->window() && other->isVisible() &&
            other->windowFlags().testFlag(Qt::WindowTransparentForInput) &&
            other->frameGeometry().intersects(shown))
            return QRect();
    }
    return shown;
}

inline QString ContrastFinding(const QString& head, const TextContrast& c, const char* what = "text")
{
    return head + QStringLiteral(" %1 %2 on %3: contrast %4:1")
                      .arg(QLatin1String(what), QColor(c.text).name(), QColor(c.ground).name())
                      .arg(c.ratio, 0, 'f', 2);
}

// The check boxes a list draws in its rows (checkable items), each against its row.
inline QStringList CheckRowCheckBoxes(QAbstractItemView* view, const QString& page, const QImage& screen)
{
    QStringList findings;
    const QAbstractItemModel* model = view->model();
    if (!model)
        return findings;
    const int rows = std::min(model->rowCount(view->rootIndex()), 60);
    const int columns = model->columnCount(view->rootIndex());
    for (int r = 0; r < rows; ++r)
        for (int col = 0; col < columns; ++col) {
            const QModelIndex index = model->index(r, col, view->rootIndex());
            if (!(model->flags(index) & Qt::ItemIsUserCheckable) || !index.data(Qt::CheckStateRole).isValid())
                continue;
            QStyleOptionViewItem opt;
            opt.initFrom(view->viewport());
            opt.rect = view->visualRect(index);
            opt.features |= QStyleOptionViewItem::HasCheckIndicator;
            opt.checkState = static_cast<Qt::CheckState>(index.data(Qt::CheckStateRole).toInt());
            const QRect mark = ShownOnScreen(
                view->viewport(), view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, view));
            if (mark.isEmpty())
                continue;
            const TextContrast c = MeasureTextContrast(screen, mark);
            if (c.ratio < kMinTextContrast)
                findings << ContrastFinding(Describe(page, view, index.data().toString())
                                                + QStringLiteral(" row %1 column %2").arg(r).arg(col),
                                            c, "check box");
        }
    return findings;
}

// Labels, buttons, check boxes, progress texts and tab captions under root (itself included)
// whose text stands out from what is drawn behind it by less than kMinTextContrast on the grab
// `screen` (the whole screen, as QScreen::grabWindow(0) gives it); the same for the picture
// beside a push button's text. Disabled texts are measured too: dimmed, they still have to read.
inline QStringList CheckReadability(QWidget* root, const QString& page, const QImage& screen)
{
    QStringList findings;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        // A window of its own (a toast, a pop-up) is checked as that window.
        if (!OnScreen(w) || w->window() != root->window())
            continue;
        if (auto* bar = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < bar->count(); ++i) {
                if (!bar->isTabVisible(i) || bar->tabText(i).trimmed().isEmpty())
                    continue;
                if (HasLoneAmpersand(bar->tabText(i)))
                    findings << Describe(page, bar, bar->tabText(i)) + QStringLiteral(" tab shows its \"&\" as a shortcut");
                QRect r = bar->tabRect(i).adjusted(4, 3, -4, -3);
                if (QWidget* right = bar->tabButton(i, QTabBar::RightSide))
                    if (right->isVisible())
                        r.setRight(std::min(r.right(), right->geometry().left() - 1));
                if (QWidget* left = bar->tabButton(i, QTabBar::LeftSide))
                    if (left->isVisible())
                        r.setLeft(std::max(r.left(), left->geometry().right() + 1));
                if (!bar->tabIcon(i).isNull())
                    r.setLeft(r.left() + bar->iconSize().width() + 4);
                const QRect shown = ShownOnScreen(bar, r);
                if (shown.isEmpty())
                    continue;
                const TextContrast c = MeasureTextContrast(screen, shown);
                if (c.ratio < kMinTextContrast)
                    findings << ContrastFinding(Describe(page, bar, ShownText(bar->tabText(i))) + QStringLiteral(" tab"), c);
            }
            continue;
        }
        const bool checkBox = qobject_cast<QCheckBox*>(w) != nullptr;
        if (checkBox || qobject_cast<QRadioButton*>(w)) {
            // The box or round of a check box or radio button itself, checked or not, stands
            // out from its ground.
            auto* box = static_cast<QAbstractButton*>(w);
            QStyleOptionButton opt;
            opt.initFrom(box);
            const QRect mark = ShownOnScreen(
                box, box->style()->subElementRect(checkBox ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator,
                                                  &opt, box));
            if (!mark.isEmpty()) {
                const TextContrast c = MeasureTextContrast(screen, mark);
                if (c.ratio < kMinTextContrast)
                    findings << ContrastFinding(Describe(page, w, box->text()), c, checkBox ? "box" : "round");
            }
        }
        if (auto* view = qobject_cast<QAbstractItemView*>(w); view && !qobject_cast<QHeaderView*>(w))
            findings << CheckRowCheckBoxes(view, page, screen);
        const QRect iconArea = IconArea(w);
        const QRect iconShown = iconArea.isEmpty() ? QRect() : ShownOnScreen(w, iconArea);
        if (!iconShown.isEmpty()) {
            const TextContrast c = MeasureTextContrast(screen, iconShown);
            if (c.ratio < kMinTextContrast)
                findings << ContrastFinding(Describe(page, w, static_cast<QAbstractButton*>(w)->text()), c, "picture");
        }
        const QRect area = TextArea(w);
        if (area.isEmpty())
            continue;
        const QRect shown = ShownOnScreen(w, area);
        if (shown.isEmpty())
            continue;
        const TextContrast c = MeasureTextContrast(screen, shown);
        if (c.ratio < kMinTextContrast) {
            QString text;
            if (auto* l = qobject_cast<QLabel*>(w))
                text = l->text();
            else if (auto* b = qobject_cast<QAbstractButton*>(w))
                text = b->text();
            else if (auto* bar = qobject_cast<QProgressBar*>(w))
                text = bar->text();
            findings << ContrastFinding(Describe(page, w, text), c);
        }
    }
    return findings;
}

// The entries of a shown pop-up menu, each measured as above; the icon and check column on the
// left is left out.
inline QStringList CheckMenuReadability(QMenu* menu, const QString& page, const QImage& screen)
{
    QStringList findings;
    if (!menu || !menu->isVisible())
        return {QStringLiteral("%1: menu \"%2\" not shown").arg(page, menu ? menu->objectName() : QString())};
    bool decorated = false;
    for (QAction* a : menu->actions())
        decorated = decorated || !a->icon().isNull() || a->isCheckable();
    const int iconColumn = decorated ? std::max(menu->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, menu), 20) + 6 : 0;
    for (QAction* a : menu->actions()) {
        if (!a->isVisible() || a->isSeparator() || a->text().trimmed().isEmpty())
            continue;
        const QRect item = menu->actionGeometry(a);
        const int textW = QFontMetrics(menu->font()).horizontalAdvance(ShownText(a->text()));
        const QRect r = QRect(item.left() + iconColumn, item.top() + 2, textW + 12, item.height() - 4) & item;
        const QRect shown = ShownOnScreen(menu, r);
        if (shown.isEmpty())
            continue;
        const TextContrast c = MeasureTextContrast(screen, shown);
        if (c.ratio < kMinTextContrast)
            findings << ContrastFinding(Describe(page, menu, ShownText(a->text())) + QStringLiteral(" entry"), c);
    }
    return findings;
}

}  // namespace pagecheck
