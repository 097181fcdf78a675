/*
 * Keeps the list of tour plans in step with the monitor scheme. An item carries its XMLPlan
 * pointer in Qt::UserRole, and add, rename, delete and selection reach the plan through it; the
 * current row decides which plan the tile widget shows. Changes made here or reported by the tiles
 * end in SaveScheme, and changes to the plan list also emit sig_updatecmb, which this widget
 * itself turns into a refresh of the main window's combo.
 */
#include "pages/plan/TourTaskWidget.h"

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "mainframe/FatherTabWidget.h"
#include "pages/plan/TasksWidget.h"
#include "store/ConfigStore.h"
#include "store/XMLMonitorScheme.h"
#include "widgets/HintDialog.h"
#include "widgets/IconButton.h"
#include "widgets/Information.h"
#include "widgets/ItemDelegates.h"

#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Shown when MonitorScheme.xml could not be written; the list and tiles stay as changed.
constexpr const char* kSaveFailedTextKey = "TourTask.Failed to save the tour plans!";

QString Tr(const char* key)
{
    return TranslateText(QString::fromLatin1(key));
}

XMLMonitorScheme& Scheme()
{
    return CConfigStore::GetInstance()->GetMonitorScheme();
}

// The running plan is matched by id, and only while m_nTourRunning is 1, so an id left in the
// shared state after a tour does not protect a plan. A null plan never counts as running.
bool IsRunningPlan(const XMLPlan* plan)
{
    const CSharedUiState& ui = CAppContext::GetInstance()->m_UiState;
    return plan != nullptr && ui.m_nTourRunning == 1 && ui.m_nRunningTourPlan == plan->GetId();
}

}  // namespace

CTourTaskWidget::CTourTaskWidget(QWidget* parent) : QWidget(parent)
{
    const CClientSettings& settings = CAppContext::GetInstance()->m_Settings;
    // A sheet that cannot be opened leaves an empty style. The ".*?" in it is a literal
    // placeholder for the skin folder: this overload of QString::replace does not treat it as a
    // pattern.
    QFile qss(settings.m_strQssPath + QStringLiteral("/tourtasksheet.qss"));
    QString sheet;
    if (qss.open(QIODevice::ReadOnly))
        sheet = QString::fromUtf8(qss.readAll()).replace(QStringLiteral(".*?"), settings.m_strSkinPath);
    setStyleSheet(sheet);

    BuildForm();
    btnAdd->setText(Tr("TourTask.Add"));
    btnDelete->setText(Tr("TourTask.Delete"));
    checkAll->setText(Tr("TourTask.Selete All Plans"));
    labTitle->setText(QString());
    btnAdd->SetIconName(settings.m_strSkinPath + QStringLiteral("/TourTask/ADD.png"));
    btnDelete->SetIconName(settings.m_strSkinPath + QStringLiteral("/TourTask/ListDelete.png"));
    // Filled before the connections below are made: setFlags on an item already in the list raises
    // itemChanged, which would otherwise reach closeEditor during loading.
    LoadPlans();
    Tourlist->setItemDelegate(new CLineDelegate(Tourlist));

    connect(this, &CTourTaskWidget::sig_updatecmb, this, &CTourTaskWidget::slot_updateCmbTourPlan);
    connect(TasksWidget, &CTasksWidget::sig_save, this, &CTourTaskWidget::slot_save);
    connect(btnAdd, &QPushButton::clicked, this, &CTourTaskWidget::slot_addItem);
    connect(btnDelete, &QPushButton::clicked, this, &CTourTaskWidget::slot_delete);
    // clicked comes from the user alone, so slot_onListItemCheckChange can set this box from the
    // items without starting slot_Allclick.
    connect(checkAll, &QCheckBox::clicked, this, &CTourTaskWidget::slot_Allclick);
    connect(Tourlist, &QListWidget::itemClicked, this, &CTourTaskWidget::slot_onListItemCheckChange);
    connect(Tourlist, &QListWidget::currentRowChanged, this, &CTourTaskWidget::slot_currentRowChanged);
    // itemChanged reports a changed check mark or flag as well as a finished rename, so
    // closeEditor has to cope with a name that is still the same.
    connect(Tourlist, &QListWidget::itemChanged, this, &CTourTaskWidget::closeEditor);
}

CTourTaskWidget::~CTourTaskWidget() = default;

