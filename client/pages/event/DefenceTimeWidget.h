#pragma once
// The week arming plan: seven arming bars, Sunday to Saturday, each with a set button that
// opens the day editor. It edits the shown linkage's schedule in place and owns no schedule.

#include "store/XMLAlarmLink.h"

#include <QWidget>

class CTimeWidget;
class QLabel;
class QPushButton;

class CDefenceTimeWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CDefenceTimeWidget(QWidget* parent = nullptr);

    // Points the bars at the 42 sections of a schedule (null clears them) and merges each day.
    void SetSchedule(ArmingSection* schedule);
    // Runs the day editor for the day; on acceptance its result goes to every ticked day.
    void OpenDayEditor(int day);

    CTimeWidget* m_days[kScheduleDays] = {};

    // Form.
    QLabel* labweek = nullptr;
    QLabel* labSun = nullptr;
    QLabel* labMon = nullptr;
    QLabel* labTues = nullptr;
    QLabel* labWed = nullptr;
    QLabel* labThurs = nullptr;
    QLabel* labFri = nullptr;
    QLabel* labSatur = nullptr;
    CTimeWidget* timeSun = nullptr;
    CTimeWidget* timeMon = nullptr;
    CTimeWidget* timeTues = nullptr;
    CTimeWidget* timeWeb = nullptr;
    CTimeWidget* timeThurs = nullptr;
    CTimeWidget* timeFri = nullptr;
    CTimeWidget* timeSatur = nullptr;
    QPushButton* m_setButtons[kScheduleDays] = {};

public slots:
    void slot_setclick();

private:
    void BuildForm();

    ArmingSection* m_schedule = nullptr;
};
