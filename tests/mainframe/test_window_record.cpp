// Window records as the bridge uses them, and the main window's backup control.

#include "BridgeTestKit.h"
#include "../plan/BackupKit.h"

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
    const quint16 port = backuptest::UseFreePort();
    backuptest::FakeStowby fake(port);
    fake.defaultReply = "qprocess::status\n";   // changes no state; closes each connection
    FatherTabWidget wnd(nullptr, FatherTabWidget::Build::BridgeOnly);
    CClient* client = CClient::GetInstance();
    client->SetRunningProbe(backuptest::FakeRunning);   // found running: no process is started
    client->SetMessageSink([](const QString&) {});
    CSharedUiState& ui = CAppContext::GetInstance()->m_UiState;
    QSignalSpy changed(&wnd, SIGNAL(sig_BackStatusChange()));
    // Every byte the fake has read, over all connections: a command written before the client has
    // handled the reply to the one before still goes over the old connection.
    auto all = [&] {
        QByteArray bytes;
        for (const QByteArray& r : fake.received)
            bytes += r;
        return bytes;
    };
    // The bytes a call sends (none when it sends nothing).
    auto sent = [&](const std::function<void()>& op) {
        const int before = all().size();
        op();
        if (PumpUntil([&] { const QByteArray now = all(); return now.size() > before && now.endsWith('\n'); }, 1500))
            // The client closes its connection once it has read the reply: let it, so that the next
            // case starts from a closed socket.
            (void)PumpUntil([&] { return fake.closed >= fake.connections; }, 1500);
        return all().mid(before);
    };
    // Each call emits once; the program found running emits again when its answer sets the state.
    struct Case { int state; std::function<void()> op; const char* expected; int emits; } cases[] = {
        {0, [&] { wnd.StartBackUp(true); }, "qprocess::status\n", 2},
        {2, [&] { wnd.StartBackUp(false); }, "", 1},
        {2, [&] { wnd.PauseBackUp(); }, "qprocess::pause\n", 1},
        {0, [&] { wnd.PauseBackUp(); }, "", 1},
        {3, [&] { wnd.ResumeBackUp(); }, "qprocess::start\n", 1},
        {2, [&] { wnd.ResumeBackUp(); }, "", 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        ui.m_nBackupState = c.state;
        EXPECT_EQ(QByteArray(c.expected), sent(c.op)) << c.state;
        n += c.emits;
        EXPECT_EQ(n, changed.count()) << c.state;
    }
    // The process object exists now, so the start codes send nothing.
    const char* progress[] = {"", "qprocess::pause\n", "", "qprocess::quite\n", "qprocess::restart\n", ""};
    for (int code = 0; code <= 5; ++code)
        EXPECT_EQ(QByteArray(progress[code]), sent([&] { wnd.slot_SendBackUpProgress(code); })) << code;
    EXPECT_EQ(n, changed.count());
    ui.m_nBackupState = 0;
}

}  // namespace
