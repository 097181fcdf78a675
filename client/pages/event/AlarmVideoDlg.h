#pragma once
// Alarm pop-up: a frameless window with a grid of 75 video windows in which the channels
// linked to an alarm are opened when the alarm starts, and closed again when their stay
// time has run out.

#include <QString>

#include <cstdint>

#include "vistrel/Vistrel.h"
#include "widgets/TitleDialog.h"

class QCheckBox;
class QLabel;
class QTimer;
class QWidget;
class XMLAlarmTypeLink;
struct XMLAlarmPolicy;
struct Inner_Msg_t;

class CAlarmVideoDlg : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CAlarmVideoDlg(QWidget* parent = nullptr);
    ~CAlarmVideoDlg() override;

    // Takes one alarm start: 0 taken, -1 ignored. The link stays the caller's.
    int ShowAlarm(uint32_t devId, int channel, int alarmType, const XMLAlarmTypeLink* link);
    void StopTimer();
    // The main window's older name for StopTimer.
    void StopRefreshTimer() { StopTimer(); }

    CVistrel* Grid() const { return m_pVistrel; }
    QTimer* RefreshTimer() const { return m_pTimer; }

    // Translation key of an alarm kind as this dialog names it; empty for none.
    static QString AlarmKindKey(int alarmType);

signals:
    void sig_playSound(int alarmType);
    void sig_setShowWndNo(int count);

public slots:
    void slot_timerOut();
    void slot_playSound(int alarmType);
    void slot_setShowWndNo(int count);
    void slot_OnWndBtnClicked(int wnd, Btn_type_EX button);
    void slot_SetMessage(int wnd, int gridKind, QString text);
    void slot_SetWindTitle(int wnd, int gridKind, QString text);
    void slot_resetWnd(int wnd);
    void slot_Popup();

private:
    void BuildForm();
    void CloseAlarmWnd(int wnd);
    void OpenPolicy(const XMLAlarmPolicy& policy, int wnd, bool capture, int alarmType);
    void OpenAlarmWnd(uint32_t devId, int channel, uint32_t stay, int wnd, bool capture, int captureKind,
                      int stream);
    void CaptureAlarmWnd(const XMLAlarmPolicy& policy, int alarmType);
    static void Send(Inner_Msg_t& msg);

    QTimer* m_pTimer = nullptr;
    CVistrel* m_pVistrel = nullptr;

public:
    // Form
    QWidget* centralWidget = nullptr;
    QLabel* labAlarmStr = nullptr;
    QLabel* labAlarmType = nullptr;
    QLabel* labAlarmtime = nullptr;
    QLabel* labAlarmTime = nullptr;
    QCheckBox* cbkRefresh = nullptr;
    QCheckBox* ckbpopup = nullptr;
    QWidget* widget = nullptr;
};