void CTourTaskWidget::BuildForm()
{
    setObjectName(QStringLiteral("CTourTaskWidget"));
    resize(905, 572);
    gridLayout = new QGridLayout(this);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    centralWidget = new QWidget(this);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    gridLayout->addWidget(centralWidget, 0, 0);
    horizontalLayout = new QHBoxLayout(centralWidget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(6);
    horizontalLayout->setContentsMargins(11, 11, 11, 11);

    leftwnd = new QWidget(centralWidget);
    leftwnd->setObjectName(QStringLiteral("leftwnd"));
    // The left column stays 210 wide; the expanding right side takes whatever width the page
    // gains.
    leftwnd->setFixedWidth(210);
    horizontalLayout->addWidget(leftwnd);
    verticalLayout = new QVBoxLayout(leftwnd);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(6);
    horizontalLayout_2->setContentsMargins(0, 15, 0, 15);
    btnAdd = new CIconButton(leftwnd);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnAdd->setFixedWidth(75);
    btnDelete = new CIconButton(leftwnd);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnDelete->setFixedWidth(75);
    horizontalLayout_2->addWidget(btnAdd);
    horizontalLayout_2->addWidget(btnDelete);
    verticalLayout->addLayout(horizontalLayout_2);
    AllWidget = new QWidget(leftwnd);
    AllWidget->setObjectName(QStringLiteral("AllWidget"));
    AllWidget->setFixedHeight(30);
    horizontalLayout_5 = new QHBoxLayout(AllWidget);
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    horizontalLayout_5->setSpacing(0);
    horizontalLayout_5->setContentsMargins(0, 0, 0, 0);
    checkAll = new QCheckBox(AllWidget);
    checkAll->setObjectName(QStringLiteral("checkAll"));
    checkAll->setFixedHeight(30);
    horizontalLayout_5->addWidget(checkAll);
    verticalLayout->addWidget(AllWidget);
    Tourlist = new QListWidget(leftwnd);
    Tourlist->setObjectName(QStringLiteral("Tourlist"));
    verticalLayout->addWidget(Tourlist);

    widget_2 = new QWidget(centralWidget);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    widget_2->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    horizontalLayout->addWidget(widget_2);
    verticalLayout_2 = new QVBoxLayout(widget_2);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    labTitle = new QLabel(widget_2);
    labTitle->setObjectName(QStringLiteral("labTitle"));
    labTitle->setMinimumHeight(30);
    verticalLayout_2->addWidget(labTitle);
    TasksWidget = new CTasksWidget(widget_2);
    TasksWidget->setObjectName(QStringLiteral("TasksWidget"));
    TasksWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    verticalLayout_2->addWidget(TasksWidget);
}

// The counterpart of MakeItem: the pointer goes in as void* and must come out as void*. Gives null
// for a null item and for an item made without a plan. The item does not own the plan.
XMLPlan* CTourTaskWidget::PlanOf(const QListWidgetItem* item)
{
    return item ? static_cast<XMLPlan*>(item->data(Qt::UserRole).value<void*>()) : nullptr;
}

QListWidgetItem* CTourTaskWidget::MakeItem(XMLPlan* plan, const QString& text)
{
    // Made outside any list, so setting its data raises no itemChanged. The check state has to be
    // set, since an item without one shows no box. The list takes ownership when the item is
    // added.
    auto* item = new QListWidgetItem(text);
    item->setCheckState(Qt::Unchecked);
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(plan)));
    return item;
}

