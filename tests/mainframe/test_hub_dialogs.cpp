// The main window's hint, restart, alarm badge and window-button operations.

#include "BridgeTestKit.h"
#include "../plan/BackupKit.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <thread>
#include <tuple>

#include "core/InitLanguage.h"
#include "pages/event/AlarmEventDialog.h"
#include "pages/plan/Client.h"
#include "widgets/HintDialog.h"
#include "widgets/Information.h"

using namespace bridgetest;

namespace {

// Each case drives a main window built in its BridgeOnly form and watches what comes out: toasts,
// signals, paint events, the restart launcher's call. Calls from other threads and repaints take
// effect only once the GUI thread's event loop runs, so the cases pump it before they check. The
// window, the settings and the backup client share process-wide objects, so the fixture resets the
// context and removes leftover toasts around each case, and a case puts back the settings,
// launcher and badge it changed.
class HubTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        ResetContext();
        CloseHints();
        m_wnd = std::make_unique<FatherTabWidget>(nullptr, FatherTabWidget::Build::BridgeOnly);
    }
    void TearDown() override
    {
        // The window goes before the toasts: a hint still queued for its slot dies with it and
        // cannot make a new toast after the sweep.
        m_wnd.reset();
        CloseHints();
    }

    // Toasts have no parent, so they can be found only among the application's top-level widgets.
    // The result is a snapshot, which lets CloseHints delete while it walks the list.
    static std::vector<CHintDialog*> Hints()
    {
        std::vector<CHintDialog*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* h = qobject_cast<CHintDialog*>(w))
                out.push_back(h);
        return out;
    }
    static void CloseHints()
    {
        // Deleting takes effect at once, while close() leaves the toast alive until a deferred
        // delete is handled.
        for (CHintDialog* h : Hints())
            delete h;
    }

    std::unique_ptr<FatherTabWidget> m_wnd;
};

// ---- Hints ---------------------------------------------------------------------------------

TEST_F(HubTest, AHintFromAnotherThreadShowsATopLevelToastWithItsLine)
{
    // The main window connects its own hint signal to its slot when it is built.
    ASSERT_TRUE(QObject::connect(m_wnd.get(), SIGNAL(sig_showTipMessage(QString, int)), m_wnd.get(),
                                 SLOT(slot_showTipMessage(QString, int))));
    struct Case { const char* text; int kind; bool folderButton; } cases[] = {
        {"/tmp/records/cam1.mp4", 1, true},
        {"Main.Device is offline", 0, false},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // The signal is emitted off the window's thread, so Qt queues the slot call. After join()
        // there is still no toast; the pump below lets the GUI thread make it.
        std::thread t([&] { m_wnd->ShowTipMessage(text, true, c.kind); });
        t.join();
        ASSERT_TRUE(PumpUntil([] { return Hints().size() == 1; })) << c.text;
        CHintDialog* hint = Hints().front();
        EXPECT_EQ(nullptr, hint->parentWidget());
        EXPECT_TRUE(hint->isVisible());
        auto* line = hint->findChild<QPushButton*>(QStringLiteral("hintText"));
        ASSERT_NE(nullptr, line);
        EXPECT_EQ(TranslateText(text), line->text());
        EXPECT_EQ(c.folderButton, hint->findChild<QPushButton*>(QStringLiteral("hintFolder")) != nullptr) << c.text;
        // A closed toast goes away by itself.
        QPointer<CHintDialog> watched(hint);
        hint->close();
        // Deferred deletes are not handled by a plain processEvents() outside a running loop, so
        // they are sent by hand. The QPointer turns null when the toast is really gone.
        ASSERT_TRUE(PumpUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return watched.isNull();
        })) << c.text;
    }
}

