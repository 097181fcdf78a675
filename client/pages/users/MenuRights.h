#pragma once
// Rules of the user page that need no screen: the menu-right mask and the entries the page
// offers for it, channel-right maps and their combination, and the password checks.

#include "store/XMLRoleInfo.h"

#include <QList>
#include <QString>

#include <functional>

namespace menurights {

// One bit of the 16-bit menu-right mask and the key of its text.
struct MenuRightKey
{
    int bit;
    const char* key;
};

// All sixteen keys, highest bit first.
extern const MenuRightKey kAllKeys[16];
// The twelve the page offers, in the order it shows them.
extern const MenuRightKey kOfferedKeys[12];

constexpr int kUserPageBit = 4;                                  // "User.User"
constexpr int kNeverOfferedBits = 4096 | 2048 | 1024 | 512;
constexpr const char* kAdminName = "admin";

using Translator = std::function<QString(const QString&)>;

// ORs into mask the bit of every key whose translation equals text.
void AddMenuRightBit(int& mask, const QString& text, const Translator& tr);

// Which entries a view offers.
enum class EntrySet
{
    Info,       // labels of the bits set in the shown mask
    RoleEdit,   // all but "User.User" (it too for the role "admin"); checked by the role's mask
    AddRole,    // all but "User.User", all checked
    UserEdit,   // the bits of the user's role ("User.User" only for "admin"); checked by the user's mask
    AddUser     // as UserEdit for the chosen role, all checked
};

struct Entry
{
    MenuRightKey right;
    bool checked;
};

// mask: the shown mask (Info), the role's own (RoleEdit) or the user's role's (UserEdit, AddUser);
// ownMask: the user's mask (UserEdit); roleName: the role the entries belong to.
QList<Entry> Entries(EntrySet set, int mask, int ownMask, const QString& roleName);

// The bits a role (forUser false) or a user of the role may be given on the page: never the
// four hidden ones, "User.User" only with the role "admin", and for a user only its role's bits.
int AllowedMask(const QString& roleName, int roleMask, bool forUser);

// Channel-right maps: key "<device id>:<channel>" -> decimal mask of right-kind bits, with the
// entries "admin" -> "admin" (every channel) and "add" -> "add" (none).
int MaskValue(const QString& text);   // base 10, 0 when not a number
bool Grants(const ChannelRightMap& map, const QString& key, int bit);
// ORs each source value into the target's value under the same key (inserting missing keys).
void MergeChannelRights(ChannelRightMap& target, const ChannelRightMap& source);
// ANDs each value of map with the limit's value under its key, "0" where the limit has none.
void RestrictChannelRights(const ChannelRightMap& limit, ChannelRightMap& map);

// Number of character classes (digit, lower case, upper case, other) in the Latin-1 bytes of
// text up to the first zero byte.
int PasswordGrade(const QString& text);
// The message key of the first password check that fails; empty when all pass.
QString PasswordCheckKey(const QString& password, const QString& confirm, int grade);

}  // namespace menurights
