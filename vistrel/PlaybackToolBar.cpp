/*
 * Builds the playback controls and translates between them and the grid. Clicks end in
 * OnWndBtnClicked, which emits a button kind, while the sliders have signals of their own. In the
 * other direction the setters change checked states, positions and ruler colours without reporting
 * a click. m_bSliderPressed, set and cleared by the file slider's press and release, keeps
 * progress updates from moving a slider the user holds. m_nViewType records whether the file
 * slider or the time ruler is shown.
 */
#include "vistrel/PlaybackToolBar.h"

#include <QCursor>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QSlider>
#include <QSpacerItem>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <vector>

#include "vistrel/PictureIcon.h"
#include "vistrel/PlaybackSliders.h"
#include "vistrel/SplitConfig.h"
#include "vistrel/TimerSlider.h"
#include "vistrel/VideoPicButton.h"

namespace {
// Equal minimum and maximum sizes fix the button's size in its layout. T needs a constructor
// taking the parent widget and the usual button setters.
template <typename T>
T* MakeButton(QWidget* owner, const char* name, int w, int h)
{
    auto* b = new T(owner);
    b->setObjectName(name);
    b->setText(QString());
    b->setMinimumSize(w, h);
    b->setMaximumSize(w, h);
    return b;
}

// The speed text of the grid's active window; the bar's parent is its grid.
QString ActiveSpeedText(QObject* bar)
{
    // The cast gives null when the parent is not a CVistrel, and the hover text then carries no
    // speed.
    auto* grid = qobject_cast<CVistrel*>(bar->parent());
    return grid ? grid->GetSpeedInfo() : QString();
}
}  // namespace

CPlaybackToolBar::CPlaybackToolBar(QWidget* parent) : QFrame(parent)
{
    // Must come first: everything below uses the widgets created there.
    SetupForm();
    m_bSliderPressed = false;

    QString sheet;
    QFile file(CSplitConfig::Instance()->m_strQssPath + "/playbacksheet.qss");
    // The characters .*? in the style sheet are plain text here, not a pattern, and stand for the
    // resource folder: with the folder /res, url(.*?/a.png) becomes url(/res/a.png). Without a
    // folder or a readable file the sheet stays empty.
    if (!CSplitConfig::Instance()->m_strQssPath.isEmpty() && file.open(QIODevice::ReadOnly))
        sheet = QString::fromUtf8(file.readAll()).replace(".*?", CSplitConfig::Instance()->m_strResourcePath);
    setStyleSheet(sheet);

    for (QWidget* w : std::vector<QWidget*>{m_downloadBtn, m_playBtn, m_stopBtn, m_quickBtn, m_slowBtn, m_openBtn,
                                            m_saveBtn, m_clipBtn, m_audioSlider, m_audioBtn, m_screenshotBtn,
                                            m_typeBtn, m_btn4, m_btn8})
        w->setFocusPolicy(Qt::NoFocus);
    m_downloadBtn->setToolTip(TranslateText("Vistrel.download"));
    m_playBtn->setCheckable(true);
    m_saveBtn->setCheckable(true);
    m_typeBtn->SetButtonPicture("Vistrel_Switch_bar", false, "PicSetting.Conf");
    m_typeBtn->hide();
    m_audioBtn->setCheckable(true);

    m_audioSlider->setMaximum(100);
    m_audioSlider->setMinimum(0);
    m_audioSlider->setSingleStep(1);
    // This call replaces the limits set above, so the volume runs from 1 to 10. It also lifts the
    // initial value from 0 to 1, which is not reported because valueChanged is connected further
    // down.
    m_audioSlider->setRange(1, 10);
    // Without tracking, a drag reports its value on release and not at every step.
    m_audioSlider->setTracking(false);
    m_fileTypeWidget->setRange(0, 1000);

    // These are the buttons HoverText knows. Their text is worked out on entry because some of it
    // changes with the play state or the speed. A button added here needs a branch there too.
    for (QWidget* w : std::vector<QWidget*>{m_quickBtn, m_slowBtn, m_playBtn, m_stopBtn, m_openBtn, m_screenshotBtn,
                                            m_saveBtn, m_clipBtn, m_typeBtn})
        w->installEventFilter(this);
    btnPVplayer->setToolTip(TranslateText("Vistrel.full Screen"));

    for (QAbstractButton* b : std::vector<QAbstractButton*>{m_playBtn, m_stopBtn, m_quickBtn, m_slowBtn, m_saveBtn,
                                                            m_clipBtn, m_openBtn, m_audioBtn, m_typeBtn, m_btn1,
                                                            m_btn4, m_btn6, m_btn8, m_btn9, m_screenshotBtn,
                                                            btnPVplayer, m_downloadBtn})
        connect(b, SIGNAL(clicked()), this, SLOT(OnWndBtnClicked()));
    // Forwarded directly, so a change made by SetVoiceValue is reported as well, not just one made
    // by the user.
    connect(m_audioSlider, SIGNAL(valueChanged(int)), this, SIGNAL(voiceChanged(int)));
    connect(m_audioSlider, SIGNAL(valueChanged(int)), this, SLOT(StepValueChanged(int)));
    connect(m_fileTypeWidget, SIGNAL(sliderReleased()), this, SLOT(slot_onBtnRelease()));
    connect(m_fileTypeWidget, SIGNAL(sliderPressed()), this, SLOT(slot_sliderPresed()));
    connect(m_timerTypeWidget, SIGNAL(sig_SliderMoved()), this, SIGNAL(sig_TimerSliderMoved()));
    connect(m_timerTypeWidget, SIGNAL(sig_SliderDbClicked()), this, SIGNAL(sig_TimerSliderDbClicked()));
    ChangePlaybackViewType(PLAYBACK_VIEW_TIME);
}

