/*
 * Gives the device pages one replaceable route to the main window's device operations.
 * DeviceMainOps returns the installed replacement or else the default object, which passes each
 * call on to the main window or, for saving, to the store. TellAddedDevices saves through the same
 * route, so a replacement also decides which message appears.
 */
#include "pages/devices/DeviceOps.h"

#include "mainframe/FatherTabWidget.h"
#include "core/InitLanguage.h"
#include "pages/devices/LanDialogHooks.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"

namespace {

// The main window's own operations; without a main window nothing can be stored.
class CMainWindowDeviceOps : public IDeviceMainOps
{
public:
    int AddDevice(CDeviceRecord record) override
    {
        // The window is looked up at each call because the default object is static and exists
        // independently of it.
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

    QString SaveDevices() override
    {
        QString why;
        const int result = CConfigStore::GetInstance()->SaveDataNow(&why);
        // This result gets a fixed text of its own; other failures pass on the reason the store
        // gave. An empty string means saved, which is what TellAddedDevices tests.
        if (result == -101)
            return QStringLiteral("data.xml has no folder to be written to");
        return result == 0 ? QString() : why;
    }
};

CMainWindowDeviceOps g_defaultOps;
IDeviceMainOps* g_ops = nullptr;

}  // namespace

IDeviceMainOps* DeviceMainOps() { return g_ops ? g_ops : &g_defaultOps; }

// Only the pointer is kept, so the caller must keep the object alive until it is replaced or reset
// with null.
void SetDeviceMainOps(IDeviceMainOps* ops) { g_ops = ops; }

void TellAddedDevices(QWidget* parent, const QString& successText, bool successInABox)
{
    const QString why = DeviceMainOps()->SaveDevices();
    if (why.isEmpty()) {
        if (successInABox)
            lanui::Tell(parent, successText);
        else
            lanui::Hint(parent, successText);
        return;
    }
    lanui::Tell(parent, TranslateText(QStringLiteral("Device.The device was added but is not saved yet.")) + QLatin1Char('\n') + why);
}