void CTourTaskWidget::LoadPlans()
{
    XMLMonitorScheme& scheme = Scheme();
    // FirstPlan and NextPlan take no position, so the walk's place is kept in the scheme itself;
    // the lock is held until the last plan has been read.
    XMLMonitorScheme::Locker guard(scheme);
    for (XMLPlan* plan = scheme.FirstPlan(); plan; plan = scheme.NextPlan()) {
        QListWidgetItem* item = MakeItem(plan, QString::fromUtf8(plan->GetName()));
        Tourlist->addItem(item);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
}

void CTourTaskWidget::SaveScheme()
{
    // Save returns 0 on success; any other value brings up the message.
    if (Scheme().Save() == 0)
        return;
    CInformation box(nullptr);
    box.SetText(Tr(kSaveFailedTextKey));
    box.exec();
}

void CTourTaskWidget::slot_addItem()
{
    const QString name = Tr("TourTask.New TourPlan");
    XMLPlan* plan = Scheme().AddPlan(name.toUtf8().constData());
    // Shows the name the plan really holds, which may be shorter than the one asked for. Without a
    // plan the row keeps the wanted name and a null pointer, which slot_delete and closeEditor
    // both check for.
    QListWidgetItem* item = MakeItem(plan, plan ? QString::fromUtf8(plan->GetName()) : name);
    Tourlist->addItem(item);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    // Adding in code raises no itemClicked, so the box above the list is recomputed by hand: with
    // 3 of 3 plans ticked, the new unticked one makes it 3 of 4 and the box turns mixed.
    slot_onListItemCheckChange(item);
    // Making the row current runs slot_currentRowChanged, which puts the new plan's name and tiles
    // on the right.
    Tourlist->setCurrentItem(item);
    SaveScheme();
    emit sig_updatecmb();
}

void CTourTaskWidget::slot_Allclick()
{
    // Qt has already moved the box on when clicked arrives. From the mixed state the next one is
    // checked, so with 2 of 5 plans ticked one click ticks all five.
    const Qt::CheckState state = checkAll->checkState();
    if (state == Qt::PartiallyChecked)
        return;
    for (int i = 0; i < Tourlist->count(); ++i)
        Tourlist->item(i)->setCheckState(state);
    checkAll->setTristate(false);   // the mixed state comes back only from the items
}

void CTourTaskWidget::slot_onListItemCheckChange(QListWidgetItem*)
{
    // The clicked item is not needed, since the whole list is counted again; slot_addItem can
    // therefore call this directly.
    int checked = 0;
    const int count = Tourlist->count();
    for (int i = 0; i < count; ++i) {
        if (Tourlist->item(i)->checkState() == Qt::Checked)
            ++checked;
    }
    // With four plans, none ticked gives unchecked, two give the mixed state and four give
    // checked. An empty list is unchecked, because 0 of 0 must not count as all.
    checkAll->setTristate(checked > 0 && checked < count);
    if (checked > 0 && checked < count)
        checkAll->setCheckState(Qt::PartiallyChecked);
    else if (count > 0 && checked == count)
        checkAll->setCheckState(Qt::Checked);
    else
        checkAll->setCheckState(Qt::Unchecked);
}

void CTourTaskWidget::slot_delete()
{
    // Walks from the bottom, because taking a row out shifts the ones below it and would make an
    // upward count skip rows.
    for (int row = Tourlist->count() - 1; row >= 0; --row) {
        QListWidgetItem* item = Tourlist->item(row);
        if (item->checkState() != Qt::Checked)
            continue;
        XMLPlan* plan = PlanOf(item);
        // A running plan is passed over with a hint and keeps its row; the other ticked plans are
        // still deleted.
        if (IsRunningPlan(plan)) {
            auto* hint = new CHintDialog(this);
            hint->AddHint(Tr("TourTask.Executing TourPlan cannot be deleted!"), 0);
            hint->ShowHint();
            continue;
        }
        if (plan)
            Scheme().RemovePlan(plan->GetId());
        // takeItem hands the item back to the caller, so it must be deleted here. If it was the
        // current one, the list picks another and slot_currentRowChanged changes the tiles.
        delete Tourlist->takeItem(row);
    }
    // One save and one announcement cover the whole batch.
    SaveScheme();
    emit sig_updatecmb();
}

void CTourTaskWidget::slot_currentRowChanged(int row)
{
    // Row -1 means that no plan is current, as after the last one was deleted; the tiles are
    // detached from their plan.
    if (row < 0) {
        labTitle->setText(QString());
        TasksWidget->SetPlan(nullptr);
        return;
    }
    QListWidgetItem* item = Tourlist->currentItem();
    labTitle->setText(item ? item->text() : QString());
    TasksWidget->SetPlan(PlanOf(item));
}

void CTourTaskWidget::closeEditor(QListWidgetItem*)
{
    if (Tourlist->currentRow() < 0)
        return;
    QListWidgetItem* item = Tourlist->currentItem();
    XMLPlan* plan = PlanOf(item);
    if (plan) {
        XMLMonitorScheme::Locker guard(Scheme());
        plan->SetName(item->text().toUtf8().constData());
        // The stored name is cut at a character when it does not fit; show what is kept.
        const QString stored = QString::fromUtf8(plan->GetName());
        if (stored != item->text()) {
            // setText raises itemChanged, which would run this slot again from within itself. Only
            // the list's own signals are blocked; its model still tells the view to repaint.
            const QSignalBlocker block(Tourlist);
            item->setText(stored);
        }
    }
    labTitle->setText(item->text());
    SaveScheme();
    emit sig_updatecmb();
}

void CTourTaskWidget::slot_save()
{
    SaveScheme();
}

void CTourTaskWidget::slot_updateCmbTourPlan()
{
    // Without a main window there is no combo to refresh and the call does nothing.
    if (FatherTabWidget* main = FatherTabWidget::MainWindow())
        main->UpdateCmbTourPlan();
}
