#pragma once
// Tour and task page. Its own page replaces this smallest form.

#include <QWidget>

class CTourTaskWidget : public QWidget
{
public:
    explicit CTourTaskWidget(QWidget* parent = nullptr) : QWidget(parent) {}
};
