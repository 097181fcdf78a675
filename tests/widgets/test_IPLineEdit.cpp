// IPv4 address edit (octet fields, focus advance, octet access) and the address cell's
// ordering by value.
#include "widgets/IPLineEdit.h"

#include "../core/QtTestApp.h"
#include "TestSource.h"

#include <QApplication>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Tests an IPv4 edit made of four octet fields and a table cell that sorts addresses by number.
// The typing tests need an active window, because a finished field passes the keyboard focus to
// the next one; octet access works on an edit that is never shown. The cell turns dotted text into
// a 64-bit value, and its ordering builds on that value.
const auto* g_ipLineEditEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

class IPEditTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        edit.resize(160, 24);
        edit.show();
        QApplication::setActiveWindow(&edit);
        // A field reports focus only while its window is active, so the test waits up to ten
        // seconds for activation; if the assertion fails, the test body is skipped.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&edit, 10000));
        edit.setFocus();
    }
    // Returns the index of the octet that holds the focus, or -1 when none does.
    int FocusedField() const
    {
        for (int i = 0; i < 4; ++i) {
            if (edit.OctetEdit(i)->hasFocus())
                return i;
        }
        return -1;
    }
    CIPLineEdit edit;
};

TEST_F(IPEditTest, FocusMovesOnOnceAFieldIsFull)
{
    EXPECT_EQ(FocusedField(), 0);   // the edit hands its focus to the first octet
    struct Case
    {
        const char* typed;
        int focusAfter;
    } cases[] = {{"192", 1}, {"30", 2}, {"26", 3}, {"255", 3}};
    for (const Case& c : cases) {
        // Read before typing, since the keys may move the focus to another field.
        const int before = FocusedField();
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(c.typed));
        EXPECT_EQ(edit.OctetEdit(before)->text(), QString::fromLatin1(c.typed));
        EXPECT_EQ(FocusedField(), c.focusAfter) << c.typed;
    }
    EXPECT_EQ(edit.GetIPText(), "192.30.26.255");

    // 25 can still become 255: the focus stays.
    edit.OctetEdit(1)->setFocus();
    QTest::keyClicks(edit.OctetEdit(1), "25");
    EXPECT_EQ(edit.OctetEdit(1)->text(), "25");
    EXPECT_EQ(FocusedField(), 1);
    // Refused: a 6 after 25, a dot, a fourth digit.
    QTest::keyClicks(edit.OctetEdit(1), "6.");
    EXPECT_EQ(edit.OctetEdit(1)->text(), "25");
    QTest::keyClick(edit.OctetEdit(1), Qt::Key_5);
    EXPECT_EQ(FocusedField(), 2);
    QTest::keyClicks(edit.OctetEdit(3), "9");
    EXPECT_EQ(edit.OctetEdit(3)->text(), "255");
}

TEST_F(IPEditTest, ZeroIsReplacedAndFocusSelectsAll)
{
    edit.SetOctet(0, 2);
    EXPECT_EQ(edit.OctetEdit(2)->text(), "0");
    edit.OctetEdit(2)->setFocus();
    // Removing the selection and going to the end shows that the 7 replaces a lone zero by rule,
    // not by overwriting selected text; otherwise "07" would be possible.
    edit.OctetEdit(2)->deselect();
    edit.OctetEdit(2)->end(false);
    QTest::keyClick(edit.OctetEdit(2), Qt::Key_7);
    EXPECT_EQ(edit.OctetEdit(2)->text(), "7");

    edit.SetOctet(123, 1);
    // Leaves field 1 first, so that focusing it again is a real focus change and triggers the
    // selection.
    edit.OctetEdit(0)->setFocus();
    edit.OctetEdit(1)->setFocus();
    EXPECT_EQ(edit.OctetEdit(1)->selectedText(), "123");

    // Any key released in a full field moves on, an arrow too.
    edit.OctetEdit(1)->setFocus();
    QTest::keyClick(edit.OctetEdit(1), Qt::Key_Left);
    EXPECT_EQ(FocusedField(), 2);
}

