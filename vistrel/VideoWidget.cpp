/*
 * Implements one cell of the video grid: a frame around a QSubWidget surface, with an optional
 * playback bar under it. Events from the surface and the bar come in through slots, get the cell's
 * index added and go out as signals that the constructor ties to the parent grid. In the other
 * direction the cell calls the VistrelGrid functions with its parent and index to update the title
 * and its buttons. Button checks, resets and window messages pass through the cell's own signals
 * to its own slots. The derived cells at the end vary the title, the speed text and a few extra
 * clicks.
 */
#include "vistrel/VideoWidget.h"

#include <QCursor>
#include <QMetaObject>
#include <QVBoxLayout>

#include "vistrel/GridLink.h"
#include "vistrel/QMyLabel.h"
#include "vistrel/QSubWidget.h"
#include "vistrel/SplitConfig.h"
#include "vistrel/TimePlayBackWidget.h"

namespace {
// Connects by signature text only when the grid has the member, so a cell outside a grid
// (or a grid of another kind) stays quiet.
void ConnectToGrid(QObject* sender, const char* signal, QObject* grid, const char* member)
{
    if (!grid)
        return;
    // SIGNAL and SLOT put a one-digit code before the signature; it is skipped here, and the rest
    // is normalized because the meta object looks signatures up in that form.
    const QByteArray name = QMetaObject::normalizedSignature(member + 1);
    const QMetaObject* meta = grid->metaObject();
    // The leading digit tells the two kinds apart: "2sig_activWnd(int)" gives '2' - '0' = 2, the
    // signal code, while a slot starts with '1'.
    const bool isSignal = member[0] - '0' == QSIGNAL_CODE;
    const int found = isSignal ? meta->indexOfSignal(name) : meta->indexOfMethod(name);
    if (found >= 0)
        QObject::connect(sender, signal, grid, member);
}
}  // namespace

CVideoWidget::CVideoWidget(QWidget* parent, int index) : QFrame(parent), m_nWndIndex(index)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setObjectName("CVideoWidget");
    m_pLayout = new QVBoxLayout(this);
    m_pLayout->setSpacing(0);
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pSubWidget = new QSubWidget(this, index);
    m_pSubWidget->setObjectName("SubWidget");
    m_pLayout->addWidget(m_pSubWidget);

    // The parent serves as the grid, both for these connections and for the later VistrelGrid
    // calls on parent().
    QObject* grid = parent;
    connect(m_pSubWidget, SIGNAL(action(QSubWidget*)), this, SLOT(slot_onMousePress(QSubWidget*)));
    connect(m_pSubWidget, SIGNAL(sig_sendPtzCommand(int,int)), this, SLOT(slot_sendPtzCommand(int,int)));
    connect(m_pSubWidget, SIGNAL(sig_rightBtnClick()), this, SLOT(slot_OnMouseRightClick()));
    // These three go from the surface straight to the grid's signals without passing a slot of the
    // cell, so the index they carry is the one the surface was given above.
    ConnectToGrid(m_pSubWidget, SIGNAL(sig_RectanglePoint(int,QPoint,QPoint)), grid, SIGNAL(sig_RectanglePoint(int,QPoint,QPoint)));
    // The two names differ in the case of one letter. Signatures are matched as text, so each side
    // must be spelled as its own class declares it.
    ConnectToGrid(m_pSubWidget, SIGNAL(sig_selectRegion(int,QPoint,QPoint)), grid, SIGNAL(sig_SelectRegion(int,QPoint,QPoint)));
    ConnectToGrid(m_pSubWidget, SIGNAL(sig_sendMouseMsg(int,int,QPoint)), grid, SIGNAL(sig_sendMouseMsg(int,int,QPoint)));
    ConnectToGrid(this, SIGNAL(sig_activWnd(int)), grid, SLOT(slot_setActiveWnd(int)));
    ConnectToGrid(this, SIGNAL(sig_OnBtnClick(int,Btn_type_EX)), grid, SLOT(slot_OnWndBtnClicked(int,Btn_type_EX)));
    ConnectToGrid(this, SIGNAL(sig_dbWndclick(int,int)), grid, SLOT(slot_dbWndClick(int,int)));
    // The cell listens to its own signals here: SetBtnCheck, ResetWnd and EmitWndMessage only
    // emit, and the work is done in these slots. A call from the cell's own thread has finished
    // its work on return; from another thread, Qt queues the slot to the cell's thread.
    connect(this, SIGNAL(sig_setBtnCheck(Btn_type_EX,bool)), this, SLOT(slot_setBtnCheck(Btn_type_EX,bool)));
    connect(this, SIGNAL(sig_resetWnd()), this, SLOT(slot_resetWnd()));
    connect(this, SIGNAL(sig_wndMesInfo(WndMessage_type,int,QString)), this,
            SLOT(slot_wndMesInfo(WndMessage_type,int,QString)));
    ConnectToGrid(this, SIGNAL(sig_sendPtzCommand(int,int,int)), grid, SIGNAL(sig_SendPtzCommand(int,int,int)));
    ConnectToGrid(this, SIGNAL(sig_OnMouseRightBtnClick(int)), grid, SLOT(slot_OnRightMouseClick(int)));
    ConnectToGrid(this, SIGNAL(sig_RectanglePoint(int,QPoint,QPoint)), grid, SIGNAL(sig_RectanglePoint(int,QPoint,QPoint)));
    ConnectToGrid(this, SIGNAL(sig_DragEvent(QTreeWidgetItem*,int)), grid, SIGNAL(sig_DragEvent(QTreeWidgetItem*,int)));
    connect(m_pSubWidget->GetLabel(), SIGNAL(sig_sendClose()), this, SLOT(slot_SendClose()));
    connect(this, SIGNAL(sig_hideTit()), this, SLOT(slot_hideTit()));
    ConnectToGrid(this, SIGNAL(sig_btnStopClick(int,bool)), grid, SIGNAL(sig_btnStopClick(int,bool)));
    ConnectToGrid(this, SIGNAL(sig_btnCloseClick(int)), grid, SIGNAL(sig_btnCloseClick(int)));
    ConnectToGrid(this, SIGNAL(sig_ReplaySeek(int,int)), grid, SIGNAL(sig_ReplaySeek(int,int)));
    // The surface connects its drop and double click to this cell itself.
}

