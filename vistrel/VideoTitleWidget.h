#pragma once
// The grid's floating title bar: a 20-pixel bar over the top edge of the window under the
// mouse, with the window's title and its buttons. Clicks go to the grid as button kinds.

#include <QWidget>

#include "vistrel/Vistrel.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class CTitleInputRoute;

class CVideoTitleWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CVideoTitleWidget(QWidget* parent);

    // Alarm grids: only close, which also stops the alarm.
    void SetAlarmMode();
    // Playback grids: no recording, audio or instant playback.
    void HidePlaybackButtons();
    // 1 record, 4 audio, 6 zoom; other kinds change nothing.
    void SetBtnChecked(Btn_type_EX type, bool checked);
    void SetRemoteControlVisible(bool visible);
    void SetTitleText(const QString& text);
    QString TitleText() const;
    // A cell's picture label has a native window of its own, so the X server hands a press
    // on the title where it lies over the label to that label, never to the title drawn over
    // it. The title takes the input of each label handed in here that falls on it: left clicks
    // on its buttons, hover and tool tips. Other presses (on its text, right clicks) stay the
    // window's.
    void TakeInputOver(QWidget* label);

public slots:
    void slot_wndBtnClick();
    void slot_onStopClick();

protected:
    void leaveEvent(QEvent* event) override;

private:
    QPushButton* AddButton(QWidget* owner, const char* name, const char* tip, bool checkable);

    QHBoxLayout* m_pLayout = nullptr;
    QLabel* m_pTitle = nullptr;
    QPushButton* m_pBtnRemoteControl = nullptr;
    QPushButton* m_pBtnLocalRecord = nullptr;
    QPushButton* m_pBtnSnapshot = nullptr;
    QPushButton* m_pBtnAudio = nullptr;
    QPushButton* m_pBtnInstant = nullptr;
    QPushButton* m_pBtnZoom = nullptr;
    QPushButton* m_pBtnClose = nullptr;
    CTitleInputRoute* m_pRoute = nullptr;
};
