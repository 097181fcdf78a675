// Under a virtual X display, in-process with the real main window, the logic layer, the staged
// NorvSDK and the simulated devices on a copy of the demo organization, on the device list page's
// cloud tabs: a wrong password, an unknown account and an account whose every login answers 80022
// show the texts of the service's codes; registration and password reset with the codes the
// simulated service issued show their success messages and the accounts then log in with the new
// passwords; the Danale login imports the service's camera under "danale", the Ali login its
// camera under "AliCloud" (data.xml holds them, the tables list them); without the adapter that
// serves cloud accounts the panel leaves Waiting with "Network error" after a shortened time-out.
// Config.ini never holds a cloud password in clear. PNGs of each panel, waiting and logged in, go
// under build/screenshots.

#include "PaintWatch.h"
#include "RoadKit.h"

#include "../../core/ScreenshotCheck.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

#include "mainframe/GuiCenter.h"
#include "mainframe/TabType.h"
#include "pages/devices/DevicesWidget.h"
#include "pages/devices/cloud/CloudCodeDialogs.h"
#include "pages/devices/cloud/CloudLoginPanels.h"
#include "widgets/PortTable.h"
#include "widgets/WaitingDialog.h"

using namespace roadkit;

namespace {

bool TableLists(const QTableWidget* t, const QString& text)
{
    for (int r = 0; r < t->rowCount(); ++r)
        for (int c = 0; c < t->columnCount(); ++c)
            if (t->item(r, c) && t->item(r, c)->text() == text)
                return true;
    return false;
}

QByteArray FileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The name of the organization the stored device with that address belongs to.
QString OrgOf(const char* address)
{
    CConfigStore* store = CConfigStore::GetInstance();
    int orgId = -1;
    for (CDeviceRecord* r = store->FirstDevice(); r; r = store->NextDevice()) {
        if (orgId < 0 && std::strcmp(r->Adress, address) == 0)
            orgId = r->OrgID;
        r->Release();
    }
    OrgRecord org;
    if (orgId < 0 || store->FindOrg(orgId, org) != 0)
        return QString();
    return QString::fromUtf8(org.OrgName, static_cast<int>(strnlen(org.OrgName, sizeof org.OrgName)));
}

class CloudRoad : public RoadTest
{
protected:
    void SetUp() override
    {
        StartRoad();
        // Every message box the client opens is read and closed with OK.
        m_closer.setInterval(50);
        QObject::connect(&m_closer, &QTimer::timeout, [this] {
            ++m_looks;
            QWidget* box = QApplication::activeModalWidget();
            if (!box || !box->inherits("CInformation") || !box->isVisible())
                return;
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("labtext")))
                shown << label->text();
            if (auto* ok = box->findChild<QPushButton*>(QStringLiteral("btnOk")))
                ok->click();
        });
        m_closer.start();
    }
    void TearDown() override
    {
        m_closer.stop();
        CLogindanale::SetDialogRunner(nullptr);
        CCloudLoginPanel::SetWaitTimeoutMs(CCloudLoginPanel::kDefaultWaitMs);
        RoadTest::TearDown();
        m_noAdapters.reset();
    }
    CDevicesWidget* OpenDevicePage(bool ali)
    {
        // Both cloud tabs shown.
        CAppContext::GetInstance()->m_Settings.m_nP2P = 0x30;
        OpenMainWindow();
        m_wnd->resize(1280, 760);
        m_wnd->move(0, 0);
        m_wnd->show();
        m_wnd->slot_TabOpen(TAB_DEVICES);
        CDevicesWidget* page = CGuiCenter::GetInstance()->GetDevicesWidget();
        if (page) {
            QWidget* tab = ali ? page->Form().tab_2 : page->Form().tab;
            page->Form().widgetDevice->setCurrentWidget(tab);
            EXPECT_TRUE(painttest::RepaintedShowing(m_wnd.get(), [tab] { return tab->isVisible(); }))
                << "the cloud tab is shown";
        }
        return page;
    }
    // Logs in on the panel and waits for it to leave Waiting; the texts shown meanwhile.
    QStringList LogIn(CCloudLoginPanel* panel, const QString& account, const QString& password)
    {
        shown.clear();
        panel->Form().lineUserName->setText(account);
        panel->Form().linePassword->setText(password);
        panel->Form().butLogin->click();
        EXPECT_TRUE(PumpUntil([panel] { return !panel->IsWaiting(); }, 60000)) << account.toStdString();
        // A box that follows the answer: the closer has looked for one kLooksAfter times since
        // (each look a turn of the event loop that would have shown it), and none is up.
        const int looks = m_looks;
        EXPECT_TRUE(PumpUntil([&] { return !QApplication::activeModalWidget() && m_looks >= looks + kLooksAfter; }, 30000))
            << "the closer looked " << m_looks - looks << " times";
        return shown;
    }
    // Runs a code dialog: asks for the code, waits until it may ask again, submits the code
    // the simulated service issued with the new password.
    void RunCodeDialog(const char* account, const char* password, bool reset)
    {
        CLogindanale::SetDialogRunner([=](QDialog* d) {
            auto* dlg = static_cast<CCloudCodeDialog*>(d);
            dlg->show();
            dlg->move(200, 160);
            dlg->Form().linePhone->setText(QString::fromUtf8(account));
            dlg->Form().btnGetcode->click();
            EXPECT_FALSE(dlg->Form().btnGetcode->isEnabled()) << "disabled until the code step answers";
            ASSERT_TRUE(PumpUntil([dlg] { return dlg->Form().btnGetcode->isEnabled(); }, 30000))
                << "the code step answered";
            const std::string code = devsim::CloudCode("danale", account, reset);
            ASSERT_EQ(code.size(), 6u);
            EXPECT_FALSE(ScreenshotCheck::SavePng(Grab(dlg), reset ? "cloud_reset_dialog" : "cloud_register_dialog")
                             .isEmpty());
            dlg->Form().lineCode->setText(QString::fromStdString(code));
            dlg->Form().linePassword->setText(QString::fromUtf8(password));
            dlg->Form().btnOK->click();
            EXPECT_FALSE(dlg->isVisible()) << "submit closes at once";
        });
    }

    QStringList shown;
    std::unique_ptr<CSdkManager> m_noAdapters;

