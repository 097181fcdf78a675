// Fixture of the live view tests: a data.xml of our own (nested and cloud groups) loaded into the
// store, the main window's bridge with the fake logic layer, the light skin of the built stage,
// and answers for the page's questions.
#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BridgeTestKit.h"
#include "WidgetTestSkin.h"
#include "core/AppContext.h"
#include "core/PasswordCipher.h"
#include "mainframe/MonitorHandle.h"
#include "pages/liveview/LiveViewRules.h"
#include "pages/liveview/Organizationswnd.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "widgets/DeviceTreeWidget.h"

namespace livepage {

// Puts a store, a bridge window and a fake logic layer in place for each live view test and takes
// them down again afterwards. DataXml turns a list of Dev rows into configuration text, LoadStore
// writes that into the test's temporary folder and loads a new store from it, and LoggedIn and
// Playing then add the runtime state that a login or an open leaves. A test therefore calls
// LoadStore before the state helpers, which look into that store. Questions are collected in
// m_asked and answered with m_answer, which a test may change between two steps.
struct Dev
{
    int id;
    const char* name;
    int org = 0;
    int devType = 1;
    int channels = 4;
    int devFac = 0;
    int bIp = 0;
};

// Root "Devices" (0) with "Area" (5) and "Yard" (7, below Area) and a cloud group (6).
inline QByteArray DataXml(const std::vector<Dev>& devices, bool nested)
{
    // The text holds several elements side by side at the top level and no single root around
    // them, so an ordinary XML writer would not produce it.
    QString x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalID ID=\"500\"/>\n<OrgInfo>\n"
                "  <Org ID=\"0\" OrgID=\"0\" OrgName=\"Devices\" OrgType=\"0\">\n";
    if (nested)
        x += "    <Org ID=\"5\" OrgID=\"0\" OrgName=\"Area\" OrgType=\"0\">\n"
             "      <Org ID=\"7\" OrgID=\"5\" OrgName=\"Yard\" OrgType=\"0\"/>\n    </Org>\n"
             "    <Org ID=\"6\" OrgID=\"0\" OrgName=\"Cloud\" OrgType=\"0\"/>\n";
    x += "  </Org>\n</OrgInfo>\n<DeviceInfo>\n";
    for (const Dev& d : devices) {
        char stored[kMaxStoredPasswordDigits + 1] = {};
        // EXPECT and not ASSERT, because a failing ASSERT returns void and would not compile in a
        // function that returns a QByteArray.
        EXPECT_TRUE(EncryptPassword("123456", stored, "admin"));
        // Each arg() call fills the lowest marker left, so the calls must stay in the order %1 to
        // %8; the call with two strings fills %3 and %4. %1 stands twice, which gives each device
        // id an address of its own.
        x += QString("  <Device ID=\"%1\" bIp=\"%2\" MAC=\"\" DevName=\"%3\" Adress=\"10.1.0.%1\" Port=\"6036\" "
                     "UserName=\"admin\" PassWord=\"%4\" TotalChannel=\"%5\" DigitChannel=\"0\" AlarmChannel=\"0\" "
                     "DevFac=\"%6\" DevType=\"%7\" OrgID=\"%8\" Status=\"0\" FirstPlay=\"0\" NetMode=\"0\"/>\n")
                 .arg(d.id)
                 .arg(d.bIp)
                 .arg(QString::fromUtf8(d.name), QString::fromLatin1(stored))
                 .arg(d.channels)
                 .arg(d.devFac)
                 .arg(d.devType)
                 .arg(d.org);
    }
    x += "</DeviceInfo>\n<VideoInfo/>\n";
    return x.toUtf8();
}

class LiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bridgetest::App();
        bridgetest::ResetContext();
        UseSkin(kWhiteSkin);
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->m_Settings.m_strOrgPath = m_dir.path();
        ctx->m_Rights.m_nMenuRight = 0xFFFF;
        Admin();
        // Built before the fake logic layer, which is handed this window's pointer.
        m_wnd = std::make_unique<FatherTabWidget>(nullptr, FatherTabWidget::Build::BridgeOnly);
        m_logic = std::make_unique<bridgetest::FakeLogic>(m_wnd.get());
        liveview::SetAskHook([this](const QString& text, bool) {
            m_asked.push_back(text);
            return m_answer;
        });
    }
    void TearDown() override
    {
        // Cleared first because the hook captures this test object. The logic layer then goes
        // before the window it was given.
        liveview::SetAskHook(nullptr);
        m_logic.reset();
        m_wnd.reset();
        CMonitorHandle::ReleaseInstance();
        CConfigStore::DeleteInstance();
        bridgetest::ResetContext();
    }
    static void Admin()
    {
        CUserRights& r = CAppContext::GetInstance()->m_Rights;
        r.m_strUserName = "admin";
        // Both maps need the entry: the one in the device map grants nothing on channels.
        r.m_ChannelRights.clear();
        r.m_ChannelRights.insert("admin", "admin");
        r.m_DeviceRights.clear();
        r.m_DeviceRights.insert("admin", "admin");
    }
    void LoadStore(const std::vector<Dev>& devices, bool nested = true)
    {
        // The old store goes first, so GetInstance below makes a new one; store and record
        // pointers taken before this call must not be used after it.
        CConfigStore::DeleteInstance();
        QFile f(m_dir.path() + "/data.xml");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(DataXml(devices, nested));
        f.close();
        CConfigStore* store = CConfigStore::GetInstance();
        store->SetOrganizationFolder(m_dir.path());
        store->LoadAll();
    }
    // Logged in as the login module leaves a device.
    static void LoggedIn(int id, int handle = 7)
    {
        CConfigStore* store = CConfigStore::GetInstance();
        CDeviceRecord* d = store->FindDeviceById(id);
        ASSERT_NE(nullptr, d) << id;
        d->LoginHandle = handle;
        d->Status = 11;
        d->Release();
        // The state is set beside the record's own fields, and no notify is sent: a tree that
        // exists already learns of the login only when the test emits one.
        store->SetDeviceState(id, DEVSTATE_LOGGED_IN);
    }
    // Marks the channel in the store only; no window state changes here.
    static void Playing(int dev, int channel)
    {
        ChannelPlayInfo play;
        play.Playing = 1;
        CConfigStore::GetInstance()->SetChannelPlayInfo(liveview::ChannelKey(dev, channel), play);
    }
    static OrgTreeNode* Node(QTreeWidgetItem* item) { return COrganizationswnd::NodeOf(item); }
    // Texts of an item's children.
    static QStringList ChildTexts(QTreeWidgetItem* item)
    {
        QStringList out;
        for (int i = 0; item && i < item->childCount(); ++i)
            out << item->child(i)->text(0);
        return out;
    }
    static QTreeWidgetItem* ChannelItem(COrganizationswnd& org, int dev, int channel)
    {
        QTreeWidgetItem* d = org.DeviceItem(dev);
        for (int i = 0; d && i < d->childCount(); ++i) {
            OrgTreeNode* n = Node(d->child(i));
            if (n && n->kind == 2 && n->channel == channel)
                return d->child(i);
        }
        return nullptr;
    }
    void DoubleClick(COrganizationswnd& org, QTreeWidgetItem* item)
    {
        // The slot is given the tree's current index, so the item has to be made current first.
        org.Tree()->setCurrentItem(item);
        org.OnNMDblclkTree1(org.Tree()->currentIndex());
        HandlePosted();
    }
    // Every event the step posted is handled (and those they post in turn, a few deep): what
    // it sends is counted after, however slowly the machine runs.
    static void HandlePosted()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    // Declared first and so destroyed last, after the objects that may still use the folder.
    QTemporaryDir m_dir;
    std::unique_ptr<FatherTabWidget> m_wnd;
    std::unique_ptr<bridgetest::FakeLogic> m_logic;
    std::vector<QString> m_asked;
    // 1 agrees to a question, 0 cancels it.
    int m_answer = 1;
};

}  // namespace livepage
