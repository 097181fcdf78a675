/*
 * Gives table columns their in-place editors and one painted button. An editing delegate creates
 * its widget, fills it from the cell's edit role, and on commit writes back what the cell may
 * hold. CEditDelegate adds no editor of its own: editorEvent records where the mouse is and what
 * it did, paint reads that record to choose the button's face, and a release is reported as a
 * signal. The record belongs to the delegate, not to a cell, so paint tests the position against
 * each cell's rectangle.
 */
#include "widgets/ItemDelegates.h"

#include "core/InitLanguage.h"
#include "widgets/WidgetSkin.h"

#include <QComboBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegExpValidator>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolTip>

namespace {

// Every combo row at least 24 pixels high, with no icon visible.
void AddSpacerIcons(QComboBox* combo)
{
    // The row height follows the icon height, so a transparent pixmap one pixel wide is enough to
    // stretch the row. Call this after the last addItem, as only rows already in the combo get the
    // icon.
    QPixmap pm(1, 24);
    pm.fill(Qt::transparent);
    const QIcon icon(pm);
    for (int i = 0; i < combo->count(); ++i)
        combo->setItemIcon(i, icon);
    combo->setIconSize(QSize(1, 24));
}

// Preselects the entry whose text equals the cell's, case included. Stream names are translated,
// so the cell must hold them in the same language; with no match findText gives -1 and nothing is
// selected.
void SelectText(QWidget* editor, const QModelIndex& index)
{
    auto* combo = static_cast<QComboBox*>(editor);
    const QString value = index.model()->data(index, Qt::EditRole).toString();
    combo->setCurrentIndex(combo->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// Whole numbers 5 to 43200 in decimal, no sign, no leading zero; prefixes stand while typing.
class DurationValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        if (input.isEmpty())
            return Intermediate;
        for (const QChar c : input) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return Invalid;
        }
        // The length test comes before toInt, so at most five digits are converted and the number
        // cannot overflow. "4" is Intermediate, as it may grow to "43"; "43200" is Acceptable and
        // "43201" is refused.
        if (input[0] == QLatin1Char('0') || input.size() > 5)
            return Invalid;
        const int v = input.toInt();
        if (v > 43200)
            return Invalid;
        return v >= 5 ? Acceptable : Intermediate;
    }
};

} // namespace

// ---- CmbStreamDelegate ----

CmbStreamDelegate::CmbStreamDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QWidget* CmbStreamDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* combo = new QComboBox(parent);
    combo->addItem(TranslateText(QStringLiteral("EventCfg.Main Stream")), 1);
    combo->addItem(TranslateText(QStringLiteral("EventCfg.Sub Stream")), 2);
    AddSpacerIcons(combo);
    return combo;
}

void CmbStreamDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    SelectText(editor, index);
}

// Stores the choice twice: the shown name under the edit role and its number, 1 for main or 2 for
// sub, under the user role. Write both, or the number no longer matches the name.
void CmbStreamDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* combo = static_cast<QComboBox*>(editor);
    model->setData(index, combo->currentText(), Qt::EditRole);
    model->setData(index, combo->currentData(), Qt::UserRole);
}

void CmbStreamDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}

// ---- ComboboxDelegate ----

ComboboxDelegate::ComboboxDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QWidget* ComboboxDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* combo = new QComboBox(parent);
    if (hasNoneItem)
        combo->addItem(TranslateText(QStringLiteral("EventCfg.None")));
    for (int i = 1; i <= 128; ++i)
        combo->addItem(QString::number(i));
    AddSpacerIcons(combo);
    return combo;
}

void ComboboxDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    SelectText(editor, index);
}

void ComboboxDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
}

void ComboboxDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}

// ---- CLineDelegate ----

CLineDelegate::CLineDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QWidget* CLineDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* edit = new QLineEdit(parent);
    edit->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("^.{0,16}$"), Qt::CaseSensitive), edit));
    return edit;
}

void CLineDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    static_cast<QLineEdit*>(editor)->setText(index.model()->data(index, Qt::EditRole).toString());
}

void CLineDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    const QString text = static_cast<QLineEdit*>(editor)->text();
    // An empty name is dropped and the cell keeps its old one. The length is tested again because
    // setText can load a longer text into the edit despite the validator.
    if (!text.isEmpty() && text.size() <= 16)
        model->setData(index, text, Qt::EditRole);
}

void CLineDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const QRect r = option.rect;
    // Leaves the first 30 pixels of the cell uncovered: a cell at x 100, 200 wide, gets an editor
    // at x 130, 170 wide.
    editor->setGeometry(r.x() + 30, r.y(), r.width() - 30, r.height());
}

// ---- TimeDelegate ----

TimeDelegate::TimeDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QWidget* TimeDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* edit = new QLineEdit(parent);
    // Owned by the editor: one per edit would otherwise pile up on the viewport.
    edit->setValidator(new DurationValidator(edit));
    return edit;
}

void TimeDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    static_cast<QLineEdit*>(editor)->setText(index.model()->data(index, Qt::EditRole).toString());
}

void TimeDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    const QString text = static_cast<QLineEdit*>(editor)->text();
    // The validator lets an empty field and 1 to 4 stand as unfinished input, and leaving the
    // field can still commit them. Empty text converts to 0, so all of these are stored as 5.
    model->setData(index, text.toInt(nullptr, 10) < 5 ? QStringLiteral("5") : text, Qt::EditRole);
}

void TimeDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}

// ---- CEditDelegate ----

CEditDelegate::CEditDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
    // Not placed in any window here: it carries the style sheet and lends its style to paint. It
    // has no parent, so the destructor deletes it.
    editButton = new QPushButton;
    QString sheet = QStringLiteral(
        "QPushButton {border-width: 0;background-color: transparent;}"
        " \t\t\t\t  QPushButton:hover {border-image: url(.*?/User/Edit.png) 0 54 0 0;}"
        " \t\t\t\t  QPushButton:pressed {border-image: url(.*?/User/Edit.png) 0 18 0 36;}"
        "\t\t\t\t  QPushButton::disabled{border-image: url(.*?/User/Edit.png) 0 0 0 54;}");
    // This replace takes plain text, not a pattern: each literal ".*?" gives way to the resource
    // folder.
    sheet.replace(QStringLiteral(".*?"), WidgetResourceFolder());
    editButton->setStyleSheet(sheet);
}

CEditDelegate::~CEditDelegate()
{
    delete editButton;
}

QRect CEditDelegate::ButtonRect(const QRect& r)
{
    // Flush with the right edge and centred in height: a cell at (100, 0) of 80 by 30 gives x 164
    // and y 7. editorEvent works out the same rectangle from buttonWidth and buttonHeight, so
    // change both together or clicks and picture drift apart.
    return QRect(r.left() + (r.width() - 16), r.top() + (r.height() - 16) / 2, 16, 16);
}

bool CEditDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option, const QModelIndex&)
{
    // Each event starts afresh, so a state lasts only until the next event of any kind reaches the
    // delegate.
    mouseState = -1;
    releaseAction = -1;
    const QEvent::Type type = event->type();
    const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::MouseMove
                       || type == QEvent::MouseButtonDblClick;
    if (!mouse)
        return false;
    auto* me = static_cast<QMouseEvent*>(event);
    mousePos = me->pos();
    const QRect r = option.rect;
    const QRect cell(r.left() + 2, r.top() + 2, r.width() - 5, r.height() - 5);
    const QRect button(r.left() + (r.width() - buttonWidth), r.top() + (r.height() - buttonHeight) / 2, buttonWidth, buttonHeight);
    if (cell.contains(mousePos)) {
        if (type == QEvent::MouseButtonPress)
            mouseState = 3;
        else if (type == QEvent::MouseButtonRelease)
            releaseAction = 1;
        else if (type == QEvent::MouseMove)
            mouseState = 2;
    }
    // Tested after the cell because the two overlap and the button must win. In a cell of 100 by
    // 30 at (0, 0) the cell area spans x 2 to 96 and the button 84 to 99: a release at (90, 15)
    // sets 1, then 2, and emits only edit.
    if (button.contains(mousePos)) {
        if (type == QEvent::MouseButtonPress) {
            mouseState = 1;
        } else if (type == QEvent::MouseButtonRelease) {
            releaseAction = 2;
        } else if (type == QEvent::MouseMove) {
            mouseState = 0;
            QToolTip::showText(me->globalPos(), TranslateText(QStringLiteral("MyCtrl.Edit")));
        }
    }
    if (releaseAction == 1)
        emit click();
    else if (releaseAction == 2)
        emit edit();
    // Not consumed, so the view goes on with its own handling, such as selection.
    return false;
}

void CEditDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const QRect r = option.rect;
    const QRect button = ButtonRect(r);
    QStyleOptionButton opt;
    opt.initFrom(editButton);
    opt.rect = button;
    // In a disabled view (a role or user being edited) the button shows its disabled face.
    opt.state = (option.state & QStyle::State_Enabled) ? QStyle::State_Enabled : QStyle::State_None;
    const QRect hover(r.left() + 1, r.top() + 1, r.width() - 2, r.height() - 2);
    if (hover.contains(mousePos) && mouseState == 2)
        opt.state |= QStyle::State_MouseOver;
    if (option.state & QStyle::State_Selected)
        opt.state |= QStyle::State_MouseOver;
    // Pressed may join hover here, for instance in a selected row; the sheet's pressed rule comes
    // after its hover rule and so decides.
    if (button.contains(mousePos)) {
        if (mouseState == 0)
            opt.state |= QStyle::State_MouseOver;
        else if (mouseState == 1)
            opt.state |= QStyle::State_Sunken;
    }
    // The plain state shows no picture; the style would still draw a native button frame here.
    if (!(opt.state & (QStyle::State_MouseOver | QStyle::State_Sunken)))
        return;
    editButton->style()->drawControl(QStyle::CE_PushButton, &opt, painter, editButton);
}
