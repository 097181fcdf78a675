#pragma once
// Small values the main window's pages share through the application context.

#include <cstdint>

struct CSharedUiState
{
    static constexpr int kLivePages = 4;

    // First live-page slot (0-3) not in use, -1 when all four are.
    int GetFreeLiveViewIndex() const
    {
        for (int i = 0; i < kLivePages; ++i) {
            if (!m_byLiveViewUsed[i])
                return i;
        }
        return -1;
    }

    int32_t m_nTalkDevId = 0;                        // device of the running talk
    uint8_t m_byLiveViewUsed[kLivePages] = {0, 0, 0, 0};
    uint8_t m_byLoginRequired = 0;                   // set by the first-run dialog
    uint8_t m_byRestartRequested = 0;                // set by the first-run dialog
    int m_nActiveWnd[kLivePages] = {0, 0, 0, 0};     // active window of each live page
    int m_nPtzSpeed[kLivePages] = {8, 8, 8, 8};
    int m_nPtzValue[3] = {0, 0, 0};
    int m_nTourRunning = 0;
    int m_nPlayAllState = 0;
    int m_nActivePlaybackWnd = 0;
    int m_nColorAdjustWnd = 0;
    int m_nUnhandledAlarms = 0;
    int m_nAlarmBadgeValue[2] = {0, 0};
    int m_nBackupState = 0;
    uint8_t m_byBackupQuit = 0;
    uint8_t m_byCloudLoginDone = 0;
    int m_nCurLivePage = 0;
    // Show mode of each live page's grid: 0 grid, 1 one window, 2 one window maximised.
    int m_nLiveShowMode[kLivePages] = {0, 0, 0, 0};
    int m_nTabState = 1;
    int m_nTourPageValue[2] = {0, 0};
    // The main window is maximised by its own button; written only by the main window,
    // read by the hint toast to choose its screen area.
    bool m_bMainMaximised = false;
};
