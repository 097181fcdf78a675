#include "pages/login/Initialization.h"

#include <cstdio>

CInitialization::CInitialization(QWidget* parent)
    : QDialog(parent)
{
}

CInitialization::~CInitialization() = default;

int CInitialization::exec()
{
    std::fprintf(stderr, "First-run setup is not available in this build.\n");
    setResult(QDialog::Rejected);
    return QDialog::Rejected;
}