// Creates the widgets and layouts, with no connections. The file slider and the time view are both
// 50 high and take turns in the same place, which leaves 40 of the bar's 90 for the button row.
void CPlaybackToolBar::SetupForm()
{
    setWindowTitle("CPlaybackToolBar");
    resize(850, 90);
    setMinimumSize(0, 90);
    setMaximumSize(16777215, 90);
    auto* vertical = new QVBoxLayout(this);
    vertical->setObjectName("verticalLayout");
    vertical->setSpacing(0);
    vertical->setContentsMargins(0, 0, 0, 0);

    m_fileTypeWidget = new CLinSliderWidget(this);
    m_fileTypeWidget->setObjectName("m_fileTypeWidget");
    m_fileTypeWidget->setFixedHeight(50);
    auto* fileLayout = new QVBoxLayout(m_fileTypeWidget);
    fileLayout->setObjectName("verticalLayout_3");
    fileLayout->setSpacing(0);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    vertical->addWidget(m_fileTypeWidget);

    m_timerTypeWidget = new CPlaybackSliderWidget(this);
    m_timerTypeWidget->setObjectName("m_timerTypeWidget");
    m_timerTypeWidget->setFixedHeight(50);
    vertical->addWidget(m_timerTypeWidget);

    widget_2 = new QWidget(this);
    widget_2->setObjectName("widget_2");
    vertical->addWidget(widget_2);

    auto* row = new QHBoxLayout(widget_2);
    row->setObjectName("horizontalLayout_4");
    row->setSpacing(9);
    row->setContentsMargins(0, 0, 10, 10);

    auto* files = new QHBoxLayout();
    files->setObjectName("horizontalLayout_2");
    files->setSpacing(3);
    files->setContentsMargins(10, 0, 0, 0);
    m_downloadBtn = MakeButton<CVideoPicButton>(widget_2, "m_downloadBtn", 16, 16);
    m_openBtn = MakeButton<CVideoPicButton>(widget_2, "m_openBtn", 16, 16);
    m_screenshotBtn = MakeButton<CVideoPicButton>(widget_2, "m_screenshotBtn", 16, 16);
    m_saveBtn = MakeButton<CVideoPicButton>(widget_2, "m_saveBtn", 16, 16);
    m_clipBtn = MakeButton<CVideoPicButton>(widget_2, "m_clipBtn", 16, 16);
    for (QWidget* w : std::vector<QWidget*>{m_downloadBtn, m_openBtn, m_screenshotBtn, m_saveBtn, m_clipBtn})
        files->addWidget(w);
    row->addLayout(files);
    // This expanding spacer and the one after m_typeBtn share the spare width, keeping the play
    // and volume controls between the file buttons on the left and the split buttons on the right.
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    auto* play = new QHBoxLayout();
    play->setObjectName("horizontalLayout");
    play->setSpacing(9);
    m_slowBtn = MakeButton<CVideoPicButton>(widget_2, "m_slowBtn", 24, 24);
    m_playBtn = MakeButton<CVideoPicButton>(widget_2, "m_playBtn", 30, 30);
    m_stopBtn = MakeButton<CVideoPicButton>(widget_2, "m_stopBtn", 24, 24);
    m_quickBtn = MakeButton<CVideoPicButton>(widget_2, "m_quickBtn", 24, 24);
    for (QWidget* w : std::vector<QWidget*>{m_slowBtn, m_playBtn, m_stopBtn, m_quickBtn})
        play->addWidget(w);
    row->addLayout(play);

    auto* audio = new QHBoxLayout();
    audio->setObjectName("horizontalLayout_3");
    audio->setSpacing(3);
    m_audioBtn = MakeButton<CPictureIcon>(widget_2, "m_audioBtn", 18, 18);
    audio->addWidget(m_audioBtn);
    m_audioSlider = new QSlider(Qt::Horizontal, widget_2);
    m_audioSlider->setObjectName("m_audioSlider");
    m_audioSlider->setFixedWidth(100);
    m_audioSlider->setMinimumHeight(0);
    m_audioSlider->setMaximumHeight(27);
    audio->addWidget(m_audioSlider);
    row->addLayout(audio);

    m_typeBtn = new CVideoPicButton(widget_2);
    m_typeBtn->setObjectName("m_typeBtn");
    m_typeBtn->setMinimumSize(27, 27);
    m_typeBtn->setMaximumHeight(27);
    row->addWidget(m_typeBtn);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    m_btn1 = MakeButton<QToolButton>(widget_2, "m_btn1", 18, 18);
    m_btn4 = MakeButton<CVideoPicButton>(widget_2, "m_btn4", 18, 18);
    m_btn6 = MakeButton<QToolButton>(widget_2, "m_btn6", 18, 18);
    m_btn8 = MakeButton<CVideoPicButton>(widget_2, "m_btn8", 18, 18);
    m_btn9 = MakeButton<QToolButton>(widget_2, "m_btn9", 18, 18);
    btnPVplayer = MakeButton<QToolButton>(widget_2, "btnPVplayer", 18, 18);
    for (QWidget* w : std::vector<QWidget*>{m_btn1, m_btn4, m_btn6, m_btn8, m_btn9, btnPVplayer})
        row->addWidget(w);
}

