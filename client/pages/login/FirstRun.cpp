/*
 * Brings a new installation into its first usable state from the wizard's input.
 * RunFirstRunInitialization enciphers the secrets, creates the XML files with their first records,
 * writes Config.ini, and touches the running program's login state after the last write has
 * succeeded. A failed step returns through Fail and does not undo what earlier steps wrote. The
 * sound functions share one table: the index picks the key and file name, while the language picks
 * the folder and decides whether the table's file name is used.
 */
#include "pages/login/FirstRun.h"

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "pages/login/LoginSecrets.h"
#include "store/ConfigStore.h"
#include "store/XMLDeviceInfo.h"
#include "store/XMLRoleInfo.h"
#include "store/XMLUserInfo.h"
#include "store/XMLViewInfo.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr const char* kStoreFailedTextKey = "Login.The first-run settings could not be stored:";
// Sixteen set bits as decimal text; the automatic login puts the same value into m_nMenuRight as a
// number.
constexpr const char* kAllRights = "65535";

// The file name starts with a slash because the folder it is appended to comes without a trailing
// one.
struct SoundEntry
{
    const char* key;
    const char* file;   // for "Chinese" and "English"; every other language uses "/alarm sensor.wav"
};

// The position here is the index the functions below take. The count comes from the array size, so
// a new row is written to Config.ini without any other change.
const SoundEntry kSounds[] = {
    {"Alarm/Alarm_Motion", "/motion detect.wav"},
    {"Alarm/Alarm_Shelter", "/video shelter.wav"},
    {"Alarm/Alarm_Lost", "/video lost.wav"},
    {"Alarm/Alarm_Analyze", "/analyze.wav"},
    {"Alarm/Alarm_VideoFace", "/face.wav"},
    {"Alarm/Alarm_VideoHuman", "/human.wav"},
    {"Alarm/Alarm_VideoCar", "/car.wav"},
    {"Alarm/Alarm_SoundDetect", "/sound.wav"},
    {"Alarm/Alarm_FlameDetect", "/flame.wav"},
    {"Alarm/Alarm_EbikeDetect", "/ebike.wav"},
    {"Alarm/Alarm_HelmetDetect", "/helmet.wav"},
    {"Alarm/Alarm_LoiterDetect", "/loiter.wav"},
    {"Alarm/Alarm_LicenseDetect", "/license.wav"},
    {"Alarm/Alarm_Alarm", "/alarm sensor.wav"},
    {"Alarm/Alarm_DiskFul", "/diskfull.wav"},
    {"Alarm/Alarm_DiskError", "/disk error.wav"},
    {"Alarm/Alarm_Disconnect", "/disconnect.wav"},
};

// Returns false so that a failing step can report and leave in one statement; error may be null.
bool Fail(QString* error, const QString& what)
{
    if (error)
        *error = TranslateText(QString::fromLatin1(kStoreFailedTextKey)) + QLatin1Char(' ') + what;
    return false;
}

} // namespace

int FirstRunSoundKeyCount()
{
    return int(sizeof(kSounds) / sizeof(kSounds[0]));
}

QString FirstRunSoundKey(int nIndex)
{
    if (nIndex < 0 || nIndex >= FirstRunSoundKeyCount())
        return QString();
    return QString::fromLatin1(kSounds[nIndex].key);
}

// FirstRunSoundFolder tests for the same two languages on its own. A further language with its own
// recordings has to be added in both places; with the folder alone, its keys would still get
// "/alarm sensor.wav".
static bool NamedSoundLanguage(const QString& strLanguage)
{
    return strLanguage == QLatin1String("Chinese") || strLanguage == QLatin1String("English");
}

QString FirstRunSoundFile(int nIndex, const QString& strLanguage)
{
    if (nIndex < 0 || nIndex >= FirstRunSoundKeyCount())
        return QString();
    if (!NamedSoundLanguage(strLanguage))
        return QStringLiteral("/alarm sensor.wav");
    return QString::fromLatin1(kSounds[nIndex].file);
}

QString FirstRunSoundFolder(const QString& strAppDir, const QString& strLanguage)
{
    QString strSub = QStringLiteral("/../sound/else/");
    if (strLanguage == QLatin1String("Chinese"))
        strSub = QStringLiteral("/../sound/zh_cn/");
    else if (strLanguage == QLatin1String("English"))
        strSub = QStringLiteral("/../sound/en/");
    const QString strPath = strAppDir + strSub;
    if (!QFileInfo(strPath).isDir())
        return QString();
    // For the program folder /opt/client/bin and "English", /opt/client/bin/../sound/en/ becomes
    // /opt/client/sound/en.
    return QDir::cleanPath(QDir(strPath).absolutePath());
}