void CVideoWidget::SetSelected(bool selected)
{
    m_bSelected = selected;
    m_pSubWidget->SetSelected(selected);
    m_pSubWidget->update();
}

QString CVideoWidget::SpeedText() const
{
    return m_strSpeedText;
}

void CVideoWidget::OpenPlayBackSlider()
{
    // The bar is created on first use and kept until ClosePlayBackSlider, so opening an open bar
    // neither connects its signals again nor repeats the button check.
    if (!m_pPlayBack)
    {
        emit sig_setBtnCheck(BTN_INSTANT_PLAYBACK, true);
        m_pPlayBack = new CTimePlayBackWidget(this);
        connect(m_pPlayBack, SIGNAL(sig_btnStopClick(bool)), this, SLOT(slot_btnStopClick(bool)));
        connect(m_pPlayBack, SIGNAL(sig_btnCloseClick()), this, SLOT(slot_btnCloseClick()));
        connect(m_pPlayBack, SIGNAL(sig_ReplaySeek(int)), this, SLOT(slot_ReplaySeek(int)));
    }
    // Adding an item the layout already holds moves it to the end, under the surface.
    m_pLayout->removeWidget(m_pPlayBack);
    m_pLayout->addWidget(m_pPlayBack);
    m_pPlayBack->show();
}

void CVideoWidget::ClosePlayBackSlider()
{
    if (!m_pPlayBack)
        return;
    m_pLayout->removeWidget(m_pPlayBack);
    emit sig_setBtnCheck(BTN_INSTANT_PLAYBACK, false);
    delete m_pPlayBack;
    // Null marks the bar as closed: SetPlayBackSliderPos then does nothing, and the next open
    // builds a new bar.
    m_pPlayBack = nullptr;
}

void CVideoWidget::SetPlayBackSliderPos(int position, qint64 time)
{
    if (!m_pPlayBack)
        return;
    emit sig_setBtnCheck(BTN_INSTANT_PLAYBACK, true);
    m_pPlayBack->SetPlayBackSliderPos(position, time);
}

void CVideoWidget::EnableRefresh(bool on)
{
    m_pSubWidget->EnableRefresh(on);
}

