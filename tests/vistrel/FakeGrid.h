/*
 * Records what a cell or the floating title asks of its grid, so a test can compare the exact
 * sequence. Methods and slots append one text line each to a shared list, with enums and flags
 * written as numbers. The title methods also keep the number of the window the title is over,
 * which a caller can read back. The signals leave no line in the list, so tests watch them with a
 * QSignalSpy. A test clears the list before the step it checks.
 */
#pragma once
// A stand-in for the grid that cells and the floating title talk to: it records every
// operation they call on it, in order, and carries the signals they relay into.

#include <QPoint>
#include <QStringList>
#include <QWidget>

#include "vistrel/Vistrel.h"

class QTreeWidgetItem;

class FakeGrid : public QWidget
{
    Q_OBJECT
public:
    QStringList calls;
    // Window the floating title is over, or -1 for none. Tests also set it directly to start a
    // case without a title.
    int title = -1;

    Q_INVOKABLE int TitleWindow() const { return title; }
    Q_INVOKABLE void showTitle(int index) { title = index; calls << QString("showTitle %1").arg(index); }
    Q_INVOKABLE void hideTitle(int index)
    {
        // Hiding on behalf of another window leaves the title where it is, but the call is still
        // recorded.
        if (title == index)
            title = -1;
        calls << QString("hideTitle %1").arg(index);
    }
    Q_INVOKABLE void hideTit() { calls << "hideTit"; }
    // The text puts the window last: button 1 switched on in window 3 gives "setChecked 1 1 3".
    Q_INVOKABLE void setChecked(Btn_type_EX type, bool on, int index)
    {
        calls << QString("setChecked %1 %2 %3").arg(int(type)).arg(on).arg(index);
    }
    Q_INVOKABLE void setText(QString text, int index) { calls << QString("setText %1 %2").arg(text).arg(index); }
    Q_INVOKABLE void setTitleMousMsg(bool on, int index) { calls << QString("setTitleMousMsg %1 %2").arg(on).arg(index); }
    Q_INVOKABLE void setMousMsg(int index, bool on) { calls << QString("setMousMsg %1 %2").arg(index).arg(on); }
    Q_INVOKABLE void slot_wndBtnClick(Btn_type_EX type) { calls << QString("wndBtnClick %1").arg(int(type)); }

public slots:
    void slot_setActiveWnd(int index) { calls << QString("active %1").arg(index); }
    void slot_OnWndBtnClicked(int index, Btn_type_EX type) { calls << QString("button %1 %2").arg(index).arg(int(type)); }
    void slot_dbWndClick(int index, int param) { calls << QString("dbclick %1 %2").arg(index).arg(param); }
    void slot_OnRightMouseClick(int index) { calls << QString("right %1").arg(index); }

signals:
    void sig_RectanglePoint(int, QPoint, QPoint);
    void sig_SelectRegion(int, QPoint, QPoint);
    void sig_sendMouseMsg(int, int, QPoint);
    void sig_SendPtzCommand(int, int, int);
    void sig_DragEvent(QTreeWidgetItem*, int);
    void sig_btnStopClick(int, bool);
    void sig_btnCloseClick(int);
    void sig_ReplaySeek(int, int);
};
