#pragma once
// Login dialog shown before the main window. With the automatic login ticked in Config.ini it
// logs in at once with the remembered user and password and is shown only when that fails.
// A successful login writes the login settings, sets the logged-in user and rights in the
// application context, names the configuration store's user and loads the store.

#include <QDialog>
#include <QPixmap>
#include <QPoint>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class CLogin : public QDialog
{
    Q_OBJECT
public:
    explicit CLogin(QWidget* parent = nullptr);
    ~CLogin() override;

    // 1 when a user logged in, 0 when the dialog was closed.
    int exec() override;
    // The automatic login alone, never showing anything: true when Config.ini asks for it and
    // the remembered password is the user's stored one (user, rights and store are then set).
    static bool TrySilentLogin();

    // The form's controls, by their object names (tests drive them).
    QLineEdit* lineUserName = nullptr;
    QLineEdit* linePassword = nullptr;
    QLabel* labUserName = nullptr;
    QLabel* labPassword = nullptr;
    QPushButton* btnSee = nullptr;
    QCheckBox* checkRemember = nullptr;
    QCheckBox* checkAutoLogin = nullptr;
    QPushButton* butLogin = nullptr;
    QPushButton* butForget = nullptr;
    QPushButton* butclose = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    void btnSee_click();
    void butclose_click();
    void butForget_click();
    void autologin_click();
    void remember_click();
    void butLogin_click();
    void lineUserName_Changed(const QString& text);

private:
    void BuildForm();
    void ReadLoginSettings();
    void StoreLogin(const QString& strUser, const QString& strPassword);

    QWidget* m_container = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QWidget* centralWidget = nullptr;
    QPoint dragStart;
    bool dragging = false;
    bool loginFailed = false;
    QPixmap background;
};