bool CVideoWidget::UpdateEnable() const
{
    return m_pSubWidget->IsRefreshEnabled();
}

void CVideoWidget::SetFunctionParam(int param)
{
    m_pSubWidget->SetFunctionParam(param);
}

void CVideoWidget::SetCursorShape(int code)
{
    m_pSubWidget->SetCursorType(code);
}

// Only record, audio and zoom have a flag in the cell; other kinds read as unchecked, instant
// playback included, even while its bar is open.
bool CVideoWidget::btncheck(Btn_type_EX type) const
{
    switch (type)
    {
    case BTN_RECORD: return m_bRecordChecked;
    case BTN_AUDIO: return m_bAudioChecked;
    case BTN_ZOOM: return m_bZoomChecked;
    default: return false;
    }
}

// Flips the flag, unlike SetBtnCheck, which sets it to a given value. A record flag of false
// becomes true and the grid is told true; a kind without a flag, such as snapshot, returns before
// the grid is called.
void CVideoWidget::setBtnCheck(Btn_type_EX type)
{
    bool* flag = nullptr;
    switch (type)
    {
    case BTN_RECORD: flag = &m_bRecordChecked; break;
    case BTN_AUDIO: flag = &m_bAudioChecked; break;
    case BTN_ZOOM: flag = &m_bZoomChecked; break;
    default: return;
    }
    *flag = !*flag;
    VistrelGrid::setChecked(parent(), type, *flag, m_nWndIndex);
}

void CVideoWidget::SetBtnCheck(Btn_type_EX type, bool checked)
{
    emit sig_setBtnCheck(type, checked);
}

void CVideoWidget::ResetWnd()
{
    emit sig_resetWnd();
}

void CVideoWidget::EmitWndMessage(WndMessage_type type, int nParam1, const QString& strParam2)
{
    emit sig_wndMesInfo(type, nParam1, strParam2);
}

int CVideoWidget::getScaseType() const
{
    return m_pSubWidget->getScaseType();
}

void CVideoWidget::setScaseType(WndScase type)
{
    m_pSubWidget->setScaseType(type);
}

void CVideoWidget::GetVideoSize(int& width, int& height) const
{
    m_pSubWidget->GetVideoSize(width, height);
}

void CVideoWidget::SetVideoSize(int width, int height)
{
    m_pSubWidget->slot_VideoResize(width, height);
}

bool CVideoWidget::mousMsg() const
{
    return m_pSubWidget->mousMsg();
}

void CVideoWidget::setMousMsg(bool on)
{
    m_pSubWidget->setMousMsg(on);
    // The grid is told as well as the surface, with the index so that it knows which cell changed.
    VistrelGrid::setTitleMousMsg(parent(), on, m_nWndIndex);
}

void CVideoWidget::SetSurfaceText(const QString& text)
{
    m_pSubWidget->SetMessage(text);
}

void CVideoWidget::SetTourMode()
{
    m_pSubWidget->SetTourStyle();
}

void CVideoWidget::SetTourText(int n)
{
    // For n = 4 the surface shows "4 " followed by the translated word.
    SetSurfaceText(QString::number(n) + " " + TranslateText("channels"));
}

QWidget* CVideoWidget::GetRenderWidget() const
{
    return m_pSubWidget->GetLabel();
}

bool CVideoWidget::CursorInside() const
{
    const QWidget* grid = parentWidget();
    // geometry() is in the parent's coordinates, so the cursor is mapped there first; without a
    // parent it is already in screen coordinates. A cell at x 100 with width 200 contains a cursor
    // at grid x 150, although that is only 50 within the cell itself.
    const QPoint cursor = grid ? grid->mapFromGlobal(QCursor::pos()) : QCursor::pos();
    return geometry().contains(cursor);
}

void CVideoWidget::HideTitleIfOutside()
{
    if (!CursorInside())
        emit sig_hideTit();
}

void CVideoWidget::slot_wndBtnClick(Btn_type_EX btnType)
{
    // Ending remote control stops here: no flag flips and the grid gets no sig_OnBtnClick.
    if (btnType == BTN_END_REMOTE)
    {
        btnRemoteControlClick();
        return;
    }
    // The flag flips before the signal goes out, so a receiver that asks btncheck already sees the
    // new state.
    setBtnCheck(btnType);
    // Closing the video also ends remote control, before the grid hears of the close.
    if (btnType == BTN_CLOSE_VIDEO)
        btnRemoteControlClick();
    emit sig_OnBtnClick(m_nWndIndex, btnType);
}

