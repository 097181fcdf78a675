#include "pages/login/Login.h"

#include <cstdio>

CLogin::CLogin(QWidget* parent)
    : QDialog(parent)
{
}

CLogin::~CLogin() = default;

int CLogin::exec()
{
    std::fprintf(stderr, "Login is not available in this build.\n");
    setResult(QDialog::Rejected);
    return QDialog::Rejected;
}
