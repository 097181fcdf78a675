/*
 * Reads and edits the operator accounts in userinfo.xml through static calls that share only the
 * file path and one lock. A call that works on the file takes the lock, loads the file into a
 * document of its own, finds the user and, when it changes something, saves the whole document
 * before the lock is released. The single-value getters run through UserValue and both modify
 * calls through ModifyUserImpl. SetFilePath has to come before the file is used, because loading
 * and saving go to that path.
 */
#include "store/XMLUserInfo.h"

#include "store/RightsXml.h"
#include "store/StoreXmlFile.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtDebug>

using namespace tinyxml2;

namespace {

QString g_userPath;

// Recursive because the constructor holds the lock while it calls CreateDefaultFile, which takes
// it again; a plain mutex would deadlock there. Holding it from load to save keeps two threads
// from overwriting each other's changes.
QRecursiveMutex& UserFileLock()
{
    static QRecursiveMutex lock;
    return lock;
}

XmlLoadState LoadUsers(XMLDocument& doc)
{
    return LoadXmlFile(doc, g_userPath);
}

// A file that did not load gives a null QString, which compares equal to an empty attribute value,
// so callers cannot tell the two apart.
QString UserValue(const char* byAttr, const QString& key, const char* wanted)
{
    QMutexLocker guard(&UserFileLock());
    XMLDocument doc;
    if (LoadUsers(doc) != XmlLoadState::Loaded)
        return QString();
    return rightsxml::Attr(rightsxml::FindInRoot(doc, "User", byAttr, key), wanted);
}

// Shared body of the two modify calls; a null pwd means the stored password stays. The right is
// written as given, so the caller must already have enciphered it with the name passed here.
bool ModifyUserImpl(const QString& id, const QString& name, int roleID, const QString* pwd,
                    const QString& desc, const QString& right, const ChannelRightMap& rights)
{
    QMutexLocker guard(&UserFileLock());
    XMLDocument doc;
    if (LoadUsers(doc) != XmlLoadState::Loaded)
        return false;
    XMLElement* user = rightsxml::FindInRoot(doc, "User", "id", id);
    if (user == nullptr)
        return false;   // unknown id: the file stays as it is
    // Only attributes the element has are changed.
    auto set = [user](const char* attr, const QString& value) {
        if (user->Attribute(attr) != nullptr)
            user->SetAttribute(attr, value.toUtf8().constData());
    };
    set("name", name);
    set("roleID", QString::number(roleID));
    set("desc", desc);
    set("right", right);
    if (pwd != nullptr)
        set("pwd", *pwd);
    rightsxml::WriteChannelRights(user, rights);
    return SaveXmlFile(doc, g_userPath);
}

}  // namespace

XMLUserInfo::XMLUserInfo()
{
    QMutexLocker guard(&UserFileLock());
    XMLDocument doc;
    const XmlLoadState state = LoadUsers(doc);
    // The order matters: only after a failed load is MayWriteDefaultsOver asked, and only its
    // consent lets the default file replace what is there.
    if (state != XmlLoadState::Loaded && MayWriteDefaultsOver(state, g_userPath))
        CreateDefaultFile();
}

XMLUserInfo::~XMLUserInfo() = default;

void XMLUserInfo::SetFilePath(const QString& path)
{
    QMutexLocker guard(&UserFileLock());
    g_userPath = path;
}

QString XMLUserInfo::FilePath()
{
    QMutexLocker guard(&UserFileLock());
    return g_userPath;
}

XMLElement* XMLUserInfo::FindElement(XMLNode* node, const char* element, const char* attribute,
                                     const char* value)
{
    return XMLRoleInfo::FindElement(node, element, attribute, value);
}

QString XMLUserInfo::GetAttribute(const XMLElement* element, const char* name)
{
    return rightsxml::Attr(element, name);
}

bool XMLUserInfo::UserExists(QString name)
{
    QMutexLocker guard(&UserFileLock());
    XMLDocument doc;
    if (LoadUsers(doc) != XmlLoadState::Loaded)
        return false;
    return rightsxml::FindInRoot(doc, "User", "name", name) != nullptr;
}

QString XMLUserInfo::GetUserPwd(QString name) { return UserValue("name", name, "pwd"); }
QString XMLUserInfo::GetUserRoleId(QString name) { return UserValue("name", name, "roleID"); }
QString XMLUserInfo::GetUserId(QString name) { return UserValue("name", name, "id"); }
QString XMLUserInfo::GetUserRight(QString name) { return UserValue("name", name, "right"); }
QString XMLUserInfo::GetUserDesc(QString name) { return UserValue("name", name, "desc"); }

ChannelRightMap XMLUserInfo::GetUserChannelRights(QString name)
{
    QMutexLocker guard(&UserFileLock());
    XMLDocument doc;
    if (LoadUsers(doc) != XmlLoadState::Loaded)
        return ChannelRightMap();
    return rightsxml::ReadChannelRights(rightsxml::FindInRoot(doc, "User", "name", name));
}

// Adds to out without clearing it. Role ids are compared as text, so "1" does not match a stored
// "01".
bool XMLUserInfo::GetUsersOfRole(QMap<QString, QString>& out, QString roleId)
{
    QMutexLocker guard(&UserFileLock());
    XMLDocument doc;
    if (LoadUsers(doc) != XmlLoadState::Loaded)
        return false;
    rightsxml::ForEachById(doc, "User", [&](const QString& id, XMLElement* user) {
        if (rightsxml::Attr(user, "roleID") == roleId)
            out.insert(id, rightsxml::Attr(user, "name"));
    });
    return true;
}