void CVideoWidget::slot_onMousePress(QSubWidget* pWidget)
{
    // Without a surface the cell answers with its own index.
    emit sig_activWnd(pWidget ? pWidget->GetWndIndex() : m_nWndIndex);
}

void CVideoWidget::slot_OnMouseRightClick()
{
    // Activation goes first, so the grid has this cell active by the time it handles the right
    // click.
    emit sig_activWnd(m_nWndIndex);
    emit sig_OnMouseRightBtnClick(m_nWndIndex);
}

void CVideoWidget::slot_dbVideoWidget(int, int nParam)
{
    // The first argument is dropped and the cell's own index sent in its place.
    emit sig_dbWndclick(m_nWndIndex, nParam);
}

void CVideoWidget::slot_sendPtzCommand(int nCommand, int nType)
{
    emit sig_sendPtzCommand(m_nWndIndex, nCommand, nType);
}

void CVideoWidget::slot_RectanglePoint(QPoint start, QPoint end)
{
    emit sig_RectanglePoint(m_nWndIndex, start, end);
}

void CVideoWidget::slot_SendClose()
{
    // A close request from the picture label is reported as a stop, not as BTN_CLOSE_VIDEO.
    emit sig_OnBtnClick(m_nWndIndex, BTN_STOP);
}

void CVideoWidget::btnRemoteControlClick()
{
    VistrelGrid::setMousMsg(parent(), m_nWndIndex, false);
}

void CVideoWidget::slot_hideTit()
{
    // The title may already have moved on to another cell the pointer entered; without this test a
    // late leave would hide it there.
    if (VistrelGrid::titleWindow(parent()) == m_nWndIndex)
        VistrelGrid::hideTitle(parent(), m_nWndIndex);
}

void CVideoWidget::slot_btnStopClick(bool bPause)
{
    emit sig_btnStopClick(m_nWndIndex, bPause);
}

void CVideoWidget::slot_btnCloseClick()
{
    emit sig_btnCloseClick(m_nWndIndex);
}

void CVideoWidget::slot_ReplaySeek(int nPos)
{
    emit sig_ReplaySeek(m_nWndIndex, nPos);
}

void CVideoWidget::slot_setBtnCheck(Btn_type_EX btnType, bool bCheck)
{
    switch (btnType)
    {
    case BTN_RECORD: m_bRecordChecked = bCheck; break;
    case BTN_AUDIO: m_bAudioChecked = bCheck; break;
    case BTN_ZOOM: m_bZoomChecked = bCheck; break;
    default: break;
    }
    // Kinds without a flag still reach the grid. That is how the instant playback button follows
    // the opening and closing of the bar.
    VistrelGrid::setChecked(parent(), btnType, bCheck, m_nWndIndex);
}

void CVideoWidget::slot_resetWnd()
{
    // With refresh on, enterEvent shows no title over the cell, unless it is an alarm cell.
    m_pSubWidget->EnableRefresh(true);
    m_pSubWidget->ResetWnd();
    m_strFullTitle.clear();
    m_strTitle2.clear();
    m_strTitle1.clear();
    m_bZoomChecked = false;
    m_bRecordChecked = false;
    m_bAudioChecked = false;
    m_strSpeedText.clear();
    // Also unchecks the instant playback button through sig_setBtnCheck, but only if a bar was
    // open.
    ClosePlayBackSlider();
    VistrelGrid::hideTitle(parent(), m_nWndIndex);
}

void CVideoWidget::SetTitleText()
{
    // The parts are joined without a separator, so any space has to come with them: "Gate" and "
    // 2" give "Gate 2". Either part can change alone, as the other is remembered.
    m_strFullTitle = m_strTitle1 + m_strTitle2;
    VistrelGrid::setText(parent(), m_strFullTitle, m_nWndIndex);
}

