/*
 * Moves one set of dialog values between the settings model, Config.ini and a backup file. Saving
 * and backing up share a single list of keys and texts, so both files use the same spelling, while
 * restoring reads each key by name and checks it. Values coming from the model or a backup are
 * brought into the dialog's ranges on the way in. Nothing is kept between calls: results go out
 * through the returned value or the reference arguments, and a failed save or restore leaves the
 * model or the output values untouched.
 */
#include "pages/sysconfig/SystemConfigValues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QTime>
#include <QVariant>

#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "core/PasswordCipher.h"
#include "core/SettingsCipher.h"

namespace SystemConfigRules {

namespace {

// Must stay in ascending order, because ReplayIndexForMinutes takes the last entry that is not
// above the stored minutes.
const int kReplayMinutes[kReplayChoices] = {1, 5, 10, 15, 30, 60};

// Sound keys in the order a save writes them (Alarm_Sys last).
const int kSoundWriteOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18, 10};

// ReadBackup compares the marker exactly, including case, before it looks at any setting.
const char kMarkerKey[] = "Mireo/ConfigType";
const char kMarker[] = "SystemConfig";
// The two password keys also serve as the prefix expected inside the deciphered text. Renaming one
// makes existing backups that hold a password fail with ForeignSecret.
const char kPassWordKey[] = "Device/PassWord";
const char kIpcPasswordKey[] = "Device/IPCPassword";

// A backup holds a few dozen short lines; anything much larger is not one.
constexpr qint64 kMaxBackupBytes = 1024 * 1024;

QString BoolText(bool b)
{
    // Lower case matters: ReadBackup takes only the exact text "true" as set.
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

int Clamp(int n, int lo, int hi)
{
    return n < lo ? lo : (n > hi ? hi : n);
}

// Key and text of every value, in the dialog's order.
std::vector<std::pair<QString, QString>> Entries(const SystemConfigValues& v)
{
    // SaveToConfig and WriteBackup both write this list. A key added here also needs a line in
    // ReadBackup, which does not use the list, or a restore will ignore it. Passwords are still
    // plain text at this point; enciphering happens on the way to the file.
    std::vector<std::pair<QString, QString>> e;
    auto add = [&e](const char* key, const QString& text) { e.emplace_back(QLatin1String(key), text); };
    auto num = [](int n) { return QString::number(n); };
    add("Basic/Init", num(v.nInit));
    add("Basic/AutoPower", BoolText(v.bAutoPower));
    add("Login/AutoLogin", BoolText(v.bAutoLogin));
    add("Basic/StartRecordPlan", BoolText(v.bStartRecordPlan));
    add("Basic/RecoverPreview", BoolText(v.bRecoverPreview));
    add("Basic/ReplayTime", num(v.nReplayMinutes));
    add("Alarm/PopDialog", BoolText(v.bPopDialog));
    add("Alarm/PopEmap", BoolText(v.bPopEmap));
    add("Alarm/AcceptAll", BoolText(v.bAcceptAll));
    add("Alarm/EventDialog", BoolText(v.bEventDialog));
    for (int n : kSoundWriteOrder)
        e.emplace_back(QStringLiteral("Alarm/") + CClientSettings::AlarmSoundKey(n), v.strSound[n]);
    add("Device/AutoFill", BoolText(v.bAutoFill));
    add("Device/Port", v.strPort);
    add("Device/UserName", v.strUserName);
    add(kPassWordKey, v.strPassWord);
    add(kIpcPasswordKey, v.strIpcPassword);
    add("System/isCheck", BoolText(v.bIsCheck));
    add("System/CheckDate", num(v.nCheckDate));
    add("System/CheckTime", v.strCheckTime);
    add("System/Language", v.strLanguage);
    add("System/Maxtype", BoolText(v.bMaxType));
    add("Storage/PicturePath", v.strPicturePath);
    add("Storage/HandleRecordPath", v.strHandleRecordPath);
    add("Storage/RemoteRecordPath", v.strRemoteRecordPath);
    add("Storage/BackupRecordPath", v.strBackupRecordPath);
    // Out-of-range choices are folded as SaveToConfig folds them for the model, so file and model
    // agree: a picture type of 5 is written as 1, a record type of 7 or -1 as 2.
    add("Storage/Picture", num(v.nPicture == 0 ? 0 : 1));
    add("Storage/Record", num(v.nRecord == 0 || v.nRecord == 1 ? v.nRecord : 2));
    add("Storage/MiniLimitSpace", num(v.nMiniLimitSpace));
    add("Storage/HandlePackInterval", num(v.nHandlePackInterval));
    add("Storage/TimePackInterval", num(v.nTimePackInterval));
    add("Storage/isCover", BoolText(v.bIsCover));
    add("Logs/AlarmLogSaveTime", num(v.nAlarmLogSaveTime));
    add("Logs/SystemLogSaveTime", num(v.nSystemLogSaveTime));
    return e;
}

QString Text(QSettings& ini, const char* key)
{
    const QVariant v = ini.value(QLatin1String(key));
    // An unquoted comma makes the settings reader split the text; give it back whole.
    return v.type() == QVariant::StringList ? v.toStringList().join(QLatin1Char(',')) : v.toString();
}

bool IsUsablePath(const QString& strPath)
{
    // An empty path means that none is set and is accepted, so a backup with unset folders or
    // sounds can be restored.
    if (strPath.isEmpty())
        return true;
    for (QChar c : strPath) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return QDir::isAbsolutePath(strPath);
}

// A stored secret of a backup: it must decipher under this client's key into the prefix it
// was enciphered with (the cipher itself does not compare the prefix).
bool DecipherChecked(const QString& strStored, const char* pszPrefix, QString& strPlain)
{
    // No stored text means no password, which is a valid result. On every failure below, strPlain
    // keeps what it had.
    if (strStored.isEmpty()) {
        strPlain.clear();
        return true;
    }
    const QByteArray stored = strStored.toLatin1();
    char out[256] = {};
    if (!DecryptPassword(stored.constData(), out, ""))
        return false;
    // The text ends at the first zero byte; the buffer starts out zeroed.
    const QByteArray all(out);
    const QByteArray prefix(pszPrefix);
    // The prefix is the key name, so text enciphered for one password key is refused under the
    // other, as well as text that deciphers into noise.
    if (!all.startsWith(prefix))
        return false;
    const QByteArray secret = all.mid(prefix.size());
    const QString text = QString::fromUtf8(secret);
    // Bytes that are not valid UTF-8 turn into replacement characters and do not survive the way
    // back: 0xFF returns as the three bytes EF BF BD. A difference therefore shows that the bytes
    // are no real password text.
    if (text.toUtf8() != secret)
        return false;
    strPlain = text;
    return true;
}

} // namespace

int ReplayIndexForMinutes(int nMinutes)
{
    // Picks the largest choice not above nMinutes. For 20, the entries 1, 5, 10 and 15 pass and 30
    // does not, so the index is 3, the 15-minute item. Zero and negative numbers pass none and
    // stay at the first item.
    int index = 0;
    for (int i = 0; i < kReplayChoices; ++i) {
        if (nMinutes >= kReplayMinutes[i])
            index = i;
    }
    return index;
}

int ReplayMinutesForIndex(int nIndex)
{
    return nIndex >= 0 && nIndex < kReplayChoices ? kReplayMinutes[nIndex] : kReplayMinutes[0];
}

int MinSpaceBoxForMiB(int nMiB)
{
    // Division drops the remainder, so 5000 MiB shows as 4. Anything from 100 GiB up shows as 99,
    // and negative numbers show as 0.
    return Clamp(nMiB / 1024, 0, kMinSpaceBoxMax);
}

int MinSpaceMiBForBox(int nShownMiB, int nBox)
{
    // The clean-up reads the key as MiB: a save that did not touch the box keeps it exactly.
    if (nBox == MinSpaceBoxForMiB(nShownMiB))
        return nShownMiB;
    // Reached only when the box differs from what the stored number would show. With 5000 MiB
    // stored, box 4 returns 5000 above, while box 5 gives 5120 here. In the same way 200000 MiB,
    // shown as 99, survives a save with the box left alone.
    return Clamp(nBox, 0, kMinSpaceBoxMax) * 1024;
}

QString NormalisedCheckTime(const QString& strText)
{
    // Whichever of the two readings succeeds, the hour comes back with two digits: "7:05" becomes
    // "07:05". An empty result lets the callers choose their own substitute: FromModel takes
    // "00:00", ReadBackup keeps the current time.
    const QTime t = QTime::fromString(strText, QStringLiteral("hh:mm"));
    if (t.isValid())
        return t.toString(QStringLiteral("hh:mm"));
    // The format "hh:mm" also takes a one-digit hour when read by the settings dialog.
    const QTime t1 = QTime::fromString(strText, QStringLiteral("h:mm"));
    return t1.isValid() ? t1.toString(QStringLiteral("hh:mm")) : QString();
}

SystemConfigValues FromModel(const CClientSettings& m)
{
    SystemConfigValues v;
    v.nInit = m.m_nInit;
    v.bAutoPower = m.m_bAutoPower;
    v.bAutoLogin = m.m_bAutoLogin;
    v.bStartRecordPlan = m.m_bStartRecordPlan;
    v.bRecoverPreview = m.m_bRecoverPreview;
    // Minutes that are not in the list are snapped to it. A stored 20 becomes 15, and saving these
    // values then writes 15 to the file and the model.
    v.nReplayMinutes = ReplayMinutesForIndex(ReplayIndexForMinutes(m.m_nReplayTime));
    v.bPopDialog = m.m_bPopDialog;
    v.bPopEmap = m.m_bPopEmap;
    v.bAcceptAll = m.m_bAcceptAll;
    v.bEventDialog = m.m_bEventDialog;
    for (int i = 0; i < CClientSettings::kAlarmSoundCount; ++i)
        v.strSound[i] = m.m_strAlarmSound[i];
    v.bAutoFill = m.m_bAutoFill;
    v.strPort = m.m_strDevPort;
    v.strUserName = m.m_strDevUserName;
    v.strPassWord = m.m_strDevPassword;
    v.strIpcPassword = m.m_strIpcPassword;
    v.bIsCheck = m.m_bIsCheck;
    // Falls back to 0 for a bad day, whereas ReadBackup uses -1, no selection, for the same case.
    v.nCheckDate = m.m_nCheckDate >= 0 && m.m_nCheckDate <= 7 ? m.m_nCheckDate : 0;
    const QString strTime = NormalisedCheckTime(m.m_strCheckTime);
    v.strCheckTime = strTime.isEmpty() ? QStringLiteral("00:00") : strTime;
    v.strLanguage = m.m_strLanguage;
    v.bMaxType = m.m_bMaxType;
    v.strPicturePath = m.m_strPicturePath;
    v.strHandleRecordPath = m.m_strHandleRecordPath;
    v.strRemoteRecordPath = m.m_strRemoteRecordPath;
    v.strBackupRecordPath = m.m_strBackupRecordPath;
    v.nPicture = m.m_nPicture;
    v.nRecord = m.m_nRecord;
    v.nMiniLimitSpace = m.m_nMiniLimitSpace < 0 ? 0 : m.m_nMiniLimitSpace;
    // The limits of this and the three clamps below are repeated in ReadBackup and have to change
    // together with it.
    v.nHandlePackInterval = Clamp(m.m_nHandlePackInterval, 0, 120);
    v.nTimePackInterval = Clamp(m.m_nTimePackInterval, 0, 120);
    v.bIsCover = m.m_bIsCover;
    v.nAlarmLogSaveTime = Clamp(m.m_nAlarmLogSaveTime, 0, 99);
    v.nSystemLogSaveTime = Clamp(m.m_nSystemLogSaveTime, 0, 99);
    return v;
}

SystemConfigValues ShownAtOpening(const CClientSettings& m)
{
    SystemConfigValues v = FromModel(m);
    // The folder is tested first because the file path is built on it. Without a readable place
    // for the four texts, the model's own values stand.
    if (m.m_strOrgPath.isEmpty() || !QFileInfo(m.ConfigFilePath()).isFile())
        return v;
    v.strPort = m.ReadConfigText(QStringLiteral("Device/Port"));
    v.strUserName = m.ReadConfigText(QStringLiteral("Device/UserName"));
    v.strPassWord = m.ReadConfigText(QLatin1String(kPassWordKey));
    v.strIpcPassword = m.ReadConfigText(QLatin1String(kIpcPasswordKey));
    return v;
}

bool SaveToConfig(CClientSettings& m, const SystemConfigValues& v, bool* pLanguageChanged, QString* pWhy,
                  CClientSettings::Refusal* pRefusal)
{
    // Both outputs are reset before the first return, so a caller never sees the result of an
    // earlier save. pWhy is not cleared and means something only after a failure.
    if (pRefusal)
        *pRefusal = CClientSettings::Refusal();
    if (pLanguageChanged)
        *pLanguageChanged = false;
    // Without the Organization folder the path would name a Config.ini at the file system root.
    if (m.m_strOrgPath.isEmpty()) {
        std::fprintf(stderr, "Config.ini: the Organization folder is unknown; nothing is saved.\n");
        if (pWhy)
            *pWhy = QStringLiteral("The Organization folder is unknown.");
        return false;
    }
    // One write of the file, as for a single key: every value or, when one fails, none.
    if (!m.WriteConfigTexts(Entries(v), pWhy, pRefusal))
        return false;

    // Has to be computed before the model's language is overwritten below; afterwards the two
    // would be equal and no change would ever be reported.
    const bool bLanguageChanged = v.strLanguage != m.m_strLanguage;
    m.m_nInit = v.nInit;
    m.m_bAutoPower = v.bAutoPower;
    m.m_bAutoLogin = v.bAutoLogin;
    m.m_bStartRecordPlan = v.bStartRecordPlan;
    m.m_bRecoverPreview = v.bRecoverPreview;
    m.m_nReplayTime = v.nReplayMinutes;
    m.m_bPopDialog = v.bPopDialog;
    m.m_bPopEmap = v.bPopEmap;
    m.m_bAcceptAll = v.bAcceptAll;
    m.m_bEventDialog = v.bEventDialog;
    for (int i = 0; i < CClientSettings::kAlarmSoundCount; ++i)
        m.m_strAlarmSound[i] = v.strSound[i];
    // Port, user name and the two passwords are left out of this copy on purpose: the model keeps
    // the ones it was started with, which is why ShownAtOpening reads them from the file.
    m.m_bAutoFill = v.bAutoFill;
    m.m_bIsCheck = v.bIsCheck;
    m.m_nCheckDate = v.nCheckDate;
    m.m_strCheckTime = v.strCheckTime;
    m.m_strLanguage = v.strLanguage;
    m.m_bMaxType = v.bMaxType;
    m.m_strPicturePath = v.strPicturePath;
    m.m_strHandleRecordPath = v.strHandleRecordPath;
    m.m_strRemoteRecordPath = v.strRemoteRecordPath;
    m.m_strBackupRecordPath = v.strBackupRecordPath;
    // Same folding as in Entries; without it the model would hold a number that differs from the
    // one just written.
    m.m_nPicture = v.nPicture == 0 ? 0 : 1;
    m.m_nRecord = v.nRecord == 0 || v.nRecord == 1 ? v.nRecord : 2;
    m.m_nMiniLimitSpace = v.nMiniLimitSpace;
    m.m_nHandlePackInterval = v.nHandlePackInterval;
    m.m_nTimePackInterval = v.nTimePackInterval;
    m.m_bIsCover = v.bIsCover;
    m.m_nAlarmLogSaveTime = v.nAlarmLogSaveTime;
    m.m_nSystemLogSaveTime = v.nSystemLogSaveTime;
    if (pLanguageChanged)
        *pLanguageChanged = bLanguageChanged;
    return true;
}

bool WriteBackup(const QString& strPath, const QString& strLiveConfig, const SystemConfigValues& v)
{
    if (strPath.isEmpty())
        return false;
    const QFileInfo target(strPath);
    const QFileInfo live(strLiveConfig);
    // Canonical paths resolve links and "..", so another spelling of the live file is recognised
    // too. The path of a missing file is empty, and without the two exists() tests two missing
    // files would count as the same one.
    if (target.exists() && live.exists() && target.canonicalFilePath() == live.canonicalFilePath()) {
        std::fprintf(stderr, "A settings backup is not written over the live Config.ini.\n");
        return false;
    }
    // Something other than a plain file, such as a folder, already has this name.
    if (target.exists() && !target.isFile())
        return false;

    QSettings ini(strPath, QSettings::IniFormat);
    // ReadBackup sets the same codec, so folder names with letters outside ASCII come back as they
    // were written.
    ini.setIniCodec("UTF-8");
    if (ini.status() != QSettings::NoError) {
        // Rewriting would drop the lines the reader could not parse.
        std::fprintf(stderr, "%s has lines that cannot be read; no backup is written over it.\n",
                     qPrintable(strPath));
        return false;
    }
    ini.setValue(QLatin1String(kMarkerKey), QLatin1String(kMarker));
    for (const auto& entry : Entries(v)) {
        QString strText = entry.second;
        // The key is passed along as the prefix that DecipherChecked later looks for. An empty
        // password is stored empty, which the reader accepts as no password.
        if (CClientSettings::IsSecretKey(entry.first) && !strText.isEmpty()) {
            QString strStored;
            if (!SettingsCipher::Encipher(strText, entry.first, strStored))
                return false;
            strText = strStored;
        }
        ini.setValue(entry.first, strText);
    }
    // setValue only changes the copy in memory. Write errors, such as a full disk, show in the
    // status only after this call.
    ini.sync();
    return ini.status() == QSettings::NoError && QFileInfo(strPath).isFile();
}

BackupReadResult ReadBackup(const QString& strPath, const SystemConfigValues& base, SystemConfigValues& out)
{
    const QFileInfo info(strPath);
    if (strPath.isEmpty() || !info.isFile() || !info.isReadable())
        return BackupReadResult::NoMarker;
    // Tested before the file is parsed, so an oversized one is not loaded. Exactly 1048576 bytes
    // still pass.
    if (info.size() > kMaxBackupBytes)
        return BackupReadResult::Damaged;

    QSettings ini(strPath, QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    // The status is kept until the marker has been read: a broken file without the marker is
    // reported as not being a backup, a broken one with it as damaged.
    const bool bFormatError = ini.status() == QSettings::FormatError;
    if (ini.status() == QSettings::AccessError)
        return BackupReadResult::NoMarker;
    if (Text(ini, kMarkerKey) != QLatin1String(kMarker))
        return BackupReadResult::NoMarker;
    if (bFormatError)
        return BackupReadResult::Damaged;

    // A missing key, "1" or "TRUE" all count as false. For the numbers read by dec, missing text
    // or text that is not entirely a number gives 0.
    auto flag = [&ini](const char* key) { return Text(ini, key) == QLatin1String("true"); };
    auto dec = [&ini](const char* key) { return Text(ini, key).toInt(); };
    auto lead = [&ini](const char* key) { return CClientSettings::LeadingInt(Text(ini, key)); };

    // All work is done on a copy, so an early return leaves out alone, and base and out may be the
    // same object. Missing switches become false rather than keeping base's; only values that are
    // tested before assignment below fall back to base.
    SystemConfigValues v = base;
    const int nInit = dec("Basic/Init");
    // A position of 7 leaves no page selected, while a missing key reads as 0 and selects the
    // first.
    v.nInit = nInit >= 0 && nInit <= 2 ? nInit : -1;
    v.bAutoLogin = flag("Login/AutoLogin");
    v.bAutoPower = flag("Basic/AutoPower");
    v.bStartRecordPlan = flag("Basic/StartRecordPlan");
    v.bRecoverPreview = flag("Basic/RecoverPreview");
    v.nReplayMinutes = ReplayMinutesForIndex(ReplayIndexForMinutes(dec("Basic/ReplayTime")));

    v.bPopDialog = flag("Alarm/PopDialog");
    v.bPopEmap = flag("Alarm/PopEmap");
    v.bAcceptAll = flag("Alarm/AcceptAll");
    v.bEventDialog = flag("Alarm/EventDialog");
    // Index 9 is not in the order table, so that sound is not read and keeps base's text.
    for (int n : kSoundWriteOrder) {
        const QByteArray key = (QStringLiteral("Alarm/") + CClientSettings::AlarmSoundKey(n)).toLatin1();
        v.strSound[n] = Text(ini, key.constData());
    }

    v.bAutoFill = flag("Device/AutoFill");
    v.strPort = Text(ini, "Device/Port");
    v.strUserName = Text(ini, "Device/UserName");
    // One password that fails ends the whole restore, even when the other one deciphers.
    if (!DecipherChecked(Text(ini, kPassWordKey), kPassWordKey, v.strPassWord)
        || !DecipherChecked(Text(ini, kIpcPasswordKey), kIpcPasswordKey, v.strIpcPassword))
        return BackupReadResult::ForeignSecret;

    v.bMaxType = flag("System/Maxtype");
    const QString strLanguage = Text(ini, "System/Language");
    if (!strLanguage.isEmpty())
        v.strLanguage = strLanguage;
    v.bIsCheck = flag("System/isCheck");
    const int nDate = lead("System/CheckDate");
    v.nCheckDate = nDate >= 0 && nDate <= 7 ? nDate : -1;
    const QString strTime = NormalisedCheckTime(Text(ini, "System/CheckTime"));
    if (!strTime.isEmpty())
        v.strCheckTime = strTime;

    v.strPicturePath = Text(ini, "Storage/PicturePath");
    v.strHandleRecordPath = Text(ini, "Storage/HandleRecordPath");
    v.strRemoteRecordPath = Text(ini, "Storage/RemoteRecordPath");
    v.strBackupRecordPath = Text(ini, "Storage/BackupRecordPath");
    const int nPicture = dec("Storage/Picture");
    // Only an out-of-range number such as 5 keeps base's choice. A missing key reads as 0, which
    // is in range and replaces it; the record type below behaves alike.
    if (nPicture == 0 || nPicture == 1)
        v.nPicture = nPicture;
    const int nRecord = dec("Storage/Record");
    if (nRecord >= 0 && nRecord <= 2)
        v.nRecord = nRecord;
    const int nMinSpace = lead("Storage/MiniLimitSpace");
    v.nMiniLimitSpace = nMinSpace < 0 ? 0 : nMinSpace;   // MiB, as in Config.ini
    v.nHandlePackInterval = Clamp(lead("Storage/HandlePackInterval"), 0, 120);
    v.nTimePackInterval = Clamp(lead("Storage/TimePackInterval"), 0, 120);
    v.bIsCover = flag("Storage/isCover");
    v.nAlarmLogSaveTime = Clamp(lead("Logs/AlarmLogSaveTime"), 0, 99);
    v.nSystemLogSaveTime = Clamp(lead("Logs/SystemLogSaveTime"), 0, 99);

    // Folders and sound files are used as they stand later on: only absolute local paths
    // without control characters are taken.
    std::vector<const QString*> paths = {&v.strPicturePath, &v.strHandleRecordPath,
                                         &v.strRemoteRecordPath, &v.strBackupRecordPath};
    for (int n : kSoundWriteOrder)
        paths.push_back(&v.strSound[n]);
    for (const QString* p : paths) {
        // A single unusable path rejects the backup as a whole, so the dialog never gets a partly
        // restored set. Sounds skipped by the order table are not checked.
        if (!IsUsablePath(*p))
            return BackupReadResult::Damaged;
    }

    out = v;
    return BackupReadResult::Ok;
}

} // namespace SystemConfigRules
