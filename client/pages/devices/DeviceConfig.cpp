/*
 * Joins the tree of logged-in devices to the remote configuration panel beside it. The constructor
 * lays out both and connects the tree's signals: one disables the panel, the other looks up the
 * chosen device and, if it may be configured, enables the panel and points it at that device. The
 * panel is given the device's id, not its record.
 */
#include "pages/devices/DeviceConfig.h"

#include <QFile>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/AppContext.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "widgets/LoginDeviceTree.h"

CDeviceConfig::CDeviceConfig(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CDeviceConfig"));
    setWindowTitle(QStringLiteral("CDeviceConfig"));
    resize(500, 385);
    CAppContext* ctx = CAppContext::GetInstance();
    QFile qss(ctx->m_Settings.m_strQssPath + QStringLiteral("/devicecfgsheet.qss"));
    // The sheet holds the text ".*?" where the skin folder belongs. This replace takes a plain
    // string, not a regular expression, so just those three characters are exchanged. If the file
    // cannot be opened, no sheet is set.
    if (qss.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(qss.readAll()).replace(QStringLiteral(".*?"), ctx->m_Settings.m_strSkinPath));

    auto* row = new QHBoxLayout(this);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    auto* treewidget = new QWidget(this);
    treewidget->setObjectName(QStringLiteral("treewidget"));
    treewidget->setMinimumWidth(210);
    treewidget->setMaximumWidth(211);
    auto* treeLayout = new QVBoxLayout(treewidget);
    treeLayout->setSpacing(6);
    treeLayout->setContentsMargins(11, 11, 11, 11);
    m_pTree = new CLoginDeviceTree(treewidget, 2);
    m_pTree->setObjectName(QStringLiteral("treeWnd"));
    m_pTree->SetDragEnable(false);
    treeLayout->addWidget(m_pTree);
    auto* widget_2 = new QWidget(this);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    auto* right = new QVBoxLayout(widget_2);
    right->setObjectName(QStringLiteral("verticalLayout_2"));
    right->setSpacing(6);
    right->setContentsMargins(11, 11, 11, 11);
    m_pSubRemoteCfg = new CSubRemoteCfg(widget_2);
    m_pSubRemoteCfg->setObjectName(QStringLiteral("SubRenoteCfgwnd"));
    m_pSubRemoteCfg->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    right->addWidget(m_pSubRemoteCfg);
    row->addWidget(treewidget);
    row->addWidget(widget_2, 1);

    connect(m_pTree, &CLoginDeviceTree::sig_disable, this, &CDeviceConfig::slot_disable);
    connect(m_pTree, &CLoginDeviceTree::sig_currentCHNNL, this, &CDeviceConfig::slot_currentCHNNL);
}

void CDeviceConfig::SelectDevice(int devId) { m_pTree->SetCurrentDevice(devId); }

// Method 3 must be online, method 9 is never allowed, and the connect mode must be 0 or 5. So (3,
// 0, 0) gives false, (3, 1, 0) gives true, and (0, 0, 5) gives true because cloudOnline counts for
// method 3 alone.
bool CDeviceConfig::RemoteConfigAllowed(int bIp, int cloudOnline, int connectMode)
{
    const bool reachable = bIp != 3 || cloudOnline == 1;
    return reachable && (connectMode == 0 || connectMode == 5) && bIp != 9;
}

void CDeviceConfig::slot_disable() { m_pSubRemoteCfg->setEnabled(false); }

void CDeviceConfig::slot_currentCHNNL(int devId, int, int)
{
    CConfigStore* store = CConfigStore::GetInstance();
    CDeviceRecord* dev = store ? store->FindDeviceById(devId) : nullptr;
    if (!dev)
        return;
    // The fields are read before Release, as the record may not be used once the reference is
    // given back.
    const bool allowed = RemoteConfigAllowed(dev->bIp, dev->CloudOnline, dev->ConnectMode);
    dev->Release();
    if (!allowed)
        return;
    m_pSubRemoteCfg->setEnabled(true);
    m_pSubRemoteCfg->SetDevice(devId);
    m_pSubRemoteCfg->MoveConfigWindow(true);
}
