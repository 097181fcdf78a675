#pragma once
// Bottom bar of the playback grid: file-position slider or 24-hour time ruler, download,
// open, snapshot, record, clip, slow, play, stop, fast, audio with volume, five split buttons
// and full screen. It keeps only the look of its controls and reports clicks as button
// kinds; the grid adds the active window.

#include <QFrame>

#include "vistrel/Vistrel.h"

class QSlider;
class QToolButton;
class QWidget;
class CLinSliderWidget;
class CPlaybackSliderWidget;
class CPictureIcon;
class CVideoPicButton;

class CPlaybackToolBar : public QFrame
{
    Q_OBJECT
public:
    explicit CPlaybackToolBar(QWidget* parent);

    void ChangePlaybackViewType(int type);
    int ViewType() const { return m_nViewType; }
    void GetSelectedTime(short& h, short& m, short& s, short& h2, short& m2, short& s2);
    void SetTimerPeriod(unsigned* colours);
    void SetTimerSliderPose(short& h, short& m, short& s);
    void SetProgressValue(int value);
    void SetVoiceValue(int value);
    void SetWndBtnState(int type, int state);
    void SetToolBtnEnable(bool enable, bool audioEnable);
    // The hover text of a filtered button, as the tooltip shows it.
    QString HoverText(QObject* button) const;

    CLinSliderWidget* m_fileTypeWidget = nullptr;
    CPlaybackSliderWidget* m_timerTypeWidget = nullptr;
    QWidget* widget_2 = nullptr;
    CVideoPicButton* m_downloadBtn = nullptr;
    CVideoPicButton* m_openBtn = nullptr;
    CVideoPicButton* m_screenshotBtn = nullptr;
    CVideoPicButton* m_saveBtn = nullptr;
    CVideoPicButton* m_clipBtn = nullptr;
    CVideoPicButton* m_slowBtn = nullptr;
    CVideoPicButton* m_playBtn = nullptr;
    CVideoPicButton* m_stopBtn = nullptr;
    CVideoPicButton* m_quickBtn = nullptr;
    CPictureIcon* m_audioBtn = nullptr;
    QSlider* m_audioSlider = nullptr;
    CVideoPicButton* m_typeBtn = nullptr;
    QToolButton* m_btn1 = nullptr;
    CVideoPicButton* m_btn4 = nullptr;
    QToolButton* m_btn6 = nullptr;
    CVideoPicButton* m_btn8 = nullptr;
    QToolButton* m_btn9 = nullptr;
    QToolButton* btnPVplayer = nullptr;

signals:
    void playposeChanged(int);
    void voiceChanged(int);
    void wndBtnClicked(Btn_type_EX btnType);
    void sig_TimerSliderMoved();
    void sig_TimerSliderDbClicked();
    void wndfullScreen();

public slots:
    void OnWndBtnClicked();
    void StepValueChanged(int);
    void slot_onBtnRelease();
    void slot_sliderPresed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetupForm();

    bool m_bSliderPressed = false;
    int m_nViewType = PLAYBACK_VIEW_TIME;
};
