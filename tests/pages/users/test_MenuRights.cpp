// Menu-right masks, the entries each view offers, the stored right text under the owner's
// name, channel-right map operations and the password rules.
#include "core/IniFile.h"
#include "pages/users/MenuRights.h"
#include "store/RightsXml.h"

#include <QDir>
#include <QSet>

#include <gtest/gtest.h>
#include "TestPaths.h"

using namespace menurights;

namespace {

// Stands in for the translator: each key is its own text, so AddMenuRightBit can be given the
// untranslated key and no language file is loaded.
QString Same(const QString& key)
{
    return key;
}

// Turns a list of entries back into a mask through AddMenuRightBit, so the tests compare one
// number instead of lists. With onlyChecked false it gives what a view offers, with true what it
// ticks.
int MaskOf(const QList<Entry>& entries, bool onlyChecked)
{
    int mask = 0;
    for (const Entry& e : entries) {
        if (!onlyChecked || e.checked)
            AddMenuRightBit(mask, QString::fromLatin1(e.right.key), Same);
    }
    return mask;
}

QStringList Keys(const QList<Entry>& entries)
{
    QStringList out;
    for (const Entry& e : entries)
        out << QString::fromLatin1(e.right.key);
    return out;
}

TEST(MenuRights, CheckedEntriesGiveTheirBitsAndTheTextRoundTripsUnderTheName)
{
    int mask = 0;
    for (const char* key : {"User.Live view", "User.Log", "User.E-Map"})
        AddMenuRightBit(mask, QString::fromLatin1(key), Same);
    // 32768 for "User.Live view" plus 256 and 1 for the other two keys: 33025.
    EXPECT_EQ(mask, 33025);
    // Two names, because the stored text depends on the name: each name has to give the same mask
    // back from its own text.
    for (const QString name : {QStringLiteral("guard"), QStringLiteral("renamed guard")}) {
        const QString text = rightsxml::EncipherMask(mask, name);
        EXPECT_FALSE(text.isEmpty());
        EXPECT_EQ(text, text.toUpper());
        EXPECT_EQ(rightsxml::DecipherMask(text, name), 33025) << name.toStdString();
    }
    // Bound to the name: under another name of other length the digits are lost.
    EXPECT_NE(rightsxml::DecipherMask(rightsxml::EncipherMask(mask, "guard"), "guard2"), 33025);
}

TEST(MenuRights, TwelveBoxesNeverGiveTheFourHiddenBits)
{
    const QList<Entry> all = Entries(EntrySet::RoleEdit, 65535, 0, "admin");
    ASSERT_EQ(all.size(), 12);
    // 65535 less 7680 (4096 + 2048 + 1024 + 512) leaves 57855. The bits are spelled out here, and
    // the next check holds kNeverOfferedBits to the same four.
    EXPECT_EQ(MaskOf(all, true), 65535 & ~(4096 | 2048 | 1024 | 512));
    EXPECT_EQ(MaskOf(all, true), 65535 & ~kNeverOfferedBits);
}

TEST(MenuRights, EachSetOffersAndChecksItsEntries)
{
    // offered is the mask of the entries present and checked the mask of those ticked; own is the
    // user's own mask, which matters beside the role's mask when a user is edited.
    struct Case { EntrySet set; int mask; int own; const char* role; int offered; int checked; };
    const int all12 = 65535 & ~kNeverOfferedBits;
    const Case cases[] = {
        {EntrySet::Info, 33025 | 4096, 0, "", 33025, 0},
        {EntrySet::Info, 65535, 0, "", all12, 0},
        {EntrySet::RoleEdit, 33025, 0, "guard", all12 & ~4, 33025},
        {EntrySet::RoleEdit, 65535, 0, "admin", all12, all12},
        {EntrySet::AddRole, 0, 0, "", all12 & ~4, all12 & ~4},
        {EntrySet::UserEdit, 33025 | 4, 256, "guard", 33025, 256},          // "User.User" only under admin
        {EntrySet::UserEdit, 65535, 32768 | 4, "admin", all12, 32768 | 4},
        {EntrySet::AddUser, 32768 | 16384, 0, "night", 32768 | 16384, 32768 | 16384},
        {EntrySet::AddUser, 0, 0, "empty", 0, 0},
    };
    for (const Case& c : cases) {
        const QList<Entry> entries = Entries(c.set, c.mask, c.own, QString::fromLatin1(c.role));
        // The sets differ in their source: Info and AddUser follow the given mask, UserEdit offers
        // the role's mask and ticks the user's own, and AddRole offers its fixed list even for
        // mask 0. Bit 4 drops out of 33025 | 4 under "guard" but stays under "admin".
        EXPECT_EQ(MaskOf(entries, false), c.offered) << int(c.set) << " " << c.role;
        // The info view shows labels, not boxes, so its checked column is not compared.
        if (c.set != EntrySet::Info)
            EXPECT_EQ(MaskOf(entries, true), c.checked) << int(c.set) << " " << c.role;
    }
    // Always in the page's order.
    EXPECT_EQ(Keys(Entries(EntrySet::Info, 1 | 32768 | 256, 0, "")),
              (QStringList{"User.Live view", "User.Log", "User.E-Map"}));
}

TEST(MenuRights, AllowedMaskBoundsWhatIsStored)
{
    const int all12 = 65535 & ~kNeverOfferedBits;
    // With the last argument false the mask is ignored: 0 still gives the full set, less bit 4 for
    // a role other than "admin". With true the mask limits the result as well, so 32768 | 4 | 4096
    // under "guard" shrinks to 32768.
    EXPECT_EQ(AllowedMask("admin", 0, false), all12);
    EXPECT_EQ(AllowedMask("guard", 0, false), all12 & ~4);
    EXPECT_EQ(AllowedMask("guard", 32768 | 4 | 4096, true), 32768);
    EXPECT_EQ(AllowedMask("admin", 65535, true), all12);
}

TEST(MenuRights, ATextEqualToTwoTranslationsSetsBothBits)
{
    // Gives two keys the same text. AddMenuRightBit gets only the shown text and compares it with
    // the translation of each key, so both match and 128 | 64 is set.
    const auto tr = [](const QString& key) {
        return key == "User.Devices" || key == "User.Devices CFG" ? QStringLiteral("Devices") : key;
    };
    int mask = 0;
    AddMenuRightBit(mask, "Devices", tr);
    EXPECT_EQ(mask, 128 | 64);
    mask = 0;
    AddMenuRightBit(mask, "no such entry", tr);
    EXPECT_EQ(mask, 0);
    for (const MenuRightKey& k : kAllKeys) {
        mask = 0;
        AddMenuRightBit(mask, QString::fromLatin1(k.key), Same);
        EXPECT_EQ(mask, k.bit) << k.key;
    }
}

TEST(MenuRights, EachShippedLanguageTranslatesTheSixteenKeysDistinctly)
{
    const QDir languages(testpaths::QData("/../../resources/Language"));
    const QStringList files = languages.entryList({QStringLiteral("*.ini")}, QDir::Files);
    ASSERT_GE(files.size(), 2);
    for (const QString& file : files) {
        CIniFile ini(languages.filePath(file));
        QSet<QString> texts;
        for (const MenuRightKey& k : kAllKeys) {
            const QString text = ini.Value(QStringLiteral("String/") + QLatin1String(k.key));
            EXPECT_FALSE(text.isEmpty()) << file.toStdString() << " " << k.key;
            texts.insert(text);
        }
        // The set folds equal texts into one, so a size below 16 means two rights share a
        // translation. A box with that text would then set both bits, as the test above shows.
        EXPECT_EQ(texts.size(), 16) << file.toStdString();
    }
}

TEST(ChannelRightMaps, MergeOrsAndRestrictAnds)
{
    ChannelRightMap target{{"7:0", "1"}};
    MergeChannelRights(target, ChannelRightMap{{"7:0", "2"}, {"7:1", "2"}});
    EXPECT_EQ(target, (ChannelRightMap{{"7:0", "3"}, {"7:1", "2"}}));

    ChannelRightMap map{{"7:0", "3"}, {"8:0", "1"}};
    // The first map is the limit, the second is changed in place: 3 & 2 gives 2, "8:0" is missing
    // from the limit and stays as "0", and "9:0" is not added because the map never held it.
    RestrictChannelRights(ChannelRightMap{{"7:0", "2"}, {"9:0", "1"}}, map);
    EXPECT_EQ(map, (ChannelRightMap{{"7:0", "2"}, {"8:0", "0"}}));

    ChannelRightMap odd{{"7:0", "abc"}};
    // Text that is not a number counts as 0, so the merge gives 0 | 4.
    MergeChannelRights(odd, ChannelRightMap{{"7:0", "4"}});
    EXPECT_EQ(odd.value("7:0"), "4");
}

TEST(ChannelRightMaps, SpecialEntriesGrantAllOrNothing)
{
    struct Case { ChannelRightMap map; QString key; int bit; bool granted; };
    const Case cases[] = {
        {{{"admin", "admin"}}, "12:5", 16, true},
        {{{"add", "add"}, {"12:5", "31"}}, "12:5", 1, false},
        {{{"admin", "admin"}, {"add", "add"}}, "1:0", 2, true},
        {{{"admin", "other"}, {"1:0", "2"}}, "1:0", 2, true},
        {{{"1:0", "2"}}, "1:0", 1, false},
        {{{"1:0", "x2"}}, "1:0", 2, false},
    };
    // The special entry needs both key and value: "admin" with "other" falls through to the
    // channel's own bits. "admin" is looked at before "add", and "add" refuses even a channel
    // whose entry is "31".
    for (const Case& c : cases)
        EXPECT_EQ(Grants(c.map, c.key, c.bit), c.granted) << c.key.toStdString() << " " << c.bit;
}

TEST(Passwords, GradeCountsCharacterClasses)
{
    const std::pair<QString, int> cases[] = {
        {"", 0}, {"abcdefgh", 1}, {"abcdefg1", 2}, {"aB1", 3}, {"aB1!", 4}, {"12345678", 1}, {"~~~~", 1},
        {QString("ab") + QChar(0) + "C1", 1},   // up to the first zero byte
    };
    // The classes are lower case, upper case, digits and the rest, one point for each class
    // present, whatever the length: "aB1" has three. After the zero character "C1" is not seen, so
    // only lower case counts.
    for (const auto& c : cases)
        EXPECT_EQ(PasswordGrade(c.first), c.second) << c.first.toStdString();
}

TEST(Passwords, ChecksRunInOrder)
{
    struct Case { QString pwd; QString confirm; const char* key; };
    const Case cases[] = {
        {"", "", "User.Password should not be empty!"},
        {"aB1", "aB1", "User.Password should not be less than 8 characters!"},
        {"abcdefgh", "", "User.Please confirm password!"},
        {"abcdefg1", "abcdefg2", "User.Password is noy same!"},
        {"abcdefgh", "abcdefgh", "User.Please enter a min of two different types of character!"},
        {"abcdefg1", "abcdefg1", ""},
    };
    // The first failing check wins. "aB1" has grade 3 but is too short, and "abcdefgh" with no
    // confirmation has grade 1 yet is asked for the confirmation first; the grade is tested last.
    for (const Case& c : cases)
        EXPECT_EQ(PasswordCheckKey(c.pwd, c.confirm, PasswordGrade(c.pwd)), QString::fromLatin1(c.key))
            << c.pwd.toStdString();
}

} // namespace
