/*
 * Checks the byte layout of the messages passed between the logic modules, the accessors that read
 * and write them by offset, and the command ranges that choose a destination. Most cases build a
 * message with Make, write through an offset setter, then read it back through the getter, a named
 * field or the raw bytes, so these views have to agree. The cases keep no common state; the
 * pointer case registers a token and releases it again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "logic/LogicMsg.h"

TEST(LogicMsgLayout, SizesAndOffsets)
{
    // The outer message adds two four-byte words, source and dest, behind the inner one: 836 + 8 =
    // 844, so there is no padding.
    EXPECT_EQ(sizeof(Inner_Msg_t), 836u);
    EXPECT_EQ(sizeof(Mdl_Msg_t), 844u);
    EXPECT_EQ(offsetof(Inner_Msg_t, context), 832u);
    EXPECT_EQ(offsetof(Mdl_Msg_t, source), 836u);
    EXPECT_EQ(offsetof(Mdl_Msg_t, dest), 840u);
}

TEST(LogicMsgLayout, WordsAreLittleEndianAtTheirBytePositions)
{
    const int offsets[] = {MsgOff::Sequence, MsgOff::Channel, MsgOff::Value, MsgOff::W24,
                           MsgOff::W28, MsgOff::Widget, MsgOff::NativeWnd, MsgOff::DeviceId,
                           MsgOff::W44, MsgOff::W48, MsgOff::W52, MsgOff::W56, MsgOff::W60,
                           MsgOff::Context};
    for (int off : offsets) {
        // A fresh message for each offset keeps the word of the previous round out of the count of
        // non-zero bytes below.
        Inner_Msg_t m = Inner_Msg_t::Make(161, MSG_NOTIFY);
        // Four different non-zero bytes show a swapped order and make each byte of the word count.
        m.SetWord(off, 0x0A0B0C0D);
        const uint8_t* b = m.Bytes();
        EXPECT_EQ(b[off], 0x0D) << off;
        EXPECT_EQ(b[off + 3], 0x0A) << off;
        EXPECT_EQ(m.Word(off), 0x0A0B0C0D) << off;
        // nothing else moved
        int nonzero = 0;
        for (size_t i = 0; i < sizeof m; ++i)
            nonzero += (b[i] != 0) ? 1 : 0;
        EXPECT_EQ(nonzero, 4 + 2) << "four bytes of the word plus command 161 (0xA1) and kind 2";
    }
    Inner_Msg_t m = Inner_Msg_t::Make(0, 0);
    m.SetWord(MsgOff::Context, -5);
    EXPECT_EQ(m.context, -5);
    m.SetWord(MsgOff::Sequence, 42);  // notify 166 carries a colour value there
    EXPECT_EQ(m.sequence, 42);
}

TEST(LogicMsgLayout, WordsOutsideTheMessageAreIgnored)
{
    Inner_Msg_t m = Inner_Msg_t::Make(1, 2);
    const Inner_Msg_t before = m;
    m.SetWord(-4, 7);
    // Offset 833 starts inside the message, but its four bytes would end at 836, one past the last
    // valid byte 835.
    m.SetWord(833, 7);
    m.SetWord(836, 7);
    EXPECT_EQ(std::memcmp(&m, &before, sizeof m), 0);
    EXPECT_EQ(m.Word(833), 0);
    EXPECT_EQ(m.Word(-1), 0);
}

TEST(LogicMsgTexts, FitTheirFieldsAndStayTerminated)
{
    // A field holds 256 bytes, so 400 characters are cut to 255 and the last byte keeps the NUL.
    struct Case { int off; size_t len; size_t expect; };
    const Case cases[] = {
        {MsgOff::Text1, 10, 10}, {MsgOff::Text1, 255, 255}, {MsgOff::Text1, 400, 255},
        {MsgOff::Text2, 300, 255}, {MsgOff::Text3, 1000, 255},
    };
    for (const Case& c : cases) {
        Inner_Msg_t m = Inner_Msg_t::Make(207, MSG_NOTIFY);
        m.SetWord(MsgOff::Context, 0x11223344);
        const std::string s(c.len, 'x');
        m.SetText(c.off, s.c_str());
        EXPECT_EQ(std::strlen(m.Text(c.off)), c.expect) << c.off << " " << c.len;
        EXPECT_EQ(m.Bytes()[c.off + 255], 0) << "the field ends in a NUL";
        // A field that ends right at the context word has no text field behind it; the context
        // check covers that edge.
        if (c.off + 256 < MsgOff::Context) {
            EXPECT_EQ(m.Bytes()[c.off + 256], 0) << "the next field is untouched";
        }
        EXPECT_EQ(m.context, 0x11223344) << "the context word is untouched";
    }
}

TEST(LogicMsgTexts, UnterminatedFieldReadsEmptyAndUtf8Survives)
{
    Inner_Msg_t m = Inner_Msg_t::Make(5, MSG_NOTIFY);
    // All 256 bytes are filled, so no NUL is left and a plain string read would run on into the
    // next field.
    std::memset(m.Bytes() + MsgOff::Text1, 'A', 256);
    EXPECT_STREQ(m.Text(MsgOff::Text1), "");
    m.SetText(MsgOff::Text2, "\xE8\xAE\xBE\xE5\xA4\x87 1");
    EXPECT_STREQ(m.Text(MsgOff::Text2), "\xE8\xAE\xBE\xE5\xA4\x87 1");
    m.SetText(MsgOff::Text3, nullptr);
    EXPECT_STREQ(m.Text(MsgOff::Text3), "");
}

TEST(LogicMsgRecords, TravelByValueAtTheirPositions)
{
#pragma pack(push, 1)
    // Packed, the record takes 4 + 100 + 2 = 106 bytes with no tail padding.
    struct Rec { int32_t a; char name[100]; uint16_t b; };
#pragma pack(pop)
    Rec r{};
    r.a = -7;
    std::strcpy(r.name, "preset");
    r.b = 0xBEEF;
    Inner_Msg_t m = Inner_Msg_t::Make(274, MSG_REQUEST);
    m.PutRecord(MsgOff::Text1, r);
    m.PutRecord(MsgOff::Text2, r);
    const Rec back = m.GetRecord<Rec>(MsgOff::Text2);
    EXPECT_EQ(back.a, -7);
    EXPECT_STREQ(back.name, "preset");
    EXPECT_EQ(back.b, 0xBEEF);
    // The record starts with a, so reading a word at the record's offset gives the same -7.
    EXPECT_EQ(m.Word(MsgOff::Text1), -7);
}

TEST(LogicMsgPointers, TravelAsTokens)
{
    int widget = 0;
    Inner_Msg_t m = Inner_Msg_t::Make(161, MSG_NOTIFY);
    // The token is a 32-bit number, so it fits a message word even where a pointer needs 64 bits.
    const uint32_t tok = PtrToken::Register(&widget);
    m.SetUWord(MsgOff::Widget, tok);
    Inner_Msg_t copy = m;  // every hop copies
    EXPECT_EQ(copy.PtrAt<int>(MsgOff::Widget), &widget);
    PtrToken::Release(tok);
    EXPECT_EQ(copy.PtrAt<int>(MsgOff::Widget), nullptr) << "a released token reads as null";
}

TEST(LogicMsgRouting, DestinationByCommandRange)
{
    struct Case { int32_t cmd; int32_t dest; };
    // Both edges of each module's range are listed with their neighbours: 249 still goes to login,
    // while 250 and 251 go to the router and 252 starts the configure range.
    const Case cases[] = {
        {-1, MDL_ROUTER}, {0, MDL_ROUTER}, {101, MDL_ROUTER}, {151, MDL_ROUTER},
        {152, MDL_REALPLAY}, {176, MDL_REALPLAY}, {199, MDL_REALPLAY},
        {200, MDL_ROUTER}, {201, MDL_ROUTER},
        {202, MDL_LOGIN}, {219, MDL_LOGIN}, {249, MDL_LOGIN},
        {250, MDL_ROUTER}, {251, MDL_ROUTER},
        {252, MDL_CONFIGURE}, {279, MDL_CONFIGURE}, {349, MDL_CONFIGURE},
        {350, MDL_ROUTER}, {351, MDL_ROUTER},
        {352, MDL_TALK}, {399, MDL_TALK},
        {400, MDL_ROUTER}, {401, MDL_ROUTER},
        {402, MDL_PLAYBACK}, {499, MDL_PLAYBACK},
        {500, MDL_ROUTER}, {100000, MDL_ROUTER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MdlIdForCommand(c.cmd), c.dest) << "command " << c.cmd;
}
