#pragma once
// Devices page. Its own page replaces this smallest form.

#include <QWidget>

class CDevicesWidget : public QWidget
{
public:
    explicit CDevicesWidget(QWidget* parent = nullptr) : QWidget(parent) {}
};
