#include "pages/devices/DeviceOps.h"

#include <QThread>

#include "mainframe/FatherTabWidget.h"
#include "mainframe/MonitorHandle.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"

namespace {

class CDefaultDeviceOps : public IDeviceMainOps
{
public:
    int AddDevice(CDeviceRecord record) override
    {
        CConfigStore* store = CConfigStore::GetInstance();
        if (!store)
            return -1;
        const int id = store->AddDevice(record);
        if (id <= 0)
            return -1;
        if (FatherTabWidget* w = FatherTabWidget::MainWindow())
            emit w->sig_AddDevice(id);
        CMonitorHandle::GetInstance()->AddAutoLoginDevice(id);
        return 0;
    }

    int UpdateDevice(CDeviceRecord record) override
    {
        CConfigStore* store = CConfigStore::GetInstance();
        if (!store)
            return -1;
        CDeviceRecord* stored = store->FindDeviceById(record.ID);
        if (!stored)
            return -1;
        CDeviceRecord before;
        before.Assign(*stored);
        stored->Release();
        // What the login module owns is never taken from the edited copy.
        record.LoginHandle = before.LoginHandle.load();
        record.LoginHandle2 = before.LoginHandle2.load();
        record.Status = before.Status.load();
        record.TreeItem = before.TreeItem;
        if (store->ModifyDevice(record.ID, record) != 0)
            return -1;
        if (FatherTabWidget* w = FatherTabWidget::MainWindow())
            emit w->sig_UpdateDevice(record.ID);
        if (before.LoginHandle.load() != 0 && CConfigStore::CompareDeviceLogin(before, record) != 0)
            CMonitorHandle::GetInstance()->ReloginDevice(record.ID);
        return 0;
    }

    int DelDevice(CDeviceRecord record) override
    {
        CConfigStore* store = CConfigStore::GetInstance();
        if (!store)
            return -1;
        const int id = record.ID;
        if (record.LoginHandle.load() != 0 || store->GetDeviceState(id) == DEVSTATE_CONNECTION_LOST)
            CMonitorHandle::GetInstance()->LoginOutDevice(id, record.LoginHandle.load(), record.DevFac);
        if (FatherTabWidget* w = FatherTabWidget::MainWindow()) {
            emit w->sig_DelDevTreeItem(id, true);
            emit w->sig_DelDevice(id, record.OrgID);
        }
        CMonitorHandle::GetInstance()->RemoveAutoLoginDevice(id);
        QThread::msleep(5);
        const int result = store->RemoveDevice(id);
        // The removal reaches data.xml now, not at the next save of someone else.
        if (result == 0)
            store->DeviceXml().Save();
        return result;
    }

    void ShowRemoteConfigure(CDeviceRecord*) override {}
};

CDefaultDeviceOps g_defaultOps;
IDeviceMainOps* g_ops = nullptr;

}  // namespace

IDeviceMainOps* DeviceMainOps() { return g_ops ? g_ops : &g_defaultOps; }

void SetDeviceMainOps(IDeviceMainOps* ops) { g_ops = ops; }
