#pragma once
// Rules of the live view page that need no screen: window counts, stream choice, menu and
// direction codes, snapshot names and the messages the page builds itself.

#include <QByteArray>
#include <QDateTime>
#include <QPoint>
#include <QString>

#include <functional>

#include "logic/LogicMsg.h"

class CUserRights;
class QDialog;

namespace liveview {

constexpr int kWindows = 75;
constexpr int kLastWindow = kWindows - 1;

// Window id of a live window as it crosses the page's border.
inline int WndId(int page, int window) { return page * 1000 + window; }
// "device:channel", the key of the store's per-channel tables and the rights map.
QByteArray ChannelKey(int devId, int channel);

// The next layout the grid offers for n windows (no step at 25).
int RoundWindowCount(int n);

// The window-scale list: text keys (or ratios) and their scale values, in list order.
constexpr int kScaleEntries = 10;
QString ScaleText(int position);       // translated where the text is a key
int ScaleValue(int position);          // -1 outside the list
// Scale value of a window-menu code (12, 13, 15-22); -1 for other codes.
int ScaleOfMenuCode(int code);
// Menu code of a scale value; -1 for a value the menu does not offer.
int MenuCodeOfScale(int value);

// PTZ code for a direction of PTZ by mouse; -1 sends nothing.
int PtzCodeOfDirection(int direction);

// Stream and automatic switching for opening a channel.
struct StreamChoice
{
    int stream = 2;
    int autoSwitch = 1;
};
// A channel of a device (record known or not).
StreamChoice ChannelStream(int showMode, bool haveDevice, int bIp, int devFac, int channel, int totalChannel);
// Channel 0 of a one-channel camera whose device item stands for it.
StreamChoice CameraStream(int showMode, int bIp, int devFac);

// A device's visible text: its name, or its address when the name is empty.
QString DeviceText(const char* name, const char* address);

// Whether the logged-in user may see a device (key: device id) or a channel ("device:channel").
bool HasRight(const CUserRights& rights, const QString& key, bool isDevice);

// Snapshot path for a window: folder/<device>_<Channel>_<n>-<time>.jpg|.bmp, each part cleaned
// so that the file stays inside the folder; empty when it cannot.
QString SnapshotPath(const QString& folder, const QString& deviceText, const QString& channelWord, int channel,
                     const QDateTime& when, int pictureType);

// A region drawn from right to left (start x not below the larger of end x and 0) switches the
// zoom off.
bool ZoomOn(QPoint start, QPoint end);

// Messages the page sends itself.
Inner_Msg_t ReopenMsg(int channel, int stream, int wndType, uint32_t widgetToken, uint32_t hWnd, int devId, int wndId,
                      int autoSwitch);                                                           // notify 161
Inner_Msg_t ExchangeMsg(int devA, int devB, int chA, int chB, uint32_t hWndA, uint32_t hWndB, int idA, int idB);  // 156
Inner_Msg_t StreamSwitchMsg(int channel, int wndId, uint32_t widgetToken, uint32_t hWnd, int devId);  // request 159
Inner_Msg_t RectangleMsg(int channel, int stream, uint32_t widgetToken, int devId, int window, int page, QPoint a,
                         QPoint b);                                                              // notify 170
Inner_Msg_t ZoomMsg(int channel, int stream, bool on, uint32_t widgetToken, uint32_t hWnd, int devId, int wndId,
                    QPoint a, QPoint b, int cellWidth, int cellHeight);                          // notify 171

// Questions and refusals of the page and its tree (a message box; 1 means OK). Tests replace it.
using AskHook = std::function<int(const QString& text, bool withCancel)>;
void SetAskHook(AskHook hook);
int Ask(const QString& text, bool withCancel);
// A message that does not wait for its answer (through the ask hook when one is set).
void Notice(const QString& text);

// Modal runs of the side panels' dialogs (exec() unless a test replaces it); the dialog's result.
using DialogHook = std::function<int(QDialog& dialog)>;
void SetDialogHook(DialogHook hook);
int RunDialog(QDialog& dialog);

// The UTF-8 of text cut to at most maxBytes bytes without splitting a character.
QByteArray Utf8Prefix(const QString& text, int maxBytes);

}  // namespace liveview
