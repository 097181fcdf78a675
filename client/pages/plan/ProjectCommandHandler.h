#pragma once
// The tour runner's hands on live page 0: window records read through the application context,
// video opened and closed through the video facade. One process-wide object, created by the
// first GetInstance and deleted at the main window's shutdown; it owns the runner.

#include "pages/plan/MonitorProjectHandler.h"
#include "pages/plan/ProcessMonitorProject.h"

class CProjectCommandHandler : public IMonitorProjectHandler
{
public:
    // Called on the GUI thread.
    static CProjectCommandHandler* GetInstance();
    // Deletes the handler and its runner (the runner's thread is ended first).
    static void ReleaseInstance();

    bool IsWindowBusy(int wndIndex) override;
    int SetLayout(int windowCount) override;
    QString WindowKey(int wndIndex) override;
    int OpenChannel(XMLChannel* channel, int wndIndex) override;
    int ReservedOperation(int a, int b, int c, int d) override;
    int CloseChannel(int devId, int channel, int wndIndex) override;

    CProcessMonitorProject m_runner;

private:
    CProjectCommandHandler();
    ~CProjectCommandHandler();
};
