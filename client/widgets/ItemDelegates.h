/*
 * Four of the delegates override the same editor calls: createEditor makes the widget,
 * setEditorData and updateEditorGeometry fill and place it, setModelData writes the result back.
 * CEditDelegate leaves those alone and overrides editorEvent and paint, which share its mouse
 * fields: the first writes them, the second reads them. There is one set of these fields per
 * delegate object, so views sharing one CEditDelegate would also share its mouse state.
 */
#pragma once
// Item delegates of single table columns: the stream of a linked channel, a preset number,
// a short name, a duration, and an edit button painted at the right end of each cell.

#include <QPoint>
#include <QStyledItemDelegate>

class QPushButton;

class CmbStreamDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit CmbStreamDelegate(QObject* parent = nullptr);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class ComboboxDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ComboboxDelegate(QObject* parent = nullptr);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Read whenever an editor is created, so set it before editing starts; a change does not reach
    // an editor already open.
    bool hasNoneItem = false;
};

class CLineDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit CLineDelegate(QObject* parent = nullptr);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class TimeDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TimeDelegate(QObject* parent = nullptr);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class CEditDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit CEditDelegate(QObject* parent = nullptr);
    ~CEditDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // The button's place in a cell.
    static QRect ButtonRect(const QRect& cell);
    int MouseState() const { return mouseState; }
    QPushButton* EditButton() const { return editButton; }

signals:
    // Both are emitted on a mouse release: edit over the button, click in the rest of the cell's
    // inner area. Neither carries an index, so a slot must learn the row in another way, such as
    // from the view's current index.
    void edit();
    void click();

private:
    // Last mouse position, in the same viewport coordinates as the cell rectangles handed to
    // paint.
    QPoint mousePos{0, 0};
    QPushButton* editButton = nullptr;
    int buttonWidth = 16;
    int buttonHeight = 16;
    // 0 moving over the button, 1 pressed on it, 2 moving over the rest of the cell, 3 pressed
    // there, -1 for anything else.
    int mouseState = -1;
    // 1 for click, 2 for edit, -1 for none; it matters only within one editorEvent call.
    int releaseAction = -1;
};
