/*
 * Holds the live page's decisions as small functions: code and layout mappings, stream choice,
 * rights, snapshot names and the building of messages. These work from their arguments alone. The
 * only state kept here is the two hooks behind Ask, Notice and RunDialog: with a hook set, the
 * call goes to it, otherwise a real box or dialog runs.
 */
#include "pages/liveview/LiveViewRules.h"

#include "core/InitLanguage.h"
#include "core/UserRights.h"
#include "logic/LiveFileNames.h"
#include "widgets/Information.h"

namespace liveview {

namespace {

struct ScaleEntry
{
    const char* text;
    bool key;
    int value;
};

// The position in the list is not the scale value: position 2 ("4:3") has value 3, as 2 is not
// offered. Keep kScaleEntries equal to the number of rows, since missing rows would have a null
// text.
const ScaleEntry kScales[kScaleEntries] = {
    {"LiveView.Original", true, 0}, {"LiveView.Full-Win", true, 1}, {"4:3", false, 3}, {"3:4", false, 4},
    {"5:4", false, 5},              {"4:5", false, 6},             {"16:9", false, 7}, {"9:16", false, 8},
    {"64:9", false, 9},             {"9:64", false, 10},
};

// A function-local static is built on first use, so a hook can be set during static initialization
// too.
AskHook& AskHookRef()
{
    static AskHook hook;
    return hook;
}

}  // namespace

// Passing an empty function removes the hook and brings the real message box back.
void SetAskHook(AskHook hook)
{
    AskHookRef() = std::move(hook);
}

int Ask(const QString& text, bool withCancel)
{
    if (AskHookRef())
        return AskHookRef()(text, withCancel);
    CInformation box(nullptr);
    box.SetText(text);
    if (withCancel)
        box.ShowCancel();
    return box.exec();
}

namespace {
DialogHook& DialogHookRef()
{
    static DialogHook hook;
    return hook;
}
}  // namespace

void Notice(const QString& text)
{
    if (AskHookRef()) {
        AskHookRef()(text, false);
        return;
    }
    // On the heap because show() returns at once and a local box would be destroyed with this
    // call; WA_DeleteOnClose frees it later. setModal must come before show() to take effect.
    auto* box = new CInformation(nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->resize(325, 169);
    box->SetText(text);
    box->setModal(true);
    box->show();
}

void SetDialogHook(DialogHook hook)
{
    DialogHookRef() = std::move(hook);
}

int RunDialog(QDialog& dialog)
{
    if (DialogHookRef())
        return DialogHookRef()(dialog);
    return dialog.exec();
}

// u[n] is the first byte cut off, so a continuation byte there means the cut splits a character.
// For "aé" (3 bytes) and a limit of 2, n goes back to 1 and "a" remains. If even the first
// character does not fit, the result is empty.
QByteArray Utf8Prefix(const QString& text, int maxBytes)
{
    QByteArray u = text.toUtf8();
    if (maxBytes <= 0)
        return QByteArray();
    if (u.size() <= maxBytes)
        return u;
    int n = maxBytes;
    // Step back over continuation bytes so that the cut falls before a character's first byte.
    while (n > 0 && (static_cast<unsigned char>(u[n]) & 0xC0) == 0x80)
        --n;
    return u.left(n);
}

QByteArray ChannelKey(int devId, int channel)
{
    return QStringLiteral("%1:%2").arg(devId).arg(channel).toUtf8();
}

// Takes the first step that is large enough, so the steps must stay ascending: 10 gives 16 and 17
// gives 36. Zero or less gives 1, and anything above 36 gives 64, even a count beyond 64.
int RoundWindowCount(int n)
{
    static const int kSteps[] = {1, 4, 6, 8, 9, 16, 36};
    for (int step : kSteps) {
        if (n <= step)
            return step;
    }
    return 64;
}

QString ScaleText(int position)
{
    if (position < 0 || position >= kScaleEntries)
        return QString();
    const ScaleEntry& e = kScales[position];
    return e.key ? TranslateText(QString::fromLatin1(e.text)) : QString::fromLatin1(e.text);
}

int ScaleValue(int position)
{
    return position >= 0 && position < kScaleEntries ? kScales[position].value : -1;
}

// Codes 15 to 22 map to values 3 to 10 by subtracting 12; code 14 has no scale. MenuCodeOfScale is
// the inverse, so change both together.
int ScaleOfMenuCode(int code)
{
    if (code == 12)
        return 0;
    if (code == 13)
        return 1;
    if (code >= 15 && code <= 22)
        return code - 12;
    return -1;
}

int MenuCodeOfScale(int value)
{
    if (value == 0)
        return 12;
    if (value == 1)
        return 13;
    if (value >= 3 && value <= 10)
        return value + 12;
    return -1;
}

int PtzCodeOfDirection(int direction)
{
    static const int kCodes[] = {8, 0, 1, 2, 3, 32, 34, 33, 35, 4, 5};
    // The upper bound must follow the table's length of 11.
    if (direction < 0 || direction > 10)
        return -1;
    return kCodes[direction];
}

// Later tests overwrite earlier ones, so their order is the precedence: channel equal to
// totalChannel, then devFac 4, then bIp from 3 up, then the showMode default. With bIp 3 and
// devFac 4 the result is stream 1 without automatic switching.
StreamChoice ChannelStream(int showMode, bool haveDevice, int bIp, int devFac, int channel, int totalChannel)
{
    StreamChoice c;
    c.stream = showMode >= 1 && showMode <= 3 ? 1 : 2;
    c.autoSwitch = 1;
    if (!haveDevice)
        return c;
    if (bIp >= 3)
        c = {2, 0};
    if (devFac == 4)
        c = {1, 0};
    if (channel == totalChannel)
        c = {1, 0};
    return c;
}

// Here the bIp test comes last and wins, unlike in ChannelStream: bIp 3 with devFac 4 gives stream
// 2. Merging the two functions would change that.
StreamChoice CameraStream(int showMode, int bIp, int devFac)
{
    StreamChoice c;
    c.stream = showMode >= 1 && showMode <= 3 ? 1 : 2;
    c.autoSwitch = 1;
    if (devFac == 4)
        c = {1, 0};
    if (bIp >= 3)
        c = {2, 0};
    return c;
}

// fromUtf8 turns a null pointer into an empty string, so a null name also falls back to the
// address.
QString DeviceText(const char* name, const char* address)
{
    const QString n = QString::fromUtf8(name);
    return n.isEmpty() ? QString::fromUtf8(address) : n;
}

// An "admin" entry counts only in the map it stands in: one among the device rights grants nothing
// for channels. A missing key means no.
bool HasRight(const CUserRights& rights, const QString& key, bool isDevice)
{
    const QMap<QString, QString>& map = isDevice ? rights.m_DeviceRights : rights.m_ChannelRights;
    if (map.value(QStringLiteral("admin")) == QLatin1String("admin"))
        return true;
    const auto it = map.constFind(key);
    if (it == map.constEnd())
        return false;
    // The right is bit 0 of a decimal number: "5" grants it, "4" does not, and text that is not a
    // number refuses.
    bool ok = false;
    const qulonglong mask = it.value().toULongLong(&ok, 10);
    return ok && (mask & 1u);
}

// The channel counts from 0 but is named from 1. The time has whole seconds, so two snapshots of
// one channel within the same second get the same path.
QString SnapshotPath(const QString& folder, const QString& deviceText, const QString& channelWord, int channel,
                     const QDateTime& when, int pictureType)
{
    const QString name = livenames::SanitizePart(deviceText) + QLatin1Char('_')
                         + livenames::SanitizePart(QStringLiteral("%1_%2").arg(channelWord).arg(channel + 1))
                         + QLatin1Char('-') + when.toString(QStringLiteral("yyyyMMdd_hhmmss"))
                         + (pictureType == 0 ? QStringLiteral(".jpg") : QStringLiteral(".bmp"));
    return livenames::ConfinedPath(folder, name);
}

// Only the horizontal direction counts. From x 50 to 120 is on, equal x is off, and a drag from 0
// to -5 is off because the end is raised to 0.
bool ZoomOn(QPoint start, QPoint end)
{
    return start.x() < qMax(end.x(), 0);
}

// In this and the following builders the first argument of SetWord and SetUWord is the field's
// offset, which has to match what the receiver reads. Tokens and window handles use SetUWord
// because they are unsigned.
Inner_Msg_t ReopenMsg(int channel, int stream, int wndType, uint32_t widgetToken, uint32_t hWnd, int devId, int wndId,
                      int autoSwitch)
{
    Inner_Msg_t m = Inner_Msg_t::Make(161, MSG_NOTIFY);
    m.SetWord(16, channel);
    m.SetWord(20, stream);
    m.SetWord(24, wndType);
    m.SetUWord(32, widgetToken);
    m.SetUWord(36, hWnd);
    m.SetWord(40, devId);
    m.SetWord(48, wndId);
    m.SetWord(52, autoSwitch);
    return m;
}

// Offsets 32 to 44 hold the handle and id pairs of both windows here, not the token, handle and
// device of the other builders.
Inner_Msg_t ExchangeMsg(int devA, int devB, int chA, int chB, uint32_t hWndA, uint32_t hWndB, int idA, int idB)
{
    Inner_Msg_t m = Inner_Msg_t::Make(156, MSG_REQUEST);
    m.SetWord(16, devA);
    m.SetWord(20, devB);
    m.SetWord(24, chA);
    m.SetWord(28, chB);
    m.SetUWord(32, hWndA);
    m.SetUWord(36, hWndB);
    m.SetWord(40, idA);
    m.SetWord(44, idB);
    return m;
}

// Offset 20 carries the window id, where the reopen, rectangle and zoom messages have the stream.
Inner_Msg_t StreamSwitchMsg(int channel, int wndId, uint32_t widgetToken, uint32_t hWnd, int devId)
{
    Inner_Msg_t m = Inner_Msg_t::Make(159, MSG_REQUEST);
    m.SetWord(16, channel);
    m.SetWord(20, wndId);
    m.SetUWord(32, widgetToken);
    m.SetUWord(36, hWnd);
    m.SetWord(40, devId);
    return m;
}

// The corners are stored apart, a at 64 and b at 320, the same places as in ZoomMsg. No window
// handle is set.
Inner_Msg_t RectangleMsg(int channel, int stream, uint32_t widgetToken, int devId, int window, int page, QPoint a,
                         QPoint b)
{
    Inner_Msg_t m = Inner_Msg_t::Make(170, MSG_NOTIFY);
    m.SetWord(16, channel);
    m.SetWord(20, stream);
    m.SetUWord(32, widgetToken);
    m.SetWord(40, devId);
    m.SetWord(48, window);
    m.SetWord(56, page);
    m.SetWord(64, a.x());
    m.SetWord(68, a.y());
    m.SetWord(320, b.x());
    m.SetWord(324, b.y());
    return m;
}

// The on flag is taken as given and not derived from a and b; ZoomOn makes that decision from two
// points.
Inner_Msg_t ZoomMsg(int channel, int stream, bool on, uint32_t widgetToken, uint32_t hWnd, int devId, int wndId,
                    QPoint a, QPoint b, int cellWidth, int cellHeight)
{
    Inner_Msg_t m = Inner_Msg_t::Make(171, MSG_NOTIFY);
    m.SetWord(16, channel);
    m.SetWord(20, stream);
    m.SetWord(24, on ? 1 : 0);
    m.SetUWord(32, widgetToken);
    m.SetUWord(36, hWnd);
    m.SetWord(40, devId);
    m.SetWord(48, wndId);
    m.SetWord(64, a.x());
    m.SetWord(68, a.y());
    m.SetWord(320, b.x());
    m.SetWord(324, b.y());
    m.SetWord(576, cellWidth);
    m.SetWord(580, cellHeight);
    return m;
}

}  // namespace liveview
