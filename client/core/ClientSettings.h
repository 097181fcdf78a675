#pragma once
// The settings model of Config.ini (folder "../Organization" beside the program folder) and
// the folders the client derives at start. Every value is stored as text; booleans are
// exactly "true"/"false". Secrets are kept enciphered in the file and plain in memory only.

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class QSettings;
namespace configini {
struct CleanText;
}

class CClientSettings
{
public:
    static constexpr int kAlarmSoundCount = 19;

    CClientSettings();

    // Organization, skin and style-sheet folders and the store file paths, from the program
    // folder and style/style. Creates the Organization folder when it is missing.
    void InitFolders(const QString& strAppDir);
    // Login/DefaultPath as stored ("true" only).
    bool ReadDefaultPathFlag();
    void ApplyFirstStartDefaults();
    void LoadClientSettings();
    // Writes every model key back into Config.ini (secrets enciphered); false on a write error.
    bool SaveClientSettings();
    // Hands Cipher/Key (hexadecimal) to the password cipher before anything is deciphered.
    void ApplyCipherKeySetting();

    // One key ("Group/Key") of Config.ini as the client sees it: secrets deciphered.
    QString ReadConfigText(const QString& strKey) const;
    // Writes one key; a secret is enciphered, and is not written at all when that fails.
    bool WriteConfigText(const QString& strKey, const QString& strValue);
    // A value a write would not store: its key, and whether it held a line break (otherwise a
    // secret that could not be enciphered). Empty key: none was refused.
    struct Refusal
    {
        QString strKey;
        bool bLineBreak = false;
    };
    // Writes the keys in one write of the file: all of them or, when one fails, none (pWhy
    // tells why; pRefusal names the value that was refused, if one was).
    bool WriteConfigTexts(const std::vector<std::pair<QString, QString>>& entries, QString* pWhy = nullptr,
                          Refusal* pRefusal = nullptr);
    // Any other change of Config.ini: edit changes the settings object it is given and returns
    // false to write nothing. The file is written whole, after keeping aside a hand-edited
    // file whose unreadable lines the write drops.
    bool EditConfig(const std::function<bool(QSettings&)>& edit, QString* pWhy = nullptr,
                    Refusal* pRefusal = nullptr);
    // Makes each key read through a settings reader without a text codec (as the backup program
    // reads the file) as the client reads it: a line typed by hand that reads otherwise there (an
    // unquoted comma, a backslash, a non-ASCII character) is written in the settings writer's
    // form with the text the client reads; every other line keeps its form. False when a key
    // still reads otherwise (the file could not be written): pKey and pText name it and the text
    // the client reads.
    bool ReadAlikeWithoutCodec(const QStringList& keys, QString* pKey = nullptr, QString* pText = nullptr);
    static bool IsSecretKey(const QString& strKey);
    // Sound table key of an alarm kind ("" for kinds without one).
    static QString AlarmSoundKey(int nIndex);
    static QString AlarmSoundDefaultFile(int nIndex);
    // Leading-digit conversion used for several integer keys ("2048MB" gives 2048).
    static int LeadingInt(const QString& strText);

    QString ConfigFilePath() const { return m_strOrgPath + QStringLiteral("/Config.ini"); }

    // Folders and files.
    QString m_strAppDir;
    QString m_strOrgPath;       // absolute Organization folder, empty when it cannot exist
    int m_nStyle = 0;
    QString m_strSkinName;
    QString m_strSkinPath;      // absolute skin folder, empty when it does not exist
    QString m_strQssPath;       // style-sheet folder of the skin
    QString m_strUserInfoFile;
    QString m_strRoleInfoFile;
    QString m_strViewInfoFile;
    QString m_strSoundPath;     // set by the first-start defaults
    bool m_bDefaultPath = false;

    // Login
    bool m_bAutoLogin = false;
    // Basic
    int m_nScale = 0;
    int m_nInit = 0;
    int m_nReplayTime = 0;
    bool m_bAutoPower = false;
    bool m_bStartRecordPlan = false;
    bool m_bRecoverPreview = false;
    bool m_bDisableLtCloud = false;
    bool m_bDisableHsCloud = false;
    // Alarm
    bool m_bPopDialog = false;
    bool m_bPopEmap = false;
    bool m_bAcceptAll = false;
    bool m_bEventDialog = false;
    QString m_strAlarmSound[kAlarmSoundCount];
    // Device
    bool m_bAutoFill = false;
    QString m_strDevPort;
    QString m_strDevUserName;
    QString m_strDevPassword;
    QString m_strIpcPassword;
    // System
    bool m_bMaxType = false;
    QString m_strLanguage;
    bool m_bIsCheck = false;
    int m_nCheckDate = 0;
    QString m_strCheckTime;
    // Storage
    QString m_strPicturePath;
    QString m_strHandleRecordPath;
    QString m_strRemoteRecordPath;
    QString m_strBackupRecordPath;
    int m_nPicture = 0;
    int m_nRecord = 0;
    int m_nMiniLimitSpace = 0;
    int m_nHandlePackInterval = 0;
    int m_nTimePackInterval = 0;
    bool m_bIsCover = false;
    // Logs
    int m_nAlarmLogSaveTime = 0;
    int m_nSystemLogSaveTime = 0;
    // vveye (P2P service)
    QString m_strVveyeServerIP;
    int m_nVveyeServerPort = 0;
    QString m_strVveyeLoginName;
    QString m_strVveyeLoginPwd;
    int m_nVveyeType = 0;
    // P2P
    int m_nP2P = 0;
    // About
    QString m_strAboutName;
    QString m_strAboutVersion;
    QString m_strAboutRealseData;
    QString m_strAboutEmail;
    QString m_strAboutHome;
    QString m_strAboutContact;

private:
    QString SecretPrefix(const QString& strKey, QSettings& ini) const;
    QString ReadText(QSettings& ini, const QString& strKey) const;
    bool WriteText(QSettings& ini, const QString& strKey, const QString& strValue);
    void CheckReadable(const configini::CleanText& text);

    bool m_bCorruptReported = false;
    Refusal m_refusal;   // the last value WriteText refused
};
