#pragma once
// Roles of the client's operators, kept in roleinfo.xml. Nothing is held in memory: every
// operation loads the whole file, reads or changes it and writes it back (atomically).
//
//   <RoleInfo><MaxID value="n"/><Roles>
//     <Role id="1" name="admin" right="<stored form>" desc="..."><chnl id="key" right="mask"/></Role>
//   </Roles></RoleInfo>
//
// A file that exists but cannot be read is never overwritten: it is set aside first
// (StoreXmlFile.h). Operations that change the file return whether it was written.
// The file's operations are serialised by a process-wide lock.

#include <QMap>
#include <QString>

namespace tinyxml2 {
class XMLElement;
class XMLNode;
}

using ChannelRightMap = QMap<QString, QString>;   // channel key -> decimal channel-right mask

struct RoleRecord
{
    QString name;
    QString right;   // stored form (password cipher, prefix: the role's name) of the decimal mask
    QString desc;
    ChannelRightMap channelRights;
};

class XMLRoleInfo
{
public:
    // Makes sure the file exists: when it cannot be loaded, the default file is written
    // (a broken file is set aside first).
    XMLRoleInfo();
    virtual ~XMLRoleInfo();

    // Absolute path of roleinfo.xml; the application context sets it at start-up.
    static void SetFilePath(const QString& path);
    static QString FilePath();

    static QString GetRoleName(QString id);
    static QString GetRoleId(QString name);
    static QString GetRoleDesc(QString name);
    static QString GetRoleRight(QString name);
    static ChannelRightMap GetRoleChannelRights(QString name);
    // Inserts id -> name for every role with an id from 1 to MaxID. False when the file
    // cannot be loaded.
    static bool GetRoleList(QMap<QString, QString>& out);

    // Appends the role with id MaxID + 1 (no check of the name). False when the file could not
    // be written or no id is left: then the file is unchanged and *error, when given, says why.
    static bool AddRole(RoleRecord role, QString* error = nullptr);
    // Changes the role of that id; the users of the role keep only the menu rights the new
    // role right allows. Channel rights are replaced.
    static bool ModifyRole(QString id, QString name, QString desc, QString right,
                           ChannelRightMap& channelRights);
    // Deletes the users of the role, then the role.
    static bool DeleteRole(QString name);
    static bool CreateDefaultFile();

    // Depth-first search from node for an element of that name whose attribute has that
    // value (any element of the name when attribute or value is empty). A node of the name
    // whose attribute does not match ends the search of its branch.
    static tinyxml2::XMLElement* FindElement(tinyxml2::XMLNode* node, const char* element,
                                             const char* attribute, const char* value);
};
