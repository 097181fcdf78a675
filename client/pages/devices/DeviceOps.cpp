#include "pages/devices/DeviceOps.h"

#include "mainframe/FatherTabWidget.h"
#include "store/DeviceRecord.h"

namespace {

// The main window's own operations; without a main window nothing can be stored.
class CMainWindowDeviceOps : public IDeviceMainOps
{
public:
    int AddDevice(CDeviceRecord record) override
    {
        FatherTabWidget* w = FatherTabWidget::MainWindow();
        return w ? w->AddDevice(record) : -1;
    }

    int UpdateDevice(CDeviceRecord record) override
    {
        FatherTabWidget* w = FatherTabWidget::MainWindow();
        return w ? w->UpdateDevice(record) : -1;
    }

    int DelDevice(CDeviceRecord record) override
    {
        FatherTabWidget* w = FatherTabWidget::MainWindow();
        return w ? w->DelDevice(record) : -1;
    }

    void ShowRemoteConfigure(CDeviceRecord* record) override
    {
        if (FatherTabWidget* w = FatherTabWidget::MainWindow())
            w->slot_ShowRemoteConfigure(record);
    }
};

CMainWindowDeviceOps g_defaultOps;
IDeviceMainOps* g_ops = nullptr;

}  // namespace

IDeviceMainOps* DeviceMainOps() { return g_ops ? g_ops : &g_defaultOps; }

void SetDeviceMainOps(IDeviceMainOps* ops) { g_ops = ops; }
