// The new-password rules: grade and bars, the ordered rule check, and the validator as the
// operator meets it in a password field.

#include "pages/login/PasswordRules.h"

#include "../core/QtTestApp.h"
#include "TestSource.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QLineEdit>
#include <QTest>
#include <QValidator>

#include <gtest/gtest.h>

namespace {

const auto* g_passwordRulesEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

using namespace PasswordRules;

TEST(PasswordRules, GradeCountsClassesAndLightsBars)
{
    struct Row { const char* text; int grade; int bars; };
    const Row rows[] = {
        {"", 0, 0},
        {"abcdefgh", 1, 1},
        {"12345678", 1, 1},
        {"ABC", 1, 1},
        {"!!", 1, 1},
        {"abcdefg1", 2, 2},
        {"aB", 2, 2},
        {"aB1", 3, 2},      // three classes light two bars, like two
        {"aB1!", 4, 3},
        {"Ab1!", 4, 3},     // short: the length does not move the bars
        {"~`=;',./", 1, 1},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Grade(QString::fromUtf8(r.text)), r.grade) << r.text;
        EXPECT_EQ(LitBars(Grade(QString::fromUtf8(r.text))), r.bars) << r.text;
    }
}

TEST(PasswordRules, CheckStopsAtTheFirstFailingRuleInOrder)
{
    const QString ninety(90, QLatin1Char('a'));
    const QString ninetyOne(91, QLatin1Char('a'));
    struct Row { QString pw; QString confirm; int step; ErrorLabel label; bool hideOther; };
    const Row rows[] = {
        {"", "whatever1", 1, ErrorLabel::First, false},
        {"aB1!xyz", "aB1!xyz", 2, ErrorLabel::First, false},           // 7 chars, four classes
        {ninetyOne + "1", ninetyOne + "1", 6, ErrorLabel::First, false},
        {"abcdefg1", "", 3, ErrorLabel::Second, true},                  // empty confirmation first
        {"abcdefgh", "abcdefgx", 4, ErrorLabel::Second, true},          // mismatch before types
        {"abcdefgh", "abcdefgh", 5, ErrorLabel::Second, true},
        {"abcdefg1", "abcdefg1", 0, ErrorLabel::None, false},
        {"abcdefg1", "ABCDEFG1", 4, ErrorLabel::Second, true},          // case-sensitive
        {ninety.left(89) + "1", ninety.left(89) + "1", 0, ErrorLabel::None, false},
    };
    for (const Row& r : rows) {
        const Failure f = Check(r.pw, r.confirm, Grade(r.pw));
        EXPECT_EQ(f.nStep, r.step) << r.pw.size() << " " << r.pw.toStdString();
        EXPECT_EQ(f.label, r.label) << r.pw.toStdString();
        EXPECT_EQ(f.bHideOther, r.hideOther) << r.pw.toStdString();
    }
    EXPECT_STREQ(Check("", "", 0).pszKey, "Login.Password should not be empty!");
    EXPECT_STREQ(Check("abc", "", 1).pszKey, "Login.Password should not be less than 8 characters!");
    EXPECT_STREQ(Check("abcdefg1", "", 2).pszKey, "Login.Please confirm password!");
    EXPECT_STREQ(Check("abcdefgh", "abcdefgi", 1).pszKey, "Login.Password is noy same!");
    EXPECT_STREQ(Check("abcdefgh", "abcdefgh", 1).pszKey,
                 "Login.Please enter a min of two different types of character!");
}

TEST(PasswordRules, FailuresShowInTheirLabelAndLeaveOrHideTheOther)
{
    QLabel e1, e2;
    e1.hide();
    e2.hide();
    EXPECT_TRUE(ShowFailure(Check("abcdefgh", "abcdefgh", 1), &e1, &e2));
    EXPECT_FALSE(e2.isHidden());
    EXPECT_TRUE(e1.isHidden());
    const QString second = e2.text();
    // A later failure of step 1 shows the first label; the second keeps its message.
    EXPECT_TRUE(ShowFailure(Check("", "", 0), &e1, &e2));
    EXPECT_FALSE(e1.isHidden());
    EXPECT_FALSE(e2.isHidden());
    EXPECT_EQ(e2.text(), second);
    // A step-3 failure hides the first label again.
    EXPECT_TRUE(ShowFailure(Check("abcdefg1", "", 2), &e1, &e2));
    EXPECT_TRUE(e1.isHidden());
    // Passing changes neither label.
    EXPECT_FALSE(ShowFailure(Check("abcdefg1", "abcdefg1", 2), &e1, &e2));
    EXPECT_FALSE(e2.isHidden());
}

TEST(PasswordRules, BarsTakeTheTwoColours)
{
    QLabel b1, b2, b3;
    struct Row { int grade; bool lit[3]; };
    const Row rows[] = {{0, {false, false, false}}, {1, {true, false, false}}, {2, {true, true, false}},
                        {3, {true, true, false}}, {4, {true, true, true}}, {0, {false, false, false}}};
    for (const Row& r : rows) {
        PaintBars(&b1, &b2, &b3, r.grade);
        QLabel* bars[3] = {&b1, &b2, &b3};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(bars[i]->styleSheet(), QString(r.lit[i] ? kBarLitStyle : kBarEmptyStyle))
                << "grade " << r.grade << " bar " << i;
    }
    // The colours must reach the screen: a bar painted with each style shows that colour.
    struct Shade { const char* style; QColor colour; };
    for (const Shade& s : {Shade{kBarEmptyStyle, QColor(20, 25, 30)}, Shade{kBarLitStyle, QColor(237, 70, 2)}}) {
        QLabel bar;
        bar.resize(50, 10);
        bar.setStyleSheet(s.style);
        const QImage img = bar.grab().toImage();
        EXPECT_EQ(QColor(img.pixel(25, 5)), s.colour) << s.style;
    }
}

TEST(PasswordRules, ValidatorRefusesBlankBackslashBracketsAndNonAscii)
{
    QLineEdit edit;
    QValidator* v = MakeValidator(&edit);
    edit.setValidator(v);
    struct Row { QString typed; QString kept; };
    const Row rows[] = {
        {"abc XYZ", "abcXYZ"},
        {"a\\b", "ab"},
        {"[x]", "x"},
        {QString::fromUtf8("caf\xC3\xA9!"), "caf!"},
        {"-`=;',./~!@#$%^&*()_+|{}:\"<>?", "-`=;',./~!@#$%^&*()_+|{}:\"<>?"},
        {"Az09", "Az09"},
    };
    for (const Row& r : rows) {
        edit.clear();
        // One key press per character, as a keyboard delivers it (any character, ASCII or not).
        for (const QChar c : r.typed) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&edit, &press);
        }
        EXPECT_EQ(edit.text(), r.kept) << r.typed.toStdString();
    }
    // A paste of a refused character is refused whole.
    edit.clear();
    edit.insert("ab cd");
    EXPECT_EQ(edit.text(), "");
    // Every printable ASCII character except the four refused ones is accepted.
    for (char c = 0x21; c < 0x7f; ++c) {
        QString s(QChar::fromLatin1(c));
        int pos = 0;
        const bool refused = c == '\\' || c == '[' || c == ']';
        EXPECT_EQ(v->validate(s, pos) == QValidator::Acceptable, !refused) << c;
    }
}

} // namespace
