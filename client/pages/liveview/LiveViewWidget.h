#pragma once
// Live view page (one of four): the organization tree and the side sections beside a grid of
// 75 live windows, the tour and scale controls in the grid's bar, the reconnect timer and the
// operations on single windows. Window ids that leave the page are page * 1000 + window index;
// the grid sees only the index. GUI thread only.

#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>

#include "logic/LogicMsg.h"
#include "vistrel/Vistrel.h"

class CImageAdjustDialog;
class COrganizationswnd;
class CPTZwnd;
class CPlayWndInfo;
class CViewTreeWidget;
class QAction;
class QComboBox;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QMenu;
class QPushButton;
class QTimer;
class QVBoxLayout;

class CLiveViewWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CLiveViewWidget(int page, QWidget* parent = nullptr);
    ~CLiveViewWidget() override;

    int Page() const { return m_nPage; }
    void StartTourPlan(int planId);

    void CloseWindow(CPlayWndInfo& state);
    void ToggleWndRecord(CPlayWndInfo& state);
    void ToggleWndSound(CPlayWndInfo& state);
    void SnapshotWnd(CPlayWndInfo& state);
    QString MakeSnapshotPath(int window, int& pictureType);
    void RefreshWndTools(CPlayWndInfo* state);
    void SetSoundButton(int window, bool on);
    void SetRecordButton(int window, bool on);
    // Saves the page's operator-opened windows as a view (asks for its name and group).
    void SaveCurrentView();

    // Parts of the page that tests and the main window reach.
    CVistrel* Grid() const { return m_pVistrel; }
    COrganizationswnd* Organizations() const { return m_pOrganizations; }
    CPTZwnd* Ptz() const { return m_pPTZ; }
    CViewTreeWidget* Views() const { return m_pViewTree; }
    CImageAdjustDialog* ImageDialog() const { return m_pImageDialog; }
    QTimer* ReconnectTimer() const { return m_pReconnectTimer; }
    QComboBox* ScaleList() const { return m_pCmbScale; }
    QComboBox* TourPlanList() const { return m_pCmbTourPlan; }
    QPushButton* TourButton() const { return btnTourPlan; }
    // The window menu as it would be shown for a window (tests read its entries).
    QMenu* BuildWndMenu(int window);
    // Replaces running the window menu (tests): gets the built menu instead of exec().
    // The image adjustment dialog is run the same way, with a null menu.
    static void SetMenuRunner(std::function<void(QMenu*)> runner);
    static std::function<void(QMenu*)>& MenuRunner();

    QPushButton* btnOrganizations = nullptr;
    QPushButton* btnView = nullptr;
    QPushButton* btnPTZ = nullptr;
    QFrame* frameOrganizations = nullptr;
    QFrame* frameView = nullptr;
    QFrame* framePTZ = nullptr;

signals:
    void sig_StopPlay();
    void sig_Play();
    void sig_RefreshInterface(int window);

public slots:
    void setPageNum(int n);
    void btnView_click();
    void btnPTZ_click();
    void btnMoreFunctions_click();
    void slot_startReconnectTimer();
    void slo_setActiceWnd(int id);
    void slo_SetFunctionParam(int id, int f);
    void slo_RefreshInterface(int window);
    void slot_resetWnd(int id);
    void slot_SetMessage(int nWndNo, int nWndType, QString strMessage);
    void slot_TimerOut();
    void slot_OnRBtnWnd(int window);
    void slot_OnMenuTriggered(QAction* action);
    void slot_RealRange(int window, QPoint start, QPoint end);
    void slot_OnRefreshWnd(int id, bool on);
    void slot_OnWndBtnClick(int window, Btn_type_EX button);
    void slot_SetWindTitle(int id, int nWndType, QString title);
    void slot_OnPTZSend(int nWndIndex, int nCommand, int nType);
    void slot_RectanglePoint(int window, QPoint start, QPoint end);
    void slot_ExchangeDisplay(int a, int b);
    void slot_MouseMsg(int nMousType, int nDownUp, QPoint pt);
    void onWndNumberChanged(int n);
    void slot_DbClickWnd(int window);
    void slot_closeAllWnd();
    void slot_updateCmbTourPlan();
    void slot_ReplayChange(int id, bool on);
    void slot_ReplayPos(int id, int pos, qint64 time);
    void slot_btnTourPlanClick();
    void slot_ChangeShowWnd(int n);
    void slot_MousePtz();
    void slot_setVoice(int v);
    void slot_onActiveWnd(int window);
    void slot_setDecVoice(int window, int v);
    void slot_setPageNum(int n);
    void slot_cmbScaleChanged(int position);
    void slot_btnStopClick(int window, bool pause);
    void slot_btnCloseClick(int window);
    void slot_ReplaySeek(int window, int pos);
    void slot_WndStateChanged(Qt::WindowStates states);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildForm();
    void ApplyTabStyle(QPushButton* button, bool selected);
    // The state of a window of this page; null outside 0-74.
    CPlayWndInfo* State(int window) const;
    // The window index of an id when it belongs to this page, else -1.
    int OwnWindow(int id) const;
    int ActiveWnd() const;
    // A window that waits to reopen stops waiting and shows the note once.
    void GiveUpReopening(int window, const QString& note);
    void StoreShowMode();
    void ZoomOff(int window);
    void SetMouseFunction(int window, int f);
    static void Send(Inner_Msg_t& msg);

    int m_nPage = 0;
    CVistrel* m_pVistrel = nullptr;
    CPTZwnd* m_pPTZ = nullptr;
    CViewTreeWidget* m_pViewTree = nullptr;
    COrganizationswnd* m_pOrganizations = nullptr;
    CImageAdjustDialog* m_pImageDialog = nullptr;
    bool m_bViewShown = false;
    bool m_bPtzShown = false;
    bool m_bPtzEnlarged = false;
    QPushButton* btnEmap = nullptr;
    QPushButton* btnTourPlan = nullptr;
    QComboBox* m_pCmbTourPlan = nullptr;
    QComboBox* m_pCmbScale = nullptr;
    QString m_strSelectedColor;
    QString m_strUnselectedColor = QStringLiteral("#7e7e7e");
    QTimer* m_pReconnectTimer = nullptr;

    QHBoxLayout* horizontalLayout_2 = nullptr;
    QWidget* centralWidget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QWidget* widget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* widget_2 = nullptr;
    QGridLayout* gridGrid = nullptr;
};
