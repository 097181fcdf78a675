#pragma once
// The day arming time editor: six sections of begin and end times, to the second, and the
// weekdays that receive the same sections. It works on its own copy of the day; the caller
// reads m_periods and the copy flags after exec() returned 1.

#include "widgets/TitleDialog.h"

#include "store/XMLAlarmLink.h"

class CDayBoxes;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimeEdit;

class CDefTimeSet : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CDefTimeSet(QWidget* parent = nullptr);
    ~CDefTimeSet() override;

    void SetPeriods(const ArmingSection* six);
    void SetDay(int day);
    void EnableOtherDays(int day);
    void InitTexts();
    bool CopyTo(int day) const;
    int Day() const;

    // The dialog's own six periods; the result after acceptance.
    ArmingSection m_periods[kSectionsPerDay] = {};

    QButtonGroup* m_dayGroup = nullptr;

    // Form "CDefTimeSet".
    QDialog* m_form = nullptr;
    QWidget* centralWidget = nullptr;
    QLabel* m_lbStart = nullptr;
    QLabel* m_lbStop = nullptr;
    QLabel* m_lbSect[kSectionsPerDay] = {};
    QTimeEdit* m_edbeg[kSectionsPerDay] = {};
    QTimeEdit* m_edend[kSectionsPerDay] = {};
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

    CDayBoxes* m_days = nullptr;
};
