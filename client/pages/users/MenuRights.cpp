/*
 * Works out which menu rights the user page may show and grant, combines channel rights, and
 * grades passwords. A menu right is one bit in a mask, and two constant tables tie bits to text
 * keys; the shorter one decides what can be offered and in what order. Channel rights are decimal
 * masks kept as text, parsed and formatted again on each change. No function keeps state, so
 * results depend on the arguments and the tables alone.
 */
#include "pages/users/MenuRights.h"

#include <QByteArray>

namespace menurights {

const MenuRightKey kAllKeys[16] = {
    {32768, "User.Live view"}, {16384, "User.Playback"}, {8192, "User.event"},
    {4096, "User.Access"},     {2048, "User.Intercom"},  {1024, "User.Video Wall"},
    {512, "User.People Counting"}, {256, "User.Log"},    {128, "User.Devices"},
    {64, "User.Devices CFG"},  {32, "User.Event Config"}, {16, "User.Toue&Task"},
    {8, "User.Record Plan"},   {4, "User.User"},         {2, "User.System Config"},
    {1, "User.E-Map"},
};

// These are all keys without kNeverOfferedBits: 65535 less 7680 leaves 57855. A right moved in or
// out of this table needs the same change in that constant.
const MenuRightKey kOfferedKeys[12] = {
    {32768, "User.Live view"}, {16384, "User.Playback"},   {8192, "User.event"},
    {256, "User.Log"},         {128, "User.Devices"},      {64, "User.Devices CFG"},
    {32, "User.Event Config"}, {16, "User.Toue&Task"},     {8, "User.Record Plan"},
    {4, "User.User"},          {2, "User.System Config"},  {1, "User.E-Map"},
};

void AddMenuRightBit(int& mask, const QString& text, const Translator& tr)
{
    // The search does not stop at a match: if two keys translate to the same text, both bits are
    // set. Unknown text leaves the mask as it was.
    for (const MenuRightKey& k : kAllKeys) {
        if (tr(QString::fromLatin1(k.key)) == text)
            mask |= k.bit;
    }
}

QList<Entry> Entries(EntrySet set, int mask, int ownMask, const QString& roleName)
{
    const bool adminRole = roleName == QLatin1String(kAdminName);
    QList<Entry> out;
    for (const MenuRightKey& k : kOfferedKeys) {
        const bool userBit = k.bit == kUserPageBit;
        switch (set) {
        case EntrySet::Info:
            if (mask & k.bit)
                out.append({k, false});
            break;
        case EntrySet::RoleEdit:
            if (!userBit || adminRole)
                out.append({k, (mask & k.bit) != 0});
            break;
        case EntrySet::AddRole:
            if (!userBit)
                out.append({k, true});
            break;
        case EntrySet::UserEdit:
        case EntrySet::AddUser:
            // The role decides what is listed and the user's own mask what is ticked. With a role
            // mask of 384 and an own mask of 256, Log and Devices appear and only Log is checked.
            if ((mask & k.bit) && (!userBit || adminRole))
                out.append({k, set == EntrySet::AddUser || (ownMask & k.bit) != 0});
            break;
        }
    }
    return out;
}

int AllowedMask(const QString& roleName, int roleMask, bool forUser)
{
    int allowed = 0;
    for (const MenuRightKey& k : kOfferedKeys)
        allowed |= k.bit;
    if (roleName != QLatin1String(kAdminName))
        allowed &= ~kUserPageBit;
    // For a user of a role other than "admin" with mask 388 (256, 128 and 4), the line above has
    // removed 4, so 384 is left.
    if (forUser)
        allowed &= roleMask;
    return allowed;
}

int MaskValue(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

bool Grants(const ChannelRightMap& map, const QString& key, int bit)
{
    // Tested before "add", so a map holding both entries grants every channel.
    if (map.value(QStringLiteral("admin")) == QLatin1String("admin") && map.contains(QStringLiteral("admin")))
        return true;
    if (map.contains(QStringLiteral("add")) && map.value(QStringLiteral("add")) == QLatin1String("add"))
        return false;
    auto it = map.constFind(key);
    // One shared bit is enough when bit holds several.
    return it != map.constEnd() && (MaskValue(it.value()) & bit) != 0;
}

void MergeChannelRights(ChannelRightMap& target, const ChannelRightMap& source)
{
    for (auto it = source.constBegin(); it != source.constEnd(); ++it) {
        auto t = target.find(it.key());
        if (t != target.end())
            t.value() = QString::number(MaskValue(t.value()) | MaskValue(it.value()));
        else
            target.insert(it.key(), it.value());
    }
}

void RestrictChannelRights(const ChannelRightMap& limit, ChannelRightMap& map)
{
    for (auto it = map.begin(); it != map.end(); ++it) {
        auto l = limit.constFind(it.key());
        // A channel without a limit stays in the map with "0" instead of being removed, so the
        // loop changes values only and its iterator stays valid.
        it.value() = l != limit.constEnd() ? QString::number(MaskValue(l.value()) & MaskValue(it.value()))
                                           : QStringLiteral("0");
    }
}

int PasswordGrade(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    bool digit = false, lower = false, upper = false, other = false;
    for (char c : bytes) {
        if (c == '\0')
            break;
        // Bytes above 127 fall outside the three ranges and count as other. "Passw0rd" has digit,
        // lower and upper case and grades 3; empty text grades 0.
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c >= 'a' && c <= 'z')
            lower = true;
        else if (c >= 'A' && c <= 'Z')
            upper = true;
        else
            other = true;
    }
    return int(digit) + int(lower) + int(upper) + int(other);
}

QString PasswordCheckKey(const QString& password, const QString& confirm, int grade)
{
    // The order decides which message appears when several checks fail. The grade is not computed
    // here, so the caller must pass the PasswordGrade of this same password.
    if (password.isEmpty())
        return QStringLiteral("User.Password should not be empty!");
    if (password.size() < 8)
        return QStringLiteral("User.Password should not be less than 8 characters!");
    if (confirm.isEmpty())
        return QStringLiteral("User.Please confirm password!");
    if (password != confirm)
        return QStringLiteral("User.Password is noy same!");
    if (grade < 2)
        return QStringLiteral("User.Please enter a min of two different types of character!");
    return QString();
}

}  // namespace menurights