void CVideoWidget::slot_wndMesInfo(WndMessage_type type, int, QString strParam2)
{
    switch (type)
    {
    case WND_MSG_TITLE_PART1:
        m_strTitle1 = strParam2;
        SetTitleText();
        break;
    case WND_MSG_TITLE_PART2:
        m_strTitle2 = strParam2;
        SetTitleText();
        break;
    case WND_MSG_TEXT:
        m_pSubWidget->SetMessage(strParam2);
        break;
    // Other kinds are ignored, including WND_MSG_SPEED, which only CPlaybackWidget handles.
    default:
        break;
    }
}

void CVideoWidget::enterEvent(QEvent* event)
{
    QFrame::enterEvent(event);
    // A cell with refresh enabled gets a title only if it is an alarm cell, and a cell with
    // m_bTitleAllowed off never gets one from here.
    if ((UpdateEnable() && m_nWndType != WND_TYPE_ALARM) || !m_bTitleAllowed)
        return;
    if (VistrelGrid::titleWindow(parent()) != m_nWndIndex)
        VistrelGrid::showTitle(parent(), m_nWndIndex);
}

void CVideoWidget::leaveEvent(QEvent* event)
{
    QFrame::leaveEvent(event);
    // Qt also sends a leave when the pointer moves onto another widget lying over the cell. The
    // cursor test keeps the title in that case, since the pointer is still within the cell's
    // bounds.
    HideTitleIfOutside();
}

void CVideoWidget::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The same condition as in enterEvent, but without asking whether the title is already here:
    // after a size change showTitle is called again for this cell.
    if (CursorInside() && (!UpdateEnable() || m_nWndType == WND_TYPE_ALARM) && m_bTitleAllowed)
        VistrelGrid::showTitle(parent(), m_nWndIndex);
}

// Behaves like the base cell; the two methods below only forward.
CMonitorWidget::CMonitorWidget(QWidget* parent, int index) : CVideoWidget(parent, index) {}

void CMonitorWidget::SetSelected(bool selected)
{
    CVideoWidget::SetSelected(selected);
}

void CMonitorWidget::slot_resetWnd()
{
    CVideoWidget::slot_resetWnd();
}

CAlarmWidget::CAlarmWidget(QWidget* parent, int index) : CVideoWidget(parent, index) {}

void CAlarmWidget::SetSelected(bool selected)
{
    CVideoWidget::SetSelected(selected);
}

QString CAlarmWidget::SpeedText() const
{
    return CVideoWidget::SpeedText();
}

void CAlarmWidget::slot_onStopClick()
{
    // Activates the cell before reporting the stop, so the grid handles the click with this cell
    // active.
    emit sig_activWnd(m_nWndIndex);
    emit sig_OnBtnClick(m_nWndIndex, BTN_STOP);
}

void CAlarmWidget::slot_setBtnCheck(Btn_type_EX btnType, bool bCheck)
{
    CVideoWidget::slot_setBtnCheck(btnType, bCheck);
}

void CAlarmWidget::slot_resetWnd()
{
    CVideoWidget::slot_resetWnd();
}

void CAlarmWidget::slot_wndMesInfo(WndMessage_type type, int nParam1, QString strParam2)
{
    CVideoWidget::slot_wndMesInfo(type, nParam1, strParam2);
}

CPlaybackWidget::CPlaybackWidget(QWidget* parent, int index) : CVideoWidget(parent, index)
{
    // Normal speed is shown until the first WND_MSG_SPEED arrives.
    m_strSpeedText = "1X";
}

void CPlaybackWidget::slot_configClicked()
{
    emit sig_activWnd(m_nWndIndex);
    emit sig_OnBtnClick(m_nWndIndex, BTN_PLAYBACK_CONFIG);
}

void CPlaybackWidget::slot_resetWnd()
{
    CVideoWidget::slot_resetWnd();
}

void CPlaybackWidget::slot_wndMesInfo(WndMessage_type type, int nParam1, QString strParam2)
{
    // The speed comes as a code in nParam1 and is turned into translated text for SpeedText;
    // strParam2 is not used. Every other kind takes the base path.
    if (type == WND_MSG_SPEED)
        m_strSpeedText = tr(SpeedCodeText(nParam1));
    else
        CVideoWidget::slot_wndMesInfo(type, nParam1, strParam2);
}

CTourWidget::CTourWidget(QWidget* parent, int index) : CVideoWidget(parent, index)
{
    // Turns off the title in both enterEvent and resizeEvent, whatever the refresh state.
    m_bTitleAllowed = false;
    SetTourMode();
}
