#pragma once
// One window (cell) of the grid: its render surface and, while open, the instant-playback bar
// under it. The cell keeps the window's title parts, speed text and the record, audio and zoom
// check flags, and turns what happens on its surface and bar into signals carrying its index.
// Its parent is the grid, reached only through the operations of VistrelGrid. GUI thread only.

#include <QFrame>
#include <QPoint>
#include <QString>

#include "vistrel/Vistrel.h"

class QSubWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class CTimePlayBackWidget;

class CVideoWidget : public QFrame
{
    Q_OBJECT
public:
    CVideoWidget(QWidget* parent, int index);

    virtual void SetSelected(bool selected);
    virtual QString SpeedText() const;

    void OpenPlayBackSlider();
    void ClosePlayBackSlider();
    void SetPlayBackSliderPos(int position, qint64 time);
    void EnableRefresh(bool on);
    bool UpdateEnable() const;
    void SetFunctionParam(int param);
    void SetCursorShape(int code);
    bool btncheck(Btn_type_EX type) const;
    void setBtnCheck(Btn_type_EX type);
    void SetBtnCheck(Btn_type_EX type, bool checked);
    void ResetWnd();
    void EmitWndMessage(WndMessage_type type, int nParam1, const QString& strParam2);
    int getScaseType() const;
    void setScaseType(WndScase type);
    void GetVideoSize(int& width, int& height) const;
    void SetVideoSize(int width, int height);
    bool mousMsg() const;
    void setMousMsg(bool on);
    void SetSurfaceText(const QString& text);
    void SetTourMode();
    void HideTitleIfOutside();
    // The picture text of a tour window: n, a blank and "channels" translated.
    void SetTourText(int n);

    int GetIndex() const { return m_nWndIndex; }
    QWidget* GetRenderWidget() const;
    QSubWidget* Surface() const { return m_pSubWidget; }
    CTimePlayBackWidget* PlayBackBar() const { return m_pPlayBack; }
    int WndType() const { return m_nWndType; }
    void SetWndType(int type) { m_nWndType = type; }
    bool TitleAllowed() const { return m_bTitleAllowed; }
    QString FullTitle() const { return m_strFullTitle; }
    bool IsSelected() const { return m_bSelected; }

signals:
    void sig_activWnd(int nWndIndex);
    void sig_OnMouseRightBtnClick(int nWndIndex);
    void sig_OnBtnClick(int nWndIndex, Btn_type_EX btnType);
    void sig_dbWndclick(int nWndIndex, int nParam);
    void sig_setBtnCheck(Btn_type_EX btnType, bool bCheck);
    void sig_resetWnd();
    void sig_wndMesInfo(WndMessage_type type, int nParam1, QString strParam2);
    void sig_sendPtzCommand(int nWndIndex, int nCommand, int nType);
    void sig_RectanglePoint(int nWndIndex, QPoint start, QPoint end);
    void sig_DragEvent(QTreeWidgetItem* item, int nWndIndex);
    void sig_hideTit();
    void sig_btnStopClick(int nWndIndex, bool bPause);
    void sig_btnCloseClick(int nWndIndex);
    void sig_ReplaySeek(int nWndIndex, int nPos);

public slots:
    void slot_wndBtnClick(Btn_type_EX btnType);
    void slot_onMousePress(QSubWidget* pWidget);
    void slot_OnMouseRightClick();
    void slot_dbVideoWidget(int, int nParam);
    void slot_sendPtzCommand(int nCommand, int nType);
    void slot_RectanglePoint(QPoint start, QPoint end);
    void slot_SendClose();
    void btnRemoteControlClick();
    void slot_hideTit();
    void slot_btnStopClick(bool bPause);
    void slot_btnCloseClick();
    void slot_ReplaySeek(int nPos);

protected slots:
    virtual void slot_setBtnCheck(Btn_type_EX btnType, bool bCheck);
    virtual void slot_resetWnd();
    virtual void slot_wndMesInfo(WndMessage_type type, int nParam1, QString strParam2);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool CursorInside() const;
    void SetTitleText();

    QVBoxLayout* m_pLayout = nullptr;
    QSubWidget* m_pSubWidget = nullptr;
    CTimePlayBackWidget* m_pPlayBack = nullptr;
    int m_nWndIndex = 0;
    bool m_bSelected = false;
    QString m_strSpeedText;
    QString m_strTitle1;
    QString m_strTitle2;
    int m_nWndType = WND_TYPE_MONITOR;
    bool m_bTitleAllowed = true;
    QString m_strFullTitle;
    bool m_bZoomChecked = false;
    bool m_bRecordChecked = false;
    bool m_bAudioChecked = false;
};

// Live-view cell.
class CMonitorWidget : public CVideoWidget
{
    Q_OBJECT
public:
    CMonitorWidget(QWidget* parent, int index);
    void SetSelected(bool selected) override;
public slots:
    void slot_resetWnd() override;
};

// Alarm pop-up cell: the title's close button also stops the alarm.
class CAlarmWidget : public CVideoWidget
{
    Q_OBJECT
public:
    CAlarmWidget(QWidget* parent, int index);
    void SetSelected(bool selected) override;
    QString SpeedText() const override;
public slots:
    void slot_onStopClick();
protected slots:
    void slot_setBtnCheck(Btn_type_EX btnType, bool bCheck) override;
    void slot_resetWnd() override;
    void slot_wndMesInfo(WndMessage_type type, int nParam1, QString strParam2) override;
};

// Playback cell: keeps the playback speed text ("1X" when new) and a configuration click.
class CPlaybackWidget : public CVideoWidget
{
    Q_OBJECT
public:
    CPlaybackWidget(QWidget* parent, int index);
signals:
    void sig_sliderMoved(int nValue);
public slots:
    void slot_configClicked();
protected slots:
    void slot_resetWnd() override;
    void slot_wndMesInfo(WndMessage_type type, int nParam1, QString strParam2) override;
};

// Tour cell: never carries the floating title; its picture text is drawn in the tour style.
class CTourWidget : public CVideoWidget
{
    Q_OBJECT
public:
    CTourWidget(QWidget* parent, int index);
};
