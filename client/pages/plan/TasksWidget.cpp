/*
 * Shows the tasks of a plan as tiles that can be added, renamed, edited, deleted and swapped by
 * dragging. Entry 0 of m_tiles is the add button, so the tile at index i stands for task i - 1,
 * and tiles, flow layout and plan must be changed together to keep that relation. The editor works
 * on a separate task, and its result enters the plan only after OK. Changes to the plan's tasks
 * are made under the scheme's Locker, which is not held while the editor is open.
 */
#include "pages/plan/TasksWidget.h"

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "pages/plan/TaskEditDialog.h"
#include "store/ConfigStore.h"
#include "store/XMLMonitorScheme.h"
#include "widgets/FlowLayout.h"
#include "widgets/IconButton.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <memory>

namespace {

XMLMonitorScheme& Scheme()
{
    return CConfigStore::GetInstance()->GetMonitorScheme();
}

QString NewTaskName()
{
    return TranslateText(QStringLiteral("TourTask.New Task"));
}

}  // namespace

// ---- CTaskItem ----

CTaskItem::DropKind CTaskItem::KindOfDrop(const QMimeData* data, QObject* source, const QWidget* target)
{
    // All three tests are needed: the source is null when a drag comes from another application,
    // so matching text alone is not enough.
    if (data == nullptr || data->text() != QLatin1String(kDragText) || qobject_cast<CTaskItem*>(source) == nullptr)
        return DropRefuse;
    // A tile hovering over itself is accepted so that the drag does not look forbidden at its
    // start, but dropEvent acts only on DropSwap.
    return source == target ? DropAccept : DropSwap;
}

CTaskItem::CTaskItem(QWidget* parent) : QWidget(parent)
{
    resize(192, 121);
    verticalLayout_2 = new QVBoxLayout(this);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    border = new QFrame(this);
    border->setObjectName(QStringLiteral("border"));
    verticalLayout_2->addWidget(border);
    verticalLayout = new QVBoxLayout(border);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(3);
    verticalLayout->setContentsMargins(3, 3, 3, 3);
    pushButton = new CDoubleButton(border);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    verticalLayout->addWidget(pushButton);
    widget = new QWidget(border);
    widget->setObjectName(QStringLiteral("widget"));
    verticalLayout->addWidget(widget);
    horizontalLayout = new QHBoxLayout(widget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(6);
    // Only the top and bottom margins are fixed at 3; left and right keep what the style provides.
    const QMargins m = horizontalLayout->contentsMargins();
    horizontalLayout->setContentsMargins(m.left(), 3, m.right(), 3);
    label = new CDoubleLabel(widget);
    label->setObjectName(QStringLiteral("label"));
    horizontalLayout->addWidget(label);
    lineEdit = new QLineEdit(widget);
    lineEdit->setObjectName(QStringLiteral("lineEdit"));
    lineEdit->hide();
    horizontalLayout->addWidget(lineEdit);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnEdit = new QPushButton(widget);
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    btnEdit->setFixedSize(21, 17);
    horizontalLayout->addWidget(btnEdit);
    btndelete = new QPushButton(widget);
    btndelete->setObjectName(QStringLiteral("btndelete"));
    btndelete->setFixedSize(18, 18);
    horizontalLayout->addWidget(btndelete);
    setAcceptDrops(true);

    const QString folder = CAppContext::GetInstance()->m_Settings.m_strSkinPath + QStringLiteral("/TourTask/");
    // Pictures exist for these window counts alone. For another count, Refresh gets an empty path
    // from the map and the button has no picture.
    for (int count : {1, 4, 6, 8, 9, 16, 25, 36, 64})
        m_pictures.insert(count, folder + QString::number(count) + QStringLiteral(".png"));

    connect(label, &CDoubleLabel::sig_openedit, this, &CTaskItem::slot_OpenEdit);
    connect(lineEdit, &QLineEdit::editingFinished, this, &CTaskItem::slot_CloseEdit);
    // The double click and the edit button are passed on as the tile's own signal, so sender() in
    // CTasksWidget is the tile and not the inner button.
    connect(pushButton, &CDoubleButton::doubleclick, this, &CTaskItem::sig_btnEditclick);
    connect(btnEdit, &QPushButton::clicked, this, &CTaskItem::sig_btnEditclick);
    connect(btndelete, &QPushButton::clicked, this, &CTaskItem::sig_btnDeleteclick);
}

void CTaskItem::SetTask(XMLTask* task)
{
    m_task = task;
    Refresh();
}

// Has to be called after the task's name or window count changes, as the tile keeps its own copy
// of both in the label and the picture.
void CTaskItem::Refresh()
{
    if (m_task == nullptr)
        return;
    label->setText(QString::fromUtf8(m_task->GetName()));
    pushButton->setStyleSheet(QStringLiteral("border-image: url(") + m_pictures.value(m_task->GetWindowCount())
                              + QStringLiteral(")"));
}

void CTaskItem::slot_OpenEdit()
{
    lineEdit->setText(label->text());
    label->hide();
    lineEdit->show();
    lineEdit->setFocus();
}

void CTaskItem::slot_CloseEdit()
{
    // Return and the focus leaving both end the edit; the second finds it ended.
    if (lineEdit->isHidden())
        return;
    if (m_task) {
        // The guard ends with this block, so the lock is free again when sig_save is emitted
        // below.
        XMLMonitorScheme::Locker guard(Scheme());
        m_task->SetName(lineEdit->text().toUtf8().constData());   // cut to the field at a character
        // The label is read back from the task instead of the edit field, so it shows the name as
        // stored when it had to be cut.
        label->setText(QString::fromUtf8(m_task->GetName()));
    } else {
        label->setText(lineEdit->text());
    }
    label->show();
    lineEdit->hide();
    emit sig_save();
}

void CTaskItem::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    // The starting point is taken only when the left button is the sole one down; mouseMoveEvent
    // measures from it.
    if (event->buttons() == Qt::LeftButton)
        m_pressPos = event->pos();
}

