// The dispatcher: where each reply and notification goes, on which thread its receivers run.

#include "BridgeTestKit.h"

#include <QSignalSpy>
#include <QThread>

#include <thread>

#include "logic/DecodeChannel.h"
#include "logic/DecodeChannelPool.h"
#include "mainframe/GuiCenter.h"
#include "mainframe/MonitorHandle.h"
#include "logic/RecordQueryStore.h"
#include "pages/playback/PlayBackWidget.h"

using namespace bridgetest;

namespace {

// Builds the window with a store and a fake logic side. Tests push a notification or a reply
// through the fake, call Settle(), then read the signals the dispatcher raised on the window or on
// a page.
class DispatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        ResetContext();
        m_store = std::make_unique<ScratchStore>();
        m_wnd = std::make_unique<FatherTabWidget>(nullptr, FatherTabWidget::Build::BridgeOnly);
        m_logic = std::make_unique<FakeLogic>(m_wnd.get());
    }
    void TearDown() override
    {
        m_logic.reset();
        m_wnd.reset();
        m_store.reset();
    }
    // Waits for the pump to empty the mailbox, then handles queued events for about 75 ms. Checks
    // that expect no signal depend on this pause as much as the others, since an early look would
    // pass for the wrong reason.
    void Settle()
    {
        ASSERT_TRUE(PumpUntil([] { return CAppContext::GetInstance()->MailboxCount() == 0; }));
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(15);
        }
    }

    std::unique_ptr<ScratchStore> m_store;
    std::unique_ptr<FatherTabWidget> m_wnd;
    std::unique_ptr<FakeLogic> m_logic;
};

// One notification and the window signal it should raise. Empty args mean that only the emission
// is checked and not its values, as in the tip rows, whose text is left open.
struct NotifyCase
{
    const char* name;
    int code;
    int result;
    std::vector<std::pair<int, int32_t>> words;
    const char* signal;  // null: nothing of the watched signals
    QVariantList args;
};

class DispatchNotify : public DispatchTest, public ::testing::WithParamInterface<NotifyCase>
{
};

TEST_P(DispatchNotify, RoutesByCode)
{
    const NotifyCase& c = GetParam();
    // A row's signal must be spelled exactly as in this list, because the two are compared as
    // text. A signal missing from the list would go unnoticed by the rows that expect silence.
    const char* watched[] = {SIGNAL(sig_UpdateDevice(int)),        SIGNAL(sig_searchResult(int, int, int)),
                             SIGNAL(sig_DanaResult(int, int)),     SIGNAL(sig_DevStutasResult(int)),
                             SIGNAL(sig_AliLoginResult(int, int)), SIGNAL(sig_showTipMessage(QString, int)),
                             SIGNAL(sig_SetWndMessage(int, int, QString)), SIGNAL(sig_setVoice(int))};
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const char* s : watched)
        spies.push_back(std::make_unique<QSignalSpy>(m_wnd.get(), s));
    Inner_Msg_t n = Inner_Msg_t::Make(c.code, MSG_NOTIFY);
    n.result = c.result;
    for (const auto& w : c.words)
        n.SetWord(w.first, w.second);
    m_logic->Notify(n);
    Settle();
    int total = 0;
    for (size_t i = 0; i < spies.size(); ++i) {
        if (c.signal && QByteArray(watched[i]) == c.signal) {
            ASSERT_EQ(1, spies[i]->count()) << c.name;
            if (!c.args.isEmpty())
                EXPECT_EQ(c.args, spies[i]->at(0)) << c.name;
        }
        total += spies[i]->count();
    }
    // The total covers all watched signals, so a code that reaches its own receiver and another
    // one as well fails here.
    EXPECT_EQ(c.signal ? 1 : 0, total) << c.name;
}

