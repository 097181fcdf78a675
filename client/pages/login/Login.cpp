/*
 * Shows a frameless, skinned login window and turns a valid name and password into the
 * application's current user. The constructor builds the controls, then fills them from the saved
 * settings before any signal is connected. The login button, the automatic login in exec() and
 * TrySilentLogin all pass through LoginSecrets::CheckCredentials and then StoreLogin, which saves
 * the settings, sets the rights and loads the configuration store. The remaining handlers keep the
 * two check boxes consistent, drag the window and paint its background.
 */
#include "pages/login/Login.h"

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "core/SettingsCipher.h"
#include "pages/login/Forgotpwd.h"
#include "pages/login/LoginSecrets.h"
#include "pages/login/LoginSheet.h"
#include "store/ConfigStore.h"
#include "store/XMLUserInfo.h"
#include "widgets/Information.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {

QString Tr(const char* key)
{
    return TranslateText(QString::fromUtf8(key));
}

} // namespace

CLogin::CLogin(QWidget* parent)
    : QDialog(parent)
{
    CAppContext* ctx = CAppContext::GetInstance();
    BuildForm();
    // BuildForm has put the button at (720, 10), so this shift for style 2 has to come after it.
    if (ctx->m_Settings.m_nStyle == 2)
        butclose->move(710, 20);
    setStyleSheet(LoginSheet::Read());
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    dragging = false;

    checkAutoLogin->setText(Tr("Login.Auto Login"));
    checkRemember->setText(Tr("Login.Remember Password"));
    butLogin->setText(Tr("Login.Login"));
    butForget->setText(Tr("Login.Forget Password"));

    // 41 is the width of the icon labels that lie over the left end of both lines; without the
    // margin the text would start underneath them.
    lineUserName->setTextMargins(41, 0, 0, 0);
    linePassword->setTextMargins(41, 0, 0, 0);

    const QString skin = ctx->m_Settings.m_strSkinPath;
    const int frame = ctx->m_Settings.m_nStyle == 1 ? 0 : 3;
    labUserName->setPixmap(CAppContext::CutPixmapH(skin + QStringLiteral("/TabImages/UserName.png"), 4, frame));
    labPassword->setPixmap(CAppContext::CutPixmapH(skin + QStringLiteral("/TabImages/Password.png"), 4, frame));

    butForget->hide();
    // Runs before the connections below, so filling in the name does not call
    // lineUserName_Changed.
    ReadLoginSettings();

    // Lets transparent parts of the background picture show what is behind the window. On Windows
    // this works only together with the frameless flag set above.
    setAttribute(Qt::WA_TranslucentBackground);
    background = LoginSheet::Background();
    // The window takes the picture's size. The controls keep their fixed coordinates, so the
    // picture has to suit them.
    if (!background.isNull())
        resize(background.size());

    btnSee->setCheckable(true);
    connect(btnSee, &QPushButton::clicked, this, &CLogin::btnSee_click);
    connect(butclose, &QPushButton::clicked, this, &CLogin::butclose_click);
    connect(butForget, &QPushButton::clicked, this, &CLogin::butForget_click);
    // Connected to clicked, which setChecked does not emit. The two check box slots can therefore
    // set each other's box without calling each other, and loading the settings triggers neither.
    connect(checkAutoLogin, &QCheckBox::clicked, this, &CLogin::autologin_click);
    connect(checkRemember, &QCheckBox::clicked, this, &CLogin::remember_click);
    connect(butLogin, &QPushButton::clicked, this, &CLogin::butLogin_click);
    connect(lineUserName, &QLineEdit::textChanged, this, &CLogin::lineUserName_Changed);
}

CLogin::~CLogin() = default;

