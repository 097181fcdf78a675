/*
 * Takes a login from click to answer and makes the panel usable again however it ends. A click
 * checks and packs the fields, stores them, then disables the panel and starts a spinner and a
 * timer; the result slot, the timer or a failed send calls EndWaiting() to undo that. The two
 * derived panels supply a settings group and a command and listen to their own main window signal.
 * Code results travel on from the Danale panel to an open dialog through sig_code. The timeout and
 * the dialog runner are shared by the whole process.
 */
#include "pages/devices/cloud/CloudLoginPanels.h"

#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <atomic>

#include "core/AppContext.h"
#include "core/ConfigIniFile.h"
#include "core/InitLanguage.h"
#include "core/SettingsCipher.h"
#include "logic/LogicMsg.h"
#include "mainframe/FatherTabWidget.h"
#include "pages/devices/cloud/CloudCodeDialogs.h"
#include "pages/devices/cloud/CloudNotify.h"
#include "widgets/WaitingDialog.h"

namespace {

std::atomic<int> g_waitMs{CCloudLoginPanel::kDefaultWaitMs};
CLogindanale::DialogRunner g_dialogRunner;

// The remembered password is kept enciphered under its key name.
const QString kPassKey = QStringLiteral("StrRememberPass");

}  // namespace

// Everything sits at fixed positions in a 511 by 331 widget. Without the account buttons
// butInitialization and butForget stay null, so code shared by both panels must not use them.
void Ui_CloudLoginPanel::setupUi(QWidget* panel, bool withAccountButtons)
{
    panel->resize(withAccountButtons ? 511 : 506, withAccountButtons ? 331 : 292);
    verticalLayout = new QVBoxLayout(panel);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    widget = new QWidget(panel);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setMinimumSize(511, 331);
    widget->setMaximumSize(511, 331);
    widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    verticalLayout->addWidget(widget);

    lineUserName = new QLineEdit(widget);
    lineUserName->setObjectName(QStringLiteral("lineUserName"));
    lineUserName->setGeometry(130, 10, 241, 41);
    QFont font = lineUserName->font();
    font.setPointSize(12);
    lineUserName->setFont(font);
    // Made after the edit and placed on the same corner, so it lies on top; its 41 pixels match
    // the text margin the constructor sets, which keeps typed text clear of the picture.
    labUserName = new QLabel(widget);
    labUserName->setObjectName(QStringLiteral("labUserName"));
    labUserName->setGeometry(130, 10, 41, 41);
    linePassword = new QLineEdit(widget);
    linePassword->setObjectName(QStringLiteral("linePassword"));
    linePassword->setGeometry(130, 60, 241, 41);
    linePassword->setEchoMode(QLineEdit::Password);
    labPassword = new QLabel(widget);
    labPassword->setObjectName(QStringLiteral("labPassword"));
    labPassword->setGeometry(130, 60, 41, 41);
    checkRemember = new QCheckBox(widget);
    checkRemember->setObjectName(QStringLiteral("checkRemember"));
    checkRemember->setGeometry(130, 120, 151, 31);
    checkAutoLogin = new QCheckBox(widget);
    checkAutoLogin->setObjectName(QStringLiteral("checkAutoLogin"));
    checkAutoLogin->setGeometry(280, 120, 151, 31);
    butLogin = new QPushButton(widget);
    butLogin->setObjectName(QStringLiteral("butLogin"));
    butLogin->setGeometry(150, 210, 211, 51);
    if (withAccountButtons) {
        butInitialization = new QPushButton(widget);
        butInitialization->setObjectName(QStringLiteral("butInitialization"));
        butInitialization->setGeometry(90, 300, 131, 23);
        butForget = new QPushButton(widget);
        butForget->setObjectName(QStringLiteral("butForget"));
        butForget->setGeometry(280, 300, 131, 23);
    }
}

// Zero or less brings back the default: 0 or -5 gives 60000, 200 stays 200. A timer already
// running keeps its interval.
void CCloudLoginPanel::SetWaitTimeoutMs(int ms)
{
    g_waitMs = ms > 0 ? ms : kDefaultWaitMs;
}

int CCloudLoginPanel::WaitTimeoutMs()
{
    return g_waitMs.load();
}

