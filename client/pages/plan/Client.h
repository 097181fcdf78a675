#pragma once
// Client of the backup program. Its own class replaces this smallest form, which records the
// last command so that the main window's backup control can be seen.

#include <QString>

#include "core/AppContext.h"

class CClient
{
public:
    static CClient* GetInstance()
    {
        static CClient s_client;
        return &s_client;
    }
    void StartBackupHelper(bool bTimeRecord)
    {
        m_strLast = bTimeRecord ? "start-time" : "start";
        m_bProcessHeld = true;
    }
    void SendPause() { m_strLast = "pause"; }
    void SendStart() { m_strLast = "resume"; }
    // False when no backup program was started (nothing to quit); the backup state is 0 after.
    bool QuitBackupHelper()
    {
        m_strLast = "quit";
        CAppContext::GetInstance()->m_UiState.m_nBackupState = 0;
        const bool held = m_bProcessHeld;
        m_bProcessHeld = false;
        return held;
    }
    void SendRestart() { m_strLast = "restart"; }

    QString m_strLast;
    bool m_bProcessHeld = false;
};
