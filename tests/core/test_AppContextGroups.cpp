/*
 * Checks the window states and shared UI state of the single application context. The tests all
 * work on the instance from GetInstance and no fixture resets it, so what one test writes is still
 * there for the next in the same process. SharedUiStateStartValues therefore needs the live-view
 * flags still clear when it begins.
 */
#include "core/AppContext.h"
#include "QtTestApp.h"
#include "TestSource.h"

#include <gtest/gtest.h>

namespace {

// Only this file's runs set up the application (support/TestSource.h).
const auto* g_appContextGroupsEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

TEST(AppContextGroups, OneInstanceWithEveryWindowState)
{
    CAppContext* ctx = CAppContext::GetInstance();
    ASSERT_EQ(ctx, CAppContext::GetInstance());
    for (int page = 0; page < 4; ++page)
        for (int index = 0; index < 75; ++index)
            ASSERT_NE(ctx->GetLiveWndState(page, index), nullptr);
    // Page 4 is the first past the four pages walked above; a page or index out of range gives
    // null, not a neighbouring state.
    EXPECT_EQ(ctx->GetLiveWndState(4, 0), nullptr);
    EXPECT_EQ(ctx->GetPlaybackWndState(9), nullptr);
    EXPECT_EQ(ctx->GetAlarmWndState(-1), nullptr);
    EXPECT_EQ(ctx->GetEmapWndState(2), nullptr);
    EXPECT_NE(ctx->GetConfigWndState(), nullptr);

    ctx->BindPlaybackWnd(nullptr, 42, 3);
    EXPECT_EQ(ctx->GetPlaybackWndState(3)->m_hWnd, 42u);

    CWindowState* w = ctx->GetLiveWndState(2, 5);
    w->m_nPlayState = 1;
    w->m_nDevID = 77;
    w->m_nChannel = 1;
    EXPECT_EQ(ctx->FindLiveWndByChannel(77, 1), w);
    w->Reset();
    EXPECT_EQ(ctx->FindLiveWndByChannel(77, 1), nullptr);
}

TEST(AppContextGroups, SharedUiStateStartValues)
{
    CAppContext* ctx = CAppContext::GetInstance();
    EXPECT_EQ(ctx->m_UiState.m_nPtzSpeed[3], 8);
    EXPECT_EQ(ctx->m_UiState.m_byLoginRequired, 0);

    EXPECT_EQ(ctx->GetFreeLiveViewIndex(), 0);
    ctx->m_UiState.m_byLiveViewUsed[0] = 1;
    ctx->m_UiState.m_byLiveViewUsed[1] = 1;
    // With 0 and 1 taken, 2 and 3 are free and the lower one is returned. Once all four are taken
    // the answer is -1, until a flag is cleared again.
    EXPECT_EQ(ctx->GetFreeLiveViewIndex(), 2);
    ctx->m_UiState.m_byLiveViewUsed[2] = 1;
    ctx->m_UiState.m_byLiveViewUsed[3] = 1;
    EXPECT_EQ(ctx->GetFreeLiveViewIndex(), -1);
    ctx->m_UiState.m_byLiveViewUsed[1] = 0;
    EXPECT_EQ(ctx->GetFreeLiveViewIndex(), 1);
}

TEST(AppContextGroups, AlarmSoundByKindStaysInRange)
{
    CAppContext* ctx = CAppContext::GetInstance();
    ctx->m_Settings.m_strAlarmSound[1] = "/s/motion detect.wav";
    EXPECT_EQ(ctx->GetAlarmSound(1), "/s/motion detect.wav");
    EXPECT_TRUE(ctx->GetAlarmSound(-1).isEmpty());
    EXPECT_TRUE(ctx->GetAlarmSound(19).isEmpty());
}

} // namespace
