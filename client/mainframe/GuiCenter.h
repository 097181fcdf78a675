#pragma once
// The page factory: every page exists at most once, is created on the GUI thread the first
// time it is asked for, with no parent, and lives until the process ends or the window holding
// it is destroyed (then the next request makes a new one).

#include <QList>
#include <QObject>

#include <atomic>

#include "mainframe/TabType.h"

class QWidget;
class CLiveViewWidget;
class CEventWidget;
class CPlayBackWidget;
class CEMapEditPage;
class CLogWidget;
class CDeviceConfig;
class CUsersWidget;
class CDevicesWidget;
class CTourTaskWidget;
class CEventCfg;
class CRecordPlanWidget;

class CGuiCenter : public QObject
{
    Q_OBJECT
public:
    // Created on first use; the first call must be on the GUI thread.
    static CGuiCenter* GetInstance();
    // The factory when it exists, else null; never creates it.
    static CGuiCenter* Existing();

    // On the GUI thread a missing page is created before the getter returns; on another
    // thread its creation is queued and the getter returns null until it ran.
    CLiveViewWidget* GetLiveViewWidget(int page);
    CEventWidget* GetEventWidget();
    CPlayBackWidget* GetPlayBackWidget();
    CEMapEditPage* GetEMapEditPage();
    CLogWidget* GetLogWidget();
    CDeviceConfig* GetDeviceConfig();
    CUsersWidget* GetUsersWidget();
    CDevicesWidget* GetDevicesWidget();
    CTourTaskWidget* GetTourTaskWidget();
    CEventCfg* GetEventCfg();
    CRecordPlanWidget* GetRecordPlanWidget();

    // The page of a type if it exists (live view: of the given page), never creating it.
    QWidget* FindPage(int type, int livePage = 0) const;
    // Every page made so far (and not destroyed), of every type.
    QList<QWidget*> Pages() const;
    // Forgets every page made so far, leaving each where it is; the next request makes a new
    // one. For a process that builds another main window after the first (tests): the pages of
    // the first stay linked to it.
    void ForgetPages();

    // A page that changes windows takes the native windows inside it along (Qt 5 moves a
    // widget's own native window, not those of its children): the grid cells' windows would
    // stay in the window the page left and be destroyed with it.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void sig_Creat(int type);

public slots:
    void slot_Creat(int type);

private:
    CGuiCenter();
    template <class T>
    T* Get(std::atomic<T*>& slot, int type);

    std::atomic<CLiveViewWidget*> m_pLiveView[4] = {};
    std::atomic<CEventWidget*> m_pEvent{nullptr};
    std::atomic<CPlayBackWidget*> m_pPlayBack{nullptr};
    std::atomic<CEMapEditPage*> m_pEMap{nullptr};
    std::atomic<CLogWidget*> m_pLog{nullptr};
    std::atomic<CDeviceConfig*> m_pDeviceConfig{nullptr};
    std::atomic<CUsersWidget*> m_pUsers{nullptr};
    std::atomic<CDevicesWidget*> m_pDevices{nullptr};
    std::atomic<CTourTaskWidget*> m_pTourTask{nullptr};
    std::atomic<CEventCfg*> m_pEventCfg{nullptr};
    std::atomic<CRecordPlanWidget*> m_pRecordPlan{nullptr};
    std::atomic<int> m_nPendingLivePage{0};
};