// Shows exactly one of the two position widgets. A type other than PLAYBACK_VIEW_TIME selects the
// file slider.
void CPlaybackToolBar::ChangePlaybackViewType(int type)
{
    m_nViewType = type;
    m_fileTypeWidget->setVisible(type != PLAYBACK_VIEW_TIME);
    m_timerTypeWidget->setVisible(type == PLAYBACK_VIEW_TIME);
}

void CPlaybackToolBar::GetSelectedTime(short& h, short& m, short& s, short& h2, short& m2, short& s2)
{
    m_timerTypeWidget->GetSelectedTime(h, m, s, h2, m2, s2);
}

void CPlaybackToolBar::SetTimerPeriod(unsigned* colours)
{
    m_timerTypeWidget->SetTimerPeriod(colours);
}

void CPlaybackToolBar::SetTimerSliderPose(short& h, short& m, short& s)
{
    m_timerTypeWidget->SetTimerSliderPose(h, m, s);
}

// Progress that arrives while the user holds the slider is dropped, not stored. The next call
// after the release moves the slider again.
void CPlaybackToolBar::SetProgressValue(int value)
{
    if (!m_bSliderPressed)
        m_fileTypeWidget->setValue(value);
}

// The slider clamps the value to its range, so 0 becomes 1 and 50 becomes 10. If the position
// changes, voiceChanged is emitted.
void CPlaybackToolBar::SetVoiceValue(int value)
{
    m_audioSlider->setValue(value);
}

// Reflects a state decided elsewhere. setChecked does not emit clicked, so no wndBtnClicked comes
// back from here. Kinds without a case are ignored.
void CPlaybackToolBar::SetWndBtnState(int type, int state)
{
    switch (type)
    {
    case BTN_RECORD:
        // For recording, -1 disables the button and leaves its checked state alone, and other
        // non-zero values check it. The audio and play cases accept just 0 and 1 and ignore the
        // rest.
        if (state == -1)
            m_saveBtn->SetButtonEnabled(false);
        else
            m_saveBtn->setChecked(state != 0);
        break;
    case BTN_AUDIO:
        if (state == 0 || state == 1)
            m_audioBtn->setChecked(state == 1);
        break;
    case BTN_PLAY:
        if (state == 0 || state == 1)
            m_playBtn->setChecked(state == 1);
        break;
    default: break;
    }
}

// Disabling also resets the controls, so nothing of the previous playback stays visible. Audio
// follows its own flag. The open, download, view-switch, split and full-screen buttons are not
// touched.
void CPlaybackToolBar::SetToolBtnEnable(bool enable, bool audioEnable)
{
    if (!enable)
    {
        m_saveBtn->setChecked(false);
        m_playBtn->setChecked(false);
        // Set directly and not through SetProgressValue, which would skip the reset while the
        // slider is held.
        m_fileTypeWidget->setValue(0);
        // SetTimerSliderPose takes references, so the zeros have to be variables. The time view
        // ignores this reset while its thumb is being dragged.
        short zero = 0, zero2 = 0, zero3 = 0;
        SetTimerSliderPose(zero, zero2, zero3);
        std::vector<unsigned> grey(86400, kNoRecordColour);
        SetTimerPeriod(grey.data());
    }
    if (!audioEnable)
        SetWndBtnState(BTN_AUDIO, 0);
    for (CVideoPicButton* b :
         std::vector<CVideoPicButton*>{m_playBtn, m_stopBtn, m_quickBtn, m_slowBtn, m_saveBtn, m_clipBtn, m_screenshotBtn})
        b->SetButtonEnabled(enable);
    m_audioBtn->setEnabled(audioEnable);
    m_audioSlider->setEnabled(audioEnable);
    m_fileTypeWidget->setEnabled(enable);
}

