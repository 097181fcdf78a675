#pragma once
// Device configuration page. Its own page replaces this smallest form.

#include <QWidget>

#include "pages/devices/SubRemoteCfg.h"

class CDeviceConfig : public QWidget
{
public:
    explicit CDeviceConfig(QWidget* parent = nullptr) : QWidget(parent), m_pSubRemoteCfg(new CSubRemoteCfg(this)) {}
    CSubRemoteCfg* SubRemoteCfg() const { return m_pSubRemoteCfg; }

private:
    CSubRemoteCfg* m_pSubRemoteCfg;
};
