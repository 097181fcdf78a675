/*
 * Puts a password form inside a title dialog and lets it close only after the right password. The
 * OK button and Enter in the field both lead to slo_btnOk_click, which compares the typed text
 * with the user's deciphered stored password. A match sets m_bUnlocked, which reject and
 * closeEvent test before they pass anything to the base class. Nothing sets the flag back, so a
 * new lock needs a new dialog.
 */
#include "mainframe/LockDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "core/PasswordCipher.h"
#include "store/XMLUserInfo.h"

// Builds the widgets as descendants of form, which deletes them with itself; the struct's pointers
// own nothing. The texts of labPassword and labError are left to CLockDialog.
void Ui_CLockDialogClass::setupUi(QDialog* form)
{
    form->setObjectName(QStringLiteral("CLockDialogClass"));
    form->resize(340, 180);
    form->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding));
    horizontalLayout_2 = new QHBoxLayout(form);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    centralWidget = new QWidget(form);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    btnOk = new QPushButton(centralWidget);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(220, 100, 75, 23);
    btnOk->setMinimumSize(75, 23);
    btnOk->setMaximumSize(75, 23);
    labError = new QLabel(centralWidget);
    labError->setObjectName(QStringLiteral("labError"));
    labError->setGeometry(60, 70, 201, 20);
    labError->setStyleSheet(QStringLiteral("color:red;"));
    labError->setAlignment(Qt::AlignCenter);
    layoutWidget = new QWidget(centralWidget);
    layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
    layoutWidget->setGeometry(30, 40, 271, 22);
    horizontalLayout = new QHBoxLayout(layoutWidget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    labPassword = new QLabel(layoutWidget);
    labPassword->setObjectName(QStringLiteral("labPassword"));
    horizontalLayout->addWidget(labPassword);
    linePassword = new QLineEdit(layoutWidget);
    linePassword->setObjectName(QStringLiteral("linePassword"));
    linePassword->setEchoMode(QLineEdit::Password);
    horizontalLayout->addWidget(linePassword);
    horizontalLayout_2->addWidget(centralWidget);
    form->setWindowTitle(QCoreApplication::translate("CLockDialogClass", "Dialog"));
    btnOk->setText(QCoreApplication::translate("CLockDialogClass", "OK"));
}

namespace {
// The form's own dialog would hide itself on Escape or a close request (QDialog::reject), leaving
// the lock up with nothing on it; only the lock dialog decides when the form goes.
class LockForm : public QDialog
{
public:
    LockForm() : QDialog(nullptr) {}
    void reject() override {}
};
}  // namespace

CLockDialog::CLockDialog(QWidget* parent)
    : CTitleDialog(parent, true)
{
    m_form = new LockForm;
    ui.setupUi(m_form);
    m_contentLayout->addWidget(m_form);
    SetCloseVisible(false);
    SetTitle(TranslateText(QStringLiteral("Main.Lock Screen")));
    // A key goes to the focus widget first and climbs to its parents while nobody accepts it, so
    // the filter meets it at the field, at the form or at the dialog itself.
    installEventFilter(this);
    m_form->installEventFilter(this);
    ui.linePassword->installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
    ui.labPassword->setText(TranslateText(QStringLiteral("Main.Input password to unlock:")));
    // This form of connect looks the slot up by its text at run time: renaming slo_btnOk_click
    // breaks the button without a compile error.
    connect(ui.btnOk, SIGNAL(clicked()), this, SLOT(slo_btnOk_click()));
    // A fresh lock takes the password at once.
    ui.linePassword->setFocus();
}

CLockDialog::~CLockDialog() = default;

bool CLockDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape)
        return true;
    // Enter in the password field is OK from the first key on, whichever button the form
    // would take as its default.
    if (watched == ui.linePassword && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        slo_btnOk_click();
        // Swallowed, because the key would otherwise travel on to the dialog, where a default
        // button could start the check a second time.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void CLockDialog::reject()
{
    if (m_bUnlocked)
        CTitleDialog::reject();
}

void CLockDialog::closeEvent(QCloseEvent* event)
{
    // Only the right password ends the lock.
    if (!m_bUnlocked) {
        event->ignore();
        return;
    }
    CTitleDialog::closeEvent(event);
}

void CLockDialog::slo_btnOk_click()
{
    if (ui.linePassword->text().isEmpty()) {
        ui.labError->setText(TranslateText(QStringLiteral("Main.Please input password!")));
        return;
    }
    const QString user = CAppContext::GetInstance()->m_Rights.m_strUserName;
    const QByteArray stored = XMLUserInfo::GetUserPwd(user).toUtf8();
    const QByteArray prefix = user.toUtf8();
    char plain[256];
    // Zeroed first, so bytes that the call below leaves alone read as the end of the string.
    std::memset(plain, 0, sizeof plain);
    // A user with no stored password, or one that cannot be deciphered, counts as a mismatch and
    // gets the same message as a wrong password.
    const bool ok = !stored.isEmpty() && DecryptPassword(stored.constData(), plain, prefix.constData());
    const bool match = ok && ui.linePassword->text().toUtf8() == QByteArray(plain);
    // The deciphered password does not outlive the check.
    volatile char* wipe = plain;
    // Writing through a volatile pointer keeps the compiler from dropping stores to a buffer that
    // is not read again. It runs before the branch, so both outcomes pass through it.
    for (size_t i = 0; i < sizeof plain; ++i)
        wipe[i] = 0;
    if (match) {
        // Must be set before close(), or closeEvent would refuse the request.
        m_bUnlocked = true;
        ui.linePassword->clear();
        close();
        return;
    }
    ui.labError->setText(TranslateText(QStringLiteral("Main.Invalid Password!")));
}
