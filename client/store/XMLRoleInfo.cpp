/*
 * Keeps the roles in an XML file and supplies the tinyxml2 helpers for finding, listing and
 * numbering its entries. Nothing but the file path stays in memory: reads and changes load the
 * file into a fresh XMLDocument, and changes save that whole document again. Path and file are
 * guarded by one recursive lock, held from load to save so that two changes cannot overwrite each
 * other. SetFilePath has to come before the constructor, which loads from that path and may create
 * the default file there. Changing or deleting a role also reaches into the user store through
 * XMLUserInfo while that lock is held.
 */
#include "store/XMLRoleInfo.h"

#include "core/PasswordCipher.h"
#include "store/RightsXml.h"
#include "store/StoreXmlFile.h"
#include "store/XMLUserInfo.h"

#include <QMutex>
#include <QMutexLocker>

#include <climits>
#include <cstring>
#include <map>
#include <vector>

using namespace tinyxml2;

// ---- shared pieces of the user and role stores -----------------------------------------

namespace rightsxml {

// A null element and a missing attribute both give a null QString, so the result of a failed
// search can be passed straight in.
QString Attr(const XMLElement* element, const char* name)
{
    if (element == nullptr)
        return QString();
    const char* v = element->Attribute(name);
    return v ? QString::fromUtf8(v) : QString();
}

// Searches below the root in document order and returns the first hit, or null; the root itself is
// never matched. The element belongs to doc and is valid only as long as doc is.
XMLElement* FindInRoot(XMLDocument& doc, const char* element, const char* attribute,
                       const QString& value)
{
    XMLElement* root = doc.RootElement();
    if (root == nullptr)
        return nullptr;
    // Held in a variable because constData() points into it for the whole loop.
    const QByteArray v = value.toUtf8();
    for (XMLElement* child = root->FirstChildElement(); child; child = child->NextSiblingElement())
    {
        if (XMLElement* hit = XMLRoleInfo::FindElement(child, element, attribute, v.constData()))
            return hit;
    }
    return nullptr;
}

int ReadMaxId(XMLDocument& doc)
{
    // With no attribute and an empty value the search takes the first MaxID element, whatever it
    // contains.
    XMLElement* maxId = FindInRoot(doc, "MaxID", nullptr, QString());
    return maxId ? LeadingInt(maxId->Attribute("value")) : 0;
}

namespace {

// Every element named entry that FindInRoot could return, in document order: the search goes
// through other elements and never into an entry element.
void CollectEntries(XMLElement* node, const char* entry, std::vector<XMLElement*>& out)
{
    for (XMLElement* child = node->FirstChildElement(); child; child = child->NextSiblingElement())
    {
        if (std::strcmp(child->Name(), entry) == 0)
            out.push_back(child);
        else
            CollectEntries(child, entry, out);
    }
}

}  // namespace

void ForEachById(XMLDocument& doc, const char* entry,
                 const std::function<void(const QString& id, XMLElement* e)>& visit)
{
    // One pass over the document, however high MaxID is: the first element of each id in
    // 1..MaxID, visited in id order. An entry element never holds another one, so a visit that
    // deletes its element leaves the others in place.
    const int maxId = ReadMaxId(doc);
    XMLElement* root = doc.RootElement();
    // Without a MaxID of at least 1 no id can be in range, so nothing is visited.
    if (root == nullptr || maxId < 1)
        return;
    std::vector<XMLElement*> entries;
    for (XMLElement* child = root->FirstChildElement(); child; child = child->NextSiblingElement())
    {
        if (std::strcmp(child->Name(), entry) == 0)
            entries.push_back(child);
        else
            CollectEntries(child, entry, entries);
    }
    std::map<int, XMLElement*> byId;
    for (XMLElement* e : entries)
    {
        const char* text = e->Attribute("id");
        if (text == nullptr)
            continue;
        const int id = LeadingInt(text);
        // Only the id's own decimal form matches, as in a search by its text.
        if (id < 1 || id > maxId || QByteArray::number(id) != QByteArray(text))
            continue;
        // emplace keeps the entry already there, so of two elements with id 3 the earlier one is
        // visited, the same one FindInRoot would return.
        byId.emplace(id, e);
    }
    for (const auto& kv : byId)
        visit(QString::number(kv.first), kv.second);
}

// Takes every child element, whatever its name. If an id occurs twice the later right replaces the
// earlier one; a null element gives an empty map.
QMap<QString, QString> ReadChannelRights(const XMLElement* element)
{
    QMap<QString, QString> out;
    if (element == nullptr)
        return out;
    for (const XMLElement* c = element->FirstChildElement(); c; c = c->NextSiblingElement())
        out.insert(Attr(c, "id"), Attr(c, "right"));
    return out;
}

// Replaces the whole content of element: all its children go first, so pointers to them are dead
// afterwards. The new ones follow the map's key order, which is text order: "10" comes before "2".
void WriteChannelRights(XMLElement* element, const QMap<QString, QString>& rights)
{
    element->DeleteChildren();
    for (auto it = rights.constBegin(); it != rights.constEnd(); ++it)
    {
        XMLElement* chnl = element->GetDocument()->NewElement("chnl");
        chnl->SetAttribute("id", it.key().toUtf8().constData());
        chnl->SetAttribute("right", it.value().toUtf8().constData());
        element->InsertEndChild(chnl);
    }
}

// Leaves doc with a declaration and a root holding MaxID 0 and an empty list. Starting from 0
// makes the first entry added by AppendWithNextId number 1.
void BuildDefault(XMLDocument& doc, const char* root, const char* list)
{
    doc.Clear();
    doc.InsertEndChild(doc.NewDeclaration("xml version=\"1.0\" encoding=\"utf-8\""));
    XMLElement* r = doc.NewElement(root);
    doc.InsertEndChild(r);
    XMLElement* maxId = doc.NewElement("MaxID");
    maxId->SetAttribute("value", "0");
    r->InsertEndChild(maxId);
    r->InsertEndChild(doc.NewElement(list));
}

int DecipherMask(const QString& stored, const QString& prefix)
{
    char plain[256];
    std::memset(plain, 0, sizeof plain);
    // A stored form that cannot be deciphered leaves the area empty: mask 0.
    DecryptPassword(stored.toUtf8().constData(), plain, prefix.toUtf8().constData());
    return LeadingInt(plain);
}

// Gives an empty string when the enciphering fails, so a caller can tell that from a stored mask.
QString EncipherMask(int mask, const QString& prefix)
{
    char out[kMaxStoredPasswordDigits + 1];
    const QByteArray plain = QByteArray::number(mask);
    if (!EncryptPassword(plain.constData(), out, prefix.toUtf8().constData()))
        return QString();
    return QString::fromLatin1(out);
}

// Adds an empty entry with a fresh id and returns it for the caller to fill in. Only doc changes
// here; the caller has to save it, and that one save stores the entry and the raised MaxID
// together. Null means nothing was added, and error, which may be null, then holds the reason.
XMLElement* AppendWithNextId(XMLDocument& doc, const QString& path, const char* root,
                             const char* list, const char* entry, QString* error)
{
    const XmlLoadState state = LoadXmlFile(doc, path);
    if (state != XmlLoadState::Loaded)
    {
        // Defaults are built only where MayWriteDefaultsOver allows it, since the caller's save
        // will replace what the path holds.
        if (!MayWriteDefaultsOver(state, path))
        {
            if (error != nullptr)
                *error = QStringLiteral("%1 cannot be read and could not be set aside; nothing was added").arg(path);
            return nullptr;
        }
        BuildDefault(doc, root, list);
    }
    XMLElement* listElement = doc.RootElement()->FirstChildElement(list);
    if (listElement == nullptr)
    {
        if (error != nullptr)
            *error = QStringLiteral("%1 has no %2 list; nothing was added").arg(path, QLatin1String(list));
        return nullptr;   // a hand-edited file without the list: nothing to add to
    }

    // Stays "0" only when the document has no MaxID element.
    QString id = QStringLiteral("0");
    XMLElement* maxId = FindInRoot(doc, "MaxID", nullptr, QString());
    if (maxId != nullptr)
    {
        const int last = LeadingInt(maxId->Attribute("value"));
        // Checked before the addition because last + 1 would overflow at INT_MAX. A negative
        // counter is refused as well.
        if (last < 0 || last >= INT_MAX)
        {
            if (error != nullptr)
                *error = QStringLiteral("No id is left in %1 (MaxID %2); nothing was added")
                             .arg(path, QString::fromUtf8(maxId->Attribute("value")));
            return nullptr;
        }
        // With MaxID 7 the entry gets id 8 and MaxID becomes 8. Deleting a role does not lower the
        // counter, so the id of a deleted role is not handed out again.
        id = QString::number(last + 1);
        maxId->SetAttribute("value", id.toUtf8().constData());
    }
    XMLElement* e = doc.NewElement(entry);
    listElement->InsertEndChild(e);
    e->SetAttribute("id", id.toUtf8().constData());
    return e;
}

}  // namespace rightsxml

