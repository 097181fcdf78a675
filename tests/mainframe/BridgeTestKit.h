// Test kit of the UI bridge: an application object, a scratch device store, and a fake logic
// layer that receives what the main window sends and answers through the UI callback.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/AppContext.h"
#include "core/PasswordCipher.h"
#include "logic/LogicMsg.h"
#include "mainframe/FatherTabWidget.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"

namespace bridgetest {

// Copies a folder tree; copied files become writable, as an installed stage's are.
inline bool CopyTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo& fi : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString dst = to + "/" + fi.fileName();
        if (fi.isDir() ? !CopyTree(fi.filePath(), dst) : !QFile::copy(fi.filePath(), dst))
            return false;
        if (!fi.isDir())
            QFile(dst).setPermissions(fi.permissions() | QFile::WriteOwner);
    }
    return true;
}

inline QApplication* App()
{
    static int argc = 1;
    static char arg0[] = "bridge_test";
    static char* argv[] = {arg0, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

// Runs the GUI thread's events until the condition holds while `progress` keeps moving: false
// once it stood still for stillMs, or after ms in all. Long work on a loaded machine is slower,
// not stopped, and this wait tells the two apart where a fixed time could only guess.
inline bool PumpWhileMoving(const std::function<bool()>& cond, const std::function<qint64()>& progress, int stillMs,
                            int ms)
{
    QElapsedTimer t;
    QElapsedTimer still;
    t.start();
    still.start();
    qint64 last = progress();
    while (!cond()) {
        const qint64 now = progress();
        if (now != last) {
            last = now;
            still.restart();
        }
        if (still.elapsed() > stillMs || t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Runs the GUI thread's events until the condition holds; false after ms milliseconds.
inline bool PumpUntil(const std::function<bool()>& cond, int ms = 10000)
{
    return PumpWhileMoving(cond, [] { return qint64(0); }, ms, ms);
}

// A data.xml of our own in a temporary folder, loaded into the process-wide store.
class ScratchStore
{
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

    int AddDevice(const char* name, const char* address, int port = 6036, int devType = 1, int channels = 4)
    {
        CDeviceRecord r;
        r.Clear();
        std::strncpy(r.DevName, name, sizeof r.DevName - 1);
        std::strncpy(r.Adress, address, sizeof r.Adress - 1);
        std::strncpy(r.UserName, "admin", sizeof r.UserName - 1);
        EXPECT_TRUE(EncryptPassword("123456", r.PassWord, r.UserName));
        r.Port = port;
        r.OrgID = 0;
        r.DevType = devType;
        r.TotalChannel = channels;
        r.AudioChannel = channels;
        const int id = Store()->AddDevice(r);
        EXPECT_GT(id, 0) << name;
        return id;
    }
    // Marks a device logged in (handle) and online, as the login module does.
    void SetLoggedIn(int id, int handle, int state = DEVSTATE_LOGGED_IN)
    {
        CDeviceRecord* d = Store()->FindDeviceById(id);
        ASSERT_NE(nullptr, d);
        d->LoginHandle = handle;
        d->Release();
        Store()->SetDeviceState(id, state);
    }

private:
    QTemporaryDir m_dir;
};

// Stands in for the logic layer: keeps every message the main window sends and answers
// through the main window's UI callback, as the router does.
class FakeLogic
{
public:
    explicit FakeLogic(FatherTabWidget* wnd) : m_wnd(wnd)
    {
        wnd->SetLogicSink([this](const Inner_Msg_t& m) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_sent.push_back(m);
        });
    }
    ~FakeLogic() { m_wnd->SetLogicSink(nullptr); }

    std::vector<Inner_Msg_t> Sent()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_sent;
    }
    std::vector<Inner_Msg_t> Sent(int cmd)
    {
        std::vector<Inner_Msg_t> out;
        for (const Inner_Msg_t& m : Sent())
            if (m.command == cmd)
                out.push_back(m);
        return out;
    }
    std::vector<int> Commands()
    {
        std::vector<int> out;
        for (const Inner_Msg_t& m : Sent())
            out.push_back(m.command);
        return out;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_sent.clear();
    }

    // The reply to a sent request, with the given result and payload words.
    void Answer(const Inner_Msg_t& request, int result, std::vector<std::pair<int, int32_t>> words = {})
    {
        Inner_Msg_t r = request;
        r.kind = MSG_RESPONSE;
        r.result = result;
        for (const auto& w : words)
            r.SetWord(w.first, w.second);
        FatherTabWidget::OnLogicMsgCallback(&r, m_wnd);
    }
    void Notify(Inner_Msg_t n)
    {
        n.kind = MSG_NOTIFY;
        FatherTabWidget::OnLogicMsgCallback(&n, m_wnd);
    }

private:
    FatherTabWidget* m_wnd;
    std::mutex m_lock;
    std::vector<Inner_Msg_t> m_sent;
};

// The logic layer's result of a video open (notify 3) for a window of the given kind.
inline Inner_Msg_t OpenResultNotify(int dev, int channel, int wndId, int result, int kind = 1)
{
    Inner_Msg_t n = Inner_Msg_t::Make(3, MSG_NOTIFY);
    n.SetWord(40, dev);
    n.SetWord(16, channel);
    n.SetWord(20, result);
    n.SetWord(28, wndId);
    n.SetWord(44, kind);
    return n;
}

// Empties the mailbox and the window records between tests.
inline void ResetContext()
{
    CAppContext* ctx = CAppContext::GetInstance();
    Inner_Msg_t m;
    while (ctx->TakeFirstMailboxMsg(&m) == 0) {
    }
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 75; ++i)
            ctx->GetLiveWndState(p, i)->Reset();
    for (int i = 0; i < 75; ++i)
        ctx->GetAlarmWndState(i)->Reset();
    ctx->m_UiState = CSharedUiState();
}

}  // namespace bridgetest