// Places the controls at fixed coordinates inside centralWidget; only that widget follows the
// window's size. Creation order matters where they overlap: the icon labels and btnSee come after
// the lines they cover, so they lie on top and btnSee receives its clicks.
void CLogin::BuildForm()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_container = new QWidget(this);
    m_container->setObjectName(QStringLiteral("CLoginClass"));
    m_container->resize(754, 461);
    outer->addWidget(m_container);
    horizontalLayout = new QHBoxLayout(m_container);
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    centralWidget = new QWidget(m_container);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    centralWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    horizontalLayout->addWidget(centralWidget);

    auto place = [this](QWidget* w, const char* name, int x, int y, int width, int height) {
        w->setObjectName(QString::fromLatin1(name));
        w->setGeometry(x, y, width, height);
    };
    lineUserName = new QLineEdit(centralWidget);
    place(lineUserName, "lineUserName", 260, 130, 241, 41);
    QFont f = lineUserName->font();
    f.setPointSize(12);
    lineUserName->setFont(f);
    linePassword = new QLineEdit(centralWidget);
    place(linePassword, "linePassword", 260, 180, 241, 41);
    linePassword->setFrame(true);
    linePassword->setEchoMode(QLineEdit::Password);
    linePassword->setDragEnabled(false);
    linePassword->setReadOnly(false);
    labUserName = new QLabel(centralWidget);
    place(labUserName, "labUserName", 260, 130, 41, 41);
    labPassword = new QLabel(centralWidget);
    place(labPassword, "labPassword", 260, 180, 41, 41);
    btnSee = new QPushButton(centralWidget);
    place(btnSee, "btnSee", 474, 190, 20, 20);
    btnSee->setCheckable(true);
    checkRemember = new QCheckBox(centralWidget);
    place(checkRemember, "checkRemember", 260, 240, 151, 31);
    checkAutoLogin = new QCheckBox(centralWidget);
    place(checkAutoLogin, "checkAutoLogin", 410, 240, 131, 31);
    butLogin = new QPushButton(centralWidget);
    place(butLogin, "butLogin", 280, 330, 211, 51);
    // Pressing Enter in one of the lines triggers the login.
    butLogin->setDefault(true);
    butForget = new QPushButton(centralWidget);
    place(butForget, "butForget", 320, 420, 131, 23);
    butclose = new QPushButton(centralWidget);
    place(butclose, "butclose", 720, 10, 23, 23);
}

// The name must be in its line first, because the password is deciphered under it. Both switches
// count as on only for the exact text "true"; a missing key or other text leaves the box unticked.
void CLogin::ReadLoginSettings()
{
    CClientSettings& s = CAppContext::GetInstance()->m_Settings;
    lineUserName->setText(s.ReadConfigText(QStringLiteral("Login/User")));
    butForget->hide();
    if (s.ReadConfigText(QStringLiteral("Login/RemeberPW")) == QLatin1String("true")) {
        checkRemember->setChecked(true);
        // Deciphered here rather than through the settings reader, which hands back text it
        // cannot decipher as it stands: such a remembered password counts as none.
        QSettings ini(s.ConfigFilePath(), QSettings::IniFormat);
        // Set before the value is read, so that text outside ASCII is decoded as UTF-8.
        ini.setIniCodec("UTF-8");
        const QString stored = ini.value(QStringLiteral("Login/PW")).toString();
        QString plain;
        if (!SettingsCipher::Decipher(stored, lineUserName->text(), plain))
            plain.clear();
        linePassword->setText(plain);
    }
    if (s.ReadConfigText(QStringLiteral("Login/AutoLogin")) == QLatin1String("true"))
        checkAutoLogin->setChecked(true);
}

// butLogin_click runs to its end here, including the message box on a failure, and reports back
// through loginFailed because a slot returns nothing. After a success no event loop is started;
// after a failure the dialog opens normally with the fields still filled.
int CLogin::exec()
{
    if (checkAutoLogin->isChecked()) {
        butLogin_click();
        if (!loginFailed)
            return QDialog::Accepted;
    }
    return QDialog::exec();
}

// Uses a dialog that is never shown as reader of the settings, so a QApplication must already
// exist. It does its own check instead of calling butLogin_click, which would open a message box
// on failure. StoreLogin then takes the check boxes as the settings left them.
bool CLogin::TrySilentLogin()
{
    CLogin dlg;  // reads the login settings
    if (!dlg.checkAutoLogin->isChecked())
        return false;
    const QString strUser = dlg.lineUserName->text();
    const QString strPassword = dlg.linePassword->text();
    if (!LoginSecrets::CheckCredentials(strUser, strPassword))
        return false;
    dlg.StoreLogin(strUser, strPassword);
    return true;
}

