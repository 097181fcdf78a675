#pragma once
// The client's operators, kept in userinfo.xml. Nothing is held in memory: every operation
// loads the whole file, reads or changes it and writes it back (atomically).
//
//   <UserInfo><MaxID value="n"/><Users>
//     <User id="1" name="admin" pwd="<stored form>" roleID="1" right="<stored form>" desc="...">
//       <chnl id="key" right="mask"/></User>
//   </Users></UserInfo>
//
// Passwords and rights are stored forms of the password cipher with the user's name as prefix.
// A file that exists but cannot be read is never overwritten: it is set aside first.
// Store code never shows a window: failures are reported to the caller, which shows them.

#include "store/XMLRoleInfo.h"

#include <cstdint>

struct UserRecord
{
    QString name;
    QString pwd;       // stored form, prefix: the user's name
    int32_t roleID = 0;
    QString right;     // stored form of the decimal menu-right mask, prefix: the user's name
    QString desc;
    ChannelRightMap channelRights;
};

class XMLUserInfo
{
public:
    // Translation key of the text the caller shows (CInformation) when SetUserPwd could not
    // open userinfo.xml.
    static constexpr const char* kOpenFailedTextKey = "Failed to open resource file in Chinese path";

    // Makes sure the file exists: when it cannot be loaded, the default file is written
    // (a broken file is set aside first).
    XMLUserInfo();
    virtual ~XMLUserInfo();

    // Absolute path of userinfo.xml; the application context sets it at start-up.
    static void SetFilePath(const QString& path);
    static QString FilePath();

    static bool UserExists(QString name);
    static QString GetUserPwd(QString name);
    static QString GetUserRoleId(QString name);
    static QString GetUserId(QString name);
    static QString GetUserRight(QString name);
    static QString GetUserDesc(QString name);
    static ChannelRightMap GetUserChannelRights(QString name);
    // Inserts id -> name of every user with an id from 1 to MaxID whose roleID equals roleId
    // (one pass over the file, however high MaxID is).
    static bool GetUsersOfRole(QMap<QString, QString>& out, QString roleId);

    // Sets the stored password of the user. False when the file could not be loaded (then
    // *fileNotLoaded, when given, is set and the caller shows kOpenFailedTextKey), or when
    // the user or its "pwd" is missing, or the file could not be written.
    static bool SetUserPwd(QString name, QString pwd, bool* fileNotLoaded = nullptr);

    // Appends the user with id MaxID + 1 (no check of the name). False when the file could not
    // be written or no id is left (MaxID at the largest id): then the file is unchanged and
    // *error, when given, tells the operator why.
    static bool AddUser(UserRecord user, QString* error = nullptr);
    static bool ModifyUser(QString id, QString name, int roleID, QString desc, QString right,
                           ChannelRightMap channelRights);
    static bool ModifyUserWithPwd(QString id, QString name, int roleID, QString pwd, QString desc,
                                  QString right, ChannelRightMap channelRights);
    static bool DeleteUser(QString name);
    static bool DeleteUsersOfRole(QString roleId);
    // Every user of the role keeps only the menu rights that roleRight allows.
    static bool RestrictUserRights(QString roleId, int roleRight);
    static bool CreateDefaultFile();

    static tinyxml2::XMLElement* FindElement(tinyxml2::XMLNode* node, const char* element,
                                             const char* attribute, const char* value);
    static QString GetAttribute(const tinyxml2::XMLElement* element, const char* name);
};
