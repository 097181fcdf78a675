#pragma once
// The main-window operations the device pages call to store, change and remove devices and to
// open a device's remote configuration. By default they are the main window's own operations
// (store, video facade, device signals); tests replace them with a recorder.
// GUI thread only.

#include <QString>

class CDeviceRecord;
class QWidget;

class IDeviceMainOps
{
public:
    virtual ~IDeviceMainOps() = default;
    // 0 stored (the new id is announced by sig_AddDevice and queued for login); -1 refused.
    virtual int AddDevice(CDeviceRecord record) = 0;
    // 0 changed (announced by sig_UpdateDevice); -1 refused; -102 not saved (data.xml could
    // not be written; nothing changed).
    virtual int UpdateDevice(CDeviceRecord record) = 0;
    // Closes the device's video and logs it out when needed, announces the removal, then
    // removes it from the store; the store's result.
    virtual int DelDevice(CDeviceRecord record) = 0;
    // Opens the remote configuration page of the device; nothing for null.
    virtual void ShowRemoteConfigure(CDeviceRecord* record) = 0;
    // Writes the stored devices to data.xml now; empty when they are saved, else why not (the
    // devices stay stored and the store tries again). Operations that store nothing have
    // nothing to save.
    virtual QString SaveDevices() { return QString(); }
};

// After devices were added: saves them and tells the operator, with the success text once they
// are saved (a sliding hint, or a message box when asked), else with a message box that they
// are added but not yet saved, and why.
void TellAddedDevices(QWidget* parent, const QString& successText, bool successInABox = false);

// The operations in use.
IDeviceMainOps* DeviceMainOps();
// Replaces them (not owned); null restores the default.
void SetDeviceMainOps(IDeviceMainOps* ops);
