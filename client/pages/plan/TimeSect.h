#pragma once
// The record time-section dialog: six sections of a day's record plan, each with a start and a
// stop time and its record types (Regular, MD, Alarm), and the weekdays that receive the same
// sections. OK checks the times, stores an end typed as 23:59 as 24:00:00 and merges the
// sections by type; the opener reads m_periods and m_copyTo after exec() returned 1.

#include "widgets/TitleDialog.h"

#include "pages/plan/RecordPeriod.h"

class CDayBoxes;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimeEdit;

class CTimeSect : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CTimeSect(QWidget* parent = nullptr);
    ~CTimeSect() override;

    void SetPeriods(const RecordDay& six);
    void SetDay(int day);
    void EnableOtherDays(int day);
    void InitTexts();
    // An end with hour 23 and minute 59 is stored as 24:00:00, any other as typed.
    static void ToStoredEnd(const QTime& typed, RecordPeriod* period);

    RecordDay m_periods = FreeRecordDay();
    int m_day = 0;
    bool m_copyTo[7] = {};
    QButtonGroup* m_dayGroup = nullptr;

    // Form "CTimeSect".
    QDialog* m_form = nullptr;
    QWidget* centralWidget = nullptr;
    QLabel* m_lbStart = nullptr;
    QLabel* m_lbStop = nullptr;
    QLabel* labRegular = nullptr;
    QLabel* labMD = nullptr;
    QLabel* labAlarm = nullptr;
    QLabel* m_lbSect[kRecordSlots] = {};
    QTimeEdit* m_edbeg[kRecordSlots] = {};
    QTimeEdit* m_edend[kRecordSlots] = {};
    QCheckBox* m_ckb[kRecordSlots][3] = {};   // ckbN1 Regular, ckbN2 MD, ckbN3 Alarm
    QGroupBox* groupBox = nullptr;
    QCheckBox* m_copyall_checkbox = nullptr;
    QCheckBox* m_ckSun = nullptr;
    QCheckBox* m_skMon = nullptr;
    QCheckBox* m_cktue = nullptr;
    QCheckBox* m_ckwed = nullptr;
    QCheckBox* m_cksurs = nullptr;
    QCheckBox* m_ckfr = nullptr;
    QCheckBox* m_cksat = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void slot_onBtnOk();
    void slot_onBtnCancel();
    void slot_CheckAll();
    void slot_buttonClicked(QAbstractButton* button);

private:
    void BuildForm();
    void SyncCopyFlags();

    CDayBoxes* m_days = nullptr;
};
