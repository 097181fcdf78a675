/*
 * Maps Config.ini to the settings members and back, and derives the program's folders from the
 * program path. Reads and writes go through a configini::Access: values are changed in its
 * settings object and reach the file with Commit, so leaving without a commit drops the changes.
 * ReadText and WriteText are the shared gate for values; they decipher and encipher the secret
 * keys and refuse line breaks. InitFolders has to run first, then ApplyCipherKeySetting, before
 * any secret is read. The single-key calls work on the file alone and leave the members as they
 * are.
 */
#include "core/ClientSettings.h"

#include "core/ConfigIniFile.h"
#include "core/SettingsCipher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <cstdio>
#include <limits>

namespace {

// The key stands without its "Alarm/" group, and the file name starts with a slash because it is
// appended to a sound folder that has no trailing one.
struct SoundKey
{
    const char* pszKey;
    const char* pszFile;
};

// Index = alarm kind. Kind 9 has no key; Alarm_Sys is set to empty text.
const SoundKey kSoundKeys[CClientSettings::kAlarmSoundCount] = {
    {"Alarm_Alarm", "/alarm sensor.wav"},
    {"Alarm_Motion", "/motion detect.wav"},
    {"Alarm_Shelter", "/video shelter.wav"},
    {"Alarm_Lost", "/video lost.wav"},
    {"Alarm_DiskFul", "/diskfull.wav"},
    {"Alarm_DiskError", "/disk error.wav"},
    {"Alarm_SoundDetect", "/sound.wav"},
    {"Alarm_Disconnect", "/disconnect.wav"},
    {"Alarm_Analyze", "/analyze.wav"},
    {"", ""},
    {"Alarm_Sys", ""},
    {"Alarm_VideoFace", "/face.wav"},
    {"Alarm_VideoHuman", "/human.wav"},
    {"Alarm_VideoCar", "/car.wav"},
    {"Alarm_FlameDetect", "/flame.wav"},
    {"Alarm_EbikeDetect", "/ebike.wav"},
    {"Alarm_HelmetDetect", "/helmet.wav"},
    {"Alarm_LoiterDetect", "/loiter.wav"},
    {"Alarm_LicenseDetect", "/license.wav"},
};

// A key listed here is enciphered by WriteText, deciphered by ReadText and masked in kept copies
// of the file. The spelling matters: IsSecretKey compares it exactly, and most of these names also
// serve as the cipher prefix.
const char* const kSecretKeys[] = {
    "Login/PW",
    "Device/PassWord",
    "Device/IPCPassword",
    "vveye/LoginPwd",
    "AliP2P/StrRememberPass",
    "DanaP2P/StrRememberPass",
    "Device/CloudPassword",
};

// Gives an empty text for a folder that does not exist, which callers use to keep the previous
// path. The result has no ".." and no trailing slash: /opt/app/bin/../Organization/ becomes
// /opt/app/Organization, so names are appended with a leading slash.
QString AbsoluteIfExists(const QString& strPath)
{
    if (!QFileInfo(strPath).isDir())
        return QString();
    return QDir::cleanPath(QDir(strPath).absolutePath());
}

// The readers compare with exactly "true", so any other spelling, such as "True" or "1", is read
// back as false.
QString BoolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// Reading and writing must arrive at the same prefix, or a stored value can no longer be
// deciphered. For Login/PW the prefix is the current Login/User, so changing the user means
// enciphering the password again; WriteConfigTexts does this.
QString SecretPrefixIn(const QString& strKey, QSettings& ini)
{
    // The remembered login password is salted with the user name as the login dialog
    // keeps it; the other secrets with their own key name.
    if (strKey == QLatin1String("Login/PW"))
        return ini.value(QStringLiteral("Login/User")).toString();
    return strKey;
}

// The secret key a line of the file names ("[Device]" + "PassWord=..."), also in a comment
// ("#PassWord=..."); empty for any other line.
QString SecretKeyOfLine(const QByteArray& section, const QByteArray& line)
{
    // A line without "=", or one that starts with it, has no key name.
    const int eq = line.indexOf('=');
    if (eq <= 0)
        return QString();
    QByteArray name = line.left(eq).trimmed();
    // Strips repeated and mixed comment marks too: "; #PassWord" becomes "PassWord".
    while (!name.isEmpty() && (name.front() == '#' || name.front() == ';' || name.front() == ' ' || name.front() == '\t'))
        name.remove(0, 1);
    // QSettings addresses the keys of [General] without a group, so these names stay bare, while
    // PassWord under [Device] becomes "Device/PassWord".
    const QString full = section.isEmpty() || section == "General"
                             ? QString::fromUtf8(name)
                             : QString::fromUtf8(section) + QLatin1Char('/') + QString::fromUtf8(name);
    // Case is ignored here, so a hand-typed "password=" is caught as well. The table's spelling is
    // returned, not the line's, because it becomes the cipher prefix and must equal the one a save
    // uses.
    for (const char* psz : kSecretKeys) {
        if (full.compare(QLatin1String(psz), Qt::CaseInsensitive) == 0)
            return QLatin1String(psz);
    }
    return QString();
}

// A section header as a hand-edited file may write it: "[ name ]", anything after the "]".
bool LenientSectionHeader(const QByteArray& t, QByteArray* name)
{
    // For "[ Device ] x" the bracket closes at index 9, so the 8 characters between the brackets
    // are taken and trimmed to "Device". When the line is no header, name is left untouched.
    if (!(t.startsWith('[') && t.contains(']')))
        return false;
    *name = t.mid(1, t.indexOf(']') - 1).trimmed();
    return true;
}

// A copy of the file kept aside holds every secret in the stored form the file uses (a value
// typed in the clear is enciphered as a save would), or nothing where it cannot be enciphered.
QByteArray KeptCopyWithoutClearSecrets(const QByteArray& bytes, QSettings& ini)
{
    QByteArray out;
    out.reserve(bytes.size());
    // Headers and lines that name no secret are copied byte for byte, comments and line ends
    // included; just the value part of a secret line is replaced.
    configini::ForEachLine(bytes, &LenientSectionHeader,
                           [&](const QByteArray& section, const QByteArray& line, bool isHeader) {
        if (isHeader) {
            out += line;
            return;
        }
        const QString strKey = SecretKeyOfLine(section, line);
        if (strKey.isEmpty()) {
            out += line;
            return;
        }
        // Finds where the line end starts, so that it can be put back unchanged.
        // "PassWord=abc\r\n" has 14 bytes, body becomes 12 and the "=" is at 8, which leaves the 3
        // bytes "abc" as the value.
        int body = line.size();
        while (body > 0 && (line.at(body - 1) == '\n' || line.at(body - 1) == '\r'))
            --body;
        const int eq = line.indexOf('=');
        const QString strValue = QString::fromUtf8(line.mid(eq + 1, body - eq - 1).trimmed());
        const QString strPrefix = SecretPrefixIn(strKey, ini);
        QString strPlain;
        QString strStored;
        // Whether a value is already enciphered is decided by trying to decipher it. An empty
        // value stays empty, and one that can be neither deciphered nor enciphered is blanked, so
        // the clear text does not reach the copy.
        if (strValue.isEmpty() || SettingsCipher::Decipher(strValue, strPrefix, strPlain))
            strStored = strValue;   // already the stored form
        else if (!SettingsCipher::Encipher(strValue, strPrefix, strStored))
            strStored.clear();
        // Keeps everything up to the "=", so comment marks and the key's own spelling survive.
        out += line.left(eq + 1);
        out += strStored.toUtf8();
        out += line.mid(body);
    });
    return out;
}

} // namespace