// Arguments can come from several places: Search takes 2 from the result field and 3 and 4 from
// words 16 and 20, while Dana passes its own code, 23, ahead of word 40. Codes 0 and 35 mark the
// two ends beyond which nothing is routed.
INSTANTIATE_TEST_SUITE_P(
    Codes, DispatchNotify,
    ::testing::Values(
        NotifyCase{"Update", 17, 0, {{40, 9}}, SIGNAL(sig_UpdateDevice(int)), {9}},
        NotifyCase{"Search", 11, 2, {{16, 3}, {20, 4}}, SIGNAL(sig_searchResult(int, int, int)), {2, 3, 4}},
        NotifyCase{"Dana", 23, 0, {{40, 5}}, SIGNAL(sig_DanaResult(int, int)), {23, 5}},
        NotifyCase{"Status", 28, 0, {{40, 6}}, SIGNAL(sig_DevStutasResult(int)), {6}},
        NotifyCase{"Ali", 34, 0, {{40, 1}, {44, 2}}, SIGNAL(sig_AliLoginResult(int, int)), {1, 2}},
        NotifyCase{"NoVideoFile", 31, 0, {}, SIGNAL(sig_showTipMessage(QString, int)), {}},
        NotifyCase{"ImportOk", 33, 0, {{40, 0}}, SIGNAL(sig_showTipMessage(QString, int)), {}},
        NotifyCase{"RecordClosedHint", 12, 0, {{40, 0}}, SIGNAL(sig_showTipMessage(QString, int)), {}},
        NotifyCase{"VolumeOfNoWindow", 14, 0, {{40, 3}, {16, 0}, {20, 50}}, nullptr, {}},
        NotifyCase{"PasswordOfUnusedChannel", 15, 0, {{16, 74}}, nullptr, {}},
        NotifyCase{"BeyondTheTable", 35, 0, {{40, 1}}, nullptr, {}},
        NotifyCase{"Zero", 0, 0, {{40, 1}}, nullptr, {}}),
    [](const ::testing::TestParamInfo<NotifyCase>& i) { return std::string(i.param.name); });

TEST_F(DispatchTest, OperatorLogTextLongerThanItsFieldIsCutAtACharacter)
{
    QSignalSpy rows(m_wnd.get(), SIGNAL(sig_InsertOperateInfo(int, QString)));
    struct Case { const char* what; QByteArray text; QByteArray kept; };
    // Each letter takes two bytes, so a cut at an odd byte count would split one and leave invalid
    // UTF-8.
    const QByteArray accents = QByteArray("\xC3\xA9").repeated(300);  // 600 bytes of two-byte letters
    // The field keeps up to 255 bytes of text. Plain text is cut at exactly 255, but for two-byte
    // letters 127 * 2 = 254 is the last whole one, so the odd byte is dropped.
    const Case cases[] = {
        {"short", "Device added", "Device added"},
        {"two-byte letters past the field", accents, accents.left(254)},
        {"plain text past the field", QByteArray(700, 'a'), QByteArray(255, 'a')},
    };
    for (const Case& c : cases) {
        Inner_Msg_t m = Inner_Msg_t::Make(5, MSG_NOTIFY);
        m.SetWord(20, 10);
        // Writes past the text field on purpose, up to byte 64 + 700 = 764 of the message. No
        // terminator is copied, so the short case relies on the bytes after it being zero.
        std::memcpy(m.Bytes() + 64, c.text.constData(), size_t(c.text.size()));
        rows.clear();
        // Called directly on this thread without the mailbox, so the row can be read at once and
        // no Settle() is needed.
        m_wnd->InsertOperateLog(m);
        ASSERT_EQ(1, rows.count()) << c.what;
        EXPECT_EQ(rows.at(0).at(1).toString().toUtf8(), c.kept) << c.what;
    }
}