bool XMLUserInfo::SetUserPwd(QString name, QString pwd, bool* fileNotLoaded)
{
    QMutexLocker guard(&UserFileLock());
    // Cleared first, so a true left from an earlier call cannot make a missing user look like a
    // file that did not load.
    if (fileNotLoaded != nullptr)
        *fileNotLoaded = false;
    XMLDocument doc;
    if (LoadUsers(doc) != XmlLoadState::Loaded)
    {
        if (fileNotLoaded != nullptr)
            *fileNotLoaded = true;
        return false;
    }
    XMLElement* user = rightsxml::FindInRoot(doc, "User", "name", name);
    // A user without the attribute is refused rather than given one, and the file is not
    // rewritten.
    if (user == nullptr || user->Attribute("pwd") == nullptr)
        return false;
    user->SetAttribute("pwd", pwd.toUtf8().constData());
    return SaveXmlFile(doc, g_userPath);
}

bool XMLUserInfo::AddUser(UserRecord u, QString* error)
{
    QMutexLocker guard(&UserFileLock());
    XMLDocument doc;
    // The document is passed in empty, together with the path. A null result returns before the
    // save, so a refused addition leaves the file as it was.
    XMLElement* e = rightsxml::AppendWithNextId(doc, g_userPath, "UserInfo", "Users", "User", error);
    if (e == nullptr)
        return false;
    e->SetAttribute("name", u.name.toUtf8().constData());
    e->SetAttribute("pwd", u.pwd.toUtf8().constData());
    e->SetAttribute("roleID", QString::number(u.roleID).toUtf8().constData());
    e->SetAttribute("right", u.right.toUtf8().constData());
    e->SetAttribute("desc", u.desc.toUtf8().constData());
    rightsxml::WriteChannelRights(e, u.channelRights);
    return SaveXmlFile(doc, g_userPath, error);
}

bool XMLUserInfo::ModifyUser(QString id, QString name, int roleID, QString desc, QString right,
                             ChannelRightMap channelRights)
{
    return ModifyUserImpl(id, name, roleID, nullptr, desc, right, channelRights);
}

bool XMLUserInfo::ModifyUserWithPwd(QString id, QString name, int roleID, QString pwd,
                                    QString desc, QString right, ChannelRightMap channelRights)
{
    return ModifyUserImpl(id, name, roleID, &pwd, desc, right, channelRights);
}

bool XMLUserInfo::DeleteUser(QString name)
{
    QMutexLocker guard(&UserFileLock());
    XMLDocument doc;
    if (LoadUsers(doc) != XmlLoadState::Loaded)
        return false;
    XMLElement* user = rightsxml::FindInRoot(doc, "User", "name", name);
    if (user == nullptr)
        return false;
    // DeleteChild frees the element, so user must not be used afterwards. MaxID is not lowered,
    // and AddUser therefore does not hand the deleted id out again.
    user->Parent()->DeleteChild(user);
    return SaveXmlFile(doc, g_userPath);
}

// A role without users is no failure: the document is saved unchanged and the result is that of
// the save.
bool XMLUserInfo::DeleteUsersOfRole(QString roleId)
{
    QMutexLocker guard(&UserFileLock());
    XMLDocument doc;
    if (LoadUsers(doc) != XmlLoadState::Loaded)
        return false;
    rightsxml::ForEachById(doc, "User", [&](const QString&, XMLElement* user) {
        // This frees the element the callback was given, so ForEachById must not read it once the
        // callback returns.
        if (rightsxml::Attr(user, "roleID") == roleId)
            user->Parent()->DeleteChild(user);
    });
    return SaveXmlFile(doc, g_userPath);
}

// Deciphers each user's mask, ANDs it with the role's and enciphers it again. A user mask of 13
// under a role right of 6 becomes 4. Bits are only ever cleared, so a later call with a wider role
// right gives nothing back.
bool XMLUserInfo::RestrictUserRights(QString roleId, int roleRight)
{
    QMutexLocker guard(&UserFileLock());
    XMLDocument doc;
    if (LoadUsers(doc) != XmlLoadState::Loaded)
        return false;
    rightsxml::ForEachById(doc, "User", [&](const QString&, XMLElement* user) {
        // The null test keeps a user without a roleID out of the change even when roleId is empty.
        if (user->Attribute("roleID") == nullptr || rightsxml::Attr(user, "roleID") != roleId)
            return;
        // The name is the cipher's prefix, so the same one must serve to decipher the old right
        // and to encipher the new one.
        const QString name = rightsxml::Attr(user, "name");
        const int mask = rightsxml::DecipherMask(rightsxml::Attr(user, "right"), name) & roleRight;
        // A name too long for the cipher gives an empty right, which reads as no right at all:
        // the user never keeps a right the role lost.
        user->SetAttribute("right", rightsxml::EncipherMask(mask, name).toUtf8().constData());
    });
    return SaveXmlFile(doc, g_userPath);
}

// Does not look at what is already at the path; the constructor asks MayWriteDefaultsOver before
// it calls this.
bool XMLUserInfo::CreateDefaultFile()
{
    QMutexLocker guard(&UserFileLock());
    XMLDocument doc;
    rightsxml::BuildDefault(doc, "UserInfo", "Users");
    return SaveXmlFile(doc, g_userPath);
}
