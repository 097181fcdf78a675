#pragma once
// The tasks of one tour plan as picture tiles: an add tile, then one CTaskItem per task in
// plan order. Tasks are added and edited through the one task editor, deleted, renamed in
// place and reordered by dropping one tile onto another. Every change except a reorder asks
// the page to save the scheme (sig_save).
//
// The tiles walk the plan by position, never with its shared task cursor, so showing the plan
// the tour runs does not move the runner. Changes to the plan are made under the scheme's lock.

#include <QList>
#include <QMap>
#include <QPoint>
#include <QString>
#include <QWidget>

class CDoubleButton;
class CDoubleLabel;
class CTaskEditDialog;
class FlowLayout;
class QFrame;
class QHBoxLayout;
class QLineEdit;
class QMimeData;
class QPushButton;
class QVBoxLayout;
class XMLPlan;
class XMLTask;

class CTaskItem : public QWidget
{
    Q_OBJECT
public:
    // The text a tile's drag carries.
    static constexpr const char* kDragText = "?";

    explicit CTaskItem(QWidget* parent = nullptr);

    // What a drag over a tile may do: refused, taken (a tile over itself) or an exchange.
    enum DropKind { DropRefuse = 0, DropAccept, DropSwap };
    static DropKind KindOfDrop(const QMimeData* data, QObject* source, const QWidget* target);

    void SetTask(XMLTask* task);
    void Refresh();
    void StartDrag();

    XMLTask* Task() const { return m_task; }
    // The picture shown for a window count; empty for a count without one.
    QString PictureOf(int windowCount) const { return m_pictures.value(windowCount); }
    CDoubleButton* PictureButton() const { return pushButton; }
    CDoubleLabel* NameLabel() const { return label; }
    QLineEdit* NameEdit() const { return lineEdit; }
    QPushButton* EditButton() const { return btnEdit; }
    QPushButton* DeleteButton() const { return btndelete; }

signals:
    void sig_btnEditclick();
    void sig_btnDeleteclick();
    void sig_save();
    void sig_swap(long long dragged, long long target);

public slots:
    void slot_OpenEdit();
    void slot_CloseEdit();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QVBoxLayout* verticalLayout_2 = nullptr;
    QFrame* border = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    CDoubleButton* pushButton = nullptr;
    QWidget* widget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    CDoubleLabel* label = nullptr;
    QLineEdit* lineEdit = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btndelete = nullptr;

    QMap<int, QString> m_pictures;
    XMLTask* m_task = nullptr;
    QPoint m_pressPos;
};

class CTasksWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTileWidth = 190;
    static constexpr int kTileHeight = 122;

    explicit CTasksWidget(QWidget* parent = nullptr);
    ~CTasksWidget() override;

    void SetPlan(XMLPlan* plan);

    XMLPlan* Plan() const { return m_plan; }
    // Entry 0 is the add tile, then the task tiles in plan order.
    const QList<QWidget*>& Tiles() const { return m_tiles; }
    CTaskItem* TileAt(int taskPosition) const;
    CTaskEditDialog* Editor() const { return m_editor; }
    FlowLayout* Flow() const { return m_flow; }

signals:
    void sig_save();

public slots:
    void slot_AddTask();
    void slot_btnEditclick();
    void slot_btnDeleteclick();
    void slot_swap(long long a, long long b);

private:
    CTaskItem* MakeTile(XMLTask* task);

    FlowLayout* m_flow = nullptr;
    QList<QWidget*> m_tiles;
    CTaskEditDialog* m_editor = nullptr;
    XMLPlan* m_plan = nullptr;
};
