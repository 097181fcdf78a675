/*
 * Turns plain device values into what the device list and the operator log show: a state text with
 * its icon frame, a kind text, whether configuration is allowed, and the log line with its
 * message. StatusCell is the base table of state codes, and the two other state functions lay
 * their own rules over it. The state and kind functions hand back untranslated keys, while the two
 * log text functions return translated text that OperatorLogMsg can pack. Nothing is kept between
 * calls, so they can be made in any order.
 */
#include "pages/devices/DeviceRules.h"

#include <QByteArray>

#include <cstring>

#include "core/InitLanguage.h"
#include "store/DeviceRecord.h"

namespace devicerules {

StateCell StatusCell(int status)
{
    switch (status) {
    case 0: return {QStringLiteral("Device.Offline"), kFrameOffline};
    case 1: return {QStringLiteral("Device.Offline(Network errors)"), kFrameOffline};
    case 2: return {QStringLiteral("Device.Offline(Can not find network host)"), kFrameOffline};
    case 3: return {QStringLiteral("Device.Offline(Wrong password)"), kFrameOffline};
    case 4: return {QStringLiteral("Device.Offine(The user does not exist)"), kFrameOffline};
    case 5: return {QStringLiteral("Device.Offine(Time Out)"), kFrameOffline};
    case 6: return {QStringLiteral("Device.Offine(In Used)"), kFrameOffline};
    case 7: return {QStringLiteral("Device.Offine(Locked)"), kFrameOffline};
    case 8: return {QStringLiteral("Device.Offine(In BlackList)"), kFrameOffline};
    case 9: return {QStringLiteral("Device.Offine(System busy)"), kFrameOffline};
    case 10: return {QStringLiteral("Device.Offine(Unknow Error)"), kFrameOffline};
    case 11: return {QStringLiteral("Device.Online"), kFrameOnline};
    case 12: return {QStringLiteral("Device.Online(Not logged in)"), kFrameOnline};
    case 13: return {QStringLiteral("Device.Offline(Unauthorized)"), kFrameOffline};
    default: return {QStringLiteral("Device.Offline"), kFrameOffline};
    }
}

StateCell AllDeviceState(int status, bool hasLoginHandle)
{
    if (hasLoginHandle)
        return {QStringLiteral("Device.Online"), kFrameOnline};
    // Without a handle the code alone decides, so 11 still shows online here, while CloudState
    // turns the same input offline.
    return StatusCell(status);
}

StateCell CloudState(int status, bool hasLoginHandle, bool refreshing)
{
    StateCell cell;
    if (status >= 0 && status <= 9) {
        cell = StatusCell(status);
    } else if (status == 10) {
        // Building a row takes 10 as online if there is a handle; refreshing it shows the error
        // text instead.
        cell = refreshing ? StatusCell(10) : StateCell{QStringLiteral("Device.Online"), kFrameOnline};
    } else if (status == 11) {
        cell = {QStringLiteral("Device.Online"), kFrameOnline};
    } else if (status == 13 && refreshing) {
        cell = StatusCell(13);
    } else {
        // 12 also ends here, so it shows plain offline even with a handle, and so does 13 while a
        // row is built.
        cell = {QStringLiteral("Device.Offline"), kFrameOffline};
    }
    // This runs last to cover both online branches. Offline cells keep their reason: 3 without a
    // handle still reads as a wrong password.
    if (!hasLoginHandle && cell.frame == kFrameOnline)
        cell = {QStringLiteral("Device.Offline"), kFrameOffline};
    return cell;
}

bool CountsOnline(int status) { return status == 11 || status == 12; }

QString KindKey(int devType)
{
    switch (devType) {
    case 2:
    case 9: return QStringLiteral("Device.IPC");
    case 3: return QStringLiteral("Device.Ombrel");
    case 4: return QStringLiteral("Device.NVR");
    case 5: return QStringLiteral("Device.HVR");
    default: return QStringLiteral("Device.DVR");
    }
}

bool ConfigEnabled(int32_t loginHandle, int bIp, int cloudOnline, int connectMode)
{
    return loginHandle != 0 && (bIp != 3 || cloudOnline == 1) && (connectMode == 0 || connectMode == 5)
           && bIp != 9;
}

bool ConfigEnabled(const CDeviceRecord& r)
{
    return ConfigEnabled(r.LoginHandle.load(), r.bIp, r.CloudOnline, r.ConnectMode);
}

// strnlen stops at the field size, so a field filled to its last byte needs no zero.
static QString Field(const char* text, size_t size) { return QString::fromUtf8(text, static_cast<int>(strnlen(text, size))); }

QString DeleteLogText(const CDeviceRecord& r)
{
    if (r.bIp <= 0)
        return TranslateText(QStringLiteral("Device.Del device,Ip:")) + QString::fromStdString(r.AdressText());
    if (r.bIp == 2)
        return TranslateText(QStringLiteral("Device.Del device,Serial:")) + Field(r.MAC, sizeof r.MAC);
    if (r.bIp == 3)
        return TranslateText(QStringLiteral("Device.Del device,CloudID:")) + Field(r.MAC, sizeof r.MAC);
    return QString();
}

QString SaveLogText(int bIp, bool addMode, const QString& address)
{
    QString key;
    if (bIp <= 0)
        key = addMode ? QStringLiteral("Device.Add device,Ip:") : QStringLiteral("Device.Edit device,Ip:");
    else if (bIp == 2)
        key = addMode ? QStringLiteral("Device.Add device,Serial:") : QStringLiteral("Device.Edit device,Serial:");
    else if (bIp == 3 || bIp == 4 || bIp == 5)
        key = addMode ? QStringLiteral("Device.Add device,CloudID:") : QStringLiteral("Device.Edit device,CloudID:");
    else if (bIp == 7 && addMode)
        key = QStringLiteral("Device.Add device,CloudID:");
    // Tested before translating, so an unmatched method, or 7 in edit mode, gives no line rather
    // than a bare address.
    if (key.isEmpty())
        return QString();
    return TranslateText(key) + address;
}

Inner_Msg_t OperatorLogMsg(const QString& text, uint32_t time)
{
    Inner_Msg_t m = Inner_Msg_t::Make(5, MSG_NOTIFY);
    m.SetWord(MsgOff::Value, 10);
    m.SetUWord(MsgOff::W44, time);
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() > kMaxLogTextBytes) {
        // n is the first byte to drop. With a three-byte character at 766 to 768, byte 767 is a
        // continuation byte, n steps back to 766 and the whole character goes.
        int n = kMaxLogTextBytes;
        // Step back over continuation bytes so no character is cut in half.
        while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80)
            --n;
        utf8.truncate(n);
    }
    std::memcpy(m.Bytes() + MsgOff::Text1, utf8.constData(), static_cast<size_t>(utf8.size()));
    return m;
}

QByteArray Utf8Within(const QString& text, int maxBytes)
{
    const QByteArray utf8 = text.toUtf8();
    // Too long a text is dropped, not cut, since a shortened name or password would be a different
    // one: with a limit of 63, 63 bytes pass and 64 give nothing.
    return utf8.size() > maxBytes ? QByteArray() : utf8;
}

}  // namespace devicerules
