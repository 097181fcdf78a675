// Shared set-up of the login module tests: a scratch store with a root organization, devices
// added with enciphered passwords, and polling helpers.
#pragma once

#include "core/PasswordCipher.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace logintest {

inline bool WaitFor(const std::function<bool()>& done, int ms = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The process-wide store, emptied and pointed at a fresh folder holding only the root organization.
class ScratchStore {
public:
    ScratchStore()
    {
        CConfigStore::DeleteInstance();
        QFile f(m_dir.path() + "/data.xml");
        if (f.open(QIODevice::WriteOnly))
            f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalID ID=\"10\"/>\n"
                    "<OrgInfo><Org ID=\"0\" OrgID=\"0\" OrgName=\"Devices\" OrgType=\"0\"/></OrgInfo>\n"
                    "<DeviceInfo/>\n<VideoInfo/>\n");
        f.close();
        CConfigStore* store = CConfigStore::GetInstance();
        store->SetOrganizationFolder(m_dir.path());
        store->LoadAll();
    }
    ~ScratchStore() { CConfigStore::DeleteInstance(); }

    CConfigStore* Store() const { return CConfigStore::GetInstance(); }
    QString Folder() const { return m_dir.path(); }

    // Adds a device of the maker's own adapter (fac 0) and returns its id.
    int AddDevice(const char* name, int bIp, const char* address, int port, const char* user, const char* password,
                  const char* mac = "", int fac = 0)
    {
        CDeviceRecord r;
        r.Clear();
        std::strncpy(r.DevName, name, sizeof r.DevName - 1);
        std::strncpy(r.Adress, address, sizeof r.Adress - 1);
        std::strncpy(r.UserName, user, sizeof r.UserName - 1);
        std::strncpy(r.MAC, mac, sizeof r.MAC - 1);
        EXPECT_TRUE(EncryptPassword(password, r.PassWord, r.UserName));
        r.bIp = bIp;
        r.Port = port;
        r.DevFac = fac;
        r.OrgID = 0;
        r.TotalChannel = 1;
        const int id = Store()->AddDevice(r);
        EXPECT_GT(id, 0) << name;
        return id;
    }

private:
    QTemporaryDir m_dir;
};

}  // namespace logintest
