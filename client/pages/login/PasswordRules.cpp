/*
 * Grades a password, checks it together with its confirmation and shows the outcome in widgets the
 * caller passes in. Check stops at the first broken rule and describes it in a Failure, which
 * ShowFailure turns into label text. The grade is an argument of Check and PaintBars, not computed
 * there, so the caller has to take it from Grade for the same password. No state is kept between
 * calls.
 */
#include "pages/login/PasswordRules.h"

#include "core/InitLanguage.h"

#include <QLabel>
#include <QRegExp>
#include <QRegExpValidator>

namespace PasswordRules {

namespace {
// Lookup keys for TranslateText, not display text. As string literals they outlive every Failure
// that points to them.
constexpr const char* kEmptyTextKey = "Login.Password should not be empty!";
constexpr const char* kShortTextKey = "Login.Password should not be less than 8 characters!";
constexpr const char* kLongTextKey = "Login.Password should not be more than 90 characters!";
constexpr const char* kConfirmTextKey = "Login.Please confirm password!";
constexpr const char* kNotSameTextKey = "Login.Password is noy same!";
constexpr const char* kTypesTextKey = "Login.Please enter a min of two different types of character!";
} // namespace

int Grade(const QString& strPassword)
{
    bool digit = false, lower = false, upper = false, other = false;
    for (const QChar c : strPassword) {
        // Only ASCII ranges count as digits or letters, so an accented letter falls under other.
        // "abc123" gives 2, "Abc123!" gives 4.
        const ushort u = c.unicode();
        if (u >= '0' && u <= '9')
            digit = true;
        else if (u >= 'a' && u <= 'z')
            lower = true;
        else if (u >= 'A' && u <= 'Z')
            upper = true;
        else
            other = true;
    }
    return int(digit) + int(lower) + int(upper) + int(other);
}

int LitBars(int nGrade)
{
    if (nGrade <= 0)
        return 0;
    if (nGrade == 1)
        return 1;
    if (nGrade < 4)
        return 2;
    return 3;
}

QString ValidatorPattern()
{
    // The 29 punctuation characters, escaped where the expression needs it.
    return QStringLiteral("[a-zA-Z0-9\\-`=;',./~!@#$%^&*()_+|{}:\"<>?]*");
}

QValidator* MakeValidator(QObject* parent)
{
    // The pattern also matches an empty text and sets no length limit; both are left to Check. The
    // parent owns the validator.
    return new QRegExpValidator(QRegExp(ValidatorPattern(), Qt::CaseSensitive), parent);
}

Failure Check(const QString& strPassword, const QString& strConfirm, int nGrade)
{
    if (strPassword.isEmpty())
        return {1, kEmptyTextKey, ErrorLabel::First, false};
    if (strPassword.size() < kMinPasswordLength)
        return {2, kShortTextKey, ErrorLabel::First, false};
    // The step number identifies the rule, not its place: 6 is tested third.
    if (strPassword.size() > kMaxPasswordLength)
        return {6, kLongTextKey, ErrorLabel::First, false};
    if (strConfirm.isEmpty())
        return {3, kConfirmTextKey, ErrorLabel::Second, true};
    if (strPassword != strConfirm)
        return {4, kNotSameTextKey, ErrorLabel::Second, true};
    // Reached only with two equal entries of valid length: "aaaaaaaa" typed twice has grade 1 and
    // fails here.
    if (nGrade < 2)
        return {5, kTypesTextKey, ErrorLabel::Second, true};
    return {};
}

void PaintBars(QLabel* bar1, QLabel* bar2, QLabel* bar3, int nGrade)
{
    const int lit = LitBars(nGrade);
    QLabel* bars[3] = {bar1, bar2, bar3};
    for (int i = 0; i < 3; ++i) {
        // A bar may be null and is then skipped.
        if (bars[i])
            bars[i]->setStyleSheet(QLatin1String(i < lit ? kBarLitStyle : kBarEmptyStyle));
    }
}

bool ShowFailure(const Failure& failure, QLabel* labError1, QLabel* labError2)
{
    // An earlier message stays visible in this case; hiding it is up to the caller.
    if (failure.nStep == 0)
        return false;
    QLabel* shown = failure.label == ErrorLabel::First ? labError1 : labError2;
    QLabel* other = failure.label == ErrorLabel::First ? labError2 : labError1;
    shown->setText(TranslateText(QString::fromLatin1(failure.pszKey)));
    shown->show();
    if (failure.bHideOther)
        other->hide();
    return true;
}

} // namespace PasswordRules