void CTaskItem::mouseMoveEvent(QMouseEvent* event)
{
    // The distance is the sum of both directions: with a drag distance of 10, moving 6 across and
    // 5 down gives 11 and starts the drag, so a slightly shaky click does not.
    if ((event->buttons() & Qt::LeftButton)
        && (event->pos() - m_pressPos).manhattanLength() >= QApplication::startDragDistance())
        StartDrag();
    QWidget::mouseMoveEvent(event);
}

void CTaskItem::StartDrag()
{
    auto* data = new QMimeData();
    data->setText(QLatin1String(kDragText));
    // The tile is the drag's source, which is what KindOfDrop later receives from event->source().
    // exec returns only when the drag has ended.
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(grab());
    drag->exec(Qt::MoveAction);
}

void CTaskItem::dragEnterEvent(QDragEnterEvent* event)
{
    if (KindOfDrop(event->mimeData(), event->source(), this) != DropRefuse) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CTaskItem::dragMoveEvent(QDragMoveEvent* event)
{
    // The same test as on entering, so the answer stays the same while the pointer moves over the
    // tile.
    if (KindOfDrop(event->mimeData(), event->source(), this) != DropRefuse) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CTaskItem::dropEvent(QDropEvent* event)
{
    if (KindOfDrop(event->mimeData(), event->source(), this) != DropSwap)
        return;
    // The addresses travel as plain numbers; slot_swap only compares them with its own tiles and
    // does not turn them back into pointers.
    emit sig_swap(reinterpret_cast<long long>(event->source()), reinterpret_cast<long long>(this));
}

// ---- CTasksWidget ----

CTasksWidget::CTasksWidget(QWidget* parent) : QWidget(parent)
{
    m_flow = new FlowLayout(this);
    m_flow->setItemSize(kTileWidth, kTileHeight);
    m_flow->setContentsMargins(50, 30, 50, 30);
    // The editor has no parent, so the destructor has to delete it. It is created once and reused
    // for adding and editing.
    m_editor = new CTaskEditDialog(nullptr);
    m_editor->resize(960, 720);
}

CTasksWidget::~CTasksWidget()
{
    delete m_editor;
}

// Position 0 is the tile at index 1. A position outside the list gives null, and so does -1, which
// lands on the add button and fails the cast.
CTaskItem* CTasksWidget::TileAt(int taskPosition) const
{
    return qobject_cast<CTaskItem*>(m_tiles.value(taskPosition + 1));
}

CTaskItem* CTasksWidget::MakeTile(XMLTask* task)
{
    auto* tile = new CTaskItem(nullptr);
    tile->SetTask(task);
    connect(tile, &CTaskItem::sig_btnEditclick, this, &CTasksWidget::slot_btnEditclick);
    connect(tile, &CTaskItem::sig_btnDeleteclick, this, &CTasksWidget::slot_btnDeleteclick);
    connect(tile, &CTaskItem::sig_save, this, &CTasksWidget::sig_save);
    connect(tile, &CTaskItem::sig_swap, this, &CTasksWidget::slot_swap);
    return tile;
}

// Replaces the whole set of tiles. The old ones go first because they hold bare pointers to tasks
// of the earlier plan. Null leaves the page empty, without even the add button.
void CTasksWidget::SetPlan(XMLPlan* plan)
{
    for (int i = m_tiles.size() - 1; i >= 0; --i) {
        QWidget* w = m_tiles[i];
        m_flow->removeWidget(w);
        w->hide();
        w->deleteLater();   // a tile may be the sender of the signal that got us here
    }
    m_tiles.clear();
    if (plan == nullptr) {
        m_plan = nullptr;   // the plan may be gone; nothing can reach it without tiles anyway
        return;
    }
    auto* add = new QPushButton(nullptr);
    add->setObjectName(QStringLiteral("btnAddTask"));
    connect(add, &QPushButton::clicked, this, &CTasksWidget::slot_AddTask);
    // The button must be the first entry, since the index arithmetic elsewhere counts on it.
    m_tiles.append(add);
    m_plan = plan;
    {
        XMLMonitorScheme::Locker guard(Scheme());
        for (int i = 0; i < plan->TaskCount(); ++i)
            m_tiles.append(MakeTile(plan->TaskAt(i)));
    }
    for (QWidget* w : m_tiles)
        m_flow->addItemWidget(w);
}

void CTasksWidget::slot_AddTask()
{
    if (m_plan == nullptr)
        return;
    std::unique_ptr<XMLTask> task(new XMLTask(-1, NewTaskName().toUtf8().constData(), 4, 10));
    m_editor->SetTask(task.get());
    const int result = m_editor->exec();
    // The editor has to let go of the task before the holder can free it on the way out.
    m_editor->SetTask(nullptr);
    if (result != QDialog::Accepted)
        return;   // the new task goes with its holder
    // Up to here leaving the function frees the task; from here on it is handed to the plan.
    XMLTask* added = task.release();
    {
        XMLMonitorScheme::Locker guard(Scheme());
        m_plan->AddTask(added);
    }
    CTaskItem* tile = MakeTile(added);
    m_tiles.append(tile);
    m_flow->addItemWidget(tile);
    emit sig_save();
}

void CTasksWidget::slot_btnEditclick()
{
    auto* tile = qobject_cast<CTaskItem*>(sender());
    // The sender may be a tile that SetPlan has already taken off the page and that is only
    // waiting for deletion.
    if (tile == nullptr || tile->Task() == nullptr || !m_tiles.contains(tile))
        return;
    std::unique_ptr<XMLTask> scratch(new XMLTask(-1, NewTaskName().toUtf8().constData(), 4, 10));
    scratch->CopyFrom(tile->Task());
    m_editor->SetTask(scratch.get());
    const int result = m_editor->exec();
    m_editor->SetTask(nullptr);
    // exec runs an event loop, in which the page may have been given another plan. The list is
    // searched by address, so a tile that is gone is not touched.
    if (result != QDialog::Accepted || !m_tiles.contains(tile))
        return;
    {
        XMLMonitorScheme::Locker guard(Scheme());
        // The result is copied into the existing task instead of replacing it, so the tile's
        // pointer and the task's place in the plan stay valid.
        tile->Task()->CopyFrom(scratch.get());
    }
    tile->Refresh();
    emit sig_save();
}

void CTasksWidget::slot_btnDeleteclick()
{
    auto* tile = qobject_cast<CTaskItem*>(sender());
    if (tile == nullptr)
        return;
    const int index = m_tiles.indexOf(tile);
    // An index of 0 is the add button and -1 an unknown tile; neither has a task to remove.
    if (index < 1 || m_plan == nullptr)
        return;
    {
        // Task ids are unique within a plan, so the id names exactly this tile's task.
        XMLMonitorScheme::Locker guard(Scheme());
        if (tile->Task())
            m_plan->RemoveTask(tile->Task()->GetId());
    }
    // The tile leaves the list as its task left the plan, so the tiles after it again match their
    // tasks.
    m_tiles.removeAt(index);
    m_flow->removeWidget(tile);
    tile->hide();
    tile->deleteLater();   // we are inside its own signal
    emit sig_save();
}

void CTasksWidget::slot_swap(long long a, long long b)
{
    int e = -1;
    int f = -1;
    // The search starts at 1 to leave out the add button. A tile that is not found keeps its -1
    // and the swap is dropped.
    for (int i = 1; i < m_tiles.size(); ++i) {
        const long long key = reinterpret_cast<long long>(m_tiles[i]);
        if (key == a)
            e = i;
        if (key == b)
            f = i;
    }
    if (e < 0 || f < 0 || e == f || m_plan == nullptr)
        return;
    m_tiles.swapItemsAt(e, f);
    m_flow->swapItems(e, f);
    XMLMonitorScheme::Locker guard(Scheme());
    // Tile indexes are one ahead of task positions: swapping tiles 3 and 1 swaps tasks 2 and 0.
    m_plan->SwapTasks(e - 1, f - 1);
}
