// ANSI (GBK) <-> UTF-8 converters: one table of texts, stray and truncated bytes,
// terminators and the destination sizes the callers provide.
#include "adapters/common/TextConvert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string ToUtf8(const std::string &ansi, std::vector<char> *raw = nullptr)
{
    std::vector<char> dst(2 * ansi.size() + 2, char(0x5A));
    AnsiToUtf8(ansi.c_str(), dst.data());
    if (raw) *raw = dst;
    return std::string(dst.data());
}

std::string ToAnsi(const std::string &utf8, std::vector<char> *raw = nullptr)
{
    // a guard byte after the caller's buffer must never be written
    std::vector<char> dst(utf8.size() + 3, char(0x5A));
    Utf8ToAnsi(utf8.c_str(), dst.data());
    EXPECT_EQ(dst.back(), char(0x5A)) << "wrote past the destination";
    dst.pop_back();
    if (raw) *raw = dst;
    return std::string(dst.data());
}

} // namespace

TEST(TextConvert, DefaultCodePageIsGbk)
{
    EXPECT_EQ(AnsiCodePage(), "GBK");
}

TEST(TextConvert, AnsiToUtf8Table)
{
    struct Case {
        const char *ansi;
        const char *utf8;
    } cases[] = {
        {"abc", "abc"},
        {"", ""},
        {"\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},     // two CJK ideographs: 3 bytes each
        {"\xA6\xC1", "\xCE\xB1"},                             // Greek alpha: 2 bytes
        {"\xA7\xA1", "\xD0\x90"},                             // Cyrillic A: 2 bytes
        {"x\xD6\xD0y", "x\xE4\xB8\xADy"},
        {"ab\xD6", "ab?"},                                    // lead byte as the last byte
        {"\xFF\xFF" "a", "?a"},                               // pair the code page rejects
    };
    for (const Case &c : cases) EXPECT_EQ(ToUtf8(c.ansi), c.utf8) << c.ansi;
}

TEST(TextConvert, AnsiToUtf8ZeroesTheWholeDestination)
{
    std::vector<char> raw;
    ToUtf8("a\xD6\xD0", &raw);
    ASSERT_EQ(raw.size(), 8u);
    EXPECT_EQ(std::string(raw.data()), "a\xE4\xB8\xAD");
    EXPECT_EQ(raw[4], 0);
    for (size_t i = 4; i < raw.size(); ++i) EXPECT_EQ(raw[i], 0) << i;
}

TEST(TextConvert, Utf8ToAnsiTable)
{
    struct Case {
        std::string utf8;
        std::string ansi;
    } cases[] = {
        {"abc", "abc"},
        {"\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},
        {"\xCE\xB1", "\xA6\xC1"},
        {"a\x80" "b\xBF" "c", "abc"},                 // stray continuation bytes dropped
        {"a\xFE" "b\xFF", "ab"},                      // 0xFE and 0xFF dropped
        {"ab\xE4\xB8", "ab"},                         // sequence cut short by the terminator
        {"ab\xC3", "ab"},
        {"\xF0\x9F\x98\x80", "?"},                    // 4-byte: low 16 bits U+F600, not in GBK
        {"\xF0\x90\x81\x81", "A"},                    // U+10041 -> low 16 bits U+0041
        {"\xE2\x82\xAC", "\x80"},                     // euro sign: one byte in this code page
    };
    for (const Case &c : cases) {
        std::vector<char> raw;
        std::string got = ToAnsi(c.utf8, &raw);
        EXPECT_EQ(got, c.ansi) << c.utf8;
        EXPECT_EQ(raw[got.size()], 0);
        EXPECT_EQ(raw[got.size() + 1], 0) << "two terminating zeros";
    }
}

TEST(TextConvert, CharacterFunctions)
{
    char buf[4] = {};
    EXPECT_EQ(Utf16ToUtf8Char(buf, 0), -1);
    EXPECT_EQ(Utf16ToUtf8Char(buf, 'A'), 1);
    EXPECT_EQ(buf[0], 'A');
    EXPECT_EQ(Utf16ToUtf8Char(buf, 0x3B1), 2);
    EXPECT_EQ(std::string(buf, 2), "\xCE\xB1");
    EXPECT_EQ(Utf16ToUtf8Char(buf, 0x4E2D), 3);
    EXPECT_EQ(std::string(buf, 3), "\xE4\xB8\xAD");

    uint16_t u = 0;
    EXPECT_EQ(Utf8CharToUtf16(&u, nullptr), -1);
    EXPECT_EQ(Utf8CharToUtf16(&u, "\xE4\xB8\xAD"), 3);
    EXPECT_EQ(u, 0x4E2D);
    EXPECT_EQ(Utf8CharToUtf16(&u, "\x80"), 8);
    EXPECT_EQ(Utf8CharToUtf16(&u, "\xFE"), 8);
    EXPECT_EQ(Utf8CharToUtf16(&u, "\xF8\x88\x80\x80\x80"), 5);
    EXPECT_EQ(Utf8CharToUtf16(&u, "\xE4"), 8); // terminator right after the lead byte
}

TEST(TextConvert, CodePageIsASetting)
{
    SetAnsiCodePage("ISO-8859-1");
    EXPECT_EQ(ToUtf8("\xE9\xE9"), "?"); // a lead byte pair in a single-byte page: rejected or one char
    EXPECT_EQ(ToAnsi("\xC3\xA9"), "\xE9");
    SetAnsiCodePage("");
    EXPECT_EQ(AnsiCodePage(), "GBK");
    EXPECT_EQ(ToAnsi("\xE4\xB8\xAD"), "\xD6\xD0");
}
