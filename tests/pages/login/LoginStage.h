#pragma once
// A small stage of its own for the login tests: a temporary tree with bin/, Organization/
// (Config.ini as the test writes it), the two skins and, when asked, the sound folders,
// with the application context, the user, role and view stores and the configuration store
// pointed at it. Also closes the message boxes the dialogs show, keeping their texts.

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "core/PasswordCipher.h"
#include "core/SettingsCipher.h"
#include "store/ConfigStore.h"
#include "store/XMLRoleInfo.h"
#include "store/XMLUserInfo.h"
#include "store/XMLViewInfo.h"
#include "widgets/Information.h"

#include "../core/QtTestApp.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include "TestPaths.h"

namespace LoginTest {

inline bool CopyTree(const QString& from, const QString& to)
{
    QDir src(from);
    if (!src.exists() || !QDir().mkpath(to))
        return false;
    for (const QFileInfo& fi : src.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString dst = to + "/" + fi.fileName();
        if (fi.isDir() ? !CopyTree(fi.filePath(), dst) : !QFile::copy(fi.filePath(), dst))
            return false;
    }
    return true;
}

// Stored form of a secret behind a prefix, as the stores keep it.
inline QString Stored(const QString& secret, const QString& prefix)
{
    QString out;
    EXPECT_TRUE(SettingsCipher::Encipher(secret, prefix, out));
    return out;
}

class Stage : public ::testing::Test
{
protected:
    // Config.ini lines written before the context is pointed at the stage.
    virtual QString InitialConfig() const
    {
        return QStringLiteral("[Login]\nFirst=false\n\n[System]\nLanguage=English\n\n[style]\nstyle=2\n");
    }
    virtual bool WithSounds() const { return false; }

    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        QDir(root.path()).mkpath("bin");
        QDir(root.path()).mkpath("Organization");
        const QString stage = testpaths::QStage();
        for (const char* skin : {"ResourcesWhite", "ResourcesBlank"})
            ASSERT_TRUE(CopyTree(stage + "/" + skin, root.filePath(skin))) << skin;
        if (WithSounds())
            ASSERT_TRUE(CopyTree(stage + "/sound", root.filePath("sound")));
        WriteConfig(InitialConfig());
        Point();
    }

    void TearDown() override
    {
        CConfigStore::DeleteInstance();
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->m_Rights = CUserRights();
        ctx->m_UiState.m_byLoginRequired = 0;
        ctx->m_Settings.m_bAutoLogin = false;
    }

    // Points the context and the stores at the stage (again, after Config.ini changed).
    void Point()
    {
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->m_Settings.InitFolders(root.filePath("bin"));
        ctx->m_Settings.m_strSkinPath = QDir(root.filePath(ctx->m_Settings.m_strSkinName)).absolutePath();
        ctx->LoadClientSettings();
        XMLUserInfo::SetFilePath(ctx->m_Settings.m_strUserInfoFile);
        XMLRoleInfo::SetFilePath(ctx->m_Settings.m_strRoleInfoFile);
        XMLViewInfo::SetFilePath(ctx->m_Settings.m_strViewInfoFile);
        CConfigStore::DeleteInstance();
        CConfigStore::GetInstance()->SetOrganizationFolder(Org());
        ctx->m_Rights = CUserRights();
        ctx->m_UiState.m_byLoginRequired = 0;
    }

    QString Org() const { return QDir(root.filePath("Organization")).absolutePath(); }
    QString ConfigPath() const { return Org() + "/Config.ini"; }

    void WriteConfig(const QString& text)
    {
        QFile f(root.filePath("Organization/Config.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }
    QString Value(const QString& key) const
    {
        QSettings ini(ConfigPath(), QSettings::IniFormat);
        ini.setIniCodec("UTF-8");
        return ini.value(key).toString();
    }
    void SetValue(const QString& key, const QString& value)
    {
        QSettings ini(ConfigPath(), QSettings::IniFormat);
        ini.setIniCodec("UTF-8");
        ini.setValue(key, value);
    }
    QByteArray FileBytes(const QString& name) const
    {
        QFile f(Org() + "/" + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A user store holding these users (name, stored password, stored right), as made by the
    // user page: the administrator and any other.
    void MakeUsers(const QList<UserRecord>& users)
    {
        ASSERT_TRUE(XMLRoleInfo::CreateDefaultFile());
        ASSERT_TRUE(XMLUserInfo::CreateDefaultFile());
        for (const UserRecord& u : users)
            ASSERT_TRUE(XMLUserInfo::AddUser(u));
    }
    static UserRecord User(const QString& name, const QString& password, int rights,
                           const ChannelRightMap& channels = {})
    {
        UserRecord u;
        u.name = name;
        u.pwd = password.isNull() ? QString() : Stored(password, name);
        u.roleID = 1;
        u.right = Stored(QString::number(rights), name);
        u.desc = "user";
        u.channelRights = channels;
        return u;
    }

    QTemporaryDir root;
};

// Closes every message box that opens while it lives and keeps its text.
class BoxCloser
{
public:
    BoxCloser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<CInformation*>(w);
                if (!box || !box->isVisible())
                    continue;
                if (QLabel* text = box->findChild<QLabel*>("labtext"))
                    texts << text->text();
                box->close();
            }
        });
        m_timer.start(20);
    }
    QStringList texts;

private:
    QTimer m_timer;
};

} // namespace LoginTest
