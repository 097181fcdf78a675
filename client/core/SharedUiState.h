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
    int m_nActiveWnd[kLivePages] = {0, 0, 0, 0};     // active window of each live page
    int m_nPtzSpeed[kLivePages] = {8, 8, 8, 8};
    int m_nPtzValue[3] = {0, 0, 0};
    int m_nTourRunning = 0;
    int m_nPlayAllState = 0;                         // channels counted by play all
    // Windows per page that a live page's grid was last set to show (one value for all pages).
    int m_nWndCount = 0;
    int m_nActivePlaybackWnd = 0;
    int m_nColorAdjustWnd = 0;
    // Alarm event counters; only the Event page changes them.
    int m_nUnhandledAlarms = 0;
    int m_nTotalAlarms = 0;
    int m_nHandledAlarms = 0;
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
    // Set by a window that found a looked-for page open and brought it forward.
    bool m_bPageFound = false;
    // Alarm sounds are played (the main window's sound switch).
    bool m_bAlarmSoundOn = true;
    // An exit has asked the backup program to quit; the exit runs again when it has gone.
    bool m_bExitRequested = false;
    // The pending exit ends the event loop with exit code 773.
    bool m_bExitWithCode = false;
    // Id of the tour plan that runs on live view 1, -1 when none.
    int m_nRunningTourPlan = -1;
};