CClientSettings::CClientSettings()
{
    // Registered on construction, before InitFolders opens the file for the first time, so the
    // filter is in place for each copy that is kept.
    configini::SetKeptCopyFilter(&KeptCopyWithoutClearSecrets);
}

QString CClientSettings::AlarmSoundKey(int nIndex)
{
    // An empty result means "no key" both for an index out of range and for kind 9; the loops over
    // the kinds skip on it.
    if (nIndex < 0 || nIndex >= kAlarmSoundCount)
        return QString();
    return QString::fromLatin1(kSoundKeys[nIndex].pszKey);
}

QString CClientSettings::AlarmSoundDefaultFile(int nIndex)
{
    // Empty for kind 9 and also for Alarm_Sys, which does have a key. Test AlarmSoundKey to tell
    // whether a kind is stored.
    if (nIndex < 0 || nIndex >= kAlarmSoundCount)
        return QString();
    return QString::fromLatin1(kSoundKeys[nIndex].pszFile);
}

bool CClientSettings::IsSecretKey(const QString& strKey)
{
    // Exact comparison: a caller that passes another letter case would have its value stored in
    // the clear.
    for (const char* psz : kSecretKeys) {
        if (strKey == QLatin1String(psz))
            return true;
    }
    return false;
}

// Differs from QString::toInt, which gives 0 as soon as other characters follow: "30 days" gives
// 30 here and "-5x" gives -5. Numbers beyond the int range are clamped.
int CClientSettings::LeadingInt(const QString& strText)
{
    // An optional sign and the decimal digits at the start; no digits give 0.
    int i = 0;
    bool bNegative = false;
    if (i < strText.size() && (strText[i] == QLatin1Char('-') || strText[i] == QLatin1Char('+'))) {
        bNegative = strText[i] == QLatin1Char('-');
        ++i;
    }
    qint64 nValue = 0;
    for (; i < strText.size() && strText[i] >= QLatin1Char('0') && strText[i] <= QLatin1Char('9'); ++i) {
        nValue = nValue * 10 + (strText[i].unicode() - '0');
        // Holding the value at 2147483648 keeps the next step at 21474836489 or less, so the
        // 64-bit value cannot overflow however many digits follow. It is one above the int maximum
        // so that "-2147483648" still comes out exactly.
        if (nValue > std::numeric_limits<int>::max())
            nValue = qint64(std::numeric_limits<int>::max()) + 1;  // clamp below
    }
    if (bNegative)
        nValue = -nValue;
    if (nValue > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (nValue < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(nValue);
}

void CClientSettings::InitFolders(const QString& strAppDir)
{
    m_strAppDir = strAppDir;

    // The Organization folder holds every store; make it on first start so that settings
    // written later land beside the program and not at the file system root.
    const QString strOrg = strAppDir + QStringLiteral("/../Organization/");
    if (!strAppDir.isEmpty() && !QFileInfo(strOrg).isDir())
        QDir().mkpath(strOrg);
    // If the folder could not be created, m_strOrgPath keeps the value it had.
    const QString strOrgAbs = AbsoluteIfExists(strOrg);
    if (!strOrgAbs.isEmpty())
        m_strOrgPath = strOrgAbs;

    if (!m_strOrgPath.isEmpty())
        configini::TidyLeftovers(ConfigFilePath());
    configini::Access config(ConfigFilePath());
    // A missing or non-numeric style gives 0, which selects the default skin.
    m_nStyle = ReadText(config.Ini(), QStringLiteral("style/style")).toInt();
    CheckReadable(config.Text());
    if (m_nStyle == 1)
        m_strSkinName = QStringLiteral("ResourcesBlank");
    else if (m_nStyle == 2)
        m_strSkinName = QStringLiteral("ResourcesWhite");
    else
        m_strSkinName.clear();

    // With an empty skin name this is the folder above the program's: from /opt/app/bin, style 1
    // gives /opt/app/ResourcesBlank and the default gives /opt/app.
    const QString strSkin = strAppDir + QStringLiteral("/../") + m_strSkinName + QLatin1Char('/');
    const QString strSkinAbs = AbsoluteIfExists(strSkin);
    if (!strSkinAbs.isEmpty())
        m_strSkinPath = strSkinAbs;
    // Unlike the skin path, this one is set whether or not the folder exists.
    m_strQssPath = QDir::cleanPath(strAppDir + QStringLiteral("/../") + m_strSkinName
                                   + QStringLiteral("/Qss/"));

    // Built from m_strOrgPath, so they must stay below the step that sets it. CAppContext passes
    // them to the user, role and view stores right after this call.
    m_strUserInfoFile = m_strOrgPath + QStringLiteral("/userinfo.xml");
    m_strRoleInfoFile = m_strOrgPath + QStringLiteral("/roleinfo.xml");
    m_strViewInfoFile = m_strOrgPath + QStringLiteral("/viewinfo.xml");
}

bool CClientSettings::ReadDefaultPathFlag()
{
    configini::Access config(ConfigFilePath());
    // The defaults count as pending when the file says exactly "true"; a missing key means there
    // is nothing to apply.
    m_bDefaultPath = ReadText(config.Ini(), QStringLiteral("Login/DefaultPath")) == QLatin1String("true");
    return m_bDefaultPath;
}

void CClientSettings::ApplyCipherKeySetting()
{
    configini::Access config(ConfigFilePath());
    // Cipher/Key is not among the secret keys, so ReadText returns it as written. It has to be,
    // since no secret can be read properly before this key is set.
    const QString strKey = ReadText(config.Ini(), QStringLiteral("Cipher/Key"));
    if (!SettingsCipher::SetKeyFromSetting(strKey))
        std::fprintf(stderr, "Config.ini: Cipher/Key is not usable; the built-in key stays.\n");
}

void CClientSettings::ApplyFirstStartDefaults()
{
    configini::Access config(ConfigFilePath());
    QSettings& ini = config.Ini();
    const QString strLanguage = ReadText(ini, QStringLiteral("System/Language"));
    QString strSoundDir;
    if (strLanguage == QLatin1String("Chinese"))
        strSoundDir = QStringLiteral("/../sound/zh_cn/");
    else if (strLanguage == QLatin1String("English"))
        strSoundDir = QStringLiteral("/../sound/en/");
    else
        strSoundDir = QStringLiteral("/../sound/else/");
    // Set before the check for a writable file, so the sound folder is known in this run even when
    // nothing can be saved. For English under /opt/app/bin it is /opt/app/sound/en, and the first
    // kind's file becomes /opt/app/sound/en/alarm sensor.wav.
    m_strSoundPath = AbsoluteIfExists(m_strAppDir + strSoundDir);
    if (!config.Writable()) {
        // Applied again at the next start, when the file can be written.
        std::fprintf(stderr, "Config.ini: the first-start defaults were not saved: no room for a working copy\n");
        return;
    }

    for (int i = 0; i < kAlarmSoundCount; ++i) {
        const QString strKey = AlarmSoundKey(i);
        // Skips kind 9. Kind 10, Alarm_Sys, passes and is written as an empty text.
        if (strKey.isEmpty())
            continue;
        const QString strFile = AlarmSoundDefaultFile(i);
        WriteText(ini, QStringLiteral("Alarm/") + strKey,
                  strFile.isEmpty() ? QString() : m_strSoundPath + strFile);
    }

    WriteText(ini, QStringLiteral("Storage/PicturePath"), m_strOrgPath + QStringLiteral("/Picture"));
    WriteText(ini, QStringLiteral("Storage/HandleRecordPath"), m_strOrgPath + QStringLiteral("/HandleRecord"));
    WriteText(ini, QStringLiteral("Storage/RemoteRecordPath"), m_strOrgPath + QStringLiteral("/RemoteRecord"));
    WriteText(ini, QStringLiteral("Storage/BackupRecordPath"), m_strOrgPath + QStringLiteral("/BackupRecordPath"));

    // Goes out in the same commit as the defaults. If the commit fails, the file still says "true"
    // and the next start applies them again.
    WriteText(ini, QStringLiteral("Login/DefaultPath"), QStringLiteral("false"));
    QString strWhy;
    if (!config.Commit(&strWhy))
        std::fprintf(stderr, "Config.ini: the first-start defaults were not saved: %s\n", qPrintable(strWhy));
    // Concerns this run's member alone; the next start decides by what the file says.
    m_bDefaultPath = false;
}

void CClientSettings::LoadClientSettings()
{
    // One access serves all the reads below, so the whole model comes from the same opening of the
    // file.
    configini::Access config(ConfigFilePath());
    QSettings& ini = config.Ini();
    // Goes through ReadText, so secrets arrive deciphered and texts with commas arrive whole. A
    // missing key gives an empty text, and with it false or 0 in the helpers below.
    auto text = [&](const char* pszKey) { return ReadText(ini, QLatin1String(pszKey)); };
    auto flag = [&](const char* pszKey) { return text(pszKey) == QLatin1String("true"); };
    auto dec = [&](const char* pszKey) { return text(pszKey).toInt(); };
    // Takes leading digits where dec wants a pure number: "30 days" is 30 here and 0 with dec.
    // Keep each key with its helper, or hand-edited files will read differently.
    auto lead = [&](const char* pszKey) { return LeadingInt(text(pszKey)); };

    m_bAutoLogin = flag("Login/AutoLogin");

    m_nInit = dec("Basic/Init");
    m_nScale = dec("Basic/Scale");
    m_bAutoPower = flag("Basic/AutoPower");
    m_bStartRecordPlan = flag("Basic/StartRecordPlan");
    m_bRecoverPreview = flag("Basic/RecoverPreview");
    m_nReplayTime = dec("Basic/ReplayTime");
    m_bDisableLtCloud = flag("Basic/Disableltcloud");
    m_bDisableHsCloud = flag("Basic/Disablehscloud");

    m_bPopDialog = flag("Alarm/PopDialog");
    m_bPopEmap = flag("Alarm/PopEmap");
    m_bAcceptAll = flag("Alarm/AcceptAll");
    m_bEventDialog = flag("Alarm/EventDialog");
    for (int i = 0; i < kAlarmSoundCount; ++i) {
        // The array index stays the alarm kind, as CAppContext::GetAlarmSound expects; kind 9 is
        // kept as an empty entry.
        const QString strKey = AlarmSoundKey(i);
        m_strAlarmSound[i] = strKey.isEmpty() ? QString()
                                              : ReadText(ini, QStringLiteral("Alarm/") + strKey);
    }

    m_bAutoFill = flag("Device/AutoFill");
    m_strDevPort = text("Device/Port");
    m_strDevUserName = text("Device/UserName");
    m_strDevPassword = text("Device/PassWord");
    m_strIpcPassword = text("Device/IPCPassword");

    m_bMaxType = flag("System/Maxtype");
    m_strLanguage = text("System/Language");
    m_bIsCheck = flag("System/isCheck");
    m_nCheckDate = lead("System/CheckDate");
    m_strCheckTime = text("System/CheckTime");

    m_strPicturePath = text("Storage/PicturePath");
    m_strHandleRecordPath = text("Storage/HandleRecordPath");
    m_strRemoteRecordPath = text("Storage/RemoteRecordPath");
    m_strBackupRecordPath = text("Storage/BackupRecordPath");
    m_nPicture = dec("Storage/Picture");
    m_nRecord = dec("Storage/Record");
    m_nMiniLimitSpace = lead("Storage/MiniLimitSpace");
    m_nHandlePackInterval = lead("Storage/HandlePackInterval");
    m_nTimePackInterval = lead("Storage/TimePackInterval");
    m_bIsCover = flag("Storage/isCover");

    m_nAlarmLogSaveTime = lead("Logs/AlarmLogSaveTime");
    m_nSystemLogSaveTime = lead("Logs/SystemLogSaveTime");

    m_strVveyeServerIP = text("vveye/ServerIP");
    m_nVveyeServerPort = lead("vveye/ServerPort");
    m_strVveyeLoginName = text("vveye/LoginName");
    m_strVveyeLoginPwd = text("vveye/LoginPwd");
    m_nVveyeType = lead("vveye/type");

    m_nP2P = ini.value(QStringLiteral("P2P/p2p")).toInt();

    // The About texts are read but not written by SaveClientSettings, so they change by editing
    // the file. The same goes for style/style and Cipher/Key.
    m_strAboutName = text("About/Name");
    m_strAboutVersion = text("About/Version");
    m_strAboutRealseData = text("About/RealseData");
    m_strAboutEmail = text("About/Email");
    m_strAboutHome = text("About/Home");
    m_strAboutContact = text("About/Contact");

    CheckReadable(config.Text());
}

bool CClientSettings::SaveClientSettings()
{
    configini::Access config(ConfigFilePath());
    // Checked before anything is set; without a working copy the file stays as it was.
    if (!config.Writable())
        return false;
    QSettings& ini = config.Ini();
    bool bOk = true;
    auto put = [&](const char* pszKey, const QString& strValue) {
        // WriteText stands on the left of && so that it still runs after an earlier failure.
        // Swapped round, the first refused value would keep all later keys from being saved.
        bOk = WriteText(ini, QLatin1String(pszKey), strValue) && bOk;
    };
    auto num = [](int n) { return QString::number(n); };

    put("Login/AutoLogin", BoolText(m_bAutoLogin));

    put("Basic/Init", num(m_nInit));
    put("Basic/Scale", num(m_nScale));
    put("Basic/AutoPower", BoolText(m_bAutoPower));
    put("Basic/StartRecordPlan", BoolText(m_bStartRecordPlan));
    put("Basic/RecoverPreview", BoolText(m_bRecoverPreview));
    put("Basic/ReplayTime", num(m_nReplayTime));
    put("Basic/Disableltcloud", BoolText(m_bDisableLtCloud));
    put("Basic/Disablehscloud", BoolText(m_bDisableHsCloud));

    put("Alarm/PopDialog", BoolText(m_bPopDialog));
    put("Alarm/PopEmap", BoolText(m_bPopEmap));
    put("Alarm/AcceptAll", BoolText(m_bAcceptAll));
    put("Alarm/EventDialog", BoolText(m_bEventDialog));
    for (int i = 0; i < kAlarmSoundCount; ++i) {
        const QString strKey = AlarmSoundKey(i);
        // Repeats the order used in put: write first, then combine the result.
        if (!strKey.isEmpty())
            bOk = WriteText(ini, QStringLiteral("Alarm/") + strKey, m_strAlarmSound[i]) && bOk;
    }

    put("Device/AutoFill", BoolText(m_bAutoFill));
    put("Device/Port", m_strDevPort);
    put("Device/UserName", m_strDevUserName);
    // Passed in the clear; WriteText enciphers it, as it does the other secret keys. Login/User
    // and Login/PW are not part of this save and go through WriteConfigTexts.
    put("Device/PassWord", m_strDevPassword);
    put("Device/IPCPassword", m_strIpcPassword);

    put("System/Maxtype", BoolText(m_bMaxType));
    put("System/Language", m_strLanguage);
    put("System/isCheck", BoolText(m_bIsCheck));
    put("System/CheckDate", num(m_nCheckDate));
    put("System/CheckTime", m_strCheckTime);

    put("Storage/PicturePath", m_strPicturePath);
    put("Storage/HandleRecordPath", m_strHandleRecordPath);
    put("Storage/RemoteRecordPath", m_strRemoteRecordPath);
    put("Storage/BackupRecordPath", m_strBackupRecordPath);
    put("Storage/Picture", num(m_nPicture));
    put("Storage/Record", num(m_nRecord));
    put("Storage/MiniLimitSpace", num(m_nMiniLimitSpace));
    put("Storage/HandlePackInterval", num(m_nHandlePackInterval));
    put("Storage/TimePackInterval", num(m_nTimePackInterval));
    put("Storage/isCover", BoolText(m_bIsCover));

    put("Logs/AlarmLogSaveTime", num(m_nAlarmLogSaveTime));
    put("Logs/SystemLogSaveTime", num(m_nSystemLogSaveTime));

    put("vveye/ServerIP", m_strVveyeServerIP);
    put("vveye/ServerPort", num(m_nVveyeServerPort));
    put("vveye/LoginName", m_strVveyeLoginName);
    put("vveye/LoginPwd", m_strVveyeLoginPwd);
    put("vveye/type", num(m_nVveyeType));

    put("P2P/p2p", num(m_nP2P));

    // A secret that cannot be enciphered stays out; the other keys are written.
    QString strWhy;
    if (!config.Commit(&strWhy)) {
        std::fprintf(stderr, "Config.ini: %s\n", qPrintable(strWhy));
        return false;
    }
    // False here means that the file was written but at least one value was refused and keeps its
    // former text.
    return bOk;
}

QString CClientSettings::ReadConfigText(const QString& strKey) const
{
    configini::Access config(ConfigFilePath());
    // Reads from the file, not from the members, so it also sees what WriteConfigTexts has stored
    // since the model was loaded.
    return ReadText(config.Ini(), strKey);
}

bool CClientSettings::WriteConfigText(const QString& strKey, const QString& strValue)
{
    return WriteConfigTexts({{strKey, strValue}});
}

bool CClientSettings::WriteConfigTexts(const std::vector<std::pair<QString, QString>>& entries, QString* pWhy,
                                       Refusal* pRefusal)
{
    // All entries go into one edit: the first refused value ends it and none of them reaches the
    // file. The members are not updated, so after changing a key that the model also holds, call
    // LoadClientSettings, or the next SaveClientSettings puts the older value back.
    return EditConfig(
        [&](QSettings& ini) {
            for (const auto& entry : entries) {
                const QString& strKey = entry.first;
                // The order matters. The password is read while the old user name is still in
                // place, then the name is changed, then the password is enciphered under the new
                // one. After the name has changed, the old stored form could no longer be
                // deciphered.
                if (strKey == QLatin1String("Login/User")) {
                    // The remembered password is enciphered under the user name: carry it over.
                    const QString strPw = ReadText(ini, QStringLiteral("Login/PW"));
                    if (!WriteText(ini, strKey, entry.second))
                        return false;
                    // Looks at the stored text; when no password is remembered there is nothing to
                    // carry over.
                    if (!ini.value(QStringLiteral("Login/PW")).toString().isEmpty()
                        && !WriteText(ini, QStringLiteral("Login/PW"), strPw))
                        return false;
                } else if (!WriteText(ini, strKey, entry.second)) {
                    return false;
                }
            }
            return true;
        },
        pWhy, pRefusal);
}

bool CClientSettings::EditConfig(const std::function<bool(QSettings&)>& edit, QString* pWhy, Refusal* pRefusal)
{
    configini::Access config(ConfigFilePath());
    QString strWhy;
    bool bOk = false;
    // WriteText leaves the key it refused in this member, and SaveClientSettings may have done so
    // earlier. Without the reset, a failure could be blamed on an old key.
    m_refusal = Refusal();
    if (!config.Writable()) {
        strWhy = QStringLiteral("%1 was not written: no room for a working copy").arg(ConfigFilePath());
    } else if (!edit(config.Ini())) {
        // An empty key means that the edit function returned false without WriteText having
        // refused a value.
        if (m_refusal.strKey.isEmpty())
            strWhy = QStringLiteral("%1 was not written: a value could not be stored").arg(ConfigFilePath());
        else if (m_refusal.bLineBreak)
            strWhy = QStringLiteral("%1 was not written: the value of %2 holds a line break, which a value cannot hold")
                         .arg(ConfigFilePath(), m_refusal.strKey);
        else
            strWhy = QStringLiteral("%1 was not written: the value of %2 could not be enciphered")
                         .arg(ConfigFilePath(), m_refusal.strKey);
    } else {
        // The one place where the edit reaches the file; Commit fills in the reason when it fails.
        bOk = config.Commit(&strWhy);
    }
    // A failed commit leaves the key empty here unless the edit carried on after a refusal, so
    // callers need pWhy for the reason.
    if (pRefusal)
        *pRefusal = bOk ? Refusal() : m_refusal;
    // Nothing is written when one value fails: the working copy goes with its changes.
    if (!bOk)
        std::fprintf(stderr, "Config.ini: %s\n", qPrintable(strWhy));
    if (pWhy)
        *pWhy = bOk ? QString() : strWhy;
    return bOk;
}

// Checks that each key reads the same through the settings object and without its codec. Keys that
// differ are rewritten and committed, then checked again on a fresh access. Returns false with the
// first key that still differs, and its text; an empty list gives true.
bool CClientSettings::ReadAlikeWithoutCodec(const QStringList& keys, QString* pKey, QString* pText)
{
    // Alike: one text for both, or no value for either. The settings object reads the working
    // copy, where every value is in the writer's form; without a copy it reads the file, and a
    // list there is no text the program could take either.
    auto alike = [](configini::Access& config, const QString& strKey) {
        const QVariant mine = config.Ini().value(strKey);
        const QVariant plain = config.ValueWithoutCodec(strKey);
        if (!mine.isValid() || !plain.isValid())
            return !mine.isValid() && !plain.isValid();
        // Both values have to be single strings. A value that the reader splits at a comma is a
        // list and so counts as different.
        return mine.type() == QVariant::String && plain.type() == QVariant::String && mine == plain;
    };
    QStringList differ;
    {
        // The block ends the first access before the second one opens, so the second check sees
        // what is really in the file.
        configini::Access config(ConfigFilePath());
        for (const QString& strKey : keys) {
            if (!alike(config, strKey)) {
                config.Rewrite(strKey);
                differ << strKey;
            }
        }
        QString strWhy;
        // A file in which nothing differs is not written again. A failed commit is only reported
        // here; the second check then decides the result.
        if (!differ.isEmpty() && !config.Commit(&strWhy))
            std::fprintf(stderr, "Config.ini: %s\n", qPrintable(strWhy));
    }
    configini::Access config(ConfigFilePath());
    for (const QString& strKey : qAsConst(differ)) {
        if (alike(config, strKey))
            continue;
        if (pKey)
            *pKey = strKey;
        // Read through ReadText, so the caller gets the text as the program would use it, with
        // commas joined and secrets deciphered.
        if (pText)
            *pText = ReadText(config.Ini(), strKey);
        return false;
    }
    return true;
}

QString CClientSettings::SecretPrefix(const QString& strKey, QSettings& ini) const
{
    return SecretPrefixIn(strKey, ini);
}

QString CClientSettings::ReadText(QSettings& ini, const QString& strKey) const
{
    // A line such as "Name=a,b" comes back as the list "a" and "b" and is joined to "a,b" again.
    const QVariant v = ini.value(strKey);
    // An unquoted comma makes the settings reader split the text; give it back whole.
    QString strValue = v.type() == QVariant::StringList ? v.toStringList().join(QLatin1Char(','))
                                                        : v.toString();
    // Empty secrets are stored as empty text, not enciphered, so they must not go to the cipher;
    // WriteText keeps the same rule.
    if (strValue.isEmpty() || !IsSecretKey(strKey))
        return strValue;
    QString strPlain;
    if (SettingsCipher::Decipher(strValue, SecretPrefix(strKey, ini), strPlain))
        return strPlain;
    // Not a stored form: a value typed into the file by hand. It is enciphered when saved.
    return strValue;
}

bool CClientSettings::WriteText(QSettings& ini, const QString& strKey, const QString& strValue)
{
    // Every value of the file is one line of text (a name, a folder, a port): a break in it was
    // pasted in by mistake, and the field that took it shows it as a blank. Refused, so that the
    // operator is told which field holds it.
    if (strValue.contains(QLatin1Char('\n')) || strValue.contains(QLatin1Char('\r'))) {
        std::fprintf(stderr, "Config.ini: %s was not saved (a value cannot hold a line break).\n",
                     qPrintable(strKey));
        // EditConfig turns this into its message; true stands for the line break and false,
        // further down, for a failed encipherment.
        m_refusal = {strKey, true};
        return false;
    }
    // An empty secret is stored as it is, so "no password" can be seen in the file without
    // deciphering.
    if (!IsSecretKey(strKey) || strValue.isEmpty()) {
        ini.setValue(strKey, strValue);
        return true;
    }
    QString strStored;
    // For Login/PW the prefix comes from the Login/User now in ini, so the name must be set before
    // the password. On failure the value already in ini is left alone.
    if (!SettingsCipher::Encipher(strValue, SecretPrefix(strKey, ini), strStored)) {
        std::fprintf(stderr, "Config.ini: %s was not saved (cannot be enciphered).\n",
                     qPrintable(strKey));
        m_refusal = {strKey, false};
        return false;
    }
    ini.setValue(strKey, strStored);
    return true;
}

void CClientSettings::CheckReadable(const configini::CleanText& text)
{
    // InitFolders and LoadClientSettings both call this at start; the flag limits the message to
    // one for this object.
    if (text.droppedLines == 0 || m_bCorruptReported)
        return;
    m_bCorruptReported = true;
    std::fprintf(stderr, "Config.ini has %d line(s) that cannot be read (comments, lines without \"=\"); they are "
                         "ignored. The next settings save keeps the file as it is now beside it (Config.ini.bad-...) "
                         "and writes it without them.\n", text.droppedLines);
}
