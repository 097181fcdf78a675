#pragma once
// Rules of the device list page that need no screen: the texts and icon frames of the online
// states, the kind texts, when a row's Config button may be used, the operator log lines of
// deletes and saves, and the log message itself.

#include <QString>

#include <cstdint>
#include <ctime>

#include "logic/LogicMsg.h"

class CDeviceRecord;

namespace devicerules {

// Online and offline frames of "/Devices/OnlineState.png".
constexpr int kFrameOnline = 0;
constexpr int kFrameOffline = 1;

// The longest operator log text a message carries (bytes 64 to 830, then its zero).
constexpr int kMaxLogTextBytes = 767;

struct StateCell
{
    QString key;   // translation key
    int frame;     // kFrameOnline or kFrameOffline
};

// Text and frame of a state code before any rule.
StateCell StatusCell(int status);
// All Device table: a device with a login handle shows online whatever its code.
StateCell AllDeviceState(int status, bool hasLoginHandle);
// Danale and Ali Cloud tables: the mapping differs between building and refreshing a row; a
// device without a login handle never shows online there.
StateCell CloudState(int status, bool hasLoginHandle, bool refreshing);

// A code the online counter counts (logged in, or reachable while not logged in).
bool CountsOnline(int status);

// Translation key of the kind text of a device class.
QString KindKey(int devType);

// Whether a row's Config button may be used for the device.
bool ConfigEnabled(int32_t loginHandle, int bIp, int cloudOnline, int connectMode);
bool ConfigEnabled(const CDeviceRecord& record);

// Operator log text of a delete: by address method, the address or the MAC after its key;
// empty for the methods that have no key.
QString DeleteLogText(const CDeviceRecord& record);
// Operator log text of a save in the add dialog (add mode) or its edit mode.
QString SaveLogText(int bIp, bool addMode, const QString& address);

// The operator log notify (command 5, byte 20 = 10, byte 44 the time, the text from byte 64),
// the text cut to kMaxLogTextBytes at a character boundary.
Inner_Msg_t OperatorLogMsg(const QString& text, uint32_t time);

// The UTF-8 of text, or an empty array when it has more than maxBytes bytes.
QByteArray Utf8Within(const QString& text, int maxBytes);

}  // namespace devicerules