TEST_F(DispatchTest, RecordClosedHintIsTheFullPath)
{
    QSignalSpy tips(m_wnd.get(), SIGNAL(sig_showTipMessage(QString, int)));
    Inner_Msg_t n = Inner_Msg_t::Make(12, MSG_NOTIFY);
    // The file name sits at 64 and its folder at 320; the tip joins them in the opposite order
    // with a slash between.
    n.SetText(64, "a.avi");
    n.SetText(320, "D:/rec");
    m_logic->Notify(n);
    Settle();
    ASSERT_EQ(1, tips.count());
    EXPECT_EQ(QStringLiteral("D:/rec/a.avi"), tips.at(0).at(0).toString());
    EXPECT_EQ(1, tips.at(0).at(1).toInt());
}

TEST_F(DispatchTest, DecodePasswordGoesToTheLiveWindowsTheChannelFeeds)
{
    CDecodeChannelPool* pool = CDecodeChannelPool::GetInstance();
    // The pool is shared by the whole process and may have been filled by an earlier test, so
    // channels are created only when there are none.
    if (pool->ChannelCount() == 0)
        pool->CreateChannels(CDecodeChannelPool::MAX_CHANNELS);
    CDecodeChannel* dc = pool->GetChannel(74);
    ASSERT_NE(nullptr, dc);
    QWidget cell;
    // Binds window 6 of page 2. The state is read back as (2, 6), page first, which is the reverse
    // of the order used here.
    CAppContext::GetInstance()->BindLiveWnd(&cell, 77, 6, 2);
    const uint32_t token = CAppContext::GetInstance()->GetLiveWndState(2, 6)->m_nWidgetToken;
    // The channel is given the window's token and not the widget pointer. This link is how a
    // notification that names only channel 74 finds its way to a window.
    ASSERT_TRUE(dc->AddWindow(token, 77, 1));
    QSignalSpy msgs(m_wnd.get(), SIGNAL(sig_SetWndMessage(int, int, QString)));
    Inner_Msg_t n = Inner_Msg_t::Make(15, MSG_NOTIFY);
    n.SetWord(16, 74);
    m_logic->Notify(n);
    Settle();
    // Comes before the checks because a failed ASSERT leaves the test at once, and the shared
    // channel would then keep a window whose widget is gone.
    dc->RemoveAllWindows();
    ASSERT_EQ(1, msgs.count());
    // Page and window travel as one number: 2 * 1000 + 6 = 2006.
    EXPECT_EQ(2006, msgs.at(0).at(0).toInt());
    EXPECT_EQ(0, msgs.at(0).at(1).toInt());
}

TEST_F(DispatchTest, VolumeGoesOnlyToTheActiveWindowWithSound)
{
    // The result is ignored; the call is there so that the monitor handle exists before the
    // notification arrives.
    CMonitorHandle::GetInstance();
    CAppContext* ctx = CAppContext::GetInstance();
    CPlayWndInfo* w = ctx->GetLiveWndState(1, 4);
    // Device 3 is the one the notification names in word 40. With playing and sound set as well,
    // being the active window is the only condition still unmet.
    w->m_nDevID = 3;
    w->m_nChannel = 0;
    w->m_nPlayState = 1;
    w->m_bSoundOn = true;
    QSignalSpy voice(m_wnd.get(), SIGNAL(sig_setVoice(int)));
    Inner_Msg_t n = Inner_Msg_t::Make(14, MSG_NOTIFY);
    n.SetWord(40, 3);
    n.SetWord(20, 50);
    m_logic->Notify(n);
    Settle();
    EXPECT_EQ(0, voice.count());  // not the active window of page 1
    // Nothing else changes before the same message is sent again, so the signal that follows is
    // due to window 4 becoming active on page 1.
    ctx->m_UiState.m_nActiveWnd[1] = 4;
    m_logic->Notify(n);
    Settle();
    ASSERT_EQ(1, voice.count());
    EXPECT_EQ(50, voice.at(0).at(0).toInt());
}

