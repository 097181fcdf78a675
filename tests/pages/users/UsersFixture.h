/*
 * Sets up on-disk stores for user page tests and presses the buttons of the message boxes those
 * tests raise. Constructing a UsersStage picks the skin, loads a fresh CConfigStore from a
 * temporary folder and points the role and user stores at XML files written there. That state is
 * process-wide, so the stage has to exist before the code under test reads it and outlive that
 * use. A BoxAnswerer works independently of the stage and has to be alive before the action that
 * opens a box.
 */
#pragma once
// A small stage for the user page in a scratch folder: data.xml with three organization levels
// and devices of 4, 8 and 0 channels (names stored for device 7 only), and role and user stores
// whose rights are enciphered under their owners' names.

#include "adapters/common/ZelkApi.h"
#include "core/AppContext.h"
#include "core/PasswordCipher.h"
#include "store/ConfigStore.h"
#include "store/RightsXml.h"
#include "store/XMLRoleInfo.h"
#include "store/XMLUserInfo.h"
#include "widgets/Information.h"

#include "../../core/QtTestApp.h"
#include "../../widgets/WidgetTestSkin.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>

#include <gtest/gtest.h>
#include "TestPaths.h"
#include "FileEdit.h"

inline QString Stored(const char* plain, const char* prefix)
{
    // One extra byte leaves room for the terminator that fromLatin1 relies on to find the end.
    char out[kMaxStoredPasswordDigits + 1];
    EXPECT_TRUE(EncryptPassword(plain, out, prefix));
    return QString::fromLatin1(out);
}

inline QString Plain(const QString& stored, const QString& prefix)
{
    char out[256];
    // The result of DecryptPassword is not looked at; with the buffer zeroed, a call that writes
    // nothing yields an empty string.
    std::memset(out, 0, sizeof out);
    DecryptPassword(stored.toLatin1().constData(), out, prefix.toUtf8().constData());
    return QString::fromUtf8(out);
}

// Sums to 49409; kAliceMask is the same without 16384, 33025, so the user holds less than her
// role.
constexpr int kGuardMask = 32768 | 16384 | 256 | 1;   // live view, playback, log, e-map
constexpr int kAliceMask = 32768 | 256 | 1;
constexpr int kNightMask = 32768;

class UsersStage
{
public:
    UsersStage()
    {
        UseSkin(kWhiteSkin);
        CAppContext::GetInstance()->LoadSkinImages();
        EXPECT_TRUE(dir.isValid());
        EXPECT_TRUE(QFile::copy(testpaths::QData("/pages/users/data.xml"), dir.filePath("data.xml")));
        // Drops an instance left by an earlier test; the folder must then be set before LoadAll
        // reads from it.
        CConfigStore::DeleteInstance();
        CConfigStore* store = CConfigStore::GetInstance();
        store->SetOrganizationFolder(dir.path());
        EXPECT_EQ(store->LoadAll(), 0);
        // Value-initialised, so the slots after the first three hold empty names.
        KX_CHANNELNAME_CFG names{};
        std::strcpy(names.Slot[0].Name, "Door");
        std::strcpy(names.Slot[1].Name, "Hall");
        std::strcpy(names.Slot[2].Name, "Stairs");
        EXPECT_EQ(store->SetChannelNames(7, names), 0);
        WriteStores();
    }
    ~UsersStage()
    {
        CConfigStore::DeleteInstance();
    }

