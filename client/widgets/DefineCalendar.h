#pragma once
// The client's date-and-time field ("yyyy/M/d H:mm:ss") and its drop-down calendar: year and
// month combos with arrows above the month grid, a time field with Clear, Today and Ok below.
// A date and a time are taken over together only on Ok.

#include <QCalendarWidget>
#include <QDateTime>
#include <QDateTimeEdit>

class QComboBox;
class QLabel;
class QPushButton;
class QTimeEdit;

class DefineCalendar : public QCalendarWidget
{
    Q_OBJECT
public:
    explicit DefineCalendar(QWidget* parent = nullptr);

    void InitUi();

    // Colours of a cell by the skin's style number (1 dark, 2 light).
    static QColor SelectedColour(int style);
    static QColor OtherMonthColour(int style);

    QWidget* topWidget = nullptr;
    QPushButton* yearPrevButton = nullptr;
    QComboBox* yearCombo = nullptr;
    QPushButton* yearNextButton = nullptr;
    QPushButton* monthPrevButton = nullptr;
    QComboBox* monthCombo = nullptr;
    QPushButton* monthNextButton = nullptr;
    QWidget* bottomWidget = nullptr;
    QLabel* timeLabel = nullptr;
    QTimeEdit* timeEdit = nullptr;
    QPushButton* clearButton = nullptr;
    QPushButton* todayButton = nullptr;
    QPushButton* okButton = nullptr;

signals:
    void setFinished(const QDateTime& dateTime);

public slots:
    void UpdateYear();
    void UpdatePage();
    void SetToday();
    void ClearTime();
    void BtnSlots();
    void ComboBoxSlots(int index);
    void CurPageChange(int year, int month);

protected:
    void paintCell(QPainter* painter, const QRect& rect, const QDate& date) const override;
};

class DefDateTimeEdit : public QDateTimeEdit
{
    Q_OBJECT
public:
    explicit DefDateTimeEdit(QWidget* parent = nullptr);

    void LoadStyleSheet();
    DefineCalendar* Calendar() const { return calendar; }

public slots:
    void getDateTime(const QDateTime& dateTime);

private:
    DefineCalendar* calendar = nullptr;
};