// Only the pointer of group is kept, so it has to outlive the panel; both derived classes pass
// string literals.
CCloudLoginPanel::CCloudLoginPanel(QWidget* parent, const char* group, int loginCommand, bool withAccountButtons)
    : QWidget(parent), m_group(group), m_nLoginCommand(loginCommand)
{
    ui.setupUi(this, withAccountButtons);
    m_pWaiting = new CWaitingDialog(ui.widget);
    m_pWaiting->setGeometry(200, 130, 80, 80);

    ui.lineUserName->setTextMargins(41, 0, 0, 0);
    ui.linePassword->setTextMargins(41, 0, 0, 0);
    const CAppContext* ctx = CAppContext::GetInstance();
    const QString skin = ctx->m_Settings.m_strSkinPath;
    const int frame = ctx->m_Settings.m_nStyle == 1 ? 0 : 3;
    ui.labUserName->setPixmap(CAppContext::CutPixmapH(skin + QStringLiteral("/TabImages/UserName.png"), 4, frame));
    ui.labPassword->setPixmap(CAppContext::CutPixmapH(skin + QStringLiteral("/TabImages/Password.png"), 4, frame));

    ui.checkRemember->setText(TranslateText(QStringLiteral("Device.Remember Username")));
    // Despite its name this box starts no login: it decides whether the stored password is filled
    // in next time.
    ui.checkAutoLogin->setText(TranslateText(QStringLiteral("Device.Remember Password")));
    ReadRemembered();
    ui.butLogin->setText(TranslateText(QStringLiteral("Login.Login")));
    connect(ui.butLogin, &QPushButton::clicked, this, &CCloudLoginPanel::btnLoginclicked);
}

void CCloudLoginPanel::ReadRemembered()
{
    configini::Access config(CAppContext::GetInstance()->m_Settings.ConfigFilePath());
    QSettings& ini = config.Ini();
    ini.beginGroup(QLatin1String(m_group));
    // Flags are the integers 1 and 0; anything else (also "true") reads as 0.
    auto flag = [&ini](const char* key) {
        bool ok = false;
        const int v = ini.value(QLatin1String(key)).toString().toInt(&ok);
        return ok && v != 0;
    };
    if (flag("IsRememberUser")) {
        ui.checkRemember->setChecked(true);
        ui.lineUserName->setText(ini.value(QStringLiteral("StrRememberUser")).toString());
    }
    if (flag("IsRememberPass")) {
        ui.checkAutoLogin->setChecked(true);
        QString plain;
        if (SettingsCipher::Decipher(ini.value(kPassKey).toString(), kPassKey, plain))
            ui.linePassword->setText(plain);
    }
}

void CCloudLoginPanel::WriteRemembered()
{
    CAppContext::GetInstance()->m_Settings.EditConfig([this](QSettings& ini) {
        ini.beginGroup(QLatin1String(m_group));
        ini.setValue(QStringLiteral("IsRememberUser"), ui.checkRemember->isChecked() ? 1 : 0);
        ini.setValue(QStringLiteral("StrRememberUser"), ui.lineUserName->text());
        ini.setValue(QStringLiteral("IsRememberPass"), ui.checkAutoLogin->isChecked() ? 1 : 0);
        QString stored;
        // The key name goes into both Encipher and Decipher and names the setting, so a rename
        // loses stored passwords. On failure the old value is removed too, so it can't come back
        // at the next start.
        if (SettingsCipher::Encipher(ui.linePassword->text(), kPassKey, stored))
            ini.setValue(kPassKey, stored);
        else
            ini.remove(kPassKey);  // never the clear text
        ini.endGroup();
        return true;
    });
}

void CCloudLoginPanel::btnLoginclicked()
{
    if (ui.lineUserName->text().isEmpty()) {
        cloudnotify::ShowKey("Account cannot be empty, please enter");
        return;
    }
    if (ui.linePassword->text().isEmpty()) {
        cloudnotify::ShowKey("Password cannot be empty, please enter");
        return;
    }
    Inner_Msg_t msg;
    if (!cloudnotify::Build(m_nLoginCommand,
                            {{MsgOff::Text1, ui.lineUserName->text()}, {MsgOff::Text2, ui.linePassword->text()}}, &msg)) {
        cloudnotify::ShowKey(cloudnotify::kTooLongKey);
        return;
    }
    // Comes after Build, so texts it refuses are never stored, and before Send, so the entries are
    // kept even when the login fails.
    WriteRemembered();
    m_pWaiting->SetShowWhenStopped(true);
    m_pWaiting->StartSpin();
    setEnabled(false);
    m_bWaiting = true;
    // The result slots are connected as queued, so an answer raised during this call is handled
    // only after the timer has been started. A direct call would run EndWaiting() first and leave
    // the new timer to report a network error later.
    if (!cloudnotify::Send(&msg)) {
        EndWaiting();  // nothing was sent: no answer will come
        return;
    }
    if (m_nTimer != 0)
        killTimer(m_nTimer);
    m_nTimer = startTimer(WaitTimeoutMs());
}