void CLogin::btnSee_click()
{
    linePassword->setEchoMode(btnSee->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

void CLogin::butclose_click()
{
    close();
}

void CLogin::butForget_click()
{
    CForgotpwd dlg(nullptr);
    dlg.resize(541, 377);
    dlg.exec();
}

// Together with remember_click this keeps one rule for the user's clicks: automatic login implies
// a remembered password. Ticking this box ticks the other, and unticking the other clears this
// one.
void CLogin::autologin_click()
{
    if (checkAutoLogin->isChecked())
        checkRemember->setChecked(true);
}

void CLogin::remember_click()
{
    if (!checkRemember->isChecked())
        checkAutoLogin->setChecked(false);
}

// The offer to reset belongs to the name that just failed, so an edit of the name withdraws it
// until the next failed login.
void CLogin::lineUserName_Changed(const QString&)
{
    butForget->hide();
}

void CLogin::butLogin_click()
{
    const QString strUser = lineUserName->text();
    const QString strPassword = linePassword->text();
    if (!LoginSecrets::CheckCredentials(strUser, strPassword)) {
        loginFailed = true;
        // Only the built-in administrator can be reset by its security answers.
        if (strUser == QLatin1String(LoginSecrets::kAdminName))
            butForget->show();
        CInformation box(nullptr);
        box.resize(325, 169);
        box.SetText(Tr("Login.Login failed-invalid user name or password!"));
        box.exec();
        return;
    }
    // The window disappears before StoreLogin loads the store. accept() is still needed
    // afterwards, as it sets the result 1 that exec() returns.
    hide();
    StoreLogin(strUser, strPassword);
    accept();
}

// Does not check the password itself: both callers do so first.
void CLogin::StoreLogin(const QString& strUser, const QString& strPassword)
{
    CAppContext* ctx = CAppContext::GetInstance();
    CClientSettings& s = ctx->m_Settings;
    // The remembered password is enciphered under the user name: the name goes first.
    s.WriteConfigText(QStringLiteral("Login/User"), strUser);
    s.WriteConfigText(QStringLiteral("Login/PW"), strPassword);
    s.WriteConfigText(QStringLiteral("Login/RemeberPW"),
                      checkRemember->isChecked() ? QStringLiteral("true") : QStringLiteral("flase"));
    s.WriteConfigText(QStringLiteral("Login/AutoLogin"),
                      checkAutoLogin->isChecked() ? QStringLiteral("true") : QStringLiteral("flase"));
    s.m_bAutoLogin = checkAutoLogin->isChecked();

    CUserRights& rights = ctx->m_Rights;
    rights.m_strUserName = strUser;
    rights.m_nMenuRight = LoginSecrets::MenuRightsOf(strUser);
    // Emptied first so that channels of a previously logged-in user do not remain. The
    // administrator gets a single entry with its own name as key and value; other users get the
    // entries of the user store.
    rights.m_ChannelRights.clear();
    if (strUser == QLatin1String(LoginSecrets::kAdminName)) {
        rights.m_ChannelRights.insert(strUser, strUser);
    } else {
        const ChannelRightMap channels = XMLUserInfo::GetUserChannelRights(strUser);
        for (auto it = channels.cbegin(); it != channels.cend(); ++it)
            rights.m_ChannelRights.insert(it.key(), it.value());
    }
    // Called once the name, menu rights and channel rights are all in place.
    rights.BuildDeviceRightMap();

    CConfigStore* store = CConfigStore::GetInstance();
    // LoadAll takes no user, so the name has to be set before it.
    store->SetCurrentUser(strUser);
    store->LoadAll();
}

// Remembers the grabbed point relative to the window, so the window can follow the cursor. Grabbed
// at (100, 50) with the cursor now at (640, 300) on the screen, mouseMoveEvent moves the top left
// corner to (540, 250).
void CLogin::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        dragging = true;
        dragStart = event->pos();
    }
}

void CLogin::mouseReleaseEvent(QMouseEvent*)
{
    dragging = false;
}

void CLogin::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging)
        move(event->globalPos() - dragStart);
}

void CLogin::leaveEvent(QEvent*)
{
    dragging = false;
}

// Stretches the picture to the whole window without keeping its proportions; with no picture
// nothing is painted.
void CLogin::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!background.isNull())
        painter.drawPixmap(rect(), background.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
}
