#pragma once
// Login panels of the Danale and Ali cloud accounts, as the device list page places them on its
// cloud tabs. Smallest forms: the account panels of their own replace these; they only carry the
// signals the page listens to.

#include <QWidget>

class CLogindanale : public QWidget
{
    Q_OBJECT
public:
    explicit CLogindanale(QWidget* parent = nullptr) : QWidget(parent) { setObjectName(QStringLiteral("LoginDanale")); }

signals:
    void sig_LoginSuccess();
    void sig_code();
    void sig_updataTable();
};

class CLoginAli : public QWidget
{
    Q_OBJECT
public:
    explicit CLoginAli(QWidget* parent = nullptr) : QWidget(parent) { setObjectName(QStringLiteral("LoginAli")); }

signals:
    void sig_LoginSuccess();
};
