// Fixture of the device page tests: a data.xml of our own in a temporary folder loaded into the
// store, the main window with the bridge's fake logic layer, the light skin of the built stage,
// and answers for the page's questions and dialogs.
#pragma once

#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "BridgeTestKit.h"
#include "WidgetTestSkin.h"
#include "TestPaths.h"
#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "core/PasswordCipher.h"
#include "pages/devices/CloudLoginPanels.h"
#include "pages/devices/DeviceAddDialog.h"
#include "pages/devices/DevicesWidget.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "widgets/PortTable.h"

namespace devpage {

// Id, name and address must be given, the rest have defaults, so a test spells out only what it
// cares about. The text members are plain pointers that must stay valid until DataXml has run.
struct DeviceSpec
{
    int id;
    const char* name;
    const char* address;
    int bIp = 0;
    int status = 0;
    int devType = 1;
    int org = 0;
    int port = 6036;
    const char* mac = "";
    int devFac = 0;
    const char* user = "admin";
    const char* password = "123456";
};

// Escaping keeps quotes, ampersands and angle brackets in a name from ending the attribute or
// breaking the XML around it.
inline QString Attr(const char* text) { return QString::fromUtf8(text).toHtmlEscaped(); }

// data.xml with the root "Devices" (0), "Area" (5) below it and "Gone"-less devices as given.
inline QByteArray DataXml(const std::vector<DeviceSpec>& devices)
{
    // The parts of the file stand side by side at the top level, with no common root element
    // around them.
    QString x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalID ID=\"500\"/>\n<OrgInfo>\n"
                "  <Org ID=\"0\" OrgID=\"0\" OrgName=\"Devices\" OrgType=\"0\">\n"
                "    <Org ID=\"5\" OrgID=\"0\" OrgName=\"Area\" OrgType=\"0\"/>\n  </Org>\n</OrgInfo>\n<DeviceInfo>\n";
    for (const DeviceSpec& d : devices) {
        // The buffer starts zeroed with room for the terminator, so a device with an empty
        // password gets an empty PassWord attribute. Otherwise the password is encrypted together
        // with the user name, and a changed user name needs a new stored value.
        char stored[kMaxStoredPasswordDigits + 1] = {};
        if (d.password[0])
            EXPECT_TRUE(EncryptPassword(d.password, stored, d.user));
        // Each arg call fills the lowest markers still open, and a call with several texts fills
        // that many at once. The calls must therefore stay in marker order: id 1, bIp 2, three
        // texts 3 to 5, port 6, and so on up to status 12.
        x += QString("  <Device ID=\"%1\" bIp=\"%2\" MAC=\"%3\" DevName=\"%4\" Adress=\"%5\" Port=\"%6\" UserName=\"%7\" "
                     "PassWord=\"%8\" TotalChannel=\"1\" DigitChannel=\"0\" AlarmChannel=\"0\" DevFac=\"%9\" "
                     "DevType=\"%10\" OrgID=\"%11\" Status=\"%12\" FirstPlay=\"0\" NetMode=\"0\"/>\n")
                 .arg(d.id)
                 .arg(d.bIp)
                 .arg(Attr(d.mac), Attr(d.name), Attr(d.address))
                 .arg(d.port)
                 .arg(Attr(d.user), QString::fromLatin1(stored))
                 .arg(d.devFac)
                 .arg(d.devType)
                 .arg(d.org)
                 .arg(d.status);
    }
    x += "</DeviceInfo>\n<VideoChannelInfo/>\n";
    return x.toUtf8();
}

// Answers the page's questions and runs its dialogs without a modal loop.
struct Answers
{
    // This is returned for each question, and since the hook reads it at the time of asking, a
    // test can change it between two steps.
    int answer = 1;
    int asked = 0;
    // When this is left empty, the dialog hook returns at once and the dialog stays untouched.
    std::function<void(CDeviceAddDialog&)> onDialog;
};

// SetUp builds the window, the fake logic layer and the hooks, but neither store content nor page.
// A test normally calls LoadStore, adjusts records with SetHandle or SetStatus, and then MakePage,
// whose result the reading helpers need.
class DevicePageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bridgetest::App();
        bridgetest::ResetContext();
        UseSkin(kWhiteSkin);
        CAppContext* ctx = CAppContext::GetInstance();
        // These values are set after ResetContext, so each test starts from them whatever the
        // reset leaves behind.
        ctx->m_Settings.m_nP2P = 0;
        ctx->m_Settings.m_bAutoFill = false;
        ctx->m_Settings.m_bDisableLtCloud = false;
        ctx->m_Settings.m_bDisableHsCloud = false;
        ctx->m_Settings.m_strOrgPath = m_dir.path();
        ctx->m_Rights.m_nMenuRight = 0xFFFF;
        m_wnd = std::make_unique<FatherTabWidget>();
        m_logic = std::make_unique<bridgetest::FakeLogic>(m_wnd.get());
        // The tests read the UI mailbox themselves (operator log lines).
        m_wnd->StopLogicMsgPump();
        // Both hooks are static and capture this fixture, so TearDown has to clear them before the
        // fixture is destroyed.
        CDevicesWidget::SetAskHook([this](QWidget*, const QString&) {
            ++m_answers.asked;
            return m_answers.answer;
        });
        CDevicesWidget::SetRunDialogHook([this](CDeviceAddDialog& dlg) {
            if (m_answers.onDialog)
                m_answers.onDialog(dlg);
        });
    }
    void TearDown() override
    {
        // The page goes first, while the hooks, the logic layer, the window and the store it may
        // use still exist. The fake logic layer was given a raw pointer to the window and so goes
        // before it.
        m_page.reset();
        CDevicesWidget::SetAskHook(nullptr);
        CDevicesWidget::SetRunDialogHook(nullptr);
        m_logic.reset();
        m_wnd.reset();
        CConfigStore::DeleteInstance();
        bridgetest::ResetContext();
    }

    // Writes data.xml and loads it; adapter kinds 0 and 1 get descriptions.
    void LoadStore(const std::vector<DeviceSpec>& devices)
    {
        // Dropping the old instance first keeps devices of an earlier load in the same test out of
        // the new one.
        CConfigStore::DeleteInstance();
        QFile f(m_dir.path() + "/data.xml");
        // A fatal check leaves only this function, so after a failure here the test itself carries
        // on with nothing loaded.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(DataXml(devices));
        // Closing writes out buffered data, which must be on disk before LoadAll reads the file.
        f.close();
        CConfigStore* store = CConfigStore::GetInstance();
        // The folder has to be set before LoadAll, which otherwise would not look in this test's
        // own directory.
        store->SetOrganizationFolder(m_dir.path());
        store->LoadAll();
        for (int kind : {0, 1}) {
            SdkDescription desc;
            desc.Present = true;
            desc.DevFac = kind;
            std::strcpy(desc.Info, kind == 0 ? "NorvModel" : "OtherModel");
            store->AddSdkInfo(kind, desc);
        }
    }
    void SetHandle(int id, int handle, int connectMode = 0, int cloudOnline = 0)
    {
        // The lookup hands out a counted reference, so each successful call needs the Release at
        // the end. The check can leave early only with a null pointer, when there is nothing to
        // release.
        CDeviceRecord* d = Store()->FindDeviceById(id);
        ASSERT_NE(nullptr, d) << id;
        d->LoginHandle = handle;
        d->ConnectMode = connectMode;
        d->CloudOnline = static_cast<uint8_t>(cloudOnline);
        d->Release();
    }
    void SetStatus(int id, int status)
    {
        CDeviceRecord* d = Store()->FindDeviceById(id);
        ASSERT_NE(nullptr, d) << id;
        d->Status = status;
        d->Release();
    }
    CDevicesWidget* MakePage()
    {
        // The new page is built before an earlier one is destroyed. The fixture keeps ownership,
        // so the returned pointer is valid until the next MakePage or TearDown.
        m_page = std::make_unique<CDevicesWidget>();
        m_page->resize(1000, 600);
        return m_page.get();
    }
    // Selects a shipped language through a Config.ini of the test's own.
    bool WriteConfigLanguage(const char* language)
    {
        const QString path = m_dir.path() + "/Config.ini";
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(QByteArray("[System]\nLanguage=") + language + "\n");
        // The file must be closed before SelectLanguage reads it back, or the text might still sit
        // in the buffer.
        f.close();
        CInitLanguage::GetInstance()->Init(testpaths::QStage("/bin"));
        return CInitLanguage::GetInstance()->SelectLanguage(path);
    }
    static CConfigStore* Store() { return CConfigStore::GetInstance(); }
    QString DataFile() const { return m_dir.path() + "/data.xml"; }

    // This dereferences m_page, so MakePage must have run, and the same holds for the two count
    // readers below.
    const CDevicesWidgetClass& Ui() const { return m_page->Form(); }
    QString AllCount() const { return Ui().numAllCDevices->text(); }
    QString OnlineCount() const { return Ui().numOnlineCDevices->text(); }
    // Text and frame of the state cell of a device's row in a table.
    std::pair<QString, int> StateOf(QTableWidget* table, int id) const
    {
        // The device id is kept in column 1 under data role 5. The loop does not stop at a match,
        // so with duplicate ids the last row counts.
        int row = -1;
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 1) && table->item(r, 1)->data(5).toLongLong() == id)
                row = r;
        // A missing row gives an empty text and frame -1, which differs from the 0 that toInt
        // returns for a cell with no frame set.
        if (row < 0)
            return {QString(), -1};
        return {table->item(row, 8)->text(), table->item(row, 8)->data(Qt::UserRole).toInt()};
    }
    QPushButton* RowButton(QTableWidget* table, int row, const char* name) const
    {
        // The buttons sit inside a cell widget in column 9 and are found by object name. The
        // result is null if the cell has no widget or no such button.
        QWidget* cell = table->cellWidget(row, 9);
        return cell ? cell->findChild<QPushButton*>(QLatin1String(name)) : nullptr;
    }

    // Members are destroyed in reverse order, so the folder, declared first, is removed last. Each
    // test has its own fixture object and thus its own folder.
    QTemporaryDir m_dir;
    std::unique_ptr<FatherTabWidget> m_wnd;
    std::unique_ptr<bridgetest::FakeLogic> m_logic;
    std::unique_ptr<CDevicesWidget> m_page;
    Answers m_answers;
};

}  // namespace devpage