TEST_F(HubTest, AHintNotToBeShownEmitsNothingAndMakesNoToast)
{
    QSignalSpy tips(m_wnd.get(), SIGNAL(sig_showTipMessage(QString, int)));
    // The slot is connected so that an emitted hint would make a toast; without it the empty list
    // below would prove nothing.
    QObject::connect(m_wnd.get(), SIGNAL(sig_showTipMessage(QString, int)), m_wnd.get(),
                     SLOT(slot_showTipMessage(QString, int)));
    m_wnd->ShowTipMessage(QStringLiteral("quiet"), false, 0);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(0, tips.count());
    EXPECT_TRUE(Hints().empty());
}

// ---- Restart -------------------------------------------------------------------------------

// Answers the restart question with the named button once it is showing; the text it asked
// lands in *asked.
void AnswerQuestion(const char* button, QString* asked)
{
    // The question is modal and blocks its caller, so the answer has to come from a timer that
    // fires inside the question's own loop. Call this before RestartApplication(), and keep the
    // asked string alive until that returns.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, button, asked] {
        auto* box = qobject_cast<CInformation*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        // The text is read before the click, which may end the box.
        if (auto* text = box->findChild<QLabel*>(QStringLiteral("labtext")))
            *asked = text->text();
        box->findChild<QPushButton*>(QString::fromLatin1(button))->click();
    });
    poll->start();
}

TEST_F(HubTest, RestartAsksFirstAndOnlyOkQuitsTheBackupHidesAndStartsTheProgramAgain)
{
    const quint16 port = backuptest::UseFreePort();
    backuptest::FakeStowby fake(port);
    fake.defaultReply = "qprocess::status\n";
    CClient* client = CClient::GetInstance();
    client->SetRunningProbe(backuptest::FakeRunning);   // found running: no process is started
    client->SetMessageSink([](const QString&) {});
    client->StartBackupHelper(true);
    // Waiting for the first connection to close fixes the starting point: one line received. The
    // quit message is then the second.
    ASSERT_TRUE(PumpUntil([&] { return fake.closed == 1; }));
    struct Case { const char* button; bool restarts; } cases[] = {
        {"btnCancel", false},
        {"btnOk", true},
    };
    for (const Case& c : cases) {
        m_wnd->show();
        CAppContext::GetInstance()->m_UiState.m_nBackupState = 2;
        QStringList started;
        bool hiddenWhenStarted = false;
        int backupWhenStarted = -1;
        // The launcher notes the state at the moment it is called, which proves the order: window
        // hidden and backup state 0 before the program starts. It holds references to this pass's
        // locals, so the next pass replaces it and the end of the test clears it.
        m_wnd->SetRestartLauncher([&](const QString& program) {
            started << program;
            hiddenWhenStarted = !m_wnd->isVisible();
            backupWhenStarted = CAppContext::GetInstance()->m_UiState.m_nBackupState;
        });
        QString asked;
        AnswerQuestion(c.button, &asked);
        m_wnd->RestartApplication();
        EXPECT_EQ(TranslateText(QStringLiteral("Main.Are you restarting?")), asked) << c.button;
        // The condition never holds, so this just runs the loop for the given time, long enough to
        // expose a start that should not follow Cancel.
        PumpUntil([] { return false; }, 300);
        if (c.restarts) {
            ASSERT_EQ(1, started.size());
            EXPECT_EQ(QCoreApplication::applicationFilePath(), started.front());
            EXPECT_TRUE(hiddenWhenStarted);
            EXPECT_EQ(0, backupWhenStarted);   // the backup program was told to quit first
            ASSERT_TRUE(PumpUntil([&] { return fake.received.size() == 2; }));
            EXPECT_EQ(QByteArray("qprocess::quite\n"), fake.received.last());
        } else {
            EXPECT_TRUE(started.isEmpty());
            EXPECT_TRUE(m_wnd->isVisible());
            EXPECT_EQ(1, fake.received.size());
        }
    }
    m_wnd->SetRestartLauncher(nullptr);
    CAppContext::GetInstance()->m_UiState.m_nBackupState = 0;
}

// ---- Alarm badge ---------------------------------------------------------------------------

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on, so the watched widget still paints.
        return false;
    }
};

