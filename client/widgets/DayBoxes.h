#pragma once
// The weekday boxes of a day editor: a copy-all box and seven day boxes (id 0 Sunday to 6
// Saturday) in one non-exclusive group. The edited day's box is always ticked and locked;
// a ticked box means that day receives the editor's result. Used by the arming day editor and
// the record plan's time-section editor.

#include <QObject>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QTimeEdit;
class QHBoxLayout;
class QPushButton;
class QWidget;

class CDayBoxes : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDays = 7;

    // days: the seven day boxes from Sunday on; the group is owned by this object.
    CDayBoxes(QCheckBox* copyAll, QCheckBox* const days[kDays], QObject* parent = nullptr);

    // The parts of a day editor's form both editors share: the group box holding copy-all on
    // its first row and the day boxes on the next two (the form's object names), and the row
    // of OK and Cancel at the right.
    static QGroupBox* BuildGroupBox(QWidget* parent, QCheckBox** copyAll, QCheckBox* days[kDays]);
    // One section row (0 to 5) of the editor's grid: its label, begin and end time, from 00:00:00
    // to 23:59:59, placed in the row below the heading.
    static void BuildSectionRow(QWidget* parent, QGridLayout* grid, int section, QLabel** label, QTimeEdit** begin,
                                QTimeEdit** end);
    static QHBoxLayout* BuildButtonRow(QWidget* parent, QPushButton** ok, QPushButton** cancel);

    // Texts of the boxes and of the editor's OK and Cancel.
    void SetTexts(QPushButton* ok, QPushButton* cancel);

    QButtonGroup* Group() const { return m_group; }
    int Day() const { return m_day; }
    bool CopyTo(int day) const { return day >= 0 && day < kDays && m_copyTo[day]; }

    // Ticks and locks the day's box, marks it, then enables the others.
    void SetDay(int day);
    void EnableOtherDays(int day);
    // The copy-all box was clicked: every other day follows its new state.
    void CheckAll();
    // A day box was clicked: its flag follows it; copy-all is ticked only when all seven are.
    void DayClicked(QAbstractButton* box);

private:
    QCheckBox* m_copyAll;
    QCheckBox* m_days[kDays];
    QButtonGroup* m_group;
    int m_day = 0;
    bool m_copyTo[kDays] = {};
};
