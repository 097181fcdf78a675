/*
 * Judges from a window's record whether the tour may use it, and turns the runner's requests into
 * calls on CMonitorHandle. The record is looked up afresh at each request for a single window, as
 * its play state and type tell tour video from the operator's. A window without a record counts as
 * busy, has an empty key and gets no video opened or closed.
 */
#include "pages/plan/ProjectCommandHandler.h"

#include "core/AppContext.h"
#include "core/WindowState.h"
#include "mainframe/MonitorHandle.h"
#include "store/XMLMonitorScheme.h"

namespace {

constexpr int kTourPage = 0;
// Closings here pass kKindLive, those of tour video too; kKindTour goes with openings and is the
// type IsWindowBusy looks for.
constexpr int kKindLive = 1;
constexpr int kKindTour = 3;

CProjectCommandHandler* g_handler = nullptr;

CWindowState* State(int wndIndex)
{
    return CAppContext::GetInstance()->GetLiveWndState(kTourPage, wndIndex);
}

}  // namespace

CProjectCommandHandler::CProjectCommandHandler() : m_runner(this) {}

CProjectCommandHandler::~CProjectCommandHandler() = default;

CProjectCommandHandler* CProjectCommandHandler::GetInstance()
{
    if (g_handler == nullptr)
        g_handler = new CProjectCommandHandler();
    return g_handler;
}

void CProjectCommandHandler::ReleaseInstance()
{
    delete g_handler;
    g_handler = nullptr;
}

bool CProjectCommandHandler::IsWindowBusy(int wndIndex)
{
    const CWindowState* s = State(wndIndex);
    if (s == nullptr)
        return true;
    if (s->m_nPlayState == 0)
        return false;
    // Play state 1 with type 3 is tour video and may be replaced; state 1 with type 1, or another
    // nonzero state, is left alone.
    return !(s->m_nPlayState == 1 && s->m_nWndType == kKindTour);
}

int CProjectCommandHandler::SetLayout(int windowCount)
{
    if (windowCount <= 0)
        return 0;
    CMonitorHandle* mon = CMonitorHandle::GetInstance();
    // Closes without asking IsWindowBusy, so the operator's video in these windows ends too.
    for (int i = 0; i < windowCount; ++i)
        mon->CloseWndVideo(i, kKindLive);
    mon->ChangeShowWnd(windowCount);
    return 0;
}

QString CProjectCommandHandler::WindowKey(int wndIndex)
{
    const CWindowState* s = State(wndIndex);
    if (s == nullptr)
        return QString();
    return QStringLiteral("%1:%2").arg(s->m_nDevID).arg(s->m_nChannel);
}

int CProjectCommandHandler::OpenChannel(XMLChannel* channel, int wndIndex)
{
    const CWindowState* s = State(wndIndex);
    if (s == nullptr || channel == nullptr)
        return -1;
    if (s->m_nDevID == channel->id && s->m_nChannel == channel->no)
        return 0;   // already shown there, whatever the stream
    CMonitorHandle::GetInstance()->OpenVideo(channel->id, channel->no, channel->subStream, s->m_nWndNo,
                                             kKindTour, 1, 0, 0, 0, 0);
    return 0;
}

int CProjectCommandHandler::ReservedOperation(int, int, int, int)
{
    return 0;
}

int CProjectCommandHandler::CloseChannel(int devId, int channel, int wndIndex)
{
    const CWindowState* s = State(wndIndex);
    // The runner calls once for each channel of a window, so calls after the video has gone end
    // here.
    if (s == nullptr || s->m_nPlayState == 0)
        return 0;
    if (s->m_nPlayState == 1 && s->m_nWndType != kKindTour && s->m_nDevID == devId && s->m_nChannel == channel)
        return 0;   // the operator's own video of that channel
    CMonitorHandle::GetInstance()->CloseWndVideo(wndIndex, kKindLive);
    return 0;
}