// Can also be called while nothing is waiting: with no timer the kill is skipped and the other
// calls set the idle state again. Zero marks no timer, as a running Qt timer never has the id 0.
void CCloudLoginPanel::EndWaiting()
{
    if (m_nTimer != 0) {
        killTimer(m_nTimer);
        m_nTimer = 0;
    }
    m_bWaiting = false;
    m_pWaiting->StopSpin();
    m_pWaiting->SetShowWhenStopped(false);
    setEnabled(true);
}

void CCloudLoginPanel::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_nTimer) {
        QWidget::timerEvent(event);
        return;
    }
    // No answer: without the adapter that serves cloud accounts none ever comes.
    EndWaiting();
    // Shown after EndWaiting() because the box blocks in its own event loop, where the repeating
    // timer would otherwise fire again.
    cloudnotify::ShowKey("Network error");
}

CLoginAli::CLoginAli(QWidget* parent) : CCloudLoginPanel(parent, "AliP2P", 218, false)
{
    setObjectName(QStringLiteral("LoginAli"));
    // With no main window there is no signal to listen to; Send then fails as well, so a login
    // ends at once.
    if (FatherTabWidget* w = FatherTabWidget::MainWindow())
        connect(w, &FatherTabWidget::sig_AliLoginResult, this, &CLoginAli::slot_AliLoginResult, Qt::QueuedConnection);
}

// A login counts when loggedIn isn't 0. Otherwise error picks the text: (0, 5) blames the user
// name or password, (0, 0) the network.
void CLoginAli::slot_AliLoginResult(int loggedIn, int error)
{
    EndWaiting();
    if (loggedIn != 0) {
        emit sig_LoginSuccess();
        return;
    }
    cloudnotify::ShowKey(error != 0 ? "Login.Login failed-invalid user name or password!" : "Network error");
}

CLogindanale::CLogindanale(QWidget* parent) : CCloudLoginPanel(parent, "DanaP2P", 207, true)
{
    setObjectName(QStringLiteral("LoginDanale"));
    ui.butInitialization->setText(TranslateText(QStringLiteral("Device.Registered")));
    ui.butForget->setText(TranslateText(QStringLiteral("Device.Forget")));
    if (FatherTabWidget* w = FatherTabWidget::MainWindow())
        connect(w, &FatherTabWidget::sig_DanaResult, this, &CLogindanale::slot_DanaResult, Qt::QueuedConnection);
    connect(ui.butInitialization, &QPushButton::clicked, this, &CLogindanale::btnInitclicked);
    connect(ui.butForget, &QPushButton::clicked, this, &CLogindanale::btnForgrtclicked);
}

void CLogindanale::SetDialogRunner(DialogRunner runner)
{
    g_dialogRunner = std::move(runner);
}

template <typename Dialog>
void CLogindanale::RunDialog()
{
    // The dialog lives on the stack, so a runner must finish with it before returning. exec()
    // keeps events flowing, which lets a queued result reach slot_DanaResult and, through the
    // connection below, the open dialog; that connection ends with the dialog.
    Dialog dlg(nullptr);
    connect(this, &CLogindanale::sig_code, &dlg, &CCloudCodeDialog::slot_code);
    if (g_dialogRunner)
        g_dialogRunner(&dlg);
    else
        dlg.exec();
}

void CLogindanale::btnInitclicked()
{
    RunDialog<CRegistered>();
}

void CLogindanale::btnForgrtclicked()
{
    RunDialog<CForget>();
}

void CLogindanale::slot_DanaResult(int notify, int result)
{
    // Comes before the result is looked at, so a failed login frees the panel too.
    if (notify == 19)
        EndWaiting();
    // Failures end here: (21, 5) shows the text for error 5, (30, 5) shows nothing, and neither
    // emits a signal.
    if (result != 0) {
        if (notify >= 19 && notify <= 27)
            cloudnotify::ShowText(CAppContext::ErrorCodeText(result));
        return;
    }
    switch (notify) {
    case 19:
        emit sig_LoginSuccess();
        break;
    case 20:
    case 22:
        emit sig_code();
        break;
    case 21:
        cloudnotify::ShowKey("Device.User Registered success");
        break;
    case 23:
        cloudnotify::ShowKey("Device.Retrieve password success");
        break;
    case 24:
    case 25:
        emit sig_updataTable();
        break;
    default:
        break;  // 26 and 27: nothing
    }
}