// ---- roles -----------------------------------------------------------------------------

namespace {

// Read and written only with RoleFileLock held.
QString g_rolePath;

// Recursive because locked methods call each other: DeleteRole calls GetRoleId and the constructor
// calls CreateDefaultFile. As a local static it is created on first use, whatever the order of
// static initialization.
QRecursiveMutex& RoleFileLock()
{
    static QRecursiveMutex lock;
    return lock;
}

// The caller holds RoleFileLock.
XmlLoadState LoadRoles(XMLDocument& doc)
{
    return LoadXmlFile(doc, g_rolePath);
}

// Finds a role by one attribute and returns another. An empty result can mean an unloaded file, no
// such role or a missing attribute. The value is copied into a QString before doc, which owns the
// text, is destroyed.
QString RoleValue(const char* byAttr, const QString& key, const char* wanted)
{
    QMutexLocker guard(&RoleFileLock());
    XMLDocument doc;
    if (LoadRoles(doc) != XmlLoadState::Loaded)
        return QString();
    return rightsxml::Attr(rightsxml::FindInRoot(doc, "Role", byAttr, key), wanted);
}

}  // namespace

XMLRoleInfo::XMLRoleInfo()
{
    QMutexLocker guard(&RoleFileLock());
    XMLDocument doc;
    const XmlLoadState state = LoadRoles(doc);
    if (state != XmlLoadState::Loaded && MayWriteDefaultsOver(state, g_rolePath))
        CreateDefaultFile();
}