private:
    static constexpr int kLooksAfter = 12;  // 0.6 s on a machine that keeps up
    QTimer m_closer;
    int m_looks = 0;
};

TEST_F(CloudRoad, DanaleAccountsLogInRegisterResetAndImportTheirCameras)
{
    CDevicesWidget* page = OpenDevicePage(false);
    ASSERT_NE(page, nullptr);
    CLogindanale* panel = page->Form().LoginDanale;
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(ScreenshotCheck::SavePng(Grab(m_wnd.get()), "cloud_danale_panel").isEmpty());

    // Refusals with the texts of the service's codes: a wrong password (8016), an unknown account
    // (1002), and the account whose every login answers 80022.
    EXPECT_EQ(LogIn(panel, "demo", "not the password"), QStringList{QStringLiteral("Incorrect username/password")});
    EXPECT_EQ(page->Form().danaSwnd->currentIndex(), 0);
    EXPECT_TRUE(panel->isEnabled());
    EXPECT_EQ(LogIn(panel, "nobody@example.com", "demo123"), QStringList{QStringLiteral("User not exist")});
    EXPECT_EQ(page->Form().danaSwnd->currentIndex(), 0);
    EXPECT_EQ(LogIn(panel, "locked", "demo123"), QStringList{QStringLiteral("User account or password wrong")});
    EXPECT_EQ(page->Form().danaSwnd->currentIndex(), 0);

    // Registration of a new account and a reset of the demo account's password, each with the
    // code the service issued.
    shown.clear();
    RunCodeDialog("ann@example.com", "ann's first pass", false);
    panel->Form().butInitialization->click();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(PumpUntil([this] { return !shown.empty(); }, 30000));
    EXPECT_EQ(shown, QStringList{QStringLiteral("User registered successfully")});
    shown.clear();
    RunCodeDialog("demo", "a new demo pass", true);
    panel->Form().butForget->click();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(PumpUntil([this] { return !shown.empty(); }, 30000));
    EXPECT_EQ(shown, QStringList{QStringLiteral("Password reset successfully")});
    // The old password no longer opens the account.
    EXPECT_EQ(LogIn(panel, "demo", "demo123"), QStringList{QStringLiteral("Incorrect username/password")});
    EXPECT_EQ(page->Form().danaSwnd->currentIndex(), 0);

    // The new account logs in with its password (it lists no cameras).
    EXPECT_EQ(LogIn(panel, "ann@example.com", "ann's first pass"), QStringList());
    EXPECT_EQ(page->Form().danaSwnd->currentIndex(), 1);
    page->Form().danaSwnd->setCurrentIndex(0);

    // The demo account with its new password: waiting, then its camera under "danale".
    shown.clear();
    panel->Form().lineUserName->setText(QStringLiteral("demo"));
    panel->Form().linePassword->setText(QStringLiteral("a new demo pass"));
    panel->Form().butLogin->click();
    if (panel->IsWaiting()) {
        EXPECT_TRUE(panel->Waiting()->isVisible() && panel->Waiting()->IsSpinning())
            << "the spinner runs while the panel waits";
        EXPECT_FALSE(panel->isEnabled());
        EXPECT_FALSE(ScreenshotCheck::SavePng(Grab(m_wnd.get()), "cloud_danale_waiting").isEmpty());
    }
    ASSERT_TRUE(PumpUntil([panel] { return !panel->IsWaiting(); }, 60000));
    EXPECT_TRUE(shown.isEmpty()) << shown.join("|").toStdString();
    EXPECT_EQ(page->Form().danaSwnd->currentIndex(), 1);
    EXPECT_FALSE(panel->Waiting()->IsSpinning());
    ASSERT_TRUE(PumpUntil([&] { return TableLists(page->Form().tableDana, QStringLiteral("Terrace camera")); }, 30000))
        << "rows " << page->Form().tableDana->rowCount();
    EXPECT_TRUE(PumpUntil([&] { return FileText(m_org + "/data.xml").contains("Terrace camera"); }, 30000))
        << "data.xml holds the imported camera";
    EXPECT_TRUE(FileText(m_org + "/data.xml").contains("NORV00000006"));
    EXPECT_EQ(OrgOf("NORV00000006"), TranslateText(QStringLiteral("danale")));
    EXPECT_TRUE(painttest::Repainted(m_wnd.get()));
    EXPECT_FALSE(ScreenshotCheck::SavePng(Grab(m_wnd.get()), "cloud_danale_logged_in").isEmpty());

    // Remembered values: the cloud passwords never appear in clear.
    const QByteArray config = FileText(CAppContext::GetInstance()->m_Settings.ConfigFilePath());
    for (const char* secret : {"demo123", "a new demo pass", "ann's first pass", "not the password"})
        EXPECT_FALSE(config.contains(secret)) << secret;
}

