#pragma once
// What the tour runner asks of the video windows of live page 0. The runner never touches a
// window itself; CProjectCommandHandler implements this over the window records and the video
// facade, and tests put a recording fake in its place.

#include <QString>

class XMLChannel;

class IMonitorProjectHandler
{
public:
    // False when the window is idle or shows tour video; true otherwise (the operator's video).
    virtual bool IsWindowBusy(int wndIndex) = 0;
    // Closes windows 0..n-1 and splits the grid into n windows.
    virtual int SetLayout(int windowCount) = 0;
    // "device:channel" of what the window shows; empty when there is no such window.
    virtual QString WindowKey(int wndIndex) = 0;
    virtual int OpenChannel(XMLChannel* channel, int wndIndex) = 0;
    virtual int ReservedOperation(int a, int b, int c, int d) = 0;
    virtual int CloseChannel(int devId, int channel, int wndIndex) = 0;

protected:
    // Never deleted through this interface.
    ~IMonitorProjectHandler() = default;
};
