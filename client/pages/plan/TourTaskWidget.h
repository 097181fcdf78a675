#pragma once
// Tour and task page: the tour plans of the monitor scheme on the left (add, delete the checked
// ones, check all, rename in place), the current plan's tasks as tiles on the right. The page
// is the scheme's only editor; every change to the plan list is saved to MonitorScheme.xml and
// announced so that the live view refills its tour-plan combo. The plan the tour runs (known by
// its id from the running-tour record) cannot be deleted.

#include <QWidget>

class CIconButton;
class CTasksWidget;
class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QVBoxLayout;
class XMLPlan;

class CTourTaskWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CTourTaskWidget(QWidget* parent = nullptr);
    ~CTourTaskWidget() override;

    void LoadPlans();

    // The form's parts (for tests).
    QListWidget* PlanList() const { return Tourlist; }
    CTasksWidget* Tasks() const { return TasksWidget; }
    QCheckBox* CheckAll() const { return checkAll; }
    QLabel* Title() const { return labTitle; }
    CIconButton* AddButton() const { return btnAdd; }
    CIconButton* DeleteButton() const { return btnDelete; }
    static XMLPlan* PlanOf(const QListWidgetItem* item);

signals:
    void sig_updatecmb();

public slots:
    void slot_addItem();
    void slot_Allclick();
    void slot_delete();
    void slot_onListItemCheckChange(QListWidgetItem* item);
    void slot_currentRowChanged(int row);
    void closeEditor(QListWidgetItem* item);
    void slot_save();
    void slot_updateCmbTourPlan();

private:
    void BuildForm();
    QListWidgetItem* MakeItem(XMLPlan* plan, const QString& text);
    // Saves the scheme; a failure is shown (what was changed stays as it is).
    void SaveScheme();

    QGridLayout* gridLayout = nullptr;
    QWidget* centralWidget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QWidget* leftwnd = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    CIconButton* btnAdd = nullptr;
    CIconButton* btnDelete = nullptr;
    QWidget* AllWidget = nullptr;
    QHBoxLayout* horizontalLayout_5 = nullptr;
    QCheckBox* checkAll = nullptr;
    QListWidget* Tourlist = nullptr;
    QWidget* widget_2 = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QLabel* labTitle = nullptr;
    CTasksWidget* TasksWidget = nullptr;
};