    // Roles 1 "admin", 2 "guard", 10 "night"; users 1 "admin", 2 "alice" (guard), 3 "bob" (night).
    void WriteStores()
    {
        // Each mask is enciphered under the name in the same element, so renaming a role means
        // changing both places. MaxID matches the highest id, 10, although ids 3 to 9 are unused.
        const QString roles = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RoleInfo><MaxID value=\"10\"/><Roles>\n"
            "<Role id=\"1\" name=\"admin\" right=\"%1\" desc=\"Administrators\"/>\n"
            "<Role id=\"2\" name=\"guard\" right=\"%2\" desc=\"Day guards\">"
            "<chnl id=\"7:0\" right=\"3\"/><chnl id=\"7:1\" right=\"1\"/><chnl id=\"8:0\" right=\"2\"/></Role>\n"
            "<Role id=\"10\" name=\"night\" right=\"%3\" desc=\"Night shift\"><chnl id=\"7:0\" right=\"1\"/></Role>\n"
            "</Roles></RoleInfo>\n")
            .arg(rightsxml::EncipherMask(65535, "admin"), rightsxml::EncipherMask(kGuardMask, "guard"),
                 rightsxml::EncipherMask(kNightMask, "night"));
        // Password and mask both depend on the user's name. Bob has no channel entries of his own,
        // while his role has 7:0.
        const QString users = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<UserInfo><MaxID value=\"3\"/><Users>\n"
            "<User id=\"1\" name=\"admin\" pwd=\"%1\" roleID=\"1\" right=\"%2\" desc=\"\"/>\n"
            "<User id=\"2\" name=\"alice\" pwd=\"%3\" roleID=\"2\" right=\"%4\" desc=\"Front desk\">"
            "<chnl id=\"7:0\" right=\"3\"/><chnl id=\"8:0\" right=\"2\"/></User>\n"
            "<User id=\"3\" name=\"bob\" pwd=\"%5\" roleID=\"10\" right=\"%6\" desc=\"\"/>\n"
            "</Users></UserInfo>\n")
            .arg(Stored("Admin123", "admin"), rightsxml::EncipherMask(65535, "admin"), Stored("alicePw1", "alice"),
                 rightsxml::EncipherMask(kAliceMask, "alice"), Stored("bobPass12", "bob"),
                 rightsxml::EncipherMask(kNightMask, "bob"));
        Write(dir.filePath("roleinfo.xml"), roles);
        Write(dir.filePath("userinfo.xml"), users);
        XMLRoleInfo::SetFilePath(dir.filePath("roleinfo.xml"));
        XMLUserInfo::SetFilePath(dir.filePath("userinfo.xml"));
    }

    // Reloads the store from the stage's data.xml with device 9 ("Blind") claiming 2147483647
    // channels and alarm inputs, as a hand-edited or hostile file may.
    void LoadHostileChannelCounts()
    {
        // A failed ASSERT leaves only this function, so the calling test carries on.
        ASSERT_TRUE(ReplaceOnceInFile(dir.filePath("data.xml"),
                                      "TotalChannel=\"0\" DigitChannel=\"0\" AlarmChannel=\"0\" DevFac=\"1\" DevType=\"4\"",
                                      "TotalChannel=\"2147483647\" DigitChannel=\"0\" AlarmChannel=\"2147483647\" DevFac=\"1\" "
                                      "DevType=\"4\""));
        // The loaded instance still holds the old counts; only a new one reads the edited file.
        CConfigStore::DeleteInstance();
        CConfigStore* store = CConfigStore::GetInstance();
        store->SetOrganizationFolder(dir.path());
        ASSERT_EQ(store->LoadAll(), 0);
    }

    static void Write(const QString& path, const QString& text)
    {
        // Closed on leaving the function, so the text is on disk before the store paths are set.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }

    // Destroyed after the destructor's body, so the config store goes before its folder is
    // removed.
    QTemporaryDir dir;
};

// Answers every message box that opens while an action runs: records its text and presses OK
// (or Cancel when asked to and the box has one).
class BoxAnswerer
{
public:
    explicit BoxAnswerer(bool ok = true) : m_ok(ok)
    {
        m_timer.setInterval(10);
        // The timer fires inside a modal box's own event loop, which is how a box gets answered
        // while the action is still blocked in it.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Answer(); });
        m_timer.start();
    }
    // One entry per answer, in order; a box still up at the next tick is recorded and pressed
    // again.
    QStringList texts;

private:
    void Answer()
    {
        // Null for no modal widget or one of another type, so other dialogs stay untouched.
        auto* box = qobject_cast<CInformation*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("labtext")))
            texts << label->text();
        auto* cancel = box->findChild<QPushButton*>(QStringLiteral("btnCancel"));
        auto* ok = box->findChild<QPushButton*>(QStringLiteral("btnOk"));
        // A box whose Cancel is missing or hidden falls through to OK even when m_ok is false, so
        // it cannot block the test.
        if (!m_ok && cancel && !cancel->isHidden())
            cancel->click();
        else if (ok)
            ok->click();
    }
    bool m_ok;
    QTimer m_timer;
};