bool RunFirstRunInitialization(const FirstRunInput& input, QString* error)
{
    CAppContext* ctx = CAppContext::GetInstance();
    CClientSettings& settings = ctx->m_Settings;
    const QString admin = QString::fromLatin1(LoginSecrets::kAdminName);

    // The enciphered secrets first: nothing is replaced when one of them cannot be stored.
    const QString strRight = LoginSecrets::Encipher(QString::fromLatin1(kAllRights), admin);
    // The user name goes into the encipherment, as in CForgotpwd::butOK_click, which later
    // replaces this value. An empty result means failure.
    const QString strPwd = LoginSecrets::Encipher(input.password, admin);
    QString strAnswers[3];
    // CForgotpwd compares answers in this enciphered form, so both places must keep using the same
    // function.
    for (int i = 0; i < 3; ++i)
        strAnswers[i] = LoginSecrets::EncipherAnswer(input.answers[i]);
    if (strRight.isEmpty() || strPwd.isEmpty())
        return Fail(error, QStringLiteral("userinfo.xml"));
    for (const QString& s : strAnswers) {
        if (s.isEmpty())
            return Fail(error, QStringLiteral("Config.ini"));
    }

    RoleRecord role;
    role.name = admin;
    role.right = strRight;
    role.desc = QStringLiteral("admin role");
    // The record is added only if the file could be created; the user and view files follow the
    // same pattern.
    if (!XMLRoleInfo::CreateDefaultFile() || !XMLRoleInfo::AddRole(role))
        return Fail(error, QStringLiteral("roleinfo.xml"));

    UserRecord user;
    user.name = admin;
    user.pwd = strPwd;
    // The role number is a constant here and is not taken from AddRole.
    user.roleID = 1;
    user.right = strRight;
    user.desc = QStringLiteral("admin user");
    if (!XMLUserInfo::CreateDefaultFile() || !XMLUserInfo::AddUser(user))
        return Fail(error, QStringLiteral("userinfo.xml"));

    if (!XMLViewInfo::CreateDefaultFile() || !XMLViewInfo::AddGroup(TranslateText(QStringLiteral("ViewGroud"))))
        return Fail(error, QStringLiteral("viewinfo.xml"));

    // This call reports success as 0, unlike the bool functions above.
    if (XMLDeviceInfo::CreateDefaultFile(settings.m_strOrgPath) != 0)
        return Fail(error, QStringLiteral("data.xml"));

    // Config.ini, in the order of its keys; "Login/First" goes last of all.
    bool bOk = true;
    // After the first failed write the remaining calls do nothing, which also keeps Login/First
    // from being written. Keys written before the failure stay in the file.
    auto put = [&](const QString& key, const QString& value) {
        if (bOk)
            bOk = settings.WriteConfigText(key, value);
    };
    // The keys count from 1: index 0 is stored as Login/Question1, where CForgotpwd reads it.
    for (int i = 0; i < 3; ++i)
        put(QStringLiteral("Login/Question%1").arg(i + 1), input.questions[i]);
    for (int i = 0; i < 3; ++i)
        put(QStringLiteral("Login/Answer%1").arg(i + 1), strAnswers[i]);
    const QString& org = settings.m_strOrgPath;
    put(QStringLiteral("Storage/PicturePath"), org + QStringLiteral("/Picture"));
    put(QStringLiteral("Storage/HandleRecordPath"), org + QStringLiteral("/HandleRecord"));
    put(QStringLiteral("Storage/RemoteRecordPath"), org + QStringLiteral("/RemoteRecord"));
    put(QStringLiteral("Storage/BackupRecordPath"), org + QStringLiteral("/BackupRecordPath"));

    const QString strLanguage = settings.ReadConfigText(QStringLiteral("System/Language"));
    const QString strSoundDir = FirstRunSoundFolder(settings.m_strAppDir, strLanguage);
    for (int i = 0; i < FirstRunSoundKeyCount(); ++i)
        put(FirstRunSoundKey(i), strSoundDir + FirstRunSoundFile(i, strLanguage));

    if (input.autoLogin) {
        // The remembered password is enciphered under the user written just before it.
        put(QStringLiteral("Login/User"), admin);
        put(QStringLiteral("Login/PW"), input.password);
        put(QStringLiteral("Login/RemeberPW"), QStringLiteral("true"));
        put(QStringLiteral("Login/AutoLogin"), QStringLiteral("true"));
    }
    put(QStringLiteral("Login/First"), QStringLiteral("false"));
    if (!bOk)
        return Fail(error, QStringLiteral("Config.ini"));

    // The login state is not touched before this point, so a failed run leaves it as it was.
    ctx->LoadClientSettings();
    ctx->m_UiState.m_byLoginRequired = 0;
    if (input.autoLogin) {
        ctx->m_Rights.m_strUserName = admin;
        ctx->m_Rights.m_nMenuRight = 65535;
        ctx->m_Rights.m_ChannelRights.clear();
        // This pair is what CViewTreeWidget::HasChannelRight looks for first, so the administrator
        // needs no entry for single channels. It is in the map before BuildDeviceRightMap runs.
        ctx->m_Rights.m_ChannelRights.insert(admin, admin);
        ctx->m_Rights.BuildDeviceRightMap();
        settings.m_bAutoLogin = true;
        CConfigStore* store = CConfigStore::GetInstance();
        store->SetCurrentUser(admin);
        store->LoadAll();
    } else {
        ctx->m_UiState.m_byLoginRequired = 1;
    }
    return true;
}
