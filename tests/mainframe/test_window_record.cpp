// Window records as the bridge uses them, and the main window's backup control.

#include "BridgeTestKit.h"

#include <QSignalSpy>
#include <QWidget>

#include "core/PtrToken.h"
#include "core/WindowState.h"
#include "pages/plan/Client.h"

using namespace bridgetest;

namespace {

TEST(WindowRecord, DeviceNameOrAddressAndNothingForARemovedDevice)
{
    App();
    ScratchStore store;
    const int named = store.AddDevice("Gate", "10.3.0.1");
    const int unnamed = store.AddDevice("", "10.3.0.2");
    CPlayWndInfo rec(0);
    QString out = QStringLiteral("before");
    rec.m_nDevID = named;
    ASSERT_TRUE(rec.GetDevName(out));
    EXPECT_EQ(QStringLiteral("Gate"), out);
    rec.m_nDevID = unnamed;
    ASSERT_TRUE(rec.GetDevName(out));
    EXPECT_EQ(QStringLiteral("10.3.0.2"), out);
    store.Store()->RemoveDevice(unnamed);
    out = QStringLiteral("kept");
    EXPECT_FALSE(rec.GetDevName(out));
    EXPECT_EQ(QStringLiteral("kept"), out);
}

TEST(WindowRecord, TheCellTokenIsRegisteredOnceAndSurvivesReset)
{
    App();
    QWidget a;
    QWidget b;
    uint32_t first = 0;
    {
        CPlayWndInfo rec(3, 1);
        rec.BindWidget(&a, 11);
        first = rec.m_nWidgetToken;
        EXPECT_EQ(&a, PtrToken::Lookup(first));
        rec.BindWidget(&a, 11);
        EXPECT_EQ(first, rec.m_nWidgetToken);
        rec.m_nDevID = 4;
        rec.Reset();
        EXPECT_EQ(first, rec.m_nWidgetToken);
        EXPECT_EQ(&a, rec.m_pWidget);
        rec.BindWidget(&b, 12);  // a page made again binds its new cell
        EXPECT_EQ(nullptr, PtrToken::Lookup(first));
        EXPECT_EQ(&b, PtrToken::Lookup(rec.m_nWidgetToken));
        first = rec.m_nWidgetToken;
    }
    EXPECT_EQ(nullptr, PtrToken::Lookup(first));
}

TEST(MainWindowBackup, CommandsByStateAndProgressCode)
{
    App();
    ResetContext();
    FatherTabWidget wnd(nullptr, FatherTabWidget::Build::BridgeOnly);
    CClient* client = CClient::GetInstance();
    CSharedUiState& ui = CAppContext::GetInstance()->m_UiState;
    QSignalSpy changed(&wnd, SIGNAL(sig_BackStatusChange()));
    struct Case { int state; std::function<void()> op; const char* expected; } cases[] = {
        {0, [&] { wnd.StartBackUp(true); }, "start-time"},
        {2, [&] { wnd.StartBackUp(false); }, ""},
        {2, [&] { wnd.PauseBackUp(); }, "pause"},
        {0, [&] { wnd.PauseBackUp(); }, ""},
        {3, [&] { wnd.ResumeBackUp(); }, "resume"},
        {2, [&] { wnd.ResumeBackUp(); }, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        ui.m_nBackupState = c.state;
        client->m_strLast.clear();
        c.op();
        EXPECT_EQ(QString::fromLatin1(c.expected), client->m_strLast) << n;
        EXPECT_EQ(++n, changed.count());  // emitted in every case
    }
    const char* progress[] = {"start-time", "pause", "start-time", "quit", "restart", ""};
    for (int code = 0; code <= 5; ++code) {
        client->m_strLast.clear();
        wnd.slot_SendBackUpProgress(code);
        EXPECT_EQ(QString::fromLatin1(progress[code]), client->m_strLast) << code;
    }
    EXPECT_EQ(n, changed.count());
}

}  // namespace
