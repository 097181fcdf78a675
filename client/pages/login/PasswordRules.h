#pragma once
// Rules for a new administrator password, shared by the first-run wizard and the
// forgotten-password dialog: the character validator, the strength grade and its three bars,
// and the ordered rule check with the message it shows and the label it shows it in.

#include <QString>

class QLabel;
class QObject;
class QValidator;

namespace PasswordRules {

// Longest new password we accept: with the prefix "admin" it still deciphers again.
constexpr int kMaxPasswordLength = 90;
constexpr int kMinPasswordLength = 8;

// The two bar colours, each the bar's whole style sheet. Written as opaque rgb(): the style
// sheet parser rejects an rgba() without its alpha, which would leave the bars unpainted.
constexpr const char* kBarEmptyStyle = "background-color:rgb(20,25,30);";
constexpr const char* kBarLitStyle = "background-color:rgb(237,70,2);";

// Number of character classes (digit, lower-case, upper-case, other) present: 0 to 4.
int Grade(const QString& strPassword);
// How many of the three bars a grade lights: 0, 1, 2 (grades 2 and 3) or 3.
int LitBars(int nGrade);

// Every printable ASCII character except the blank, the backslash and the square brackets,
// any number of times.
QString ValidatorPattern();
// One validator object for both password fields.
QValidator* MakeValidator(QObject* parent);

// Which label a failure is shown in; the other label is hidden or left as it was.
enum class ErrorLabel { None, First, Second };

struct Failure
{
    int nStep = 0;            // 0: every rule passed
    const char* pszKey = "";  // translation key of the message
    ErrorLabel label = ErrorLabel::None;
    bool bHideOther = false;  // whether the other label is hidden
};

// The rules in their order: not empty, at least 8 characters, at most 90 characters,
// confirmation not empty, confirmation equal, at least two classes.
Failure Check(const QString& strPassword, const QString& strConfirm, int nGrade);

// Colours the three bars after the grade.
void PaintBars(QLabel* bar1, QLabel* bar2, QLabel* bar3, int nGrade);
// Shows a failure in its label (translated); false when there was none (labels untouched).
bool ShowFailure(const Failure& failure, QLabel* labError1, QLabel* labError2);

} // namespace PasswordRules