TEST_F(DispatchTest, PlaybackTrafficReachesAnExistingPlaybackPageOnly)
{
    CGuiCenter* center = CGuiCenter::GetInstance();
    // The page lives as long as the GUI centre, so an earlier test may have made it already. The
    // check that the dispatcher creates none makes sense only when it was absent at the start.
    const bool existed = center->FindPage(TAB_PLAYBACK) != nullptr;
    Inner_Msg_t n = Inner_Msg_t::Make(9, MSG_NOTIFY);
    if (!existed) {
        m_logic->Notify(n);
        Settle();
        EXPECT_EQ(nullptr, center->FindPage(TAB_PLAYBACK));  // the dispatcher makes no page
    }
    // Creates the page if it is not there yet. The spies need it, and from here on playback
    // traffic has a receiver.
    CPlayBackWidget* page = center->GetPlayBackWidget();
    QSignalSpy status(page, SIGNAL(sig_FlushDownLoadStatus(qulonglong, int, QString)));
    QSignalSpy message(page, SIGNAL(sig_SetWndMessage(int, QString)));
    QSignalSpy pose(page->DownloadList(), SIGNAL(sig_downLoadPose(qulonglong, int, int)));
    // A download by record file kept under id 7001: its progress event and its start reply.
    Series_Play_Info_t dl;
    dl.RequestId = 7001;
    // The dispatcher finds the download through this store by its id, so the entry must be in
    // place before the event and the reply are sent.
    CRecordQueryStore::GetInstance()->SetFilePlay(7001, dl);
    n.SetWord(16, 3);
    n.SetWord(20, 2);
    // The progress event carries the id in word 40, while the start request below has it in word
    // 16. Word 44 holds the position, 500, which comes out as the second argument of the pose
    // signal.
    n.SetWord(40, 7001);
    n.SetWord(44, 500);
    m_logic->Notify(n);
    Inner_Msg_t req = Inner_Msg_t::Make(403, MSG_REQUEST);
    req.SetWord(16, 7001);
    req.SetWord(20, 2);
    m_wnd->SendLogicMsg(&req);
    m_logic->Answer(req, 0);
    Inner_Msg_t pw = Inner_Msg_t::Make(15, MSG_NOTIFY);
    // Channel 75 ends up at the playback page as window 0, whereas 74 in the password test above
    // went to live windows.
    pw.SetWord(16, 75);
    m_logic->Notify(pw);
    Settle();
    // Removed ahead of the checks, so a failed ASSERT cannot leave id 7001 in the shared store for
    // later tests.
    CRecordQueryStore::GetInstance()->RemoveFilePlay(7001);
    ASSERT_EQ(1, pose.count());
    EXPECT_EQ(500, pose.at(0).at(1).toInt());
    ASSERT_EQ(1, status.count());
    EXPECT_EQ(7001u, status.at(0).at(0).toULongLong());
    // The reply's result of 0 is reported as status 1, so the two values must not be mixed up.
    EXPECT_EQ(1, status.at(0).at(1).toInt());
    ASSERT_EQ(1, message.count());
    EXPECT_EQ(0, message.at(0).at(0).toInt());  // window 0 is idle: its message is cleared
}

TEST_F(DispatchTest, ReplyRoutesOfThePtzPanelAndTheLanSearch)
{
    QSignalSpy ptz(m_wnd.get(), SIGNAL(sig_ptzOnLogicMsgAck(Inner_Msg_t, Inner_Msg_t&)));
    QSignalSpy net(m_wnd.get(), SIGNAL(sig_ChangeOverNetDevInfoResult(int, LOGININFO, KX_CONFIG_NET_COMMON)));
    // Five requests are answered but only four acknowledgements are expected below: 252, 257, 258
    // and 261 go to the PTZ signal and 276 goes nowhere.
    for (int cmd : {252, 257, 258, 261, 262 + 14 /*276: dropped*/}) {
        Inner_Msg_t req = Inner_Msg_t::Make(cmd, MSG_REQUEST);
        m_wnd->SendLogicMsg(&req);
        m_logic->Answer(req, 0);
    }
    KX_CONFIG_NET_COMMON cfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.Port = 8123;
    Inner_Msg_t req = Inner_Msg_t::Make(275, MSG_REQUEST);
    // The port of 8123 marks this record. It has to turn up in the signal even though the reply
    // reports failure with -1.
    req.PutRecord(64, cfg);
    m_wnd->SendLogicMsg(&req);
    m_logic->Answer(req, -1);
    Settle();
    EXPECT_EQ(4, ptz.count());
    ASSERT_EQ(1, net.count());
    EXPECT_EQ(-1, net.at(0).at(0).toInt());
    const QVariant rec = net.at(0).at(2);
    // The type must be confirmed first, because the cast below reads the raw data of the variant
    // without any check of its own.
    ASSERT_EQ(QMetaType::type("KX_CONFIG_NET_COMMON"), rec.userType());
    EXPECT_EQ(8123, static_cast<const KX_CONFIG_NET_COMMON*>(rec.constData())->Port);
}