// Works only as a slot, since sender() is null in a direct call. Qt toggles a checkable button
// before clicked(), so listeners already see the new checked state of play, record and audio.
void CPlaybackToolBar::OnWndBtnClicked()
{
    QObject* from = sender();
    if (!from)
        return;
    if (from == btnPVplayer)
    {
        emit wndfullScreen();
        return;
    }
    if (from == m_stopBtn)
    {
        m_stopBtn->setChecked(false);
        emit wndBtnClicked(BTN_STOP);
        return;
    }
    if (from == m_typeBtn)
    {
        // The view changes before the signal goes out, so a listener that asks ViewType() gets the
        // new one.
        ChangePlaybackViewType(m_nViewType == PLAYBACK_VIEW_FILE ? PLAYBACK_VIEW_TIME : PLAYBACK_VIEW_FILE);
        emit wndBtnClicked(BTN_SWITCH_VIEW);
        return;
    }
    // Maps the remaining buttons to their kinds. A new button needs a row here and a connection in
    // the constructor; without the row its click ends silently.
    const struct
    {
        QObject* button;
        Btn_type_EX kind;
    } table[] = {
        {m_downloadBtn, BTN_DOWNLOAD}, {m_openBtn, BTN_OPEN_FILE}, {m_screenshotBtn, BTN_SNAPSHOT},
        {m_saveBtn, BTN_RECORD},       {m_clipBtn, BTN_CLIP},      {m_slowBtn, BTN_SLOW},
        {m_playBtn, BTN_PLAY},         {m_quickBtn, BTN_FAST},     {m_audioBtn, BTN_AUDIO},
        {m_btn1, BTN_SPLIT_1},         {m_btn4, BTN_SPLIT_4},      {m_btn6, BTN_SPLIT_6},
        {m_btn8, BTN_SPLIT_8},         {m_btn9, BTN_SPLIT_9},
    };
    for (const auto& entry : table)
        if (entry.button == from)
        {
            emit wndBtnClicked(entry.kind);
            return;
        }
}

// Keeps the slider's tooltip equal to its current value.
void CPlaybackToolBar::StepValueChanged(int value)
{
    m_audioSlider->setToolTip(QString::number(value));
}

void CPlaybackToolBar::slot_onBtnRelease()
{
    const int value = m_fileTypeWidget->value();
    // Cleared before the signal, so a listener that answers with SetProgressValue is not ignored.
    m_bSliderPressed = false;
    emit playposeChanged(value);
}

void CPlaybackToolBar::slot_sliderPresed()
{
    m_bSliderPressed = true;
}

// An empty result means the object has no hover text, and eventFilter then shows nothing.
QString CPlaybackToolBar::HoverText(QObject* button) const
{
    if (button == m_slowBtn)
        return TranslateText("Vistrel.Slow") + ActiveSpeedText(const_cast<CPlaybackToolBar*>(this));
    if (button == m_quickBtn)
        return TranslateText("Vistrel.Quick") + ActiveSpeedText(const_cast<CPlaybackToolBar*>(this));
    if (button == m_playBtn)
        return TranslateText(m_playBtn->isChecked() ? "Vistrel.Pause" : "Vistrel.Play");
    if (button == m_stopBtn)
        return TranslateText("Vistrel.Stop");
    if (button == m_openBtn)
        return TranslateText("Vistrel.Open");
    if (button == m_screenshotBtn)
        return TranslateText("Vistrel.Snap");
    if (button == m_saveBtn)
        return TranslateText("Vistrel.Record");
    if (button == m_clipBtn)
        return TranslateText("Vistrel.Time Clip");
    if (button == m_typeBtn)
        return TranslateText("Vistrel.Switch Bar");
    return QString();
}

bool CPlaybackToolBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter)
    {
        const QString text = HoverText(watched);
        if (!text.isEmpty())
            QToolTip::showText(QCursor::pos(), text);
    }
    else if (event->type() == QEvent::Leave && !HoverText(watched).isEmpty())
        QToolTip::hideText();
    // The base filter returns false, so the button still receives the enter or leave event and can
    // change its own look.
    return QFrame::eventFilter(watched, event);
}
