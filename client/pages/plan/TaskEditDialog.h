#pragma once
// The task editor: name, time, window count and, per window, the channels shown in turn with
// their stream and stay time. Channels are dragged from the device tree onto a tour grid; the
// table below the grid holds the active window's channels and is written back into the task
// whenever the grid's active window is about to change and on OK.
//
// The dialog edits a task its caller owns (a new task or a scratch copy), never a task the
// tour runner can see. exec() returns 1 when the task holds the edits.

#include "widgets/TitleDialog.h"

class CLoginDeviceTree;
class CPortTable;
class CVistrel;
class QComboBox;
class QDialog;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;
class QVBoxLayout;
class QWidget;
class XMLTask;

class CTaskEditDialog : public CTitleDialog
{
    Q_OBJECT
public:
    // Longest task name, in characters, and the bytes its stored form holds.
    static constexpr int kMaxNameChars = 50;
    static constexpr int kMaxNameBytes = 63;
    enum Column { ColNo = 0, ColDevice, ColChannel, ColStay, ColStream, ColOperation, ColumnCount };

    explicit CTaskEditDialog(QWidget* parent = nullptr);
    ~CTaskEditDialog() override;

    void SetTask(XMLTask* task);
    // Shows each window's channel count on the grid.
    void RefreshTourMarks();
    void MoveRow(int a, int b);

    // The form's parts (for the tiles and tests).
    CVistrel* Grid() const { return m_grid; }
    CPortTable* Table() const { return tableWidget; }
    CLoginDeviceTree* Tree() const { return TreeWnd; }
    QLineEdit* NameEdit() const { return lineTaskName; }
    QLineEdit* TimeEdit() const { return lineTaskTime; }
    QLineEdit* StayEdit() const { return m_stayEdit; }
    QComboBox* StreamCombo() const { return m_streamCombo; }
    QPushButton* OkButton() const { return btnOk; }
    QPushButton* CancelButton() const { return btnCancel; }
    XMLTask* Task() const { return m_task; }

public slots:
    void slot_wndNumberChanged(int n);
    void slot_updateTable();
    void slot_saveTable(int wnd);
    void slot_DragEvent(QTreeWidgetItem* item, int wnd);
    void slot_btnOkclick();
    void slot_btnCancelclick();
    void slot_ChangeWnd(int from, int to);
    void btnup_click();
    void btndown_click();
    void btnDelete_click();

private:
    void BuildForm();
    void AppendRow(int devId, const QString& devName, int channel, const QString& stay, int stream);
    QWidget* MakeOperationCell();
    int RowOfButton(QObject* button) const;
    static QString StreamText(int stream);
    static void ShowMessage(const QString& text);
    static bool Ask(const QString& text);

    // The form "CTaskEditDialogClass"; its object names are what the style sheet selects on.
    QDialog* m_form = nullptr;
    QGridLayout* gridLayout = nullptr;
    QWidget* centralWidget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    CLoginDeviceTree* TreeWnd = nullptr;
    QWidget* TaskWnd = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QWidget* widget_5 = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QLabel* labTaskName = nullptr;
    QLineEdit* lineTaskName = nullptr;
    QLabel* labTaskTime = nullptr;
    QLineEdit* lineTaskTime = nullptr;
    QWidget* widget_3 = nullptr;
    CPortTable* tableWidget = nullptr;
    QWidget* widget_2222 = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    CVistrel* m_grid = nullptr;
    XMLTask* m_task = nullptr;
    QLabel* m_stayLabel = nullptr;
    QLabel* m_streamLabel = nullptr;
    QLineEdit* m_stayEdit = nullptr;
    QComboBox* m_streamCombo = nullptr;
    // Set while SetTask lays the grid out: the grid's announcements then save nothing.
    bool m_settingTask = false;
};