// A receiver object living on the GUI thread, connected by signature text.
class Receiver : public QObject
{
public:
    std::vector<Qt::HANDLE> threads;
};

TEST_F(DispatchTest, SignalsConnectedByTextAndEmittedOffTheGuiThreadArriveOnIt)
{
    const QMetaObject* mo = m_wnd->metaObject();
    Receiver rx;
    int connected = 0;
    // Starting at methodOffset() leaves out the methods inherited from the base classes, so only
    // the window's own signals are walked.
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
        const QMetaMethod sig = mo->method(i);
        if (sig.methodType() != QMetaMethod::Signal)
            continue;
        // Every signal's argument types are known to the queued machinery.
        for (int p = 0; p < sig.parameterCount(); ++p) {
            // A queued connection has to copy each argument by its type id. With an unknown type
            // Qt prints a warning and does not deliver the call, which would otherwise show up
            // only at run time.
            EXPECT_NE(QMetaType::UnknownType, sig.parameterType(p))
                << sig.methodSignature().constData() << " argument " << p;
        }
        // SIGNAL() puts a "2" in front of the signature; building the text by hand needs the same
        // prefix for connect() to accept it.
        const QByteArray text = QByteArray("2") + sig.methodSignature();
        // deleteLater() takes no arguments, so it fits a signal of any signature. Only the
        // connecting is tested; nothing is emitted while the link exists.
        const bool ok = QObject::connect(m_wnd.get(), text.constData(), &rx, SLOT(deleteLater()), Qt::AutoConnection);
        EXPECT_TRUE(ok) << text.constData();
        if (ok) {
            // Must be undone at once: rx lives on the stack, and a signal reaching deleteLater()
            // would have it deleted as a heap object.
            QObject::disconnect(m_wnd.get(), text.constData(), &rx, SLOT(deleteLater()));
            ++connected;
        }
    }
    // Guards the loop itself, which would pass without checking anything if it found no signals.
    EXPECT_GT(connected, 50);
    // A sample emitted from another thread runs on the GUI thread.
    Qt::HANDLE seen = nullptr;
    QObject::connect(m_wnd.get(), SIGNAL(sig_SetWndTitle(int, int, QString)), m_wnd.get(),
                     SLOT(slot_hintbutton_click()));
    // Passing rx as context makes the lambda run on the thread rx belongs to, the GUI thread. As
    // the signal comes from another thread the call is queued, so seen is written and read on one
    // thread and needs no lock.
    QObject::connect(m_wnd.get(), &FatherTabWidget::sig_SetWndTitle, &rx,
                     [&](int, int, QString) { seen = QThread::currentThreadId(); });
    std::thread t([&] { m_wnd->SetWndTitle(1, 0, QStringLiteral("x")); });
    // Joining before events are handled cannot block, since a queued emission does not wait for
    // its receiver. The lambda first runs inside PumpUntil below.
    t.join();
    ASSERT_TRUE(PumpUntil([&] { return seen != nullptr; }));
    EXPECT_EQ(QThread::currentThreadId(), seen);
    EXPECT_FALSE(m_wnd->OverloadWarning());  // the text-connected slot ran too
}

}  // namespace