XMLRoleInfo::~XMLRoleInfo() = default;

void XMLRoleInfo::SetFilePath(const QString& path)
{
    QMutexLocker guard(&RoleFileLock());
    g_rolePath = path;
}

QString XMLRoleInfo::FilePath()
{
    QMutexLocker guard(&RoleFileLock());
    return g_rolePath;
}

// Depth-first search that starts with node itself; names and values must match exactly, including
// case.
XMLElement* XMLRoleInfo::FindElement(XMLNode* node, const char* element, const char* attribute,
                                     const char* value)
{
    if (node == nullptr || element == nullptr)
        return nullptr;
    XMLElement* e = node->ToElement();
    if (e != nullptr && std::strcmp(e->Name(), element) == 0)
    {
        // A null or empty attribute or value switches the filter off, and the first element of
        // that name is the hit.
        if (attribute == nullptr || *attribute == '\0' || value == nullptr || *value == '\0')
            return e;
        for (const XMLAttribute* a = e->FirstAttribute(); a; a = a->Next())
        {
            if (std::strcmp(a->Name(), attribute) == 0 && std::strcmp(a->Value(), value) == 0)
                return e;
        }
        // An element of the right name but the wrong value is not searched inside. CollectEntries
        // relies on the same rule, so both see the same entries.
        return nullptr;
    }
    for (XMLNode* child = node->FirstChild(); child; child = child->NextSibling())
    {
        if (XMLElement* hit = FindElement(child, element, attribute, value))
            return hit;
    }
    return nullptr;
}

QString XMLRoleInfo::GetRoleName(QString id) { return RoleValue("id", id, "name"); }
QString XMLRoleInfo::GetRoleId(QString name) { return RoleValue("name", name, "id"); }
QString XMLRoleInfo::GetRoleDesc(QString name) { return RoleValue("name", name, "desc"); }
// Returns the attribute as stored, still enciphered; DecipherMask with the role's name as prefix
// turns it into the number.
QString XMLRoleInfo::GetRoleRight(QString name) { return RoleValue("name", name, "right"); }

// An unknown name gives an empty map, as does a file that does not load.
ChannelRightMap XMLRoleInfo::GetRoleChannelRights(QString name)
{
    QMutexLocker guard(&RoleFileLock());
    XMLDocument doc;
    if (LoadRoles(doc) != XmlLoadState::Loaded)
        return ChannelRightMap();
    return rightsxml::ReadChannelRights(rightsxml::FindInRoot(doc, "Role", "name", name));
}

