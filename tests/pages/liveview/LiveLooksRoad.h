#pragma once
// The road of the live page's looks programs: dressed in the program's skin, the demo devices
// sending at real speed, and none of the dialogs or questions a start can bring (alarm and e-map
// pop-ups, the record plan, the picture format, the page's own questions answered OK).

#include "LooksKit.h"
#include "PaintWatch.h"

#include "core/AppContext.h"
#include "mainframe/GuiCenter.h"
#include "pages/liveview/LiveViewRules.h"
#include "pages/liveview/LiveViewWidget.h"
#include "platform/devsim/DevSim.h"

namespace livelooks {

constexpr int kSettle = 60000;

class LiveLooksRoad : public roadkit::RoadTest
{
protected:
    void SetUp() override
    {
        StartRoad(looks::Road());
        if (HasFatalFailure())
            return;
        devsim::SetSpeed(1);
        CClientSettings& s = CAppContext::GetInstance()->m_Settings;
        s.m_nPicture = 0;
        s.m_bRecoverPreview = false;
        s.m_bEventDialog = false;
        s.m_bStartRecordPlan = false;
        s.m_bPopDialog = false;
        s.m_bPopEmap = false;
        liveview::SetAskHook([](const QString&, bool) { return 1; });
    }
    void TearDown() override
    {
        liveview::SetAskHook(nullptr);
        liveview::SetDialogHook(nullptr);
        CLiveViewWidget::SetMenuRunner(nullptr);
        looks::Undress();
        RoadTest::TearDown();
    }

    // The main window on Live View 1, every stored device asked to log in; null without the page.
    CLiveViewWidget* OpenLivePage()
    {
        OpenMainWindow();
        m_wnd->slot_hintbutton_click();  // a loaded test machine warns of its load: not asked here
        m_wnd->AddNewTab();
        m_wnd->slot_TabOpen(TAB_LIVEVIEW, 0);
        CLiveViewWidget* page = CGuiCenter::GetInstance()->GetLiveViewWidget(0);
        if (page)
            m_wnd->LoginAllDevices();
        return page;
    }

    // Live windows of the first page that play.
    static int Playing()
    {
        int n = 0;
        for (int i = 0; i < 75; ++i)
            n += CAppContext::GetInstance()->GetLiveWndState(0, i)->m_nPlayState == 1 ? 1 : 0;
        return n;
    }
};

}  // namespace livelooks
