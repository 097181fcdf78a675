#pragma once
// The values the system settings dialog shows, apart from its widgets: how they are written
// into Config.ini and the settings model, and the settings backup file (an INI file with the
// marker Mireo/ConfigType = SystemConfig and the same keys as Config.ini).

#include <QString>

#include "core/ClientSettings.h"

struct SystemConfigValues
{
    int nInit = 0;                 // position of the initial page, -1 for none
    bool bAutoPower = false;
    bool bAutoLogin = false;
    bool bStartRecordPlan = false;
    bool bRecoverPreview = false;
    int nReplayMinutes = 1;        // 1, 5, 10, 15, 30 or 60
    bool bPopDialog = false;
    bool bPopEmap = false;
    bool bAcceptAll = false;
    bool bEventDialog = false;
    QString strSound[CClientSettings::kAlarmSoundCount];
    bool bAutoFill = false;
    QString strPort;
    QString strUserName;
    QString strPassWord;
    QString strIpcPassword;
    bool bIsCheck = false;
    int nCheckDate = 0;            // 0 every day, 1 Monday .. 7 Sunday, -1 for none
    QString strCheckTime = QStringLiteral("00:00");   // "hh:mm"
    QString strLanguage;
    bool bMaxType = false;         // full screen
    QString strPicturePath;
    QString strHandleRecordPath;
    QString strRemoteRecordPath;
    QString strBackupRecordPath;
    int nPicture = 0;              // 0 JPEG, 1 BMP
    int nRecord = 0;               // 0 H26X, 1 AVI, 2 MP4
    int nMiniLimitSpace = 0;       // MiB, as stored (the dialog's box shows whole GiB)
    int nHandlePackInterval = 0;   // 0..120
    int nTimePackInterval = 0;     // 0..120
    bool bIsCover = false;
    int nAlarmLogSaveTime = 0;     // 0..99
    int nSystemLogSaveTime = 0;    // 0..99
};

namespace SystemConfigRules {

constexpr int kReplayChoices = 6;
// Item of the replay-time list for stored minutes (below 5 the first, 60 and above the last).
int ReplayIndexForMinutes(int nMinutes);
// Minutes of an item; the first item's for a position outside the list.
int ReplayMinutesForIndex(int nIndex);
// The minimum free space box shows whole GiB (0..99) of the stored MiB; a stored number is
// written back unchanged unless the box was changed, then as the box's GiB in MiB.
constexpr int kMinSpaceBoxMax = 99;
int MinSpaceBoxForMiB(int nMiB);
int MinSpaceMiBForBox(int nShownMiB, int nBox);
// "hh:mm" of a text read with that format (a one-digit hour is taken); empty when it is no time.
QString NormalisedCheckTime(const QString& strText);

// The dialog's starting values from the settings model (a check day outside 0..7 shows as
// every day).
SystemConfigValues FromModel(const CClientSettings& model);
// What the dialog shows at opening: the model's values, but the four device defaults as
// Config.ini holds them (secrets deciphered). A save writes those to the file only and they
// reach the model at the next start, so showing the model's would write the old ones back at
// the next save. Without a Config.ini the model's.
SystemConfigValues ShownAtOpening(const CClientSettings& model);

// Writes every value into Config.ini through the model's writer (secrets enciphered), in the
// dialog's order, in one write of the file, then copies them into the model (the four device
// defaults reach the model at the next start). When any key cannot be written, Config.ini
// stays as it was, the model is left unchanged, *pWhy (when given) tells why, *pRefusal (when
// given) names a value that could not be stored, and false is returned. *pLanguageChanged
// tells whether the saved language differs from the model's before the save.
bool SaveToConfig(CClientSettings& model, const SystemConfigValues& values, bool* pLanguageChanged,
                  QString* pWhy = nullptr, CClientSettings::Refusal* pRefusal = nullptr);

enum class BackupReadResult {
    Ok,
    NoMarker,        // unreadable, not INI, or without the exact marker
    Damaged,         // lines that cannot be read, too large, or a path that is not absolute
    ForeignSecret,   // a device password that does not decipher under this client's key
};

// Writes the backup file (device passwords enciphered as in Config.ini). Refuses the live
// Config.ini and an existing file whose lines cannot all be read (it would lose them).
bool WriteBackup(const QString& strPath, const QString& strLiveConfig, const SystemConfigValues& values);
// Reads a backup file over base (the dialog's current values): what the file leaves out or
// gives out of range follows the restore rules. out is written only for Ok.
BackupReadResult ReadBackup(const QString& strPath, const SystemConfigValues& base, SystemConfigValues& out);

} // namespace SystemConfigRules
