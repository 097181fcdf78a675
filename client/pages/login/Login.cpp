#include "pages/login/Login.h"

#include <QSettings>

#include <cstdio>
#include <cstring>

#include "core/AppContext.h"
#include "core/PasswordCipher.h"
#include "store/ConfigStore.h"
#include "store/RightsXml.h"
#include "store/XMLUserInfo.h"

namespace {

// Deciphers a stored secret with its prefix; false when it does not decipher.
bool Decipher(const QString& stored, const QString& prefix, QByteArray* plain)
{
    if (stored.isEmpty())
        return false;
    char buf[256];
    std::memset(buf, 0, sizeof buf);
    const QByteArray s = stored.toUtf8();
    const QByteArray p = prefix.toUtf8();
    const bool ok = DecryptPassword(s.constData(), buf, p.constData());
    if (ok)
        *plain = QByteArray(buf);
    volatile char* wipe = buf;
    for (size_t i = 0; i < sizeof buf; ++i)
        wipe[i] = 0;
    return ok;
}

}  // namespace

CLogin::CLogin(QWidget* parent)
    : QDialog(parent)
{
}

CLogin::~CLogin() = default;

bool CLogin::TrySilentLogin()
{
    CAppContext* ctx = CAppContext::GetInstance();
    QSettings ini(ctx->m_Settings.ConfigFilePath(), QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    if (ini.value(QStringLiteral("Login/AutoLogin")).toString() != QLatin1String("true"))
        return false;
    const QString user = ini.value(QStringLiteral("Login/User")).toString();
    if (user.isEmpty() || !XMLUserInfo::UserExists(user))
        return false;
    QByteArray remembered;
    QByteArray stored;
    if (!Decipher(ini.value(QStringLiteral("Login/PW")).toString(), user, &remembered) ||
        !Decipher(XMLUserInfo::GetUserPwd(user), user, &stored) || remembered != stored) {
        remembered.fill(0);
        stored.fill(0);
        return false;
    }
    remembered.fill(0);
    stored.fill(0);
    CUserRights& rights = ctx->m_Rights;
    rights.m_strUserName = user;
    rights.m_nMenuRight = static_cast<quint64>(
        static_cast<unsigned>(rightsxml::DecipherMask(XMLUserInfo::GetUserRight(user), user)));
    rights.m_ChannelRights.clear();
    if (user == QLatin1String("admin"))
        rights.m_ChannelRights.insert(QStringLiteral("admin"), QStringLiteral("admin"));
    else
        rights.m_ChannelRights = XMLUserInfo::GetUserChannelRights(user);
    rights.BuildDeviceRightMap();
    CConfigStore* store = CConfigStore::GetInstance();
    store->SetCurrentUser(user);
    store->LoadAll();
    return true;
}

int CLogin::exec()
{
    if (TrySilentLogin()) {
        setResult(QDialog::Accepted);
        return QDialog::Accepted;
    }
    std::fprintf(stderr, "Login is not available in this build.\n");
    setResult(QDialog::Rejected);
    return QDialog::Rejected;
}
