#pragma once
// Login dialog. This build carries only the frame start-up needs: the real dialog (user list,
// password check, store loading) replaces it. It logs in silently when Config.ini asks for
// automatic login and the remembered password is the user's stored one; otherwise nobody can
// log in, so the dialog ends as cancelled and the program stops as a cancelled login does.

#include <QDialog>

class CLogin : public QDialog
{
    Q_OBJECT
public:
    explicit CLogin(QWidget* parent = nullptr);
    ~CLogin() override;

    int exec() override;
    // The automatic login: user, rights, the store's current user and its loading.
    static bool TrySilentLogin();
};
