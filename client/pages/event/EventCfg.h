#pragma once
// Event configuration page. Its own page replaces this smallest form.

#include <QWidget>

class CEventCfg : public QWidget
{
public:
    explicit CEventCfg(QWidget* parent = nullptr) : QWidget(parent) {}
};
