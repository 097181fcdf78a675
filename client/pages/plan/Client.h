#pragma once
// Client of the backup program. Its own class replaces this smallest form, which records the
// last command so that the main window's backup control can be seen.

#include <QString>

class CClient
{
public:
    static CClient* GetInstance()
    {
        static CClient s_client;
        return &s_client;
    }
    void StartBackupHelper(bool bTimeRecord) { m_strLast = bTimeRecord ? "start-time" : "start"; }
    void SendPause() { m_strLast = "pause"; }
    void SendStart() { m_strLast = "resume"; }
    void QuitBackupHelper() { m_strLast = "quit"; }
    void SendRestart() { m_strLast = "restart"; }

    QString m_strLast;
};
