#pragma once
// E-map page. Its own page replaces this smallest form.

#include <QWidget>

class CEMapEditPage : public QWidget
{
public:
    explicit CEMapEditPage(QWidget* parent = nullptr) : QWidget(parent) {}
};
