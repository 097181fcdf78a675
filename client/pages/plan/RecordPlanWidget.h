#pragma once
// The record plan page (tab 15): the channels the backup program records, its weekly plan and
// its Run/Stop switch. It keeps no data of its own: the lists live in the configuration
// store's backup managers, the backup state in the application context.

#include <QWidget>

#include <cstdint>

#include "logic/LogicMsg.h"

class CChannelWidget;
class CIconButton;
class CLoginDeviceTree;
class CRecordTimeWidget;
class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;

// The operator-log notify of an edit of the backup configuration: command 5, kind 2, log class
// 10 after the channel word, the time after the device id and the text (at most 255 bytes, cut
// before a split character) in the payload's first text field.
Inner_Msg_t MakeBackupEditLog(const QString& text, uint32_t now);

class CRecordPlanWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CRecordPlanWidget(QWidget* parent = nullptr);

    QWidget* TabWidget = nullptr;
    QFrame* frame = nullptr;
    QLabel* labRun = nullptr;
    QPushButton* btnRun = nullptr;
    CIconButton* btnChannelManagement = nullptr;
    CIconButton* btnRecordPlan = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    QWidget* page = nullptr;
    QWidget* page_2 = nullptr;
    CLoginDeviceTree* treeWidget = nullptr;
    CChannelWidget* ChannelWidget = nullptr;
    QPushButton* btnSave = nullptr;
    CRecordTimeWidget* TimeWidget = nullptr;

signals:
    void sig_SendBackUpProgressInfo(int nType);

public slots:
    void slot_tabclick();
    void slot_ChannelDouble(int deviceId, int channel);
    void slot_btnSaveclick();
    void slot_save();
    void slot_btnRunclick();
    void slot_ChangeBackUpBtn();

private:
    void BuildForm();
};