TEST_F(HubTest, AlarmCountReachesTheBadgeAndRepaintsTheWindow)
{
    CAlarmEventDialog badge;
    m_wnd->resize(200, 120);
    m_wnd->show();
    PaintCounter counter;
    m_wnd->installEventFilter(&counter);
    ASSERT_TRUE(PumpUntil([&] { return counter.paints > 0; }));  // first paint after show

    // Without a badge the count is only repainted.
    CAppContext::GetInstance()->m_UiState.m_nUnhandledAlarms = 4;
    // Zeroed right before the refresh, so that a paint counted afterwards belongs to it and not to
    // an earlier step.
    counter.paints = 0;
    m_wnd->RefreshAlarmCount();
    ASSERT_TRUE(PumpUntil([&] { return counter.paints > 0; }));

    m_wnd->SetAlarmEventDialog(&badge);
    // The badge text is checked without pumping because it changes within the call; only the
    // repaint waits for the loop. The badge is a local, so the window must drop its pointer before
    // the test ends.
    for (int count : {7, 0, 123}) {
        CAppContext::GetInstance()->m_UiState.m_nUnhandledAlarms = count;
        counter.paints = 0;
        m_wnd->RefreshAlarmCount();
        EXPECT_EQ(CAlarmEventDialog::NumberText(count), badge.CountText());
        EXPECT_TRUE(PumpUntil([&] { return counter.paints > 0; })) << count;
    }
    m_wnd->removeEventFilter(&counter);
    m_wnd->SetAlarmEventDialog(nullptr);
}

TEST_F(HubTest, TheBadgeFollowsTheEventDialogSetting)
{
    CClientSettings& settings = CAppContext::GetInstance()->m_Settings;
    const bool saved = settings.m_bEventDialog;
    m_wnd->RefreshAlarmEventDialog();  // no badge yet: nothing to do
    CAlarmEventDialog badge;
    m_wnd->SetAlarmEventDialog(&badge);
    // The repeated false checks that a refresh with an unchanged setting leaves the badge hidden.
    for (bool on : {true, false, false, true}) {
        settings.m_bEventDialog = on;
        m_wnd->RefreshAlarmEventDialog();
        EXPECT_EQ(on, badge.isVisible()) << on;
    }
    settings.m_bEventDialog = saved;
    m_wnd->SetAlarmEventDialog(nullptr);
}

// ---- Window buttons ------------------------------------------------------------------------

TEST_F(HubTest, AWindowButtonStateSentOffTheGuiThreadArrivesWithItsButtonKind)
{
    QObject rx;
    std::vector<std::tuple<int, Btn_type_EX, int>> got;
    Qt::HANDLE thread = nullptr;
    // The connection by text succeeds only if the signal has exactly this signature. It is undone
    // at once, since deleteLater must not run on a stack object.
    ASSERT_TRUE(QObject::connect(m_wnd.get(), SIGNAL(sig_SetWndBtnState(int, Btn_type_EX, int)), &rx,
                                 SLOT(deleteLater())));
    QObject::disconnect(m_wnd.get(), SIGNAL(sig_SetWndBtnState(int, Btn_type_EX, int)), &rx, SLOT(deleteLater()));
    // With rx as context the lambda runs on rx's thread, so the worker's emission is queued and
    // the enum must be a type Qt can copy into an event.
    QObject::connect(m_wnd.get(), &FatherTabWidget::sig_SetWndBtnState, &rx, [&](int wnd, Btn_type_EX btn, int state) {
        got.emplace_back(wnd, btn, state);
        thread = QThread::currentThreadId();
    });
    std::thread t([&] { m_wnd->SetWndBtnState(5, BTN_RECORD, 1); });
    t.join();
    ASSERT_TRUE(PumpUntil([&] { return !got.empty(); }));
    EXPECT_EQ(QThread::currentThreadId(), thread);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(std::make_tuple(5, BTN_RECORD, 1), got.front());
}

}  // namespace
