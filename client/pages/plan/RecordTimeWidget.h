#pragma once
// The weekly record plan of the backup program: seven day bars, Sunday to Saturday, the choice
// of the record type a stroke edits, a Set button per day (the time-section dialog) and Save,
// which writes backupPeriod.xml through the configuration store.

#include <QWidget>

#include "pages/plan/RecordPeriod.h"

class CRecordTable;
class QCheckBox;
class QLabel;
class QPushButton;

class CRecordTimeWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CRecordTimeWidget(QWidget* parent = nullptr);

    void LoadPeriods();
    void SetTypeMask(int mask);
    void EditDay(int day);
    // Writes the week into the store and saves it; false (with a message) when the file
    // cannot be written.
    bool SaveWeek();

    CRecordTable* m_rows[7] = {};
    QLabel* m_labels[7] = {};
    QPushButton* m_setButtons[7] = {};
    QCheckBox* ckbRegular = nullptr;
    QCheckBox* ckbMD = nullptr;
    QCheckBox* ckbAlarm = nullptr;
    QPushButton* btnSave = nullptr;

signals:
    void sig_save();

public slots:
    void slot_setclick();
    void slot_btnSaveclick();
    void slot_ckbclick();

private:
    void BuildForm();
};
