#pragma once
// The Device CFG page (tab type 10): the logged-in device tree on the left and the configuration
// library's pages for the chosen device on the right.

#include <QWidget>

#include "pages/devices/SubRemoteCfg.h"

class CLoginDeviceTree;

class CDeviceConfig : public QWidget
{
    Q_OBJECT
public:
    explicit CDeviceConfig(QWidget* parent = nullptr);
    CSubRemoteCfg* SubRemoteCfg() const { return m_pSubRemoteCfg; }
    CLoginDeviceTree* Tree() const { return m_pTree; }

    void SelectDevice(int devId);
    // Whether the library may configure the device (reachable, not a cloud account device).
    static bool RemoteConfigAllowed(int bIp, int cloudOnline, int connectMode);

public slots:
    void slot_disable();
    void slot_currentCHNNL(int devId, int index, int code);

private:
    CLoginDeviceTree* m_pTree = nullptr;
    CSubRemoteCfg* m_pSubRemoteCfg = nullptr;
};
