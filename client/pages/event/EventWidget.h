#pragma once
// Event page: the alarm events of the running program, newest first; the operator marks them
// handled one by one or all ticked rows at once. The page keeps the alarm event counters the
// badge and the main window show.

#include <QList>
#include <QWidget>

class CCheckBoxHeaderView;
class CPortTable;
class CTurePageWidget;
class QCheckBox;
class QLabel;
class QPushButton;
class QGridLayout;

class CEventWidget : public QWidget
{
    Q_OBJECT
public:
    // More entered events than this empty the table.
    static constexpr int kRowLimit = 2048;
    static constexpr int kColumns = 9;

    explicit CEventWidget(QWidget* parent = nullptr);

    // Translation key of an alarm kind as this page names it; empty for none.
    static QString AlarmKindKey(int alarmType);

    CCheckBoxHeaderView* Header() const { return m_pHeader; }
    int PendingCount() const { return m_pending.size(); }

public slots:
    void slot_setHeardCheck(int row, int column);
    void slot_InsertAlarmInfo(int id);
    void slot_btndoneclick();
    void slot_btnHandelclick();
    void slot_ckbStopChange(int state);

public:
    void UpdateCounters();
    void InsertEventRow(int id);
    void HandleRow(int row);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildForm();

    QList<int> m_pending;
    CCheckBoxHeaderView* m_pHeader = nullptr;

public:
    // Form
    QWidget* centralWidget = nullptr;
    QGridLayout* gridLayout = nullptr;
    QPushButton* btnHandel = nullptr;
    QLabel* labHandlenum = nullptr;
    QCheckBox* ckbStopRefresh = nullptr;
    CPortTable* tableEvent = nullptr;
    CTurePageWidget* widget = nullptr;
};