TEST_F(IPEditTest, FieldsAreLaidOutAtEveryPaint)
{
    edit.resize(165, 30);
    // Painting places the fields, so their geometry is out of date after a resize until this
    // immediate repaint.
    edit.repaint();
    // Five one-pixel gaps surround four fields: (165 - 5) / 4 = 40, which puts them at x = 1, 42,
    // 83 and 124.
    const int seg = (165 - 5) / 4;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(edit.OctetEdit(i)->geometry(), QRect(seg * i + i + 1, 1, seg, 28)) << i;
}

TEST(IPEdit, OctetAccess)
{
    CIPLineEdit edit;
    EXPECT_TRUE(edit.HasEmptyOctet());
    const int octets[] = {10, 0, 0, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(edit.SetOctet(octets[i], i));
    // The value 255 is valid, so it is the index 4 that is refused; the text checked below stays
    // unchanged.
    EXPECT_FALSE(edit.SetOctet(255, 4));
    EXPECT_FALSE(edit.SetOctet(1, -1));
    EXPECT_EQ(edit.GetIPText(), "10.0.0.1");
    EXPECT_FALSE(edit.HasEmptyOctet());
    EXPECT_EQ(edit.GetOctet(0), 10);
    EXPECT_EQ(edit.GetOctet(-1), -1);
    EXPECT_EQ(edit.GetOctet(4), -1);
    edit.OctetEdit(2)->clear();
    // An empty octet reads as 0, the same as a typed zero; HasEmptyOctet tells them apart.
    EXPECT_EQ(edit.GetOctet(2), 0);
    EXPECT_TRUE(edit.HasEmptyOctet());
    EXPECT_EQ(edit.GetIPText(), "10.0..1");
}

TEST(IPTableItem, ValueOfDottedTexts)
{
    struct Case
    {
        const char* text;
        // Needs 64 bits: the highest address is 4294967295, and -1 must remain free for invalid
        // text. Empty or absent groups count as 0, so "10" gives 10 * 16777216 = 167772160.
        qint64 value;
    } cases[] = {
        {"0.0.0.0", 0},
        {"", 0},
        {"10.0.0.1", 167772161},
        {"192.168.1.10", 3232235786LL},
        {"255.255.255.255", 4294967295LL},
        {"10..1", 167772416},   // 10.0.1.0
        {"10", 167772160},
        {"256.0.0.1", -1},
        {"1.2.3.x", -1},
        {" 1.2.3.4", -1},
        {"1.2.3.4.5", -1},   // five groups
        {"1.2.3.4.", -1},
        {"99999999999999999999.1.1.1", -1},   // a 20-digit group
        {"0000000000000000000001.2.3.4", 16909060},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CIPTableWidgetItem::IPToValue(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(IPTableItem, SortsAddressesByValue)
{
    QTableWidget table(0, 1);
    const char* texts[] = {"192.168.1.10", "abd", "192.168.1.9", "255.255.255.255", "10.0.0.1", "abc", "10.0.0.10"};
    for (const char* t : texts) {
        table.insertRow(table.rowCount());
        table.setItem(table.rowCount() - 1, 0, new CIPTableWidgetItem(QString::fromLatin1(t)));
    }
    // Invalid texts have the value -1, so they come before the addresses and are ordered by text
    // among themselves. By value .9 precedes .10, which plain text order would reverse.
    table.sortItems(0, Qt::AscendingOrder);
    QStringList order;
    for (int r = 0; r < table.rowCount(); ++r)
        order << table.item(r, 0)->text();
    EXPECT_EQ(order, (QStringList{"abc", "abd", "10.0.0.1", "10.0.0.10", "192.168.1.9", "192.168.1.10", "255.255.255.255"}));

    // Both have the value 0, so neither is less than the other, although their texts differ.
    CIPTableWidgetItem empty(""), zero("0.0.0.0");
    EXPECT_FALSE(empty < zero);
    EXPECT_FALSE(zero < empty);
}

} // namespace
