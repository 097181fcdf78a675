#pragma once
// Users page. Its own page replaces this smallest form.

#include <QWidget>

class CUsersWidget : public QWidget
{
public:
    explicit CUsersWidget(QWidget* parent = nullptr) : QWidget(parent) {}
};