// Adds to out without clearing it, and leaves out roles that have no name attribute. False means
// only that the file did not load; a file without roles gives true.
bool XMLRoleInfo::GetRoleList(QMap<QString, QString>& out)
{
    QMutexLocker guard(&RoleFileLock());
    XMLDocument doc;
    if (LoadRoles(doc) != XmlLoadState::Loaded)
        return false;
    rightsxml::ForEachById(doc, "Role", [&](const QString& id, XMLElement* role) {
        if (role->Attribute("name") != nullptr)
            out.insert(id, rightsxml::Attr(role, "name"));
    });
    return true;
}

// role.right is written as given, so it has to be enciphered already, with role.name as prefix.
bool XMLRoleInfo::AddRole(RoleRecord role, QString* error)
{
    QMutexLocker guard(&RoleFileLock());
    XMLDocument doc;
    XMLElement* e = rightsxml::AppendWithNextId(doc, g_rolePath, "RoleInfo", "Roles", "Role", error);
    if (e == nullptr)
        return false;
    e->SetAttribute("name", role.name.toUtf8().constData());
    e->SetAttribute("right", role.right.toUtf8().constData());
    e->SetAttribute("desc", role.desc.toUtf8().constData());
    rightsxml::WriteChannelRights(e, role.channelRights);
    return SaveXmlFile(doc, g_rolePath, error);
}

// The new right is deciphered with the new name, so on a rename the caller must pass a right
// enciphered under that new name, even if the mask itself is unchanged.
bool XMLRoleInfo::ModifyRole(QString id, QString name, QString desc, QString right,
                             ChannelRightMap& channelRights)
{
    QMutexLocker guard(&RoleFileLock());
    XMLDocument doc;
    if (LoadRoles(doc) != XmlLoadState::Loaded)
        return false;
    XMLElement* role = rightsxml::FindInRoot(doc, "Role", "id", id);
    if (role == nullptr)
        return false;   // unknown id: the file stays as it is

    // These byte arrays outlive the loop, which uses their constData() pointers.
    const QByteArray nameBytes = name.toUtf8();
    const QByteArray descBytes = desc.toUtf8();
    const QByteArray rightBytes = right.toUtf8();
    bool usersOk = true;
    // Only attributes the element has are changed, in their order; the users of the role
    // are restricted before the role itself is written.
    for (const XMLAttribute* a = role->FirstAttribute(); a; a = a->Next())
    {
        // The const_cast is needed because FirstAttribute gives const access. Only values are
        // replaced and no attribute is added or removed, so the walk stays valid.
        const char* attr = a->Name();
        if (std::strcmp(attr, "name") == 0)
            const_cast<XMLAttribute*>(a)->SetAttribute(nameBytes.constData());
        else if (std::strcmp(attr, "desc") == 0)
            const_cast<XMLAttribute*>(a)->SetAttribute(descBytes.constData());
        else if (std::strcmp(attr, "right") == 0)
            const_cast<XMLAttribute*>(a)->SetAttribute(rightBytes.constData());
        else if (std::strcmp(attr, "id") == 0)
            usersOk = XMLUserInfo::RestrictUserRights(id, rightsxml::DecipherMask(right, name));
    }
    rightsxml::WriteChannelRights(role, channelRights);
    // The save comes first in the expression, so the role is written even when restricting its
    // users failed. False can therefore also mean that the role was saved but its users were not
    // all handled.
    return SaveXmlFile(doc, g_rolePath) && usersOk;
}

bool XMLRoleInfo::DeleteRole(QString name)
{
    QMutexLocker guard(&RoleFileLock());
    // The id is read before anything is removed, because the users are found by it and it
    // disappears with the role.
    const QString id = GetRoleId(name);
    // A name that no role has gives an empty id; no user has an empty role id to lose.
    if (!id.isEmpty())
        XMLUserInfo::DeleteUsersOfRole(id);
    XMLDocument doc;
    if (LoadRoles(doc) != XmlLoadState::Loaded)
        return false;
    XMLElement* role = rightsxml::FindInRoot(doc, "Role", "name", name);
    if (role == nullptr)
        return false;
    // tinyxml2 deletes a node through its direct parent, and role is dangling after this call.
    role->Parent()->DeleteChild(role);
    return SaveXmlFile(doc, g_rolePath);
}

// Replaces whatever the path holds without checking it; the constructor asks MayWriteDefaultsOver
// before calling this.
bool XMLRoleInfo::CreateDefaultFile()
{
    QMutexLocker guard(&RoleFileLock());
    XMLDocument doc;
    rightsxml::BuildDefault(doc, "RoleInfo", "Roles");
    return SaveXmlFile(doc, g_rolePath);
}