TEST_F(CloudRoad, AliLoginImportsItsCameraUnderAliCloud)
{
    CDevicesWidget* page = OpenDevicePage(true);
    ASSERT_NE(page, nullptr);
    CLoginAli* panel = page->Form().LoginAli;
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(ScreenshotCheck::SavePng(Grab(m_wnd.get()), "cloud_ali_panel").isEmpty());
    // A refusal with a code of the service shows the one fixed text, whatever the code.
    const QStringList refused{QStringLiteral("Login failed: invalid user name or password!")};
    EXPECT_EQ(LogIn(panel, "demo", "wrong"), refused);
    EXPECT_EQ(page->Form().AliSwnd->currentIndex(), 0);
    EXPECT_EQ(LogIn(panel, "nobody@example.com", "demo123"), refused);
    EXPECT_EQ(page->Form().AliSwnd->currentIndex(), 0);
    EXPECT_EQ(LogIn(panel, "demo", "demo123"), QStringList());
    EXPECT_EQ(page->Form().AliSwnd->currentIndex(), 1);
    ASSERT_TRUE(PumpUntil([&] { return TableLists(page->Form().tableAli, QStringLiteral("Driveway camera")); }, 30000))
        << "rows " << page->Form().tableAli->rowCount();
    EXPECT_TRUE(PumpUntil([&] { return FileText(m_org + "/data.xml").contains("Driveway camera"); }, 30000));
    EXPECT_EQ(OrgOf("NORV00000007"), TranslateText(QStringLiteral("AliCloud")));
    EXPECT_TRUE(painttest::Repainted(m_wnd.get()));
    EXPECT_FALSE(ScreenshotCheck::SavePng(Grab(m_wnd.get()), "cloud_ali_logged_in").isEmpty());
    const QByteArray config = FileText(CAppContext::GetInstance()->m_Settings.ConfigFilePath());
    EXPECT_FALSE(config.contains("demo123"));
}

TEST_F(CloudRoad, WithoutTheCloudAdapterThePanelGivesUpWithNetworkError)
{
    // The login module gets a manager with no adapters: no cloud answer ever comes.
    m_noAdapters = std::make_unique<CSdkManager>([this] { return m_files.filePath("no-adapters"); });
    LoginMdlSettings login;
    login.sdk = m_noAdapters.get();
    login.idleSleepMs = 5;
    login.attemptSleepMs = 1;
    CLoginDeviceMdl::SetDefaultSettings(login);
    CCloudLoginPanel::SetWaitTimeoutMs(3000);
    CDevicesWidget* page = OpenDevicePage(false);
    ASSERT_NE(page, nullptr);
    CLogindanale* panel = page->Form().LoginDanale;
    shown.clear();
    panel->Form().lineUserName->setText(QStringLiteral("demo"));
    panel->Form().linePassword->setText(QStringLiteral("demo123"));
    panel->Form().butLogin->click();
    ASSERT_TRUE(panel->IsWaiting());
    const int angle = panel->Waiting()->Angle();
    EXPECT_TRUE(PumpUntil([&] { return panel->Waiting()->Angle() != angle; }, 2000)) << "the spinner turns";
    EXPECT_TRUE(panel->Waiting()->isVisible() && panel->Waiting()->IsSpinning()) << "the spinner runs";
    EXPECT_FALSE(panel->isEnabled());
    const QImage waiting = Grab(m_wnd.get());
    EXPECT_FALSE(ScreenshotCheck::SavePng(waiting, "cloud_danale_waiting_no_adapter").isEmpty());
    ASSERT_TRUE(PumpUntil([panel] { return !panel->IsWaiting(); }, 60000));
    ASSERT_TRUE(PumpUntil([this] { return !shown.empty(); }, 10000));
    EXPECT_EQ(shown, QStringList{QStringLiteral("Network error")});
    EXPECT_TRUE(panel->isEnabled());
    EXPECT_FALSE(panel->Waiting()->IsSpinning());
    EXPECT_FALSE(panel->Waiting()->IsShownWhenStopped());
    EXPECT_EQ(page->Form().danaSwnd->currentIndex(), 0);
}

}  // namespace
